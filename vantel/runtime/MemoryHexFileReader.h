#pragma once

// A HEX reader over text in the caller's memory, which must stay valid while it decodes.
// Every decoding starts again at the first byte.

#include <cstdint>

#include "vantel/runtime/HexFileStreamReader.h"

namespace zent::hexfiles {

class MemoryHexFileReader : public HexFileStreamReader {
public:
  MemoryHexFileReader(const char* data, uint32_t size, void* context, HexFileCallback callback);
  ~MemoryHexFileReader() override;

protected:
  std::unique_ptr<std::istream> openStream() override;
  bool closeStream(std::istream& stream) override;

private:
  const char* data;
  uint32_t size;
};

} // namespace zent::hexfiles
