#pragma once

#include <functional>

#include "vantel/runtime/Export.h"

namespace zent::firmware {

// Every wait of the firmware update goes through one sleeper, so that a test can record the
// waits or shorten them. It is the runtime's sleep until another one is set.
using Sleeper = std::function<void(int ms)>;

// An empty sleeper puts the runtime's sleep back. Set it while no update runs.
VANTEL_API void setSleeper(Sleeper sleeper);
// Blocks the calling thread for ms milliseconds through the current sleeper.
VANTEL_API void sleepMs(int ms);

} // namespace zent::firmware
