#pragma once

#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// The reply time-outs that operations use instead of the sensor object's UTP time-out. Every
// wait goes through fixedTimeout, so a test can shrink them all at once while the production
// values stay as they are.
struct FixedTimeouts {
  static constexpr int fpgaRegistersMs = 1500;
  static constexpr int saveConfigurationToFlashMs = 20000;
  static constexpr int deleteEventLogMs = 35000;
  static constexpr int firstEventLogEntryMs = 60000;
  static constexpr int followUpPartMs = 1000;
};

// The time-out to wait for one of the values above: ms times the scale, at least 1 ms.
VANTEL_API int fixedTimeout(int ms);
// For tests only: the factor for every fixed time-out of the process (1 in production).
VANTEL_API void setFixedTimeoutScaleForTests(double scale);

} // namespace zent::lumo600
