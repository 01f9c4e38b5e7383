#pragma once

#include <termios.h>

namespace zent::platform::serial {

// Speed, data format and flow control of a serial line, as termios holds them.
struct LineSettings {
  int baud = 0;  // 0 when the speed is not one of the standard rates
  int dataBits = 8;
  char parity = 'N';  // 'N', 'E' or 'O'
  int stopBits = 1;
  bool hardwareFlow = false;
  bool softwareFlow = false;

  bool is(int b, int bits, char p, int stops) const {
    return baud == b && dataBits == bits && parity == p && stopBits == stops;
  }
};

LineSettings lineSettingsOf(const termios& settings);
// The output speed of a terminal in baud, custom rates included; 0 when it cannot be read.
int lineSpeedOf(int descriptor);

} // namespace zent::platform::serial
