// The address-based container update: the entry points, the choice of method, the sequence
// of ping, preparation, parts, restarts and parameters, and the part operations.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/SensorShepherd.h"
#include "vantel/firmware/FirmwareSleep.h"
#include "vantel/lumo600/ContainerFirmwareFiles.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/FirmwareParameterIds.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/StringHelpers.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace zent::lumo600 {

using namespace firmwareparameters;

namespace {

using legacy::_EMBEDDED_FILE;

// Updates a list of sensors from one container file. The entry points build the list and end in
// performContainerFirmwareUpdate, which pings, hands containers of version 3 and above to
// performDownloadingUpdate, and otherwise checks the file, loads and verifies the parts sensor by
// sensor, restarts and writes parameters. A sensor that fails on the way leaves the working list
// while the others go on. One ContainerUpdateUserData carries sensor, step and state to the
// progress callback, so the step counts here must fit the weights used there.
constexpr char serialDriverName[] = "UTP-over-Serial";
constexpr char pingBeforeUpdate[] = "apiPingBeforeUpdate";
constexpr char pingAfterUpdate[] = "PingAfterUpdate";
constexpr int pingTimeoutMs = 1000;
constexpr int pingRetryWaitMs = 1000;
constexpr int pingsAfterUpdate = 10;
constexpr int settleMs = 500;
constexpr unsigned int restartWaitMs = 12000;
constexpr unsigned int restartWaitSlices = 20;
// With 12000 ms before each search, sensors get up to 36 seconds to come back, plus the time of
// the searches.
constexpr int restartSearches = 3;
constexpr size_t versionSize = 16;
constexpr size_t communicationNameSize = 64;
// The copy without the 8 bytes after the sync word is made in a buffer of this size.
constexpr size_t strippedBufferSize = 0x20400;
constexpr size_t strippedBytes = 8;
// Older applications need the FPGA images without those bytes.
constexpr int strippedIdVersionLimit = 3521;

// Closes the container decoder on every way out.
struct ContainerDecoderCloser {
  legacy::Lumo600FirmwareContainerDecoder* decoder = nullptr;
  ~ContainerDecoderCloser() {
    if (decoder != nullptr) decoder->close();
  }
};

// The context must be a ContainerUpdateUserData and not null; unlike in updateContainerCallback,
// nothing is checked here.
FirmwareController::ContainerUpdateUserData& contextOf(void* context) {
  return *static_cast<FirmwareController::ContainerUpdateUserData*>(context);
}

std::string nameOf(const _EMBEDDED_FILE& file) { return file.fileName != nullptr ? file.fileName : ""; }

// Stops at the first zero byte or at size, so a buffer filled to its last byte needs no
// terminator.
std::string textOf(const char* buffer, size_t size) { return std::string(buffer, std::find(buffer, buffer + size, '\0')); }

// The file's time stamp (milliseconds since 1970) as ctime writes it.
std::string timeTextOf(const _EMBEDDED_FILE& file) {
  const std::time_t seconds = static_cast<std::time_t>(file.fileTime / 1000);
  char text[64] = {};
  return ctime_r(&seconds, text) != nullptr ? text : "";
}

bool readActiveFirmware(Lumo600& sensor, uint8_t& active, char (&version)[versionSize]) {
  return readServiceParameter(sensor, firmwareGroup, activeDspFirmwareParameter, &active, 1) &&
         readServiceParameter(sensor, firmwareGroup, activeDspFirmwareVersionParameter, version, versionSize);
}

// Runs the operation again only when the first try did not give SENSOR_OK; the second result then
// decides. An operation passed here must therefore bear being run again from the start.
template <typename Operation>
bool twice(Operation operation) {
  return operation() == SENSOR_OK || operation() == SENSOR_OK;
}

// Sensors on this driver are left out when the update switches the working mode. A sensor without
// a driver counts as not serial.
bool onSerialDriver(Lumo600& sensor) {
  const drivers::Driver* driver = sensor.getSensor()->getDriver();
  return driver != nullptr && driver->getName() == serialDriverName;
}

// The image that goes to the sensor: the file's data, or with stripId a copy without the 8
// bytes after the sync word. False when the copy cannot be made.
bool fpgaImageOf(const _EMBEDDED_FILE& file, bool stripId, std::vector<unsigned char>& copy,
                 const unsigned char*& image, unsigned int& size) {
  // Without stripId the image is the file's own memory, with it that of copy, so both must outlive
  // the use of image.
  image = static_cast<const unsigned char*>(file.data);
  size = static_cast<unsigned int>(std::max(file.size, 0));
  if (!stripId) return true;
  const long sync = fpgaSyncOffset(image, size);
  // A negative offset is ruled out before the cast to an unsigned type. The sync word and the 8
  // bytes must lie within the data, and the data must fit the buffer.
  if (size > strippedBufferSize || sync < 0 || static_cast<size_t>(sync) + 4 + strippedBytes > size) return false;
  // With the sync word at 100 and a size of 1000, bytes 0 to 103 stay, 104 to 111 go and 112 to
  // 999 move down to 104, which leaves a size of 992. The rest of the buffer keeps 0xFF.
  copy.assign(strippedBufferSize, 0xFF);
  const size_t head = static_cast<size_t>(sync) + 4;
  std::copy(image, image + head, copy.begin());
  std::copy(image + head + strippedBytes, image + size, copy.begin() + static_cast<long>(head));
  image = copy.data();
  size -= strippedBytes;
  return true;
}

void removeFrom(FirmwareController::Lumo600List& list, Lumo600* sensor) { list.remove(sensor); }

} // namespace

