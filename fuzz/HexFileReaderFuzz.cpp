// Feeds arbitrary text to the HEX reader over memory, as the firmware update does with the
// HEX text taken from a container. Every delivered record must lie inside the record buffer
// and be reproducible by a second decoding of the same reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantel/runtime/MemoryHexFileReader.h"

namespace {

struct Seen {
  std::vector<uint32_t> addresses;
  std::vector<unsigned char> bytes;
};

void collect(void* context, uint32_t address, const unsigned char* data, unsigned char length) {
  auto* seen = static_cast<Seen*>(context);
  if (length > 32) __builtin_trap();
  seen->addresses.push_back(address);
  seen->bytes.insert(seen->bytes.end(), data, data + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  Seen first, second;
  zent::hexfiles::MemoryHexFileReader reader(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                             &first, collect);
  const bool ok = reader.decodeFile();
  reader.setCallback(&second, collect);
  if (reader.decodeFile() != ok) __builtin_trap();
  if (first.addresses != second.addresses || first.bytes != second.bytes) __builtin_trap();
  return 0;
}
