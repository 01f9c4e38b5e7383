#include "vantel/lumo600/FirmwareController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"

namespace zent::lumo600 {

std::string fallbackIconName = FirmwareController::defaultFallbackIconName;
bool enableSensorInfoLegacyFallback = false;

namespace {

constexpr uint16_t componentGroup = 0x0100;
constexpr uint16_t sensorNameLongParameter = 0x0000;
constexpr uint16_t sensorSerialParameter = 0x0002;
constexpr uint16_t firmwareGroup = 0x0300;
constexpr uint16_t activeDspFirmwareParameter = 0x0500;
constexpr uint16_t activeDspFirmwareVersionParameter = 0x0501;
constexpr uint16_t activeFpgaFirmwareVersionParameter = 0x0502;
constexpr uint16_t communicationGroup = 0x0500;
constexpr uint16_t ownUtpAddrParameter = 0x0400;
constexpr uint16_t functionAreaGroup = 0x0700;
constexpr uint16_t doorGroup = 0x0800;
constexpr uint16_t functionAreaDoorGroup = 0x0900;
constexpr uint16_t assignment1FaIndexParameter = 0x0100;
constexpr uint16_t assignment1DoorIndexParameter = 0x0101;

constexpr uint8_t applicationFirmware = 1;
// At most 99 characters and the terminator.
constexpr int captureNameSize = 100;
constexpr size_t sensorNameSize = 64;
constexpr size_t sensorSerialSize = 16;

const std::string unreadable = "???";
const std::string inUsePrefix = "Currently in use:\n";


// The text of a buffer up to its first zero byte, never beyond its end: a sensor may fill a
// name field without a terminator.
std::string textOf(const char* buffer, size_t size) {
  return std::string(buffer, std::find(buffer, buffer + size, '\0'));
}

// The kind of sensor, from its long name.
std::string iconFor(const std::string& sensorName) {
  if (sensorName.find("LUMO600") == std::string::npos) return "eval";
  if (sensorName.find("-E") != std::string::npos || sensorName.find("-F") != std::string::npos) return "m3e";
  return "m3a";
}

std::string upperHex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned int>(value));
  return text;
}

} // namespace

FirmwareController::FirmwareController(drivers::Sensor& sensor) : Lumo600Base(sensor), FlashController(sensor) {}

FirmwareController::~FirmwareController() { FirmwareController::invalidateSensorInfo(); }

SensorInfo FirmwareController::getSensorInfo(bool refresh) {
  if (refresh) invalidateSensorInfo();
  // Built whole before it is kept, so an exception on the way leaves nothing cached.
  if (!cachedSensorInfo) cachedSensorInfo = std::make_unique<SensorInfo>(readSensorInfo());
  return *cachedSensorInfo;
}

void FirmwareController::invalidateSensorInfo() { cachedSensorInfo.reset(); }

bool FirmwareController::readParameter(uint16_t groupId, uint16_t parameterId, void* buffer, size_t size) {
  char value[Utp20Message::capacity];
  uint16_t length = 0;
  if (getConfigurationParameter(groupId, parameterId, value, sizeof value, length, true) != SENSOR_OK) return false;
  std::memcpy(buffer, value, std::min<size_t>(length, size));
  return true;
}

bool FirmwareController::readWord(uint16_t groupId, uint16_t parameterId, uint16_t& value) {
  uint8_t bytes[2] = {};
  if (!readParameter(groupId, parameterId, bytes, sizeof bytes)) return false;
  value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

SensorInfo FirmwareController::readSensorInfo() {
  drivers::Sensor& sensor = *getSensor();
  const std::string url = sensor.getUrl();
  const drivers::Driver* driver = sensor.getDriver();
  const std::string driverName = driver != nullptr ? driver->getName() : std::string();
  const std::string driverVersion = driver != nullptr ? driver->getVersion() : std::string();
  std::string serial, typeName, firmwareName, firmwareVersion, usage, iconName;
  bool faulty = false;

  char application[captureNameSize] = {};
  const bool captureRead = getCaptureState(application, sizeof application) == SENSOR_OK;
  const std::string holder = textOf(application, sizeof application);
  if (!captureRead || !holder.empty()) {
    usage = captureRead ? inUsePrefix + holder : unreadable;
    faulty = !captureRead;
    iconName = fallbackIconName;
    serial = firmwareName = firmwareVersion = unreadable;
  } else {
    usage = "-";
    char name[sensorNameSize] = {};
    const bool nameRead = readParameter(componentGroup, sensorNameLongParameter, name, sizeof name);
    typeName = nameRead ? textOf(name, sizeof name) : unreadable;
    iconName = iconFor(textOf(name, sizeof name));
    char serialText[sensorSerialSize] = {};
    const bool serialRead = readParameter(componentGroup, sensorSerialParameter, serialText, sizeof serialText);
    serial = serialRead ? textOf(serialText, sizeof serialText) : unreadable;
    faulty = !nameRead || !serialRead;

    uint8_t activeFirmware = applicationFirmware;
    if (readParameter(firmwareGroup, activeDspFirmwareParameter, &activeFirmware, sizeof activeFirmware)) {
      firmwareName = activeFirmware == applicationFirmware ? "Application" : "Communication";
      char version[Utp20Message::capacity] = {};
      if (readParameter(firmwareGroup, activeDspFirmwareVersionParameter, version, sizeof version)) {
        firmwareVersion = textOf(version, sizeof version);
      } else {
        firmwareVersion = unreadable;
        faulty = true;
      }
    } else if (!enableSensorInfoLegacyFallback) {
      firmwareName = unreadable;
      faulty = true;
    } else {
      const auto legacy = [this, &faulty](uint16_t second) {
        char info[legacyDeviceInfoBufferSize] = {};
        if (_legacyGetDeviceInfo(1, second, info) == SENSOR_OK) return textOf(info, sizeof info);
        faulty = true;
        return unreadable;
      };
      firmwareVersion = legacy(1);
      firmwareName = legacy(5);
    }
  }

  uint16_t faIndex = 0, doorIndex = 0, functionArea = 0, doorNumber = 0, fpgaVersion = 0;
  uint8_t ownAddress = 0;
  bool allRead = readWord(functionAreaDoorGroup, assignment1FaIndexParameter, faIndex);
  allRead = readWord(functionAreaDoorGroup, assignment1DoorIndexParameter, doorIndex) && allRead;
  allRead = readWord(functionAreaGroup, static_cast<uint16_t>((faIndex & 0xFF) << 8), functionArea) && allRead;
  allRead = readWord(doorGroup, static_cast<uint16_t>((doorIndex & 0xFF) << 8), doorNumber) && allRead;
  allRead = readParameter(communicationGroup, ownUtpAddrParameter, &ownAddress, sizeof ownAddress) && allRead;
  allRead = readWord(firmwareGroup, activeFpgaFirmwareVersionParameter, fpgaVersion) && allRead;

  SensorInfo info(serial, typeName, url, driverName, driverVersion, firmwareName, firmwareVersion,
                  upperHex(fpgaVersion), "", "", usage, iconName, functionArea, doorNumber, ownAddress, this);
  if (faulty || !allRead) info.signalErrors();
  return info;
}

} // namespace zent::lumo600
