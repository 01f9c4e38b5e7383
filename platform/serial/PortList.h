#pragma once

#include <string>
#include <vector>

namespace zent::platform::serial {

// Where the serial devices are looked for; tests point both at folders of their own.
struct DeviceRoots {
  std::string devices = "/dev";
  std::string ttyClass = "/sys/class/tty";
};

struct SerialDevice {
  std::string name;       // "ttyS0", "ttyUSB0"
  std::string devicePath; // the device under the roots' device folder
};

// The PC's serial ports: every ttyUSB* and ttyACM* device, and the ttyS* devices that have a
// UART behind them (their tty class entry names a port type other than 0). Unordered.
std::vector<SerialDevice> listSerialDevices(const DeviceRoots& roots = {});

// The device paths that the environment variable ZENT_COM_PORTS names, colon-separated, in
// their order (empty entries left out): ports that are no serial device of the PC, such as the
// slave of a pseudo-terminal that a simulated analyzer works.
std::vector<std::string> namedPortPaths();

} // namespace zent::platform::serial
