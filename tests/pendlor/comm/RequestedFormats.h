#pragma once

#include <string>
#include <vector>

// A test binary that links RequestedFormats.cpp sees every ioctl through it, and every
// termios2 setting asked for on a terminal is recorded with the terminal's path. A pty keeps
// only 8 data bits without parity, so the data format that the code under test asked for can
// only be seen here.
namespace zent::testing {

struct RequestedFormat {
  int dataBits = 8;
  char parity = 'N'; // 'N', 'O', 'E', 'M' (mark) or 'S' (space)
  int stopBits = 1;
  unsigned speed = 0;
  bool customSpeed = false;
};

std::vector<RequestedFormat> requestedFormats(const std::string& path);

} // namespace zent::testing
