/*
 * Reads firmware details out of a container and turns them into values an update can work with.
 * The scan walks the container's files, tells them apart by name, adds up update steps and reads
 * the hardware id behind an FPGA file's sync word. A second path merges the container's serial
 * prefixes over built-in ones, for looking up a sensor's hardware id. Unpacking stands apart and
 * works on raw bytes, checking the declared size before it allocates.
 */
#include "vantel/lumo600/ContainerFirmwareFiles.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include "LzmaDec.h"
}

#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/StringHelpers.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace zent::lumo600 {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string nameOf(const legacy::_EMBEDDED_FILE& file) { return file.fileName != nullptr ? file.fileName : ""; }

void* lzmaAlloc(void*, size_t size) { return std::malloc(size); }
void lzmaFree(void*, void* address) { std::free(address); }

// lc 3, lp 0, pb 2, a dictionary of 32768 bytes; the stream's own property bytes are not used.
constexpr Byte fixedProperties[LZMA_PROPS_SIZE] = {0x5D, 0x00, 0x80, 0x00, 0x00};

} // namespace

EmbeddedFileRelease::~EmbeddedFileRelease() {
  deleteEmbeddedFileInfoStrings(file);
  deleteEmbeddedFileData(file);
}

bool readServiceParameter(Lumo600& sensor, uint16_t group, uint16_t parameter, void* buffer, size_t size) {
  char value[Utp20Message::capacity];
  uint16_t length = 0;
  if (sensor.getConfigurationParameter(group, parameter, value, sizeof value, length, false) != SENSOR_OK) {
    return false;
  }
  // The smaller length bounds the copy. With a 2-byte value and a 4-byte buffer the last two bytes
  // keep what the caller put there, so preset the buffer.
  std::memcpy(buffer, value, std::min<size_t>(length, size));
  return true;
}

// The order of the tests decides: loader kinds come before ".bit", and a loader name with both
// words counts as Application.
ContainerFileKind containerFileKind(const std::string& name) {
  const bool loader = contains(name, ".ldr");
  if (loader && contains(name, "Application")) return ContainerFileKind::Application;
  if (loader && contains(name, "Communication")) return ContainerFileKind::Communication;
  if (loader) return ContainerFileKind::OtherLoader;
  if (contains(name, ".bit")) return ContainerFileKind::Fpga;
  return ContainerFileKind::Other;
}

long fpgaSyncOffset(const unsigned char* data, size_t size) {
  if (data == nullptr) return -1;
  for (size_t offset = 0; offset < fpgaSyncSearchEnd && offset + 4 <= size; ++offset) {
    if (data[offset] == 0xFF && data[offset + 1] == 0xFF && data[offset + 2] == 0xFF && data[offset + 3] == 0xFF) {
      return static_cast<long>(offset);
    }
  }
  return -1;
}

bool fpgaFileValid(const unsigned char* data, size_t size, uint32_t& hardwareId) {
  const long sync = fpgaSyncOffset(data, size);
  // One test refuses both -1, no sync word, and 0. With the sync word at 16 the id lies in bytes
  // 20 to 23, so the file needs at least 24 bytes.
  if (sync <= 0) return false;
  const size_t id = static_cast<size_t>(sync) + 4;
  if (id + 4 > size) return false;
  hardwareId = static_cast<uint32_t>(data[id]) | static_cast<uint32_t>(data[id + 1]) << 8 |
               static_cast<uint32_t>(data[id + 2]) << 16 | static_cast<uint32_t>(data[id + 3]) << 24;
  return true;
}

// The first of the two characters must be a digit; the second may be something else. "unit1B.bit"
// gives 1 * 16 + 11 = 27, odd, so 1; "unit2_.bit" gives 2, even, so 0.
int fpgaNumberOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < 2) return -1;
  const int first = hexValue(name[dot - 2]);
  if (first < 0) return -1;
  const int second = hexValue(name[dot - 1]);
  const int number = second < 0 ? first : first * 16 + second;
  return number % 2;
}

std::string loaderVersionText(const std::string& name) {
  const size_t underscore = name.rfind('_');
  // "Application_2.10.ldr" becomes "2.10.ldr" and then "2.10": cutting at the last dot keeps the
  // dots inside the version.
  std::string version = underscore == std::string::npos ? name : name.substr(underscore + 1);
  const size_t dot = version.rfind('.');
  return dot == std::string::npos ? version : version.substr(0, dot);
}