// Puts this sensor in front of the others, which should not hold it too, as duplicates are not
// filtered. When this object is not a Lumo600, the result is false and results stays untouched.
bool FirmwareController::performContainerUpdate(const std::string& path, Lumo600List& others,
                                                UpdateResultMap& results, bool checkConsistency, void* user,
                                                ContainerUpdateCallback callback) {
  auto* self = dynamic_cast<Lumo600*>(this);
  if (self == nullptr) return false;
  Lumo600List sensors{self};
  sensors.insert(sensors.end(), others.begin(), others.end());
  return performContainerUpdateForSensors(path, sensors, results, checkConsistency, user, callback);
}

bool FirmwareController::performContainerUpdate(const std::string& path, UpdateResultMap& results,
                                                bool checkConsistency, void* user, ContainerUpdateCallback callback) {
  Lumo600List none;
  return performContainerUpdate(path, none, results, checkConsistency, user, callback);
}

// The entry point that can ask for a reset to defaults, which brings in the configuration steps
// even when the container holds no parameters.
bool FirmwareController::performContainerUpdateDefaults(const std::string& path, Lumo600List& others,
                                                        UpdateResultMap& results, bool checkConsistency,
                                                        bool resetToDefaults, void* user,
                                                        ContainerUpdateCallback callback) {
  auto* self = dynamic_cast<Lumo600*>(this);
  if (self == nullptr) return false;
  Lumo600List sensors{self};
  sensors.insert(sensors.end(), others.begin(), others.end());
  return performContainerFirmwareUpdate(path, sensors, results, checkConsistency, resetToDefaults, user, callback);
}

bool FirmwareController::performContainerUpdateForSensors(const std::string& path, Lumo600List& sensors,
                                                          UpdateResultMap& results, bool checkConsistency, void* user,
                                                          ContainerUpdateCallback callback) {
  return performContainerFirmwareUpdate(path, sensors, results, checkConsistency, false, user, callback);
}

