#pragma once

// The bytes of chunk files: the chunk header, the chunk types, the fixed sizes of the
// structural chunks, and the rule that gives back 64-bit positions from the 32-bit ones the
// directories store. All values are little endian.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zent::legacy {

struct CHUNK_HEADER {
  char magic[4];         // "ZENT"
  uint32_t type;
  uint32_t payloadSize;  // below 2^31
  uint32_t backlink;     // this chunk's offset minus the offset of the chunk before it
};
static_assert(sizeof(CHUNK_HEADER) == 16);

namespace chunktypes {
// Structure.
constexpr uint32_t start = 0x00000;
constexpr uint32_t directory = 0x00001;
constexpr uint32_t stop = 0x00002;
constexpr uint32_t checksum = 0x00003;
// File information.
constexpr uint32_t copyright = 0x10000;
constexpr uint32_t softwareInfo = 0x10001;
constexpr uint32_t userInfo = 0x10002;
constexpr uint32_t systemInfo = 0x10003;
constexpr uint32_t timeAndPlace = 0x10004;
constexpr uint32_t contentInfo = 0x10005;
constexpr uint32_t fileName = 0x10006;
// Declarations and file-level records.
constexpr uint32_t sourceRecord = 0x20000;
constexpr uint32_t channelRecord = 0x20001;
constexpr uint32_t groupRecord = 0x20002;
constexpr uint32_t verbalComments = 0x20003;
constexpr uint32_t groupDirectory = 0x20004;
constexpr uint32_t sourceProperty = 0x20005;
constexpr uint32_t channelProperty = 0x20006;
constexpr uint32_t groupProperty = 0x20007;
constexpr uint32_t dataSourceInfo = 0x20008;
// Cycles.
constexpr uint32_t fullCycle = 0x30000;
constexpr uint32_t deltaCycle = 0x30001;
// Firmware containers: parameters, definitions and sensor information.
constexpr uint32_t configurationParameter = 0x30008;
constexpr uint32_t parameterDefinition = 0x30009;
constexpr uint32_t parameterGroupDefinition = 0x3000A;
constexpr uint32_t updateConfigurationParameter = 0x3000C;
constexpr uint32_t sensorInformation = 0x3000D;
// Debug messages and embedded data.
constexpr uint32_t debugMessage = 0x40000;
constexpr uint32_t embeddedData = 0x50000;
constexpr uint32_t embeddedFile = 0x50001;
constexpr uint32_t embeddedCompressedFile = 0x50002;
} // namespace chunktypes

constexpr char chunkMagic[4] = {'Z', 'E', 'N', 'T'};
constexpr uint32_t chunkHeaderSize = 16;
constexpr uint32_t startChunkSize = 20;
constexpr uint32_t checksumChunkSize = 23;
constexpr uint32_t stopChunkSize = 21;
// The CRC field of the checksum chunk, counted from the chunk's start.
constexpr uint32_t checksumFieldOffset = 18;
// What the CRC field holds until the file is closed.
constexpr uint32_t checksumPlaceholder = 0xCCDD3322;
// Longest string, in UTF-16 units.
constexpr int maxStringUnits = 32767;
// Cycle chunks start with image number, group index and time.
constexpr uint32_t cycleFixedSize = 16;

inline void storeLittleEndian(unsigned char* target, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) target[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint64_t loadLittleEndian(const unsigned char* source, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(source[i]) << (8 * i);
  return value;
}

inline void encodeChunkHeader(const CHUNK_HEADER& header, unsigned char* target) {
  std::memcpy(target, header.magic, 4);
  storeLittleEndian(target + 4, header.type, 4);
  storeLittleEndian(target + 8, header.payloadSize, 4);
  storeLittleEndian(target + 12, header.backlink, 4);
}
CHUNK_HEADER decodeChunkHeader(const unsigned char* source);

// The 64-bit positions of a list stored as low halves, in file order: the high half starts
// at highStart and grows by one wherever a low half is smaller than the one before it.
// Group directories listed in a directory start at the high half of the file size.
std::vector<uint64_t> restorePositions(const uint32_t* lowHalves, size_t count, uint32_t highStart = 0);

} // namespace zent::legacy
