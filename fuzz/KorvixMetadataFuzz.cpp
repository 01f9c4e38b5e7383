// Random version-5 header bytes into the signal-file builder's metadata: a header it refuses
// must leave the record untouched, and one it takes fills no byte beyond the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/korvix/Korvix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t header[208] = {};
  std::memcpy(header, data, size < sizeof header ? size : sizeof header);
  std::vector<uint8_t> record(KORVIX_METADATA_SIZE + 16, 0xEE);
  std::memset(record.data(), 0, KORVIX_METADATA_SIZE);
  const char* names[256] = {};
  for (auto& n : names) n = "x";
  int32_t words[256] = {};
  uint8_t views[256] = {};
  const bool taken = createRecordingMetadataFromSig5Header(header, record.data(), "d", names, names, words, words,
                                                           views, size > 208 ? data[208] : 0, 0, names, names, names);
  for (size_t i = KORVIX_METADATA_SIZE; i < record.size(); ++i)
    if (record[i] != 0xEE) __builtin_trap();
  if (!taken)
    for (size_t i = 0; i < KORVIX_METADATA_SIZE; ++i)
      if (record[i] != 0) __builtin_trap();
  if (taken && (header[0] != 0xFF || header[1] != 5 || header[6] > 8 || header[31] > 88)) __builtin_trap();
  return 0;
}