// Below version 3, true means that the sensors still on the working list were found again after
// the last restart. Sensors dropped earlier do not make it false; they carry their error in
// results, so the caller must look there too.
bool FirmwareController::performContainerFirmwareUpdate(const std::string& path, Lumo600List& sensors,
                                                        UpdateResultMap& results, bool checkConsistency,
                                                        bool resetToDefaults, void* user,
                                                        ContainerUpdateCallback callback) {
  Lumo600List working = sensors;
  std::map<Lumo600*, bool> restartNeeded;
  std::map<Lumo600*, SensorInformation> information;
  for (Lumo600* sensor : working) {
    results[sensor] = _UpdateInformation{};
    restartNeeded[sensor] = false;
  }
  const auto fail = [&results, &working](Lumo600* sensor, CONTAINER_UPDATE_RESULT result) {
    results[sensor].result = result;
    removeFrom(working, sensor);
  };
  const auto failAll = [&results, &working](CONTAINER_UPDATE_RESULT result) {
    for (Lumo600* sensor : working) results[sensor].result = result;
    return false;
  };

  // All sensors are pinged before the outcome is judged, so one call marks each that does not
  // answer. A single silent one stops the update before anything has been written.
  bool pingFailed = false;
  for (Lumo600* sensor : working) {
    const auto ping = [sensor] {
      return sensor->pingSensor(pingBeforeUpdate, sizeof pingBeforeUpdate - 1, pingTimeoutMs);
    };
    if (ping() == SENSOR_OK) continue;
    firmware::sleepMs(pingRetryWaitMs);
    if (ping() == SENSOR_OK) continue;
    results[sensor].result = CONTAINER_PING_FAILED;
    pingFailed = true;
  }
  if (pingFailed) return false;

  unsigned int version = 0;
  if (!getApplicationVersionFromFile(path, version)) return failAll(CONTAINER_OPEN_FILE_FAILED);
  if (version >= 3) return performDownloadingUpdate(path, sensors, results, user, callback);

  legacy::Lumo600FirmwareContainerDecoder decoder;
  // Declared after the decoder and so destroyed before it, while close can still be called. It
  // gets the decoder once open has succeeded.
  ContainerDecoderCloser closer;
  if (!decoder.open(path.c_str())) return false;
  closer.decoder = &decoder;

  std::map<unsigned char, unsigned int> prefixes;
  if (!serialPrefixTable(decoder, prefixes)) return false;
  // The checks of the group and of the file come before the first switch of working mode, so a
  // refusal up to here has changed no sensor's mode.
  if (checkConsistency && !checkSensorsConsistency(working, results)) return false;

  FirmwareFileScan scan;
  if (!scanFirmwareFiles(decoder, scan)) return false;
  if (scan.invalidFpgaFile) return failAll(CONTAINER_FPGA_FILE_INVALID);
  if (scan.loaderFiles > 2) return failAll(CONTAINER_TOO_MANY_LOADER_FILES);

  // Loops that may call fail run over a copy, because fail removes the sensor from working and
  // would invalidate the iterator.
  for (Lumo600* sensor : Lumo600List(working)) {
    SensorInformation& record = information[sensor];
    record.serialPrefix = hardwareIdOfSerial(sensor->getSensorInfo(true).getSerial(), prefixes);
    // A hardware id of 0 selects no FPGA files; such a sensor later gets the container's FPGA
    // files without a choice by id.
    if (record.serialPrefix != 0) {
      for (const auto& [index, hardwareId] : scan.fpgaIds) {
        if (hardwareId == record.serialPrefix) record.fpgaFiles.push_back(index);
      }
    }
    if (!readActiveFirmware(*sensor, record.activeDspFirmware, record.activeDspFirmwareVersion)) {
      fail(sensor, CONTAINER_READ_FIRMWARE_INFO_FAILED);
    } else if (!onSerialDriver(*sensor) && sensor->setWorkingMode(updateWorkingMode) != SENSOR_OK) {
      fail(sensor, CONTAINER_SET_WORKING_MODE_FAILED);
    }
  }

  firmware::sleepMs(settleMs);
  ContainerUpdateUserData context;
  context.userData = user;
  context.callback = callback;
  context.firmwareSteps = scan.firmwareSteps;
  context.hasParameterUpdate = decoder.getUpdateConfigurationParameterCount() > 0;
  context.resetToDefaults = resetToDefaults;
  const bool configurationPhase = context.hasParameterUpdate || context.resetToDefaults;
  // The 7 are the first restart, five parameter steps and the last restart; without configuration
  // there is just the last restart. With 4 firmware steps that makes 11 or 5.
  // updateContainerCallback weighs by the same numbers, so both must change together.
  context.totalSteps = context.firmwareSteps + (configurationPhase ? 7 : 1);

  for (Lumo600* sensor : Lumo600List(working)) {
    context.sensor = sensor;
    context.step = 0;
    SensorInformation& record = information[sensor];
    // Images chosen by hardware id must come as a pair; a sensor with one or three matches is
    // refused before anything is loaded.
    if (!record.fpgaFiles.empty() && record.fpgaFiles.size() != 2) {
      fail(sensor, CONTAINER_FPGA_FILE_COUNT_MISMATCH);
      continue;
    }
    bool failed = false;
    for (int index = 0; index < decoder.getLumo600FirmwareCount() && !failed; ++index) {
      _EMBEDDED_FILE file{};
      EmbeddedFileRelease release{file};
      if (!decoder.getLumo600FirmwareFile(index, &file)) return false;
      const std::string name = nameOf(file);
      // Counts one step for the load and one for the verification, also when the part is skipped,
      // so that the step number stays in line with firmwareSteps. A skipped part asks for no
      // restart; otherwise one is noted after a good verification. A failure drops the sensor and
      // ends its file loop.
      const auto part = [&](auto update, auto verify, CONTAINER_UPDATE_RESULT updateFailed,
                            CONTAINER_UPDATE_RESULT verifyFailed, SensorFirmware firmware) {
        ++context.step;
        bool skipped = false;
        if (!update(skipped)) {
          fail(sensor, updateFailed);
          return false;
        }
        ++context.step;
        if (skipped) {
          results[sensor].unchangedFirmware.push_back(firmware);
        } else if (!verify()) {
          fail(sensor, verifyFailed);
          return false;
        } else {
          restartNeeded[sensor] = true;
        }
        return true;
      };
      switch (containerFileKind(name)) {
        case ContainerFileKind::Application:
          failed = !part([&](bool& skipped) { return updateContainerApplication(*sensor, file, skipped, &context); },
                         [&] { return verifyContainerApplication(*sensor, file, &context); },
                         CONTAINER_APPLICATION_UPDATE_FAILED, CONTAINER_APPLICATION_VERIFY_FAILED,
                         APPLICATION_FIRMWARE);
          break;
        case ContainerFileKind::Communication:
          failed = !part([&](bool& skipped) { return updateContainerCommunication(*sensor, file, skipped, &context); },
                         [&] { return verifyContainerCommunication(*sensor, file, &context); },
                         CONTAINER_COMMUNICATION_UPDATE_FAILED, CONTAINER_COMMUNICATION_VERIFY_FAILED,
                         COMMUNICATION_FIRMWARE);
          break;
        case ContainerFileKind::Fpga: {
          const auto& own = record.fpgaFiles;
          const bool listed = std::find(own.begin(), own.end(), index) != own.end();
          // Skips an image that is not among the sensor's own, and any image when its hardware id
          // is known but no file carries it. The three steps are the comparison, the load and the
          // verification.
          if ((!own.empty() && !listed) || (own.empty() && record.serialPrefix != 0)) {
            context.step += 3;
            break;
          }
          const int fpga = fpgaNumberOfName(name);
          if (fpga < 0) {
            fail(sensor, CONTAINER_FPGA_UPDATE_FAILED);
            failed = true;
            break;
          }
          const bool first = fpga == 0;
          // The number starts at the seventh character: "ABCDEF3500" gives 3500, which is within
          // 3521. The min keeps substr from throwing on a shorter text. The version was read
          // before any part was loaded, so an application loaded in this run does not change the
          // choice.
          const bool stripId =
              record.activeDspFirmware == 0 && record.serialPrefix != 0 &&
              strhelpers::integerFromString(textOf(record.activeDspFirmwareVersion, versionSize).substr(
                  std::min<size_t>(6, textOf(record.activeDspFirmwareVersion, versionSize).size()))) <=
                  strippedIdVersionLimit;
          failed = !part(
              [&](bool& skipped) { return updateContainerFpga(*sensor, file, first, stripId, skipped, &context); },
              [&] { return verifyContainerFpga(*sensor, file, first, stripId, &context); },
              first ? CONTAINER_FIRST_FPGA_UPDATE_FAILED : CONTAINER_SECOND_FPGA_UPDATE_FAILED,
              first ? CONTAINER_FIRST_FPGA_VERIFY_FAILED : CONTAINER_SECOND_FPGA_VERIFY_FAILED,
              first ? FPGA1_FIRMWARE : FPGA2_FIRMWARE);
          break;
        }
        default:
          return false;
      }
    }
  }

  // A failure can end the file loop at an earlier step, so the count is set anew.
  context.step = context.firmwareSteps;
  SensorShepherd shepherd;
  // The serials are noted before the restart, so that sensors can be recognised by them if they
  // come back elsewhere.
  shepherd.fillSerialLookupCurrent(working);
  // Waits for the restarted sensors and moves those that came back elsewhere; true when all
  // were found, else the missing ones are marked.
  const auto findAgain = [&]() {
    for (int attempt = 0; attempt < restartSearches; ++attempt) {
      waitForSensors(working, context, restartWaitMs, restartWaitSlices);
      if (static_cast<size_t>(shepherd.updateSensorConnectionsViaBroadcast()) == working.size()) return true;
    }
    for (const std::string& serial : shepherd.getMissingSerials()) {
      if (Lumo600* missing = shepherd.getSensorInstanceFromSerial(serial)) results[missing].result = CONTAINER_RESTART_FAILED;
    }
    return false;
  };
  // With all false it restarts the sensors that got new firmware. With true it restarts each one
  // left and enters the passed result at once; the search that follows can still replace that by
  // CONTAINER_RESTART_FAILED.
  const auto restart = [&](bool all) {
    context.state = PERFORM_SENSOR_RESTART;
    for (Lumo600* sensor : Lumo600List(working)) {
      context.sensor = sensor;
      updateContainerCallback(&context, 1, 1, 0, 0);
      if (!all && !restartNeeded[sensor]) continue;
      if (!twice([sensor] { return sensor->resetDsp(); })) {
        fail(sensor, CONTAINER_RESTART_FAILED);
      } else if (all) {
        results[sensor].result = CONTAINER_UPDATE_PASSED;
      }
    }
  };

  if (configurationPhase) {
    ++context.step;
    if (std::any_of(working.begin(), working.end(), [&](Lumo600* s) { return restartNeeded[s]; })) {
      restart(false);
      // The return value is not used: the pings below decide which sensors go on, and for those
      // the last restart replaces a result set here.
      findAgain();
    }
    for (Lumo600* sensor : Lumo600List(working)) {
      int pings = 0;
      // Ten failed pings drop the sensor; an answer to the tenth still counts, as pings is 9 then.
      while (pings < pingsAfterUpdate &&
             sensor->pingSensor(pingAfterUpdate, sizeof pingAfterUpdate - 1, pingTimeoutMs) != SENSOR_OK) {
        ++pings;
      }
      if (pings == pingsAfterUpdate) fail(sensor, CONTAINER_RESTART_FAILED);
    }
    // Asked for a second time, because sensors may have restarted since the first.
    for (Lumo600* sensor : Lumo600List(working)) {
      if (!onSerialDriver(*sensor) && sensor->setWorkingMode(updateWorkingMode) != SENSOR_OK) {
        fail(sensor, CONTAINER_SET_WORKING_MODE_FAILED);
      }
    }
    firmware::sleepMs(settleMs);
    for (Lumo600* sensor : Lumo600List(working)) {
      // Each sensor starts its parameters at the same step, whatever was counted for the one
      // before.
      context.step = context.firmwareSteps + 1;
      context.sensor = sensor;
      configuration::Lumo600Configuration configuration;
      Lumo600Base::ConfigurationMismatches mismatches;
      if (!performContainerParameterUpdate(*sensor, decoder, configuration, mismatches, resetToDefaults, results,
                                           &context)) {
        removeFrom(working, sensor);
      }
    }
    // With the increment below this gives firmwareSteps + 7, which equals totalSteps.
    context.step = context.firmwareSteps + 6;
  }

  ++context.step;
  restart(true);
  return findAgain();
}

