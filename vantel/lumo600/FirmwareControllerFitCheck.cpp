// Whether an application firmware fits the sensors' hardware: the newer revision class needs
// application version 2 or higher.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/HexFileFileStreamReader.h"
#include "vantel/runtime/MemoryHexFileReader.h"
#include "vantel/signalfiles/ChunkRecords.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace zent::lumo600 {

namespace {

constexpr char versionInfoText[] = "THIS IS THE VERSION INFO !";
// Leaves out the terminating zero, so the text is found in an image whatever byte follows it.
constexpr size_t versionInfoLength = sizeof versionInfoText - 1;
// The version number lies this far behind the first byte of the text, 16 bits little-endian.
constexpr size_t versionOffset = 32;
// The check's image may not reach beyond the application area.
constexpr uint32_t imageLimit = FirmwareController::APPLICATION_LIMIT;
constexpr uint16_t minimumVersionOfClass2 = 2;

// The check's statics belong to one check at a time.
std::mutex fitCheckMutex;

// 0 for a code of no known class.
int revisionClass(uint16_t code) {
  // For example, 21041 gives 1, 21042 and 21065 give 2, and 21066 gives 0.
  if (code == 21040 || code == 21041) return 1;
  if (code >= 21042 && code <= 21065) return 2;
  return 0;
}

// The decimal number between the last "_" and the first "." behind it.
bool versionFromName(const std::string& name, uint16_t& version) {
  // "Application_1_12.ldr" yields 12, because the search for the underscore runs from the end.
  // Without an underscore, a dot behind it or a leading digit the function fails and leaves
  // version untouched.
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) return false;
  const size_t dot = name.find('.', underscore + 1);
  if (dot == std::string::npos || dot == underscore + 1) return false;
  uint32_t value = 0;
  size_t at = underscore + 1;
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint32_t>(name[at] - '0');
    // Testing after each digit keeps value at 65535 or less before the next multiplication, so the
    // 32-bit arithmetic can't wrap however long the digit run is. 65536 is rejected.
    if (value > 0xFFFF) return false;
  }
  if (at == underscore + 1) return false;
  version = static_cast<uint16_t>(value);
  return true;
}

// Both parts are matched case-sensitively and may stand anywhere in the name.
bool isLoaderName(const char* name) {
  return name != nullptr && std::strstr(name, "Application") != nullptr && std::strstr(name, ".ldr") != nullptr;
}

// Judges every entry in the map, including any the caller left there from before; an empty map
// counts as fitting.
bool allFit(const FirmwareController::FirmwareFitHardwareResultMap& results) {
  return std::all_of(results.begin(), results.end(),
                     [](const auto& entry) { return entry.second == FirmwareController::FIT_OK; });
}

// The constant false lets a caller record a failure for all sensors and return in one statement.
bool setAll(FirmwareController::Lumo600List& sensors, FirmwareController::FirmwareFitHardwareResultMap& results,
            FirmwareController::FirmwareFitHardwareResult result) {
  for (Lumo600* sensor : sensors) results[sensor] = result;
  return false;
}

// Frees the decoder's allocations of an embedded-file record.
struct EmbeddedFile {
  // Zeroed, so the destructor passes on defined values even when no container was read.
  legacy::_EMBEDDED_FILE record{};
  ~EmbeddedFile() {
    deleteEmbeddedFileInfoStrings(record);
    deleteEmbeddedFileData(record);
  }
};

} // namespace

// Serves both decoding passes of readApplicationVersion. With the flag set it only widens the
// address range; with it cleared it copies the bytes into the buffer, whose index is the absolute
// address.
void FirmwareController::hexFileReleaseInfoCallback(void*, uint32_t address, const unsigned char* data,
                                                    unsigned char length) {
  // Computed in 64 bits, since an address near 0xFFFFFFFF plus the length would wrap in 32 bits
  // and slip past the bounds test below.
  const uint64_t end = uint64_t{address} + length;
  if (determineHexFileReleaseInfoAddressRange) {
    // An empty record at address 0 would make end - 1 wrap and push the maximum to 0xFFFFFFFF.
    if (length == 0) return;
    minHexFileReleaseInfoAddress = std::min(minHexFileReleaseInfoAddress, address);
    // The maximum is the last occupied address, not one past it: 16 bytes at 0x100 give 0x10F.
    maxHexFileReleaseInfoAddress = static_cast<uint32_t>(
        std::max<uint64_t>(maxHexFileReleaseInfoAddress, std::min<uint64_t>(end - 1, 0xFFFFFFFFu)));
    return;
  }
  // The buffer holds the maximum plus one bytes, so a record that reaches further is dropped
  // whole.
  if (!releaseInfoFirmware || end > uint64_t{maxHexFileReleaseInfoAddress} + 1) return;
  std::memcpy(releaseInfoFirmware.get() + address, data, length);
}

