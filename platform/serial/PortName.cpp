/*
 * Strips an optional device prefix, checks that the rest is COM and a number, and builds the ttyS
 * path from it. A name that fails a check is returned whole, prefix included.
 */
#include "platform/serial/PortName.h"

#include <cctype>
#include <cstdlib>

namespace zent::platform::serial {

std::string devicePathOf(const std::string& portName) {
  std::string name = portName;
  for (const char* prefix : {"//./", "\\\\.\\"}) {
    if (name.compare(0, 4, prefix) == 0) {
      name = name.substr(4);
      break;
    }
  }
  // The length limits leave one to four digits, so strtol cannot overflow.
  if (name.size() < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M' || name.size() > 7)
    return portName;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return portName;
  }
  const long number = std::strtol(name.c_str() + 3, nullptr, 10);
  // COM1 is ttyS0, so COM0 would give a negative index.
  if (number < 1) return portName;
  return "/dev/ttyS" + std::to_string(number - 1);
}

} // namespace zent::platform::serial
