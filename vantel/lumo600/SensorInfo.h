#pragma once

#include <cstdint>
#include <string>

#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

class FirmwareController;

// The identity card of one sensor, as its firmware controller read it: texts owned by the
// record, the controller that made it (not owned), and where the sensor counts. A plain
// value, copied wherever it goes.
class VANTEL_API SensorInfo {
public:
  SensorInfo() = default;
  SensorInfo(std::string serial, std::string typeName, std::string url, std::string driverName,
             std::string driverVersion, std::string firmwareName, std::string firmwareVersion,
             std::string fpgaFirmwareVersion, std::string firmwareTimestamp, std::string location, std::string usage,
             std::string iconName, uint16_t functionArea, uint16_t doorNumber, uint16_t groupIndex,
             FirmwareController* sensor);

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

  // Marks the record as holding fields that could not be read; nothing clears the mark.
  void signalErrors() { errors = true; }
  bool containsErrors() const { return errors; }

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
