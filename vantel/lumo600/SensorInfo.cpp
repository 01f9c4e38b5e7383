/*
 * Builds the filled form of the record in one step; afterwards its fields can only be read, apart
 * from the error mark, which starts unset.
 */
#include "vantel/lumo600/SensorInfo.h"

#include <utility>

namespace zent::lumo600 {

// The texts arrive by value and are moved into the members, so temporaries are not copied again.
// Twelve strings stand in a row, and swapped arguments would still compile, so keep to the
// declared order.
SensorInfo::SensorInfo(std::string serial, std::string typeName, std::string url, std::string driverName,
                       std::string driverVersion, std::string firmwareName, std::string firmwareVersion,
                       std::string fpgaFirmwareVersion, std::string firmwareTimestamp, std::string location,
                       std::string usage, std::string iconName, uint16_t functionArea, uint16_t doorNumber,
                       uint16_t groupIndex, FirmwareController* sensor)
    : serial(std::move(serial)), typeName(std::move(typeName)), url(std::move(url)), driverName(std::move(driverName)),
      driverVersion(std::move(driverVersion)), firmwareName(std::move(firmwareName)),
      firmwareVersion(std::move(firmwareVersion)), fpgaFirmwareVersion(std::move(fpgaFirmwareVersion)),
      firmwareTimestamp(std::move(firmwareTimestamp)), location(std::move(location)), usage(std::move(usage)),
      iconName(std::move(iconName)), sensor(sensor), functionArea(functionArea), doorNumber(doorNumber),
      groupIndex(groupIndex) {}

} // namespace zent::lumo600
