#pragma once

#include <cstdint>
#include <string>

#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

class FirmwareController;

// The identity card of one sensor: what it is, what runs on it, where it sits. A plain value,
// copied wherever it goes; the firmware controller that made it is referred to, not owned.
class VANTEL_API SensorInfo {
public:
  SensorInfo() = default;
  SensorInfo(std::string serial, std::string typeName, std::string url, std::string driverName,
             std::string driverVersion, std::string firmwareName, std::string firmwareVersion,
             std::string fpgaFirmwareVersion, std::string firmwareTimestamp, std::string location, std::string usage,
             std::string iconName, uint16_t functionArea, uint16_t doorNumber, uint16_t groupIndex,
             FirmwareController* sensor)
      : serial(std::move(serial)), typeName(std::move(typeName)), url(std::move(url)),
        driverName(std::move(driverName)), driverVersion(std::move(driverVersion)),
        firmwareName(std::move(firmwareName)), firmwareVersion(std::move(firmwareVersion)),
        fpgaFirmwareVersion(std::move(fpgaFirmwareVersion)), firmwareTimestamp(std::move(firmwareTimestamp)),
        location(std::move(location)), usage(std::move(usage)), iconName(std::move(iconName)), sensor(sensor),
        functionArea(functionArea), doorNumber(doorNumber), groupIndex(groupIndex) {}

  std::string getSerial() const { return serial; }
  std::string getTypeName() const { return typeName; }
  std::string getUrl() const { return url; }
  std::string getDriverName() const { return driverName; }
  std::string getDriverVersion() const { return driverVersion; }
  std::string getFirmwareName() const { return firmwareName; }
  std::string getFirmwareVersion() const { return firmwareVersion; }
  std::string getFpgaFirmwareVersion() const { return fpgaFirmwareVersion; }
  std::string getFirmwareTimestamp() const { return firmwareTimestamp; }
  std::string getLocation() const { return location; }
  std::string getUsage() const { return usage; }
  std::string getIconName() const { return iconName; }
  uint16_t getFunctionArea() const { return functionArea; }
  uint16_t getDoorNumber() const { return doorNumber; }
  uint16_t getGroupIndex() const { return groupIndex; }
  FirmwareController* getSensor() const { return sensor; }
  bool containsErrors() const { return errors; }
  // There is no way back: a record once marked stays marked, and so do its copies.
  void signalErrors() { errors = true; }

private:
  std::string serial;
  std::string typeName;
  std::string url;
  std::string driverName;
  std::string driverVersion;
  std::string firmwareName;
  std::string firmwareVersion;
  std::string fpgaFirmwareVersion;
  std::string firmwareTimestamp;
  std::string location;
  std::string usage;
  std::string iconName;
  FirmwareController* sensor = nullptr;
  uint16_t functionArea = 0;
  uint16_t doorNumber = 0;
  uint16_t groupIndex = 0;
  bool errors = false;
};

} // namespace zent::lumo600
