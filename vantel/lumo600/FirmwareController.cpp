/*
 * Reads a sensor's identity, firmware versions and addresses into one cached record, and works out
 * which update methods a list of sensors has in common. Reads go through readParameter, which
 * bounds what a sensor may write into a buffer; a failed read while the record is built marks it
 * instead of ending the work. The record stays until it is invalidated, refreshed or destroyed
 * with the controller. The statics defined here are process-wide state for the updates, not part
 * of any one sensor object.
 */
#include "vantel/lumo600/FirmwareController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FirmwareParameterIds.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/StringHelpers.h"
#include "vantel/signalfiles/ChunkRecords.h"

namespace zent::lumo600 {

using namespace firmwareparameters;

synchronization::Mutex callbackMutex;
bool enableSensorInfoLegacyFallback = false;

FirmwareController::ContainerUpdateCallback FirmwareController::m_containerCallback = nullptr;
void* FirmwareController::m_instanceForContainerCallback = nullptr;
Lumo600* FirmwareController::m_sensorForContainerCallback = nullptr;
FirmwareController::StatusLineCallback FirmwareController::m_cbStatusUpdater = nullptr;
FirmwareController::StatusLineCallback FirmwareController::m_cbStatusServer = nullptr;
FirmwareController::DownloadingProgressCallback FirmwareController::m_cbUpdateProgress = nullptr;
fileserver::HttpServerSettings FirmwareController::httpServerSettings{"", "", "", 0, 0, false, 0};
std::unique_ptr<unsigned char[]> FirmwareController::releaseInfoFirmware;
uint32_t FirmwareController::minHexFileReleaseInfoAddress = 0;
uint32_t FirmwareController::maxHexFileReleaseInfoAddress = 0;
bool FirmwareController::determineHexFileReleaseInfoAddressRange = false;

namespace {


// Also the assumed value when the sensor answers the query with an empty value.
constexpr uint8_t applicationFirmware = 1;
// At most 99 characters and the terminator.
constexpr int captureNameSize = 100;
constexpr size_t sensorNameSize = 64;
constexpr size_t sensorSerialSize = 16;

const std::string unreadable = "???";
const std::string inUsePrefix = "Currently in use:\n";
// The version text of the active application firmware, with room for its terminator.
constexpr size_t firmwareVersionSize = 17;

// The text of a buffer up to its first zero byte, never beyond its end: a sensor may fill a
// name field without a terminator.
std::string textOf(const char* buffer, size_t size) {
  return std::string(buffer, std::find(buffer, buffer + size, '\0'));
}

// The kind of sensor, from its long name.
std::string iconFor(const std::string& sensorName) {
  // The family is tested first, so a name without "LUMO600" gives "eval" even if it contains "-E".
  // An empty name, as after a failed read, ends here too.
  if (sensorName.find("LUMO600") == std::string::npos) return "eval";
  if (sensorName.find("-E") != std::string::npos || sensorName.find("-F") != std::string::npos) return "m3e";
  return "m3a";
}

// One parameter into at most size bytes of buffer, whatever the sensor sends; the buffer is
// left as it was when the read fails.
bool readParameter(Lumo600Base& base, uint16_t groupId, uint16_t parameterId, void* buffer, size_t size,
                   bool stack = true) {
  // The value is first read into room for a whole message and then cut to size, so an overlong
  // value cannot run past the caller's buffer. A shorter one leaves the remaining bytes as they
  // were, which is why callers zero their buffers first.
  char value[Utp20Message::capacity];
  uint16_t length = 0;
  if (base.getConfigurationParameter(groupId, parameterId, value, sizeof value, length, stack) != SENSOR_OK) return false;
  std::memcpy(buffer, value, std::min<size_t>(length, size));
  return true;
}

bool readWord(Lumo600Base& base, uint16_t groupId, uint16_t parameterId, uint16_t& value) {
  uint8_t bytes[2] = {};
  if (!readParameter(base, groupId, parameterId, bytes, sizeof bytes)) return false;
  // Low byte first: the bytes 34 12 (hex) give 0x1234. A one-byte value leaves the high byte 0.
  value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

// No leading zeros: 0x0A1F gives "A1F". Four digits at most, so the buffer always suffices.
std::string upperHex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned int>(value));
  return text;
}

} // namespace

