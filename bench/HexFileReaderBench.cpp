// Intel HEX decoding of a 1 MiB image held in memory, in bytes of text per second.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantel/runtime/MemoryHexFileReader.h"

namespace {

// The image as 16-byte data records under extended linear address records.
std::string hexImage(size_t size) {
  std::string text;
  char line[80];
  // Works in whole records: a size that is no multiple of 16 is rounded up, 20 giving 32 bytes.
  for (size_t at = 0; at < size; at += 16) {
    // A data record holds just 16 address bits, so the upper half is sent anew every 64 KiB, 16
    // times for 1 MiB.
    if (at % 0x10000 == 0) {
      unsigned high = static_cast<unsigned>(at >> 16);
      unsigned sum = 2 + 4 + (high >> 8) + (high & 0xFF);
      // The checksum brings the record's byte sum to 0 modulo 256: high = 1 sums to 7 and gives
      // F9. The outer mask turns 0x100 into 00.
      std::snprintf(line, sizeof line, ":02000004%04X%02X\n", high, (0x100 - (sum & 0xFF)) & 0xFF);
      text += line;
    }
    unsigned offset = static_cast<unsigned>(at & 0xFFFF);
    unsigned sum = 16 + (offset >> 8) + (offset & 0xFF);
    int n = std::snprintf(line, sizeof line, ":10%04X00", offset);
    for (unsigned i = 0; i < 16; ++i) {
      // The product is formed before the mask: byte 9 is 279 & 0xFF = 0x17.
      unsigned value = static_cast<unsigned>((at + i) * 31 & 0xFF);
      sum += value;
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", value);
    }
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

void count(void* context, uint32_t, const unsigned char*, unsigned char length) {
  *static_cast<size_t*>(context) += length;
}

void BM_DecodeMemoryHex(benchmark::State& state) {
  const std::string text = hexImage(1u << 20);
  size_t bytes = 0;
  zent::hexfiles::MemoryHexFileReader reader(text.data(), static_cast<uint32_t>(text.size()), &bytes, count);
  for (auto _ : state) {
    bytes = 0;
    // The reader is reused, so bytes restarts at 0 each round and must reach exactly 1 MiB.
    if (!reader.decodeFile() || bytes != (1u << 20)) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_DecodeMemoryHex);
