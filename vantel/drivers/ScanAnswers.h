#pragma once

#include <list>
#include <set>
#include <string>

#include "vantel/drivers/Driver.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::drivers {

// The answers to one address scan of a transport: its receive path records them while the
// scanning thread begins the scan and then collects the result.
class ScanAnswers {
public:
  explicit ScanAnswers(const Driver& driver) : driver(driver) {}
  ScanAnswers(const ScanAnswers&) = delete;
  ScanAnswers& operator=(const ScanAnswers&) = delete;

  // The broadcast answer 'c' 0x10 'B' that a sensor sends to a scan's request.
  static bool isAnswer(const Utp20Message& message);

  // Forgets earlier answers. A non-null callback sees every answer, repeats included, until collect.
  void begin(void* context = nullptr, Driver::FoundCallback callback = nullptr);
  // The callback runs under the lock, so a scan that has been collected never calls it afterwards.
  // Answers that come while no scan runs are dropped: sensors may send them at any time.
  void record(const std::string& address);
  // The distinct answers since begin, in ascending order; ends the scan.
  std::list<std::string> collect();

private:
  const Driver& driver;
  synchronization::Mutex mutex;
  bool scanning = false;
  // Distinct, so that a flood of repeats during a scan holds one entry per sensor.
  std::set<std::string> answers;
  Driver::FoundCallback callback = nullptr;
  void* context = nullptr;
};

} // namespace zent::drivers
