/*
 * Computes a CRC in update, which the other two entry points feed. It inverts the running value
 * into a register, folds inputs of 64 bytes or more by carry-less multiplication where the
 * processor offers it, leaves the rest to the table-driven sliceBy8 and inverts back. Both ways
 * advance the same register, so one can continue where the other stopped.
 */
#include "vantel/runtime/Crc32Calculator.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZENT_CRC32_CLMUL 1
#endif

namespace zent::hexfiles {

namespace {

using Table = std::array<uint32_t, 256>;

// Slice k gives the register contribution of a byte followed by k zero bytes.
constexpr std::array<Table, 8> makeSlices() {
  std::array<Table, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    // The subtraction gives all ones when the low bit is set and 0 otherwise, which applies the
    // polynomial without a branch. For i = 128, seven shifts lead to 1 and the eighth leaves
    // 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
    t[0][i] = r;
  }
  for (size_t k = 1; k < 8; ++k) {
    // Sends the previous slice's entry through one more zero byte, the same step as the byte loop
    // in sliceBy8 with *p at 0.
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr std::array<Table, 8> slices = makeSlices();

uint32_t sliceBy8(uint32_t reg, const unsigned char* p, size_t length) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; length >= 8; p += 8, length -= 8) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + 4, 4);
      // The register goes into the first four bytes only: 32 bits are shifted out completely by
      // the time the fifth byte is reached.
      lo ^= reg;
      // The lowest byte of lo came first and has seven bytes behind it, hence slice 7; the highest
      // byte of hi has none, hence slice 0.
      reg = slices[7][lo & 0xFF] ^ slices[6][(lo >> 8) & 0xFF] ^ slices[5][(lo >> 16) & 0xFF] ^ slices[4][lo >> 24] ^
            slices[3][hi & 0xFF] ^ slices[2][(hi >> 8) & 0xFF] ^ slices[1][(hi >> 16) & 0xFF] ^ slices[0][hi >> 24];
    }
  }
  // Takes the last 0 to 7 bytes, or the whole input on a big-endian machine.
  for (; length > 0; ++p, --length) reg = (reg >> 8) ^ slices[0][(reg ^ *p) & 0xFF];
  return reg;
}

#ifdef ZENT_CRC32_CLMUL

// Folding with carry-less multiplication, four 16-byte lanes at a time, then a Barrett
// reduction to 32 bits. length is a multiple of 16 and at least 64. The constants are
// x^n mod P for the folding distances, bit-reflected.
#define ZENT_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

ZENT_CLMUL_TARGET inline __m128i load(const unsigned char* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x moved forward by the distance that k stands for, then the next 16 bytes added.
ZENT_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

ZENT_CLMUL_TARGET uint32_t foldClmul(uint32_t reg, const unsigned char* p, size_t length) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};

  // The incoming register is added to the first four message bytes, as in sliceBy8; without this a
  // continued CRC would lose its history.
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  length -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  // Each lane jumps 64 bytes per round and absorbs the block that lies there, so the four lanes
  // together always stand for everything read so far.
  for (; length >= 64; p += 64, length -= 64) {
    x1 = fold(x1, k, load(p));
    x2 = fold(x2, k, load(p + 16));
    x3 = fold(x3, k, load(p + 32));
    x4 = fold(x4, k, load(p + 48));
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  // The distance is now 16 bytes. The lanes must be merged in message order, x2 before x3 before
  // x4, since each fold moves x1 over exactly one block.
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  // At most three blocks are left here; a length of 112 leaves 48 bytes after the first 64, so it
  // runs three times.
  for (; length >= 16; p += 16, length -= 16) x1 = fold(x1, k, load(p));

  // 128 bits to 64.
  __m128i x = _mm_clmulepi64_si128(x1, k, 0x10);
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // The product carries the low, earlier 8 bytes forward; it is added to the later 8, shifted down
  // into their place.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  // The first product yields the quotient, the second multiplies it by the polynomial, and the XOR
  // cancels all but the remainder, which ends up in the second 32-bit element.
  x = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
  x = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00);
  x1 = _mm_xor_si128(x1, x);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Before this initialiser runs (another file's static start-up) the portable path is taken.
const bool haveClmul = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();

#endif

} // namespace

const std::array<uint32_t, 256> Crc32Calculator::crc32table = slices[0];

uint32_t Crc32Calculator::update(uint32_t crc, const unsigned char* bytes, size_t length) {
  // Nothing to add leaves the running CRC unchanged, so a fresh CRC over no bytes is 0.
  if (!bytes || length == 0) return crc;
  uint32_t reg = ~crc;
#ifdef ZENT_CRC32_CLMUL
  if (haveClmul && length >= 64) {
    // Rounds down to a multiple of 16: of 100 bytes, 96 are folded and 4 go to sliceBy8. Below 64
    // bytes foldClmul would read past the end, as it loads four lanes at once.
    size_t folded = length & ~size_t(15);
    reg = foldClmul(reg, bytes, folded);
    bytes += folded;
    length -= folded;
  }
#endif
  return ~sliceBy8(reg, bytes, length);
}

unsigned int Crc32Calculator::computeCrcByByte(const unsigned char* bytes, uint32_t length) {
  return update(0, bytes, length);
}

unsigned int Crc32Calculator::computeCRC(const uint16_t* words, uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    // The words already lie low byte first in memory. Doubling in size_t keeps a count of 2^31 or
    // more from wrapping.
    return update(0, reinterpret_cast<const unsigned char*>(words), 2 * size_t(count));
  } else {
    uint32_t crc = 0;
    for (uint32_t i = 0; words && i < count; ++i) {
      const unsigned char pair[2] = {static_cast<unsigned char>(words[i]), static_cast<unsigned char>(words[i] >> 8)};
      // The inversion at the end of one call is undone at the start of the next, so pairs give the
      // same CRC as a single run.
      crc = update(crc, pair, 2);
    }
    return crc;
  }
}

} // namespace zent::hexfiles
