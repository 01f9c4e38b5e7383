/*
 * Turns a termios record into plain numbers and letters: the speed code goes through a table, the
 * data format and flow control come from flag bits.
 */
#include "platform/serial/LineSettings.h"

namespace zent::platform::serial {

namespace {

int baudOf(speed_t speed) {
  static const struct {
    speed_t code;
    int baud;
  } rates[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
               {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
               {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
               {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  // Speed codes need not equal the rates they stand for, hence the search. A code outside the
  // table gives 0, which PseudoTerminal::lineSettings takes as the sign to ask lineSpeedOf.
  for (const auto& rate : rates) {
    if (rate.code == speed) return rate.baud;
  }
  return 0;
}

} // namespace

LineSettings lineSettingsOf(const termios& settings) {
  LineSettings line;
  line.baud = baudOf(cfgetospeed(&settings));
  switch (settings.c_cflag & CSIZE) {
  case CS5: line.dataBits = 5; break;
  case CS6: line.dataBits = 6; break;
  case CS7: line.dataBits = 7; break;
  default: line.dataBits = 8; break;
  }
  // PARODD has a meaning only while PARENB is set, so PARENB is tested first.
  line.parity = (settings.c_cflag & PARENB) == 0 ? 'N' : (settings.c_cflag & PARODD) != 0 ? 'O' : 'E';
  line.stopBits = (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
  line.hardwareFlow = (settings.c_cflag & CRTSCTS) != 0;
  // Flow control in one direction is enough to count.
  line.softwareFlow = (settings.c_iflag & (IXON | IXOFF)) != 0;
  return line;
}

} // namespace zent::platform::serial
