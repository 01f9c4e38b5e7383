#pragma once

#include <cstdint>
#include <ostream>

#include "vantel/runtime/Export.h"

// A bounded byte buffer with one position for reading and writing; typed values are
// little-endian. Writes are bounded by the capacity; reads are bounded by the valid length,
// so a read past the content fails and leaves its output unchanged.
class VANTEL_API DynamicBuffer {
public:
  // With null storage the buffer allocates (zero-filled) and owns maxLength bytes; otherwise
  // it uses the caller's storage, which must hold maxLength bytes and outlive the buffer.
  DynamicBuffer(uint16_t maxLength, char* storage);
  DynamicBuffer(const DynamicBuffer&) = delete;
  DynamicBuffer& operator=(const DynamicBuffer&) = delete;
  virtual ~DynamicBuffer();

  void reset() { position = 0; }
  void clear() {
    position = 0;
    length = 0;
  }
  bool setPosition(uint16_t pos);
  bool movePosition(int16_t delta);
  uint16_t getPosition() const { return position; }
  uint16_t getLength() const { return length; }
  uint16_t getMaxLength() const { return maxLength; }
  bool setLength(uint16_t len);
  char* getBuffer() const { return buffer; }

  bool writeBlock(const void* data, uint16_t n);
  bool writeUByte(uint8_t value) { return writeBlock(&value, 1); }
  bool writeSByte(int8_t value) { return writeBlock(&value, 1); }
  bool writeUWord(uint16_t value) { return writeLittleEndian(value, 2); }
  bool writeSWord(int16_t value) { return writeLittleEndian(static_cast<uint16_t>(value), 2); }
  bool writeULong(uint32_t value) { return writeLittleEndian(value, 4); }
  bool writeSLong(int32_t value) { return writeLittleEndian(static_cast<uint32_t>(value), 4); }
  bool writeULong64(uint64_t value) { return writeLittleEndian(value, 8); }
  bool writeSLong64(int64_t value) { return writeLittleEndian(static_cast<uint64_t>(value), 8); }
  // The text's characters without the terminator.
  bool writeString(const char* text);
  // Exactly n bytes: the text cut to n characters or padded with zero bytes.
  bool writeString(const char* text, uint16_t n);

  bool readBlock(void* destination, uint16_t n);
  bool readUByte(uint8_t& value) { return readBlock(&value, 1); }
  bool readSByte(int8_t& value) { return readBlock(&value, 1); }
  bool readUWord(uint16_t& value) { return readLittleEndian(value); }
  bool readSWord(int16_t& value) { return readLittleEndian(value); }
  bool readULong(uint32_t& value) { return readLittleEndian(value); }
  bool readSLong(int32_t& value) { return readLittleEndian(value); }
  bool readULong64(uint64_t& value) { return readLittleEndian(value); }
  bool readSLong64(int64_t& value) { return readLittleEndian(value); }
  bool readString(char* destination, uint16_t n) { return readBlock(destination, n); }
  // Nothing calls the unbounded form; it reads nothing.
  bool readString(char* /*destination*/) { return false; }

  // Reads n bytes at offset without moving the position or touching the length; false when
  // they lie beyond the valid content. The typed message getters read through this.
  bool peekBlock(uint32_t offset, void* destination, uint32_t n) const;

  virtual void printDebugInfo(std::ostream& stream);
  virtual void printDebugInfoPart(std::ostream& stream, uint16_t start, uint16_t count);

private:
  bool writeLittleEndian(uint64_t value, int width);
  template <typename T>
  bool readLittleEndian(T& value) {
    uint8_t bytes[sizeof(T)];
    if (!readBlock(bytes, sizeof(T))) return false;
    uint64_t result = 0;
    for (size_t i = 0; i < sizeof(T); ++i) result |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    value = static_cast<T>(result);
    return true;
  }

  char* buffer;
  bool owned;
  uint16_t position = 0;
  uint16_t length = 0;
  uint16_t maxLength;
};

VANTEL_API std::ostream& operator<<(std::ostream& stream, DynamicBuffer* buffer);
VANTEL_API std::ostream& operator<<(std::ostream& stream, DynamicBuffer& buffer);
