/*
 * Turns message parts into a frame and back, with one XOR pass serving both the body copy and the
 * check byte. makeFrame picks one of two header forms, writes it, then folds the body into the
 * check. decodeFrame lets extractPayloadLength validate the header and locate the body before it
 * copies and compares. Both directions go through fold, which picks a vector width by size and
 * CPU. The writing side depends on compat_mode; the reading side recognises the form from the
 * frame's own bytes.
 */
#include "vantel/utp/FrameCodec.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int shortFormLimit = 190;

// The limit keeps the length field, n + 2, within one byte: 190 gives 192.
bool useShortForm(uint32_t lowBits) { return compat_mode != 0 && lowBits <= shortFormLimit; }

// XOR of count bytes, a wide word at a time: the fold of the lanes is the XOR of the bytes.
// With copyTo set, the bytes are copied there on the same pass.
template <typename Word>
inline uint8_t foldWords(const uint8_t* from, size_t count, uint8_t* copyTo) {
  // Two accumulators keep the XORs of neighbouring words independent, so the CPU can overlap them.
  Word a{}, b{};
  size_t i = 0;
  for (; i + 2 * sizeof(Word) <= count; i += 2 * sizeof(Word)) {
    Word x, y;
    std::memcpy(&x, from + i, sizeof x);
    std::memcpy(&y, from + i + sizeof x, sizeof y);
    if (copyTo != nullptr) {
      std::memcpy(copyTo + i, &x, sizeof x);
      std::memcpy(copyTo + i + sizeof x, &y, sizeof y);
    }
    a ^= x;
    b ^= y;
  }
  a ^= b;
  for (; i + sizeof(Word) <= count; i += sizeof(Word)) {
    Word x;
    std::memcpy(&x, from + i, sizeof x);
    if (copyTo != nullptr) std::memcpy(copyTo + i, &x, sizeof x);
    a ^= x;
  }
  uint64_t lanes[sizeof(Word) / sizeof(uint64_t)];
  std::memcpy(lanes, &a, sizeof lanes);
  uint64_t folded = 0;
  for (uint64_t lane : lanes) folded ^= lane;
  for (; i + sizeof folded <= count; i += sizeof folded) {
    uint64_t x;
    std::memcpy(&x, from + i, sizeof x);
    if (copyTo != nullptr) std::memcpy(copyTo + i, &x, sizeof x);
    folded ^= x;
  }
  const size_t rest = count - i;
  // Below eight bytes this load would start before the buffer, so such input is left to the byte
  // loop.
  if (rest > 0 && count >= sizeof folded) {
    // The last word again, overlapping what was folded: only its top rest bytes are new.
    uint64_t x;
    std::memcpy(&x, from + count - sizeof x, sizeof x);
    if (copyTo != nullptr) std::memcpy(copyTo + count - sizeof x, &x, sizeof x);
    // On little-endian x86 the shift drops the low bytes, which were already folded. With count
    // 13, eight bytes are done and rest is 5: x holds bytes 5 to 12, and shifting by 24 bits
    // leaves bytes 8 to 12.
    folded ^= x >> (8 * (sizeof x - rest));
    i = count;
  }
  // Each step halves the width, until the low byte is the XOR of all eight bytes.
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  auto result = static_cast<uint8_t>(folded);
  // Runs only when count is below eight; otherwise i has already reached count.
  for (; i < count; ++i) {
    if (copyTo != nullptr) copyTo[i] = from[i];
    result ^= from[i];
  }
  return result;
}

using Widest = uint64_t __attribute__((vector_size(64)));
using Wide = uint64_t __attribute__((vector_size(32)));
using Narrow = uint64_t __attribute__((vector_size(16)));
using FoldFunction = uint8_t (*)(const uint8_t* from, size_t count, uint8_t* copyTo);