FirmwareController::FirmwareController(drivers::Sensor& sensor) : Lumo600Base(sensor), FlashController(sensor) {}

FirmwareController::~FirmwareController() { FirmwareController::invalidateSensorInfo(); }

SensorInfo FirmwareController::getSensorInfo(bool refresh) {
  // The result is a copy, so it outlives a later invalidation. A record marked with errors is
  // cached like any other, and the sensor is asked again only after a refresh or an invalidation.
  if (refresh) invalidateSensorInfo();
  // Built whole before it is kept, so an exception on the way leaves nothing cached.
  if (!cachedSensorInfo) cachedSensorInfo = std::make_unique<SensorInfo>(readSensorInfo());
  return *cachedSensorInfo;
}

void FirmwareController::invalidateSensorInfo() { cachedSensorInfo.reset(); }

// Asks first who holds the sensor. Only when the answer is readable and empty are name, serial
// number and firmware queried; otherwise placeholders stand in for them. Driver texts, addresses
// and the FPGA version are gathered in either case.
SensorInfo FirmwareController::readSensorInfo() {
  drivers::Sensor& sensor = *getSensor();
  const std::string url = sensor.getUrl();
  const drivers::Driver* driver = sensor.getDriver();
  const std::string driverName = driver != nullptr ? driver->getName() : std::string();
  const std::string driverVersion = driver != nullptr ? driver->getVersion() : std::string();
  std::string serial, typeName, firmwareName, firmwareVersion, usage, iconName;
  bool faulty = false;

  char application[captureNameSize] = {};
  const bool captureRead = getCaptureState(application, captureNameSize) == SENSOR_OK;
  const std::string holder = textOf(application, sizeof application);
  if (!captureRead || !holder.empty()) {
    usage = captureRead ? inUsePrefix : unreadable;
    if (captureRead) usage.append(holder);
    // Being held by another application is no error in itself; only an unreadable capture state
    // is.
    faulty = !captureRead;
    iconName = fallbackIconName;
    serial = firmwareName = firmwareVersion = unreadable;
  } else {
    // Not a literal assignment: GCC 12 warns falsely of overlapping copies in that form.
    usage.assign(1, '-');
    char name[sensorNameSize] = {};
    const bool nameRead = readParameter(*this, componentGroup, sensorNameLongParameter, name, sizeof name);
    typeName = nameRead ? textOf(name, sizeof name) : unreadable;
    // The buffer is used even after a failed read: it is then still all zero, and the empty text
    // selects "eval".
    iconName = iconFor(textOf(name, sizeof name));
    char serialText[sensorSerialSize] = {};
    const bool serialRead = readParameter(*this, componentGroup, sensorSerialParameter, serialText, sizeof serialText);
    serial = serialRead ? textOf(serialText, sizeof serialText) : unreadable;
    faulty = !nameRead || !serialRead;

    uint8_t activeFirmware = applicationFirmware;
    if (readParameter(*this, firmwareGroup, activeDspFirmwareParameter, &activeFirmware, sizeof activeFirmware)) {
      firmwareName = activeFirmware == applicationFirmware ? "Application" : "Communication";
      char version[Utp20Message::capacity] = {};
      if (readParameter(*this, firmwareGroup, activeDspFirmwareVersionParameter, version, sizeof version)) {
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
  bool allRead = readWord(*this, functionAreaDoorGroup, assignment1FaIndexParameter, faIndex);
  // The read stands before the && so that it runs even after an earlier failure; the other way
  // round, one failed read would skip all that follow.
  allRead = readWord(*this, functionAreaDoorGroup, assignment1DoorIndexParameter, doorIndex) && allRead;
  // The index's low byte becomes the high byte of the parameter id: index 2 reads parameter
  // 0x0200. An index that could not be read is still 0, so entry 0 is read, and the record is
  // marked anyway.
  allRead = readWord(*this, functionAreaGroup, static_cast<uint16_t>((faIndex & 0xFF) << 8), functionArea) && allRead;
  allRead = readWord(*this, doorGroup, static_cast<uint16_t>((doorIndex & 0xFF) << 8), doorNumber) && allRead;
  allRead = readParameter(*this, communicationGroup, ownUtpAddrParameter, &ownAddress, sizeof ownAddress) && allRead;
  allRead = readWord(*this, firmwareGroup, activeFpgaFirmwareVersionParameter, fpgaVersion) && allRead;

  SensorInfo info(serial, typeName, url, driverName, driverVersion, firmwareName, firmwareVersion,
                  upperHex(fpgaVersion), "", "", usage, iconName, functionArea, doorNumber, ownAddress, this);
  if (faulty || !allRead) info.signalErrors();
  return info;
}

bool FirmwareController::getFirmwareVersion(Lumo600& sensor, unsigned int& first, unsigned int& second,
                                            unsigned int& third, unsigned int& fourth) {
  // Sixteen characters at most are expected; textOf stops at the buffer's end should the sensor
  // fill all 17 bytes.
  char version[firmwareVersionSize] = {};
  if (!readParameter(sensor, firmwareGroup, activeDspFirmwareVersionParameter, version, sizeof version, false)) {
    return false;
  }
  const std::vector<std::string> parts = strhelpers::tokenize(textOf(version, sizeof version), '.');
  unsigned int* const numbers[] = {&first, &second, &third, &fourth};
  // Missing parts become 0 and parts after the fourth are ignored: "2.14.3" gives 2, 14, 3, 0.
  for (size_t i = 0; i < 4; ++i) {
    *numbers[i] = i < parts.size() ? static_cast<unsigned int>(strhelpers::integerFromString(parts[i])) : 0;
  }
  return true;
}

bool FirmwareController::getDownloadingUpdateSupport(Lumo600& sensor, bool& supported) {
  return sensor.checkSupportForMessage('W', 0x20, 'i', supported) == SENSOR_OK;
}

// Both methods start as common to all, and each sensor can only strike them out. A version 2
// sensor strikes the download and a version 3 sensor the address-based method, so a list with both
// is left with UPDATE_METHOD_NONE. An empty list strikes nothing: it gets both methods and true.
bool FirmwareController::getSupportedUpdateMethodsForSensors(Lumo600List& sensors, UpdateMethodSet& methods) {
  methods.clear();
  bool readable = true, allAddressBased = true, allDownloading = true;
  for (Lumo600* sensor : sensors) {
    unsigned int major = 0, minor = 0, third = 0, fourth = 0;
    // Once a version could not be read, no method is common to the list.
    if (!getFirmwareVersion(*sensor, major, minor, third, fourth) || !readable) {
      readable = allAddressBased = allDownloading = false;
    } else if (major <= 2) {
      allDownloading = false;
    } else {
      allAddressBased = false;
      bool supported = false;
      // A failed support query counts as no support, but does not make the function return false;
      // only an unreadable version does.
      if (!getDownloadingUpdateSupport(*sensor, supported) || !supported) allDownloading = false;
    }
  }
  if (allDownloading) methods.insert(UPDATE_METHOD_DOWNLOAD);
  if (allAddressBased) methods.insert(UPDATE_METHOD_ADDRESSBASED);
  if (!allDownloading && !allAddressBased) methods.insert(UPDATE_METHOD_NONE);
  return readable;
}

void FirmwareController::setDownloadingUpdateCallbacks(StatusLineCallback updaterLines, StatusLineCallback serverLines,
                                                       DownloadingProgressCallback progress) {
  m_cbStatusUpdater = updaterLines;
  m_cbStatusServer = serverLines;
  m_cbUpdateProgress = progress;
}

// Since delete[] ignores null and the pointers are cleared, a second call on the same record does
// nothing.
void deleteEmbeddedFileInfoStrings(legacy::_EMBEDDED_FILE& file) {
  delete[] file.fileName;
  delete[] file.secondText;
  delete[] file.thirdText;
  file.fileName = file.secondText = file.thirdText = nullptr;
}

void deleteEmbeddedFileData(legacy::_EMBEDDED_FILE& file) {
  // The buffer must have been allocated as an array of unsigned char, because delete[] has to use
  // the type of the allocation.
  delete[] static_cast<unsigned char*>(file.data);
  file.data = nullptr;
}

} // namespace zent::lumo600