// Reports the first occurrence through found; the return value is SENSOR_OK either way. The
// position points into releaseInfoFirmware and is valid only until that buffer is released.
SENSOR_RESULT FirmwareController::findFirmwareInfoWatermark(bool& found, char*& position) {
  found = false;
  position = nullptr;
  if (!releaseInfoFirmware) return SENSOR_OK;
  char* begin = reinterpret_cast<char*>(releaseInfoFirmware.get());
  char* end = begin + uint64_t{maxHexFileReleaseInfoAddress} + 1;
  char* at = std::search(begin, end, versionInfoText, versionInfoText + versionInfoLength);
  if (at != end) {
    found = true;
    position = at;
  }
  return SENSOR_OK;
}

// Decodes the file twice, first to learn the highest address and then to fill a buffer of that
// size, so the reader must support repeated decoding. The callback has no context of its own and
// works on statics, hence the lock around the whole check.
FirmwareController::FirmwareFitHardwareResult FirmwareController::readApplicationVersion(
    hexfiles::HexFileStreamReader& reader, const std::string& name, uint16_t& version) {
  std::lock_guard<std::mutex> guard(fitCheckMutex);
  // Between checks the statics hold nothing, as at load.
  struct Clear {
    // Declared after the guard and therefore destroyed before it, so the statics are cleared while
    // the mutex is still held, on early returns and exceptions as well.
    ~Clear() {
      releaseInfoFirmware.reset();
      minHexFileReleaseInfoAddress = maxHexFileReleaseInfoAddress = 0;
      determineHexFileReleaseInfoAddressRange = false;
    }
  } clear;
  reader.setCallback(nullptr, hexFileReleaseInfoCallback);
  // Starting values for a minimum and maximum search: if no data record arrives, the minimum stays
  // above the maximum.
  minHexFileReleaseInfoAddress = 0xFFFFFFFF;
  maxHexFileReleaseInfoAddress = 0;
  determineHexFileReleaseInfoAddressRange = true;
  if (!reader.decodeFile()) return FIT_HEX_DECODE_FAILED;
  // A maximum of 0 also rejects a file whose only byte lies at address 0.
  if (maxHexFileReleaseInfoAddress == 0 || minHexFileReleaseInfoAddress > maxHexFileReleaseInfoAddress) {
    return FIT_NO_IMAGE_DATA;
  }
  // No application image reaches this far; a buffer for it could take gigabytes.
  if (maxHexFileReleaseInfoAddress >= imageLimit) return FIT_OUT_OF_MEMORY;
  // The buffer starts at address 0 whatever the lowest address is, so addresses serve directly as
  // indexes.
  minHexFileReleaseInfoAddress = 0;
  // Rounds the length up to a multiple of four: a last address of 0x10D becomes 0x10F, giving
  // 0x110 bytes.
  maxHexFileReleaseInfoAddress |= 3;
  const size_t length = size_t{maxHexFileReleaseInfoAddress} + 1;
  releaseInfoFirmware.reset(new (std::nothrow) unsigned char[length]);
  if (!releaseInfoFirmware) return FIT_OUT_OF_MEMORY;
  // Addresses that no record covers keep 0xFF, so the search below never reads indeterminate
  // bytes.
  std::fill_n(releaseInfoFirmware.get(), length, 0xFF);
  // Switches the callback from measuring to copying; this must happen after the allocation and
  // before the second decode.
  determineHexFileReleaseInfoAddressRange = false;
  FirmwareFitHardwareResult result = FIT_OK;
  try {
    if (!reader.decodeFile()) {
      result = FIT_HEX_DECODE_FAILED;
    } else {
      bool found = false;
      char* position = nullptr;
      findFirmwareInfoWatermark(found, position);
      const size_t at = found ? static_cast<size_t>(position - reinterpret_cast<char*>(releaseInfoFirmware.get())) : 0;
      // Both bytes of the number must lie inside the image. With the text at 0x100 they are at
      // 0x120 and 0x121, so the length must be at least 0x122; otherwise the file name decides.
      if (found && at + versionOffset + 2 <= length) {
        const unsigned char* number = releaseInfoFirmware.get() + at + versionOffset;
        // The low byte comes first, so bytes 02 00 give version 2.
        version = static_cast<uint16_t>(number[0] | number[1] << 8);
      } else if (!versionFromName(name, version)) {
        result = FIT_NO_VERSION;
      }
    }
  } catch (...) {
    result = FIT_CHECK_FAILED;
  }
  return result;
}

// The file is judged before the sensor, so a file error is reported even for a null sensor. Each
// exit sets its own result, and the return value is true only with FIT_OK.
bool FirmwareController::firmwareFitsHardwareCheck(hexfiles::HexFileStreamReader& reader, const std::string& name,
                                                   Lumo600* sensor, FirmwareFitHardwareResult& result, void*) {
  result = FIT_CHECK_FAILED;
  uint16_t version = 0;
  if (FirmwareFitHardwareResult read = readApplicationVersion(reader, name, version); read != FIT_OK) {
    result = read;
    return false;
  }
  if (sensor == nullptr) return false;
  bool supported = false;
  if (sensor->checkSupportForMessage('I', 0x60, 'v', supported) != SENSOR_OK) {
    result = FIT_SUPPORT_QUERY_FAILED;
    return false;
  }
  // A sensor that doesn't support the message is treated as class 1, which accepts any version.
  int hardwareClass = 1;
  if (supported) {
    unsigned short code = 0;
    if (sensor->getSensorRevisionCode(code) != SENSOR_OK) {
      result = FIT_REVISION_QUERY_FAILED;
      return false;
    }
    hardwareClass = revisionClass(code);
    if (hardwareClass == 0) {
      result = FIT_UNKNOWN_REVISION;
      return false;
    }
  }
  // Version 1 on revision code 21050, class 2, is refused, while the same version passes on class
  // 1.
  if (version < minimumVersionOfClass2 && hardwareClass == 2) {
    result = FIT_FIRMWARE_TOO_OLD;
    return false;
  }
  result = FIT_OK;
  return true;
}

