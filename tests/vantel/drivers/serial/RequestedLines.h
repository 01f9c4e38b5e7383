#pragma once

#include <string>
#include <vector>

#include "platform/serial/LineSettings.h"

// A test binary that links RequestedLines.cpp sees tcsetattr and tcgetattr through it. Every
// request is recorded with the terminal it was made for. A pseudo-terminal pair is made to
// behave like two UARTs on one cable: the kernel pins a pty to 8 data bits without parity and
// refuses anything else, so the data format asked for is kept here and reported back on both
// sides, and the code under test sets 7E2 on a pty as it would on a serial port.
namespace zent::testing {

// The settings asked for on the terminal at path, oldest first.
std::vector<platform::serial::LineSettings> requestedLines(const std::string& path);
void clearRequestedLines();

} // namespace zent::testing
