/*
 * Scales each fixed reply time-out by one process-wide atomic factor, which a test may change
 * while other threads read it.
 */
#include "vantel/lumo600/FixedTimeouts.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zent::lumo600 {

namespace {
std::atomic<double> timeoutScale{1.0};
} // namespace

int fixedTimeout(int ms) {
  const double scaled = std::round(ms * timeoutScale.load());
  // 1500 ms at scale 0.001 is 1.5, rounded to 2; the result never exceeds a positive ms.
  return static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(ms > 0 ? ms : 1)));
}

void setFixedTimeoutScaleForTests(double scale) { timeoutScale.store(scale > 0 && scale <= 1 ? scale : 1.0); }

} // namespace zent::lumo600
