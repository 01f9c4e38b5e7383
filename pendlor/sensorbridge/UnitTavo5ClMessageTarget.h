#pragma once

// Where the sensor system's window messages go: the foundation's window-message target, under the
// sensor system's name for it.

#include "pendlor/foundation/WindowMessageTarget.h"

namespace pendlor::sensorbridge {

using foundation::IWindowMessageTarget;

} // namespace pendlor::sensorbridge
