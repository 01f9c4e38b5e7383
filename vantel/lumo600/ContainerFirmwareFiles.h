#pragma once

// What the address-based container update reads from a container before it talks to a
// sensor: the kinds of its firmware files, the FPGA files' sync words and hardware ids, the
// FPGA a file is meant for, the hardware id of a sensor serial, and the nested container that
// an embedded compressed file carries. Containers are outside input: every offset and size is
// checked against the bytes there are.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zent::legacy {
class Lumo600FirmwareContainerDecoder;
struct _EMBEDDED_FILE;
}

namespace zent::lumo600 {

class Lumo600;

// Frees an embedded-file record's name buffers and data on every way out.
struct EmbeddedFileRelease {
  legacy::_EMBEDDED_FILE& file;
  ~EmbeddedFileRelease();
};

// One parameter of the sensor's configuration, read on the service channel into at most size
// bytes of buffer; false when the read fails.
bool readServiceParameter(Lumo600& sensor, uint16_t group, uint16_t parameter, void* buffer, size_t size);

enum class ContainerFileKind { Application, Communication, OtherLoader, Fpga, Other };

// By the embedded file's name.
ContainerFileKind containerFileKind(const std::string& name);

// The sync word FF FF FF FF starts at one of the offsets 0 to 1019.
constexpr size_t fpgaSyncSearchEnd = 1020;

// The offset of the first sync word, or -1 when there is none in the search range.
long fpgaSyncOffset(const unsigned char* data, size_t size);
// A file is valid when its sync word exists, does not start at 0, and is followed by the four
// bytes of its little-endian hardware id.
bool fpgaFileValid(const unsigned char* data, size_t size, uint32_t& hardwareId);

// The FPGA a file is for, from the hexadecimal digits among the two characters before the
// last "." of its name: 0 for the first (even), 1 for the second (odd), -1 when the name has
// no such digits.
int fpgaNumberOfName(const std::string& name);

// The file's version text: after the last "_" (the whole name without one), cut before the
// last ".".
std::string loaderVersionText(const std::string& name);

// What the firmware-file scan found.
struct FirmwareFileScan {
  uint32_t firmwareSteps = 0;
  int loaderFiles = 0;
  bool invalidFpgaFile = false;
  // Container file index -> hardware id of every valid FPGA file.
  std::map<int, uint32_t> fpgaIds;
};
// False when a file's information or an FPGA file's data cannot be read.
bool scanFirmwareFiles(legacy::Lumo600FirmwareContainerDecoder& decoder, FirmwareFileScan& scan);

// The built-in table of serial prefix -> hardware id, entered into the map over its keys.
void enterDefaultSerialPrefixes(std::map<unsigned char, unsigned int>& table);
// The container's table (one entry per sensor-information record) with the built-in one
// under it. False when a record cannot be read.
bool serialPrefixTable(legacy::Lumo600FirmwareContainerDecoder& decoder, std::map<unsigned char, unsigned int>& table);
// The hardware id of a serial by its first two characters; 0 without an entry.
uint32_t hardwareIdOfSerial(const std::string& serial, const std::map<unsigned char, unsigned int>& table);

// The nested container of an embedded compressed file: a 13-byte header (5 property bytes,
// the 64-bit little-endian size) and the compressed bytes, unpacked with fixed properties.
// The size must have a zero high half or be all FF (unknown: maxUnknownNestedSize), and may
// not exceed maxNestedSize. False for such a header or a stream that does not decode.
constexpr size_t nestedHeaderSize = 13;
constexpr size_t maxUnknownNestedSize = 12288000;
constexpr size_t maxNestedSize = 64u * 1024u * 1024u;
struct UnpackedContainer {
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
};
bool unpackNestedContainer(const unsigned char* data, size_t size, UnpackedContainer& out);

} // namespace zent::lumo600