// The attribute permits AVX-512 instructions here whatever the build flags, so call it only after
// the CPU check in fold.
__attribute__((target("avx512f"))) uint8_t foldAvx512(const uint8_t* from, size_t count, uint8_t* copyTo) {
  return foldWords<Widest>(from, count, copyTo);
}

__attribute__((target("avx2"))) uint8_t foldAvx2(const uint8_t* from, size_t count, uint8_t* copyTo) {
  return foldWords<Wide>(from, count, copyTo);
}

// SSE2, which every x86-64 has.
uint8_t foldBaseline(const uint8_t* from, size_t count, uint8_t* copyTo) {
  return foldWords<Narrow>(from, count, copyTo);
}

uint8_t fold(const uint8_t* from, size_t count, uint8_t* copyTo = nullptr) {
  // Headers and short bodies never reach the wide loop: no call through the pointer for them.
  if (count < 2 * sizeof(Wide)) return foldWords<Narrow>(from, count, copyTo);
  // Chosen on first use, so that a frame decoded during another unit's static set-up works too.
  static const FoldFunction chosen = [] {
    // Needed before the feature queries, because this may run ahead of the runtime's own
    // constructors.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return foldAvx512;
    return __builtin_cpu_supports("avx2") ? foldAvx2 : foldBaseline;
  }();
  return chosen(from, count, copyTo);
}

// XOR lets the check be built in pieces: checkByte of the header ^ fold of the body equals
// checkByte of both together. A complete frame, check byte included, therefore folds to 0xFF.
uint8_t checkByte(const uint8_t* bytes, size_t count) { return static_cast<uint8_t>(0xFF ^ fold(bytes, count)); }

} // namespace

