/*
 * Encodes in one call straight into the output vector, behind a 13-byte gap that is filled once
 * the encoder has returned the property bytes.
 */
#include "tools/lzmaenc/LzmaPack.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" {
#include "LzmaEnc.h"
}

namespace zent::testing {

namespace {
void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
} // namespace

std::vector<unsigned char> lzmaPacked(const std::vector<unsigned char>& raw, bool sizeUnknown) {
  constexpr size_t header = LZMA_PROPS_SIZE + 8;
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 5;
  props.dictSize = 32768;
  props.lc = 3;
  props.lp = 0;
  props.pb = 2;
  props.writeEndMark = sizeUnknown ? 1 : 0;
  // Leaves room for data that grows when packed: 1000 raw bytes get 13 + 1000 + 500 + 1024 = 2537.
  std::vector<unsigned char> out(header + raw.size() + raw.size() / 2 + 1024);
  // Goes in as the room behind the header and comes back as the stream's length, which the final
  // resize needs.
  SizeT packed = out.size() - header;
  Byte properties[LZMA_PROPS_SIZE];
  SizeT propertiesSize = LZMA_PROPS_SIZE;
  ISzAlloc alloc{allocate, release};
  if (LzmaEncode(out.data() + header, &packed, raw.data(), raw.size(), &props, properties, &propertiesSize,
                 sizeUnknown ? 1 : 0, nullptr, &alloc, &alloc) != SZ_OK) {
    throw std::runtime_error("LZMA encoding failed");
  }
  std::memcpy(out.data(), properties, LZMA_PROPS_SIZE);
  const uint64_t size = raw.size();
  // Lowest byte first: 300 gives 2C 01, then six zeros.
  for (int i = 0; i < 8; ++i) out[LZMA_PROPS_SIZE + i] = sizeUnknown ? 0xFF : static_cast<unsigned char>(size >> (8 * i));
  out.resize(header + packed);
  return out;
}

} // namespace zent::testing