// Skips the load when the active number is 1 and the version text equals the one in the file name;
// with another active number the same text is not enough. A failed read counts as a failed update.
bool FirmwareController::updateContainerApplication(Lumo600& sensor, _EMBEDDED_FILE& file, bool& skipped,
                                                    void* context) {
  skipped = false;
  uint8_t active = 0;
  char version[versionSize] = {};
  if (!readActiveFirmware(sensor, active, version)) return false;
  const std::string name = nameOf(file);
  if (active == 1 && textOf(version, versionSize) == loaderVersionText(name)) {
    skipped = true;
    return true;
  }
  contextOf(context).state = PERFORM_APPLICATION_UPDATE;
  const std::string time = timeTextOf(file);
  return twice([&] {
    // A negative size becomes 0 instead of a huge unsigned number.
    return sensor.performApplicationFirmwareUpdate(static_cast<char*>(file.data),
                                                   static_cast<unsigned long>(std::max(file.size, 0)), name, time,
                                                   context, updateContainerCallback);
  });
}

bool FirmwareController::verifyContainerApplication(Lumo600& sensor, _EMBEDDED_FILE& file, void* context) {
  contextOf(context).state = PERFORM_APPLICATION_VERIFY;
  return twice([&] {
    return sensor.performApplicationFirmwareVerification(
        static_cast<char*>(file.data), static_cast<unsigned long>(std::max(file.size, 0)), context,
        updateContainerCallback);
  });
}

