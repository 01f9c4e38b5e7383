#pragma once

// Builder of the chunks of signal files: one chunk at a time, header and payload in one
// block, the buffer kept and only grown from one chunk to the next.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vantel/runtime/Export.h"
#include "vantel/signalfiles/ChunkFormat.h"

namespace zent::legacy {

class ChunkBuilder {
public:
  // Process-wide: texts and file names of signal files (and the names of HEX files) are taken
  // as UTF-8. False at load.
  VANTEL_API static bool utf8;

  static bool utf8Active() noexcept { return utf8; }
  static void enableUtf8() noexcept { utf8 = true; }
  static void disableUtf8() noexcept { utf8 = false; }

  ChunkBuilder();
  ChunkBuilder(const ChunkBuilder&) = delete;
  ChunkBuilder& operator=(const ChunkBuilder&) = delete;
  virtual ~ChunkBuilder();

  // A new, empty chunk of this type.
  void reset(int type);

  // Each false when the payload cannot grow (no memory, or 2^31 bytes reached); the chunk then
  // holds what it held before the call.
  [[nodiscard]] bool addBytes(const void* data, int size) {
    if (size < 0 || (size > 0 && !data) || !reserve(static_cast<size_t>(size))) return false;
    if (size > 0) std::memcpy(buffer.get() + chunkHeaderSize + payloadSize, data, static_cast<size_t>(size));
    payloadSize += static_cast<uint32_t>(size);
    return true;
  }
  [[nodiscard]] bool addByte(char value) { return addLittleEndian(static_cast<unsigned char>(value), 1); }
  [[nodiscard]] bool addShort(short value) { return addLittleEndian(static_cast<uint16_t>(value), 2); }
  [[nodiscard]] bool addInt(int value) { return addLittleEndian(static_cast<uint32_t>(value), 4); }
  [[nodiscard]] bool addLong(long long value) { return addLittleEndian(static_cast<uint64_t>(value), 8); }
  [[nodiscard]] bool addFloat(float value);
  [[nodiscard]] bool addDouble(double value);

  // The unit count as int16, then the units; false for a null text or a count outside
  // 0..32767.
  [[nodiscard]] bool addUnicodeString(const char16_t* text, short count);
  [[nodiscard]] bool addUnicodeString(const char16_t* text);
  // The narrow text as a string: Latin-1 bytes one unit each with the switch off, UTF-8 with
  // it on (a text that is not UTF-8 is then kept as Latin-1, so that nothing is lost). False
  // for a null text or one of more than 32767 units.
  [[nodiscard]] bool addAsciiString(const char* text, short length);
  [[nodiscard]] bool addAsciiString(const char* text);

  int getType() const { return static_cast<int>(type); }
  int getPayloadSize() const { return static_cast<int>(payloadSize); }
  static int getHeaderSize() { return static_cast<int>(chunkHeaderSize); }
  int getTotalSize() const { return static_cast<int>(payloadSize + chunkHeaderSize); }

  void getHeader(CHUNK_HEADER* header) const;
  void getPayload(void* target) const;
  void getChunk(void* target) const;

  // The whole chunk (header with backlink 0, then payload), valid until the next change.
  unsigned char* chunkBytes() {
    encodeChunkHeader({{chunkMagic[0], chunkMagic[1], chunkMagic[2], chunkMagic[3]}, type, payloadSize, 0}, buffer.get());
    return buffer.get();
  }

private:
  // Payload sizes stay below 2^31.
  static constexpr size_t maxPayload = size_t(INT32_MAX) - chunkHeaderSize;
  // Room for more payload bytes; inline for the common case of room left.
  [[nodiscard]] bool reserve(size_t more) {
    const size_t needed = size_t(payloadSize) + more;
    return (needed < capacity && needed <= maxPayload) || grow(needed);
  }
  [[nodiscard]] bool grow(size_t needed);
  [[nodiscard]] bool addLittleEndian(uint64_t value, int width) {
    if (!reserve(static_cast<size_t>(width))) return false;
    storeLittleEndian(buffer.get() + chunkHeaderSize + payloadSize, value, width);
    payloadSize += static_cast<uint32_t>(width);
    return true;
  }
  [[nodiscard]] bool addText(const char* text, size_t length);
  [[nodiscard]] bool addUnits(const char16_t* units, size_t count);
  [[nodiscard]] bool addLatin1(const unsigned char* bytes, size_t count);

  std::unique_ptr<unsigned char[]> buffer;  // header, then payload
  size_t capacity;                          // of the payload
  uint32_t type = 0;
  uint32_t payloadSize = 0;
  std::vector<char16_t> units;              // scratch for UTF-8 conversions
};

} // namespace zent::legacy
