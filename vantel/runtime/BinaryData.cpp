/*
 * Builds, copies and streams an owned byte block in which a length of 0 and a null buffer go
 * together, whichever constructor or assignment made it. The stream constructor reads back what
 * operator<< writes: two length bytes, low byte first, then the data.
 */
#include "vantel/runtime/BinaryData.h"

#include <cstring>

#include "vantel/runtime/StreamLittleEndian.h"

namespace zent::utilities {

namespace {
std::unique_ptr<uint8_t[]> copyOf(uint16_t length, const void* data) {
  if (length == 0 || data == nullptr) return nullptr;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
  std::memcpy(copy.get(), data, length);
  return copy;
}
} // namespace

BinaryData::BinaryData(uint16_t length, const void* data)
    : length(data != nullptr ? length : 0), bytes(copyOf(length, data)) {}

BinaryData::BinaryData(std::istream& in) {
  uint16_t announced = 0;
  if (!readLittleEndian(in, announced) || announced == 0) return;
  bytes.reset(new uint8_t[announced]);
  in.read(reinterpret_cast<char*>(bytes.get()), announced);
  // With 10 bytes announced and 4 present, length becomes 4 while the buffer keeps its 10. gcount
  // cannot exceed announced, so the cast loses nothing.
  length = static_cast<uint16_t>(in.gcount());
  if (length == 0) bytes.reset();
}

BinaryData::BinaryData(const BinaryData& other) : length(other.length), bytes(copyOf(other.length, other.getData())) {}

BinaryData& BinaryData::operator=(const BinaryData& other) {
  if (this != &other) {
    // Copying comes before length changes: if the allocation throws, the old block is still whole.
    bytes = copyOf(other.length, other.getData());
    length = other.length;
  }
  return *this;
}

BinaryData::~BinaryData() = default;

std::ostream& operator<<(std::ostream& out, const BinaryData& data) {
  writeLittleEndian(out, data.getDataLen(), 2);
  if (data.getDataLen() > 0) out.write(reinterpret_cast<const char*>(data.getData()), data.getDataLen());
  return out;
}

} // namespace zent::utilities