// Two loaders and one valid FPGA file make 2 + 2 + 3 = 7 steps. An invalid FPGA file adds none and
// sets a flag, but the scan goes on. When false is returned, scan may hold results of earlier
// files.
bool scanFirmwareFiles(legacy::Lumo600FirmwareContainerDecoder& decoder, FirmwareFileScan& scan) {
  scan = FirmwareFileScan{};
  for (int index = 0; index < decoder.getLumo600FirmwareCount(); ++index) {
    legacy::_EMBEDDED_FILE file{};
    EmbeddedFileRelease release{file};
    if (!decoder.getLumo600FirmwareFileInfo(index, &file)) return false;
    const std::string name = nameOf(file);
    if (contains(name, ".ldr")) {
      scan.firmwareSteps += 2;
      ++scan.loaderFiles;
    } else if (contains(name, ".bit")) {
      // The name is already copied, so its buffers are freed before the same record is passed to
      // the decoder again.
      deleteEmbeddedFileInfoStrings(file);
      if (!decoder.getLumo600FirmwareFile(index, &file)) return false;
      uint32_t hardwareId = 0;
      // A negative size is taken as 0; cast directly, it would become a huge length and defeat the
      // bounds checks.
      if (fpgaFileValid(static_cast<const unsigned char*>(file.data), static_cast<size_t>(std::max(file.size, 0)),
                        hardwareId)) {
        scan.fpgaIds[index] = hardwareId;
        scan.firmwareSteps += 3;
      } else {
        scan.invalidFpgaFile = true;
      }
    }
  }
  return true;
}

void enterDefaultSerialPrefixes(std::map<unsigned char, unsigned int>& table) {
  table[1] = 0x5231;
  table[3] = 0x5232;
  table[4] = 0x5232;
  table[5] = 0x01005232;
  table[6] = 0x02005232;
  table[7] = 0x03005232;
}

// The container's records are gathered first, so table keeps its old content if one cannot be
// read. For a repeated key the last record wins.
bool serialPrefixTable(legacy::Lumo600FirmwareContainerDecoder& decoder, std::map<unsigned char, unsigned int>& table) {
  std::map<unsigned char, unsigned int> fromContainer;
  for (int index = 0; index < decoder.getSensorInfoFileDataCount(); ++index) {
    unsigned char key = 0;
    unsigned int value = 0;
    if (!decoder.getSensorInfoFileData(static_cast<unsigned int>(index), key, value)) return false;
    fromContainer[key] = value;
  }
  table.clear();
  enterDefaultSerialPrefixes(table);
  for (const auto& [key, value] : fromContainer) table[key] = value;
  return true;
}

uint32_t hardwareIdOfSerial(const std::string& serial, const std::map<unsigned char, unsigned int>& table) {
  const int prefix = strhelpers::integerFromString(serial.substr(0, 2));
  // The range test comes before the narrowing to the key type, or -1 would be looked up as 255.
  // Prefix 5 gives 0x01005232 from the built-in table.
  if (prefix < 0 || prefix > 0xFF) return 0;
  const auto found = table.find(static_cast<unsigned char>(prefix));
  return found == table.end() ? 0 : found->second;
}

bool unpackNestedContainer(const unsigned char* data, size_t size, UnpackedContainer& out) {
  out = UnpackedContainer{};
  if (data == nullptr || size < nestedHeaderSize) return false;
  bool unknown = true;
  uint64_t declared = 0;
  // Gathers the size from header bytes 5 to 12, lowest first: 00 10 followed by six zero bytes
  // gives 4096. Eight FF bytes would read as a size beyond the limit, so that case is tracked
  // separately.
  for (int i = 0; i < 8; ++i) {
    const unsigned char byte = data[LZMA_PROPS_SIZE + i];
    unknown = unknown && byte == 0xFF;
    declared |= static_cast<uint64_t>(byte) << (8 * i);
  }
  size_t room = maxUnknownNestedSize;
  if (!unknown) {
    // A crafted header must not make the buffer huge, nor lose its high half unseen.
    if ((declared >> 32) != 0 || declared > maxNestedSize) return false;
    room = static_cast<size_t>(declared);
  }
  // Not filled beforehand: only the bytes the decoder produced are taken.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[room > 0 ? room : 1]);
  if (!buffer) return false;
  SizeT produced = room;
  SizeT consumed = size - nestedHeaderSize;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  ISzAlloc allocator{lzmaAlloc, lzmaFree};
  const SRes result = LzmaDecode(buffer.get(), &produced, data + nestedHeaderSize, &consumed, fixedProperties,
                                 LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &allocator);
  // out was emptied at the start and is filled only past this test, so a failed decode leaves it
  // empty.
  if (result != SZ_OK || produced > room) return false;
  out.bytes = std::move(buffer);
  out.size = produced;
  return true;
}

} // namespace zent::lumo600
