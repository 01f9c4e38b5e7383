#pragma once

#include <string>

namespace zent::platform::serial {

// The device to open for a serial port name. "COMn", "//./COMn" and "\\.\COMn" (any case)
// name /dev/ttyS(n-1); every other name, a Linux device path included, is used as given.
std::string devicePathOf(const std::string& portName);

} // namespace zent::platform::serial