extern "C" {

// Keep it unchanged between computeFrameLength and makeFrame: a buffer sized for the short form is
// four bytes too small for the long one.
int32_t compat_mode = 0;

int32_t computeFrameLength(int32_t n) {
  // The fixed parts are 9 header bytes or 13, plus the check byte. With compat_mode set, n = 190
  // gives 200 and n = 191 gives 205.
  return useShortForm(static_cast<uint16_t>(n)) ? n + 10 : n + 14;
}

uint16_t makeFrame(char* buffer, uint8_t receiver, uint8_t sender, uint8_t type, uint8_t version,
                   const char* commandAndPayload, uint16_t n, uint8_t level) {
  if (buffer == nullptr) return 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  const bool shortForm = useShortForm(n);
  // The length field counts type and version as well as the n bytes.
  const uint16_t length = static_cast<uint16_t>(n + 2);
  size_t pos = 0;
  out[pos++] = 'T';
  out[pos++] = 'A';
  out[pos++] = 'V';
  out[pos++] = 'O';
  if (shortForm) {
    out[pos++] = receiver;
    out[pos++] = sender;
    out[pos++] = static_cast<uint8_t>(length);
  } else {
    // Two zeros where the short form has its addresses tell the reader that this is the long form.
    out[pos++] = 0x00;
    out[pos++] = 0x00;
    // In compat mode the level nibble stays 0, which extractPayloadLength reports as level 3.
    out[pos++] = compat_mode != 0 ? 0x20 : static_cast<uint8_t>(0x20 | (level & 0x0F));
    out[pos++] = receiver;
    out[pos++] = sender;
    out[pos++] = static_cast<uint8_t>(length & 0xFF);
    out[pos++] = static_cast<uint8_t>(length >> 8);
  }
  out[pos++] = type;
  out[pos++] = version;
  // The body is copied and folded into the check byte on one pass.
  uint8_t check = checkByte(out, pos);
  if (n > 0 && commandAndPayload != nullptr) {
    check ^= fold(reinterpret_cast<const uint8_t*>(commandAndPayload), n, out + pos);
  } else {
    // Without a source, the n bytes already in buffer behind the header are taken as the body and
    // only folded.
    check ^= fold(out + pos, n);
  }
  pos += n;
  out[pos] = check;
  return static_cast<uint16_t>(pos + 1);
}

// Does not look at the check byte; that is left to decodeFrame.
int32_t extractPayloadLength(const uint8_t* frame, uint16_t frameLength, uint8_t* receiver, uint8_t* sender,
                             uint8_t* type, uint8_t* version, const uint8_t** payload, uint8_t* level) {
  if (frame == nullptr || frameLength < 10) {
    std::printf("too short %d\n", static_cast<int>(frameLength));
    return -1;
  }
  static const char magic[4] = {'T', 'A', 'V', 'O'};
  if (std::memcmp(frame, magic, sizeof magic) != 0) {
    for (int i = 0; i < 4; ++i) {
      if (frame[i] != static_cast<uint8_t>(magic[i])) {
        std::printf("%c ?\n", magic[i]);
        return -1;
      }
    }
  }
  int32_t length = 0;
  if (frame[4] != 0 || frame[5] != 0) {
    length = frame[6];
    // The 8 bytes outside the length field's count are magic, two addresses, the length byte and
    // the check byte.
    if (frameLength != length + 8) {
      std::printf("pl wrong, frameLen=%d, pl=%d\n", static_cast<int>(frameLength), static_cast<int>(length));
      return -1;
    }
    *receiver = frame[4];
    *sender = frame[5];
    *type = frame[7];
    *version = frame[8];
    *payload = frame + 9;
    *level = 3;
  } else {
    if ((frame[6] & 0xF0) != 0x20) {
      std::printf("not utp 2.0\n");
      return -1;
    }
    uint8_t frameLevel = frame[6] & 0x0F;
    if (frameLevel == 0) frameLevel = 3;
    // The first test guaranteed only ten bytes, while this form reads up to byte 12.
    if (frameLength < 14) {
      std::printf("too short %d\n", static_cast<int>(frameLength));
      return -1;
    }
    length = frame[9] | (frame[10] << 8);
    // Here 12 bytes are uncounted: magic, two zeros, the level byte, two addresses, two length
    // bytes and the check byte.
    if (frameLength != length + 12) {
      std::printf("pl wrong, frameLen=%d, pl=%d\n", static_cast<int>(frameLength), static_cast<int>(length));
      return -1;
    }
    *receiver = frame[7];
    *sender = frame[8];
    *type = frame[11];
    *version = frame[12];
    *payload = frame + 13;
    *level = frameLevel;
  }
  // The minimum frame lengths of 10 and 14 make length at least 2, so a valid frame never yields a
  // negative result.
  return length - 2;
}

bool decodeFrame(const uint8_t* frame, uint16_t frameLength, uint8_t* receiver, uint8_t* sender, uint8_t* type,
                 uint8_t* version, char* destination, int16_t* length, bool skipCheck, uint8_t* level) {
  // Results are held in locals, so that a failed check leaves the caller's outputs untouched.
  uint8_t r = 0, s = 0, t = 0, v = 0, l = 0;
  const uint8_t* payload = nullptr;
  const int32_t n = extractPayloadLength(frame, frameLength, &r, &s, &t, &v, &payload, &l);
  if (n < 0) return false;
  // Command and payload run from payload up to the check byte. They are copied on the same
  // pass that folds them into the check byte.
  auto* copyTo = n > 0 ? reinterpret_cast<uint8_t*>(destination) : nullptr;
  if (!skipCheck) {
    // 9 for the short form, 13 for the long one.
    const auto header = static_cast<size_t>(payload - frame);
    const uint8_t check = checkByte(frame, header) ^ fold(payload, static_cast<size_t>(n), copyTo);
    if (check != frame[frameLength - 1]) return false;
  } else if (copyTo != nullptr) {
    std::memcpy(copyTo, payload, static_cast<size_t>(n));
  }
  *receiver = r;
  *sender = s;
  *type = t;
  *version = v;
  *level = l;
  *length = static_cast<int16_t>(n);
  return true;
}

} // extern "C"
