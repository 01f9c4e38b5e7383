// The container's application version, the group consistency check, the waits for restarted
// sensors and the progress weighting of the container update.

#include <cstring>
#include <vector>

#include "vantel/firmware/FirmwareSleep.h"
#include "vantel/lumo600/ContainerFirmwareFiles.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/FirmwareParameterIds.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/FileHelpers.h"
#include "vantel/runtime/StringHelpers.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace zent::lumo600 {

using namespace firmwareparameters;

namespace {

// Reads the application version out of a container file, compares the group members that sensors
// list with the sensors at hand, and turns the steps of a running update into percentages for the
// user's callback. The version comes from a file name, either the container's own, one in a nested
// container or that of a loader file. Waits and progress reports share one
// ContainerUpdateUserData, whose sensor, state and step numbers must be set before a step runs,
// because the callback computes from them.
constexpr int fileNameCapacity = 1024;
constexpr size_t macSize = 6;

unsigned int versionOfName(const std::string& name) {
  return static_cast<unsigned int>(strhelpers::integerFromString(versionFromFilePath(name)));
}

// Removes the temporary file on every way out.
struct TemporaryFile {
  std::string path = filehelpers::getTempFileName();
  ~TemporaryFile() {
    if (!path.empty()) filehelpers::deleteFile(path);
  }
};

// The version of a container file's contents: its file-name chunk, else its loader files.
bool versionOfContainer(legacy::Lumo600FirmwareContainerDecoder& decoder, unsigned int& version) {
  return getApplicationVersionFromFilenameChunk(decoder, version) || getApplicationVersionFromLoaderFile(decoder, version);
}

// Unpacks embedded file 0 to a temporary file and searches one level deep: a container inside the
// inner one is not opened. The temporary file is declared first and so destroyed last, after the
// inner decoder is done with it.
bool versionOfNested(legacy::Lumo600FirmwareContainerDecoder& outer, unsigned int& version) {
  TemporaryFile temporary;
  if (temporary.path.empty()) return false;
  legacy::_EMBEDDED_FILE file{};
  const bool read = outer.getEmbeddedCompressedFile(0, &file);
  UnpackedContainer unpacked;
  const bool unpackedWell = read && unpackNestedContainer(static_cast<const unsigned char*>(file.data),
                                                          static_cast<size_t>(std::max(file.size, 0)), unpacked);
  // Released before the checks, so that the failing ways out need no release of their own.
  deleteEmbeddedFileData(file);
  deleteEmbeddedFileInfoStrings(file);
  if (!unpackedWell || unpacked.size == 0 ||
      !filehelpers::writeBufferToFile(temporary.path, unpacked.bytes.get(), static_cast<uint32_t>(unpacked.size))) {
    return false;
  }
  unpacked = UnpackedContainer{};
  legacy::Lumo600FirmwareContainerDecoder inner;
  const bool found = inner.open(temporary.path.c_str()) && versionOfContainer(inner, version);
  inner.close();
  return found;
}

} // namespace

// Takes the text between the dot and the last underscore before it: "Application_A_0123.hex" gives
// "0123". The marker itself ends in an underscore, so rfind finds one. The result is empty when
// the marker or the dot is missing.
std::string versionFromFilePath(const std::string& path) {
  const size_t marker = path.find("Application_");
  if (marker == std::string::npos) return {};
  const size_t dot = path.find('.', marker);
  if (dot == std::string::npos) return {};
  const size_t underscore = path.rfind('_', dot);
  return path.substr(underscore + 1, dot - underscore - 1);
}

bool getApplicationVersionFromFilenameChunk(legacy::Lumo600FirmwareContainerDecoder& decoder, unsigned int& version) {
  std::vector<char> name(fileNameCapacity, '\0');
  if (!decoder.decodeFilename(name.data())) return false;
  // Ends the text inside the buffer even when the decoder has filled it to the last character.
  name.back() = '\0';
  version = versionOfName(name.data());
  return true;
}

bool getApplicationVersionFromLoaderFile(legacy::Lumo600FirmwareContainerDecoder& decoder, unsigned int& version) {
  for (int index = 0; index < decoder.getLumo600FirmwareCount(); ++index) {
    legacy::_EMBEDDED_FILE file{};
    const bool read = decoder.getLumo600FirmwareFileInfo(index, &file);
    const std::string name = read && file.fileName != nullptr ? file.fileName : "";
    deleteEmbeddedFileInfoStrings(file);
    if (name.find("Application_") != std::string::npos) {
      version = versionOfName(name);
      return true;
    }
  }
  return false;
}

// Tries the file-name chunk, then the nested container if there is one, else the loader files. The
// version is written only together with a true result, so after false it still holds the caller's
// value.
bool FirmwareController::getApplicationVersionFromFile(const std::string& path, unsigned int& version) {
  legacy::Lumo600FirmwareContainerDecoder decoder;
  if (!decoder.open(path.c_str())) return false;
  bool found = false;
  if (getApplicationVersionFromFilenameChunk(decoder, version)) {
    found = true;
  } else if (decoder.getEmbeddedCompressedFileCount() > 0) {
    found = versionOfNested(decoder, version);
  } else {
    found = getApplicationVersionFromLoaderFile(decoder, version);
  }
  decoder.close();
  return found;
}

