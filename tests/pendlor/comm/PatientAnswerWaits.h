#pragma once

#include "pendlor/comm/UnitZentComPort.h"

namespace zent::testing {

// A simulated peer answers at once, but over a pty and from a thread of its own, which a loaded
// machine may hold up past the program's wait for the answer (a query's time-out, the window
// in which a relayed CAN exchange collects its answers); a late answer would then fail the
// exchange or count in the next one. While this lives those waits are scale times as long. A
// wait ends with its answer; only an exchange that gets fewer answers than it asks for (the
// relay asks for up to 8) waits its whole, longer time.
class PatientAnswerWaits {
public:
  static constexpr double scale = 10.0;

  PatientAnswerWaits() : saved(pendlor::comm::ComAnswerWaitScale) { pendlor::comm::ComAnswerWaitScale = scale; }
  ~PatientAnswerWaits() { pendlor::comm::ComAnswerWaitScale = saved; }
  PatientAnswerWaits(const PatientAnswerWaits&) = delete;
  PatientAnswerWaits& operator=(const PatientAnswerWaits&) = delete;

private:
  double saved;
};

} // namespace zent::testing
