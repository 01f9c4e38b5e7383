/*
 * Keeps a cursor and a valid length over a fixed block of bytes. Typed and string writes go
 * through writeBlock, which advances the cursor and raises the length when the cursor passes it.
 * Content is therefore read back by rewinding the cursor first, and a read stops at the length,
 * not at the capacity.
 */
#include "vantel/utp/DynamicBuffer.h"

#include <cstring>

DynamicBuffer::DynamicBuffer(uint16_t maxLength, char* storage)
    : buffer(storage != nullptr ? storage : new char[maxLength > 0 ? maxLength : 1]()),
      owned(storage == nullptr),
      maxLength(maxLength) {}

DynamicBuffer::~DynamicBuffer() {
  if (owned) delete[] buffer;
}

// A position beyond the length extends it, so the bytes skipped over count as content with
// whatever they held before.
bool DynamicBuffer::setPosition(uint16_t pos) {
  if (pos >= maxLength) return false;
  position = pos;
  if (position > length) length = position;
  return true;
}

bool DynamicBuffer::movePosition(int16_t delta) {
  const auto target = static_cast<int16_t>(static_cast<uint16_t>(position + delta));
  if (target < 0) return false;
  return setPosition(static_cast<uint16_t>(target));
}

// Leaves the position alone; when it ends up beyond the new length, reads of one or more bytes
// fail until it is moved back.
bool DynamicBuffer::setLength(uint16_t len) {
  if (len > maxLength) return false;
  length = len;
  return true;
}

bool DynamicBuffer::writeBlock(const void* data, uint16_t n) {
  // Checked before the copy, so a refused write changes neither bytes, position nor length.
  if (static_cast<uint32_t>(position) + n > maxLength) return false;
  if (n > 0) std::memcpy(buffer + position, data, n);
  position = static_cast<uint16_t>(position + n);
  if (position > length) length = position;
  return true;
}

bool DynamicBuffer::writeLittleEndian(uint64_t value, int width) {
  uint8_t bytes[8];
  // Lowest byte first on any host: 0x1234 with width 2 gives 0x34, 0x12.
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return writeBlock(bytes, static_cast<uint16_t>(width));
}

bool DynamicBuffer::writeString(const char* text) {
  const size_t size = std::strlen(text);
  if (size > 0xFFFF) return false;
  return writeBlock(text, static_cast<uint16_t>(size));
}

bool DynamicBuffer::writeString(const char* text, uint16_t n) {
  // Room for the whole field is checked first, so that text is never stored without its padding.
  // With n = 4, "ab" becomes two characters and two zero bytes.
  if (static_cast<uint32_t>(position) + n > maxLength) return false;
  const size_t size = strnlen(text, n);
  if (size >= n) return writeBlock(text, n);
  const bool result = writeBlock(text, static_cast<uint16_t>(size));
  const uint8_t zero = 0;
  for (size_t i = size; i < n; ++i) writeBlock(&zero, 1);
  return result;
}

bool DynamicBuffer::readBlock(void* destination, uint16_t n) {
  if (static_cast<uint32_t>(position) + n > length) return false;
  if (n > 0) std::memcpy(destination, buffer + position, n);
  position = static_cast<uint16_t>(position + n);
  return true;
}

bool DynamicBuffer::peekBlock(uint32_t offset, void* destination, uint32_t n) const {
  if (static_cast<uint64_t>(offset) + n > length) return false;
  if (n > 0) std::memcpy(destination, buffer + offset, n);
  return true;
}

void DynamicBuffer::printDebugInfo(std::ostream& stream) { printDebugInfoPart(stream, 0, length); }

void DynamicBuffer::printDebugInfoPart(std::ostream& stream, uint16_t start, uint16_t count) {
  stream << "[";
  for (uint32_t i = start; i < static_cast<uint32_t>(start) + count && i < maxLength; ++i) {
    const auto byte = static_cast<uint8_t>(buffer[i]);
    stream << (byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.');
  }
  stream << "]";
  stream.flush();
}

std::ostream& operator<<(std::ostream& stream, DynamicBuffer* buffer) {
  buffer->printDebugInfo(stream);
  return stream;
}

std::ostream& operator<<(std::ostream& stream, DynamicBuffer& buffer) {
  buffer.printDebugInfo(stream);
  return stream;
}
