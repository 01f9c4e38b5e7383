// The reader of embedded version data on arbitrary file bytes: the ELF section search and the
// entry parser, with a round trip of what it accepts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/versiondata/VersionData.h"

using namespace zent::platform::versiondata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto section = findElfSection(MemorySource(bytes), sectionName)) {
    if (section->size() > size) __builtin_trap();
    (void)parseVersionData(*section);
  }
  if (const auto parsed = parseVersionData(bytes)) {
    const auto again = serializeVersionData(*parsed);
    if (again.size() > size || !std::equal(again.begin(), again.end(), bytes.begin())) __builtin_trap();
  }
  return 0;
}