// The installed version is cut from the hex file name that the sensor reports, by the same
// function as for the container's file name, so that the two compare alike. The part itself is
// written through the sensor's bootloader calls.
bool FirmwareController::updateContainerCommunication(Lumo600& sensor, _EMBEDDED_FILE& file, bool& skipped,
                                                      void* context) {
  skipped = false;
  char installed[communicationNameSize] = {};
  if (!readServiceParameter(sensor, firmwareGroup, communicationHexFileParameter, installed, sizeof installed)) return false;
  const std::string name = nameOf(file);
  if (loaderVersionText(textOf(installed, sizeof installed)) == loaderVersionText(name)) {
    skipped = true;
    return true;
  }
  contextOf(context).state = PERFORM_COMMUNICATION_UPDATE;
  const std::string time = timeTextOf(file);
  return twice([&] {
    return sensor.performBootloaderFirmwareUpdate(static_cast<char*>(file.data),
                                                  static_cast<unsigned long>(std::max(file.size, 0)), name, time,
                                                  context, updateContainerCallback);
  });
}

bool FirmwareController::verifyContainerCommunication(Lumo600& sensor, _EMBEDDED_FILE& file, void* context) {
  contextOf(context).state = PERFORM_COMMUNICATION_VERIFY;
  return twice([&] {
    return sensor.performBootloaderFirmwareVerification(
        static_cast<char*>(file.data), static_cast<unsigned long>(std::max(file.size, 0)), context,
        updateContainerCallback);
  });
}

