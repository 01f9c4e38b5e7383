#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

namespace zent::utilities {

// An owned block of at most 65535 bytes; copies are deep.
class BinaryData {
public:
  BinaryData() = default;
  BinaryData(uint16_t length, const void* data);
  // Reads the 16-bit length and then the bytes. On a short read the stream fails and the
  // block keeps the bytes that were there.
  explicit BinaryData(std::istream& in);
  BinaryData(const BinaryData& other);
  BinaryData& operator=(const BinaryData& other);
  virtual ~BinaryData();

  uint16_t getDataLen() const { return length; }
  const uint8_t* getData() const { return bytes.get(); }

private:
  uint16_t length = 0;
  std::unique_ptr<uint8_t[]> bytes;
};

// The 16-bit length followed by the bytes.
std::ostream& operator<<(std::ostream& out, const BinaryData& data);

} // namespace zent::utilities
