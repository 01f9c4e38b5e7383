/*
 * Finds ports in two independent ways: by scanning the device folder for known name patterns, and
 * by splitting an environment variable. Neither opens a device or reports an error; what cannot be
 * read is left out.
 */
#include "platform/serial/PortList.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zent::platform::serial {

namespace {

bool startsWithDigitsAfter(const std::string& name, const std::string& prefix) {
  // At least one digit must follow the prefix: "ttyS0" passes, while "ttyS" and "ttySAC0" do not.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The kernel registers every possible 8250 port; only those whose type is known have a UART.
bool hasUart(const DeviceRoots& roots, const std::string& name) {
  std::ifstream type(roots.ttyClass + "/" + name + "/type");
  // A missing or unreadable type file fails the extraction and counts as no UART.
  int value = 0;
  return type >> value && value != 0;
}

} // namespace

std::vector<SerialDevice> listSerialDevices(const DeviceRoots& roots) {
  std::vector<SerialDevice> devices;
  std::error_code ec;
  // With the error code the iterator does not throw on a folder it cannot read: the scan ends and
  // the devices found so far are returned.
  for (std::filesystem::directory_iterator it(roots.devices, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool usb = startsWithDigitsAfter(name, "ttyUSB") || startsWithDigitsAfter(name, "ttyACM");
    if (usb || (startsWithDigitsAfter(name, "ttyS") && hasUart(roots, name)))
      devices.push_back({name, it->path().string()});
  }
  return devices;
}

std::vector<std::string> namedPortPaths() {
  std::vector<std::string> paths;
  const char* value = std::getenv("ZENT_COM_PORTS");
  if (!value) return paths;
  const std::string text = value;
  // For "a::b" start takes the values 0, 2 and 3, giving "a", an empty entry that is skipped, and
  // "b"; then start is 5, past the size of 4, and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

} // namespace zent::platform::serial