// Compares the sensor's image with the file and loads it unless they match. The comparison takes a
// step of its own, which with the second one counted by the caller makes three for an FPGA. It
// runs once, since a mismatch just leads to the load.
bool FirmwareController::updateContainerFpga(Lumo600& sensor, _EMBEDDED_FILE& file, bool first, bool stripId,
                                             bool& skipped, void* context) {
  skipped = false;
  ContainerUpdateUserData& data = contextOf(context);
  data.state = first ? PERFORM_FIRST_FPGA_VERIFY : PERFORM_SECOND_FPGA_VERIFY;
  // The check compares the file as it is, also when the stripped copy is what gets loaded.
  const SENSOR_RESULT inPlace = sensor.performFpgaImageVerification(
      static_cast<const unsigned char*>(file.data), static_cast<unsigned int>(std::max(file.size, 0)), first, context,
      updateContainerCallback);
  ++data.step;
  data.state = first ? PERFORM_FIRST_FPGA_UPDATE : PERFORM_SECOND_FPGA_UPDATE;
  std::vector<unsigned char> copy;
  const unsigned char* image = nullptr;
  unsigned int size = 0;
  // Built before the skip is decided, so a copy that cannot be made fails the part even when the
  // image is in place.
  if (!fpgaImageOf(file, stripId, copy, image, size)) return false;
  if (inPlace == SENSOR_OK) {
    skipped = true;
    return true;
  }
  return twice([&] { return sensor.loadFpgaImage(image, size, first, context, updateContainerCallback); });
}

// Checks against the image as loaded, without the 8 bytes when stripId is set, so stripId must be
// the same as for the load.
bool FirmwareController::verifyContainerFpga(Lumo600& sensor, _EMBEDDED_FILE& file, bool first, bool stripId,
                                             void* context) {
  contextOf(context).state = first ? PERFORM_FIRST_FPGA_VERIFY : PERFORM_SECOND_FPGA_VERIFY;
  std::vector<unsigned char> copy;
  const unsigned char* image = nullptr;
  unsigned int size = 0;
  if (!fpgaImageOf(file, stripId, copy, image, size)) return false;
  return twice([&] { return sensor.performFpgaImageVerification(image, size, first, context, updateContainerCallback); });
}

} // namespace zent::lumo600
