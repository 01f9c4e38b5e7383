#pragma once

// The program's "now" held at a value the test sets, put back to the system clock at the end.

#include "pendlor/foundation/DateTime.h"

namespace zent::testing {

class FixedClock {
public:
  explicit FixedClock(pendlor::foundation::TDateTime now) : fNow(now) {
    pendlor::foundation::SetNowSource([this] { return fNow; });
  }
  ~FixedClock() { pendlor::foundation::SetNowSource({}); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void Set(pendlor::foundation::TDateTime now) { fNow = now; }
  void AdvanceMs(double ms) { fNow.Value += ms / 86400000.0; }

private:
  pendlor::foundation::TDateTime fNow;
};

} // namespace zent::testing