// Looks for every listed group member among the given sensors by its MAC address. It goes on after
// a failure, so one call marks all the sensors concerned. A later mark replaces an earlier one,
// for example a read failure by an incomplete group.
bool FirmwareController::checkSensorsConsistency(Lumo600List& sensors, UpdateResultMap& results) {
  bool consistent = true;
  const auto mark = [&results, &consistent](Lumo600* sensor, CONTAINER_UPDATE_RESULT result) {
    results[sensor].result = result;
    consistent = false;
  };
  for (Lumo600* sensor : sensors) {
    uint8_t count = 0;
    if (!readServiceParameter(*sensor, communicationGroup, sensorCountParameter, &count, 1)) {
      mark(sensor, CONTAINER_READ_CONFIGURATION_FAILED);
    }
    // With a count of 0 or 1 there is no other member to look for.
    if (count <= 1) continue;
    for (unsigned int member = 0; member < count; ++member) {
      unsigned char wanted[macSize] = {};
      if (!readServiceParameter(*sensor, communicationGroup, static_cast<uint16_t>(sensorMac1Parameter + member),
                                wanted, macSize)) {
        mark(sensor, CONTAINER_READ_CONFIGURATION_FAILED);
        continue;
      }
      bool present = false;
      for (Lumo600* candidate : sensors) {
        unsigned char mac[macSize] = {};
        if (!readServiceParameter(*candidate, communicationGroup, macAddrParameter, mac, macSize)) {
          mark(sensor, CONTAINER_READ_CONFIGURATION_FAILED);
        } else if (std::memcmp(mac, wanted, macSize) == 0) {
          present = true;
        }
      }
      if (!present) mark(sensor, CONTAINER_GROUP_INCOMPLETE);
    }
  }
  return consistent;
}

void FirmwareController::getDefaultSensorSerialPrefix(std::map<unsigned char, unsigned int>& table) {
  enterDefaultSerialPrefixes(table);
}

// Splits the wait so that the callback shows movement: 12000 ms in 20 slices sleeps 600 ms at a
// time, and slice 5 reports 5 * 600 / 12000 = 25 percent for each sensor. With 0 slices it returns
// at once, which also avoids a division by zero.
void FirmwareController::waitForSensors(Lumo600List& sensors, ContainerUpdateUserData& context, unsigned int totalMs,
                                        unsigned int slices) {
  if (slices == 0) return;
  const double slice = static_cast<double>(totalMs) / slices;
  for (unsigned int i = 1; i <= slices; ++i) {
    firmware::sleepMs(static_cast<int>(slice));
    const double percent = totalMs == 0 ? 100.0 : i * slice / totalMs * 100.0;
    for (Lumo600* sensor : sensors) {
      context.sensor = sensor;
      updateContainerCallback(&context, 1, 1, percent, percent);
    }
  }
}

// Adds the weights of the finished steps and the done part of the current one; of the progress
// arguments only the last percentage counts. With c = 4, a configuration phase, step 3 and part
// 50, a firmware step weighs 80 / 4 = 20, so the total is 20 + 20 + 10 = 50.
void FirmwareController::updateContainerCallback(void* context, unsigned int, unsigned int, double,
                                                 double totalPercent) {
  auto* data = static_cast<ContainerUpdateUserData*>(context);
  if (data == nullptr || data->callback == nullptr) return;
  const double part = totalPercent;
  const uint32_t c = data->firmwareSteps;
  const uint32_t n = data->step;
  const bool configurationPhase = data->hasParameterUpdate || data->resetToDefaults;
  const double firmwareShare = configurationPhase ? 80.0 : 90.0;
  // Without firmware files the other steps share the whole, so that the total still ends at 100.
  const double scale = c == 0 ? 100.0 / (100.0 - firmwareShare) : 1.0;
  // Steps up to c share the firmware part evenly. In a configuration phase seven steps follow with
  // 5, five times 2, and 5, together 20; otherwise one with 10. With c = 0 and a configuration
  // phase, scale is 5 and they become 25, 50 and 25.
  const auto weight = [&](uint32_t i) {
    if (i <= c) return firmwareShare / c;
    if (!configurationPhase) return 10.0 * scale;
    return (i == c + 1 || i == data->totalSteps ? 5.0 : 2.0) * scale;
  };
  unsigned int phase = 1;
  double phasePercent = 0;
  if (n <= c) {
    phasePercent = c == 0 ? part : ((static_cast<double>(n) - 1) * 100.0 + part) / c;
  } else if (n == c + 1) {
    phase = 2;
    phasePercent = part;
  } else if (n <= c + 6) {
    phase = 3;
    // Steps c + 2 to c + 6 fill a fifth of this phase each: step c + 4 at 50 percent gives 10 + 40
    // = 50.
    phasePercent = part / 5 + (static_cast<double>(n) - c - 2) * 20.0;
  } else {
    phase = 4;
    phasePercent = part;
  }
  if (!configurationPhase && n > c) phase = 2;
  double total = 0;
  for (uint32_t i = 1; i < n; ++i) total += weight(i);
  // Step 0 is left out, because weight(0) would divide by c even when c is 0.
  if (n > 0) total += part * weight(n) / 100.0;
  data->callback(data->userData, data->sensor, data->state, phase, configurationPhase ? 4 : 2, phasePercent, total);
}

// Turns a count into the percentage that updateContainerCallback expects: 3 of 12 gives 25, and a
// total of 0 counts as done.
void FirmwareController::configurationContainerCallback(void* context, uint32_t done, uint32_t total, uint16_t,
                                                        uint16_t) {
  const double percent = total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / total;
  updateContainerCallback(context, 1, 1, percent, percent);
}

} // namespace zent::lumo600