bool FirmwareController::performFirmwareFitsHardwareCheck(const std::string& path, Lumo600List& sensors,
                                                          FirmwareFitHardwareResultMap& results, void* unused) {
  // Gives each listed sensor an entry and replaces its value from an earlier check.
  for (Lumo600* sensor : sensors) results[sensor] = FIT_CHECK_FAILED;
  const size_t dot = path.rfind('.');
  // Only all-lower or all-upper spellings match below; "Ldr" ends as an unsupported file.
  const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  std::unique_ptr<hexfiles::HexFileStreamReader> reader;
  std::string name;
  // Declared outside the branches so that the embedded bytes stay allocated while the reader
  // decodes them in the loop below.
  EmbeddedFile loader;
  if (dot != std::string::npos && (extension == "ldr" || extension == "LDR")) {
    reader = std::make_unique<hexfiles::HexFileFileStreamReader>(path, nullptr, nullptr);
    name = path;
  } else if (dot != std::string::npos && (extension == "l6fc" || extension == "L6FC")) {
    legacy::Lumo600FirmwareContainerDecoder container;
    // c_str() would end at an embedded zero and name a different file, so such a path is refused
    // first.
    if (path.find('\0') != std::string::npos || !container.open(path.c_str())) {
      return setAll(sensors, results, FIT_CONTAINER_OPEN_FAILED);
    }
    int index = -1;
    // Stops at the first matching loader. The strings of each entry are freed in the same round,
    // after the name has been tested.
    for (int i = 0; index < 0 && i < container.getLumo600FirmwareCount(); ++i) {
      legacy::_EMBEDDED_FILE info{};
      if (container.getLumo600FirmwareFileInfo(i, &info) && isLoaderName(info.fileName)) index = i;
      deleteEmbeddedFileInfoStrings(info);
    }
    if (index < 0) return setAll(sensors, results, FIT_NO_APPLICATION_FILE);
    // A loader named in the directory whose data cannot be read spoils the container.
    if (!container.getLumo600FirmwareFile(index, &loader.record) || loader.record.size < 0) {
      return setAll(sensors, results, FIT_CONTAINER_OPEN_FAILED);
    }
    reader = std::make_unique<hexfiles::MemoryHexFileReader>(static_cast<const char*>(loader.record.data),
                                                             static_cast<uint32_t>(loader.record.size), nullptr,
                                                             nullptr);
    // Building a std::string from a null pointer is undefined. With an empty name, only the number
    // inside the image can supply the version.
    name = loader.record.fileName != nullptr ? loader.record.fileName : "";
  } else {
    return setAll(sensors, results, FIT_UNSUPPORTED_FILE);
  }
  // The same reader is decoded anew for each sensor. The returned flag can be ignored because
  // result carries the outcome.
  for (Lumo600* sensor : sensors) {
    FirmwareFitHardwareResult result = FIT_CHECK_FAILED;
    firmwareFitsHardwareCheck(*reader, name, sensor, result, unused);
    results[sensor] = result;
  }
  return allFit(results);
}

bool FirmwareController::firmwareFitsHardwareForSensors(const std::string& path, Lumo600List& sensors,
                                                        FirmwareFitHardwareResultMap& results, void* unused) {
  return performFirmwareFitsHardwareCheck(path, sensors, results, unused);
}

// Checks this object first and then the others. If it also appears in others it is queried twice
// but keeps a single map entry. When this isn't a Lumo600, results stays untouched.
bool FirmwareController::firmwareFitsHardware(const std::string& path, Lumo600List& others,
                                              FirmwareFitHardwareResultMap& results, void* unused) {
  auto* self = dynamic_cast<Lumo600*>(this);
  if (self == nullptr) return false;
  Lumo600List sensors{self};
  sensors.insert(sensors.end(), others.begin(), others.end());
  return performFirmwareFitsHardwareCheck(path, sensors, results, unused);
}

FirmwareController::FirmwareFitHardwareResult FirmwareController::firmwareFitsHardware(const std::string& path,
                                                                                       void* unused) {
  auto* self = dynamic_cast<Lumo600*>(this);
  if (self == nullptr) return FIT_CHECK_FAILED;
  FirmwareFitHardwareResultMap results;
  Lumo600List others;
  firmwareFitsHardware(path, others, results, unused);
  // The entry exists because the call above puts this sensor in the list and presets its result.
  return results[self];
}

} // namespace zent::lumo600
