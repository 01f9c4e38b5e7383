/*
 * Gives typed access to a chunk's payload through a window that slides along it. A reset has the
 * FileDecoder load the header and the first payload bytes; the typed and string reads then go
 * through readBytes, which calls refill when the read position lies outside the window. Window and
 * read positions are payload offsets, and payloadPosition turns them into file offsets. The
 * FileDecoder is kept as a plain pointer and must stay alive while reads may still refill.
 */
#include "vantel/signalfiles/ChunkDecoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vantel/runtime/CharsetConversion.h"
#include "vantel/signalfiles/FileDecoder.h"

namespace zent::legacy {

ChunkDecoder::ChunkDecoder() : window(new unsigned char[windowSize]) {}

ChunkDecoder::~ChunkDecoder() = default;

bool ChunkDecoder::reset(FileDecoder* d) {
  if (!d) return false;
  return reset(d, d->getFilePosition(), static_cast<int>(windowSize));
}

bool ChunkDecoder::reset(FileDecoder* d, long long position) { return reset(d, position, static_cast<int>(windowSize)); }

// The old state is cleared first, so after a failure here the payload size is 0 and any read of
// one byte or more is refused.
bool ChunkDecoder::reset(FileDecoder* d, long long position, int limit) {
  decoder = d;
  header = {};
  windowStart = windowLength = readPosition = 0;
  if (!d || position < 0 || limit < 0) return false;
  void* target = window.get();
  if (!d->readChunkAtPosition(position, &header, target, limit)) {
    header = {};
    return false;
  }
  payloadPosition = static_cast<uint64_t>(position) + chunkHeaderSize;
  // With a payload of 100 bytes and a limit of 40 the window holds 40, and refill fetches the rest
  // when a read gets there. A limit of 0 leaves the window empty until the first read.
  windowLength = std::min({header.payloadSize, static_cast<uint32_t>(limit), windowSize});
  return true;
}

// Called with the read position inside the payload, so the new window holds at least one byte and
// the loop in readBytes advances. At position 65536 of a 70000-byte payload it holds 4464.
bool ChunkDecoder::refill() {
  windowStart = readPosition;
  windowLength = std::min(header.payloadSize - readPosition, windowSize);
  if (decoder && decoder->readDataAt(static_cast<long long>(payloadPosition + readPosition), window.get(),
                                     static_cast<int>(windowLength))) {
    return true;
  }
  // The buffer's content is unknown after a failed read; length 0 makes the next read load it
  // again.
  windowLength = 0;
  return false;
}

bool ChunkDecoder::readBytes(void* target, int n) {
  if (n == 0) return true;
  // The sum is formed in 64 bits, so a large n cannot wrap round and pass the test.
  if (n < 0 || !target || uint64_t(readPosition) + uint32_t(n) > header.payloadSize) return false;
  auto* out = static_cast<unsigned char*>(target);
  const uint32_t start = readPosition;
  uint32_t wanted = static_cast<uint32_t>(n);
  while (wanted > 0) {
    // The position can also lie before the window, when a failed read has set it back after the
    // window moved on.
    if (readPosition < windowStart || readPosition >= windowStart + windowLength) {
      if (!refill()) {
        // Bytes already copied stay in the target; only the position is restored.
        readPosition = start;
        return false;
      }
    }
    const uint32_t available = windowStart + windowLength - readPosition;
    const uint32_t now = std::min(available, wanted);
    std::memcpy(out, window.get() + (readPosition - windowStart), now);
    out += now;
    wanted -= now;
    readPosition += now;
  }
  return true;
}

// The width must be at most 8. For integers the cast restores the sign: the bytes FE FF read as a
// short give 65534 and then -2.
template <typename T>
bool ChunkDecoder::readLittleEndian(T* value, int width) {
  unsigned char bytes[8];
  if (!value || !readBytes(bytes, width)) return false;
  const uint64_t raw = loadLittleEndian(bytes, width);
  if constexpr (std::is_floating_point_v<T>) {
    if (width == 4) {
      const auto bits = static_cast<uint32_t>(raw);
      float f;
      std::memcpy(&f, &bits, 4);
      *value = f;
    } else {
      double d;
      std::memcpy(&d, &raw, 8);
      *value = d;
    }
  } else {
    *value = static_cast<T>(raw);
  }
  return true;
}

bool ChunkDecoder::readByte(char* value) { return readLittleEndian(value, 1); }
bool ChunkDecoder::readShort(short* value) { return readLittleEndian(value, 2); }
bool ChunkDecoder::readInt(int* value) { return readLittleEndian(value, 4); }
bool ChunkDecoder::readLong(long long* value) { return readLittleEndian(value, 8); }
bool ChunkDecoder::readFloat(float* value) { return readLittleEndian(value, 4); }
bool ChunkDecoder::readDouble(double* value) { return readLittleEndian(value, 8); }

// Landing on the payload's end is refused: with 10 bytes and position 4, skipping 5 works and
// skipping 6 fails. The window is left alone, since readBytes checks it at the next read.
bool ChunkDecoder::skipBytes(int n) {
  if (n < 0 || uint64_t(readPosition) + uint32_t(n) >= header.payloadSize) return false;
  readPosition += static_cast<uint32_t>(n);
  return true;
}

// A count of 5 needs 10 more payload bytes. On failure the position returns to the count itself,
// not behind it.
bool ChunkDecoder::readCount(int16_t& count) {
  short stored = 0;
  const uint32_t start = readPosition;
  if (!readShort(&stored)) return false;
  if (stored < 0 || 2 * uint32_t(stored) > header.payloadSize - readPosition) {
    readPosition = start;
    return false;
  }
  count = stored;
  return true;
}

bool ChunkDecoder::readUnicodeString(char16_t* target, short capacity) {
  if (!target || capacity <= 0) return false;
  target[0] = 0;
  const uint32_t start = readPosition;
  int16_t count = 0;
  if (!readCount(count)) return false;
  // One unit is kept for the terminator: a stored count of 10 with capacity 4 delivers 3 units and
  // passes over the other 14 bytes.
  const int delivered = std::min<int>(count, capacity - 1);
  unsigned char pair[2];
  for (int i = 0; i < delivered; ++i) {
    if (!readBytes(pair, 2)) {
      readPosition = start;
      target[0] = 0;
      return false;
    }
    target[i] = static_cast<char16_t>(pair[0] | pair[1] << 8);
  }
  target[delivered] = 0;
  // readCount has checked that the whole string lies inside the payload.
  readPosition += 2 * static_cast<uint32_t>(count - delivered);
  return true;
}

bool ChunkDecoder::readAsciiString(char* target, short capacity) {
  if (!target || capacity <= 0) return false;
  target[0] = 0;
  std::vector<char16_t> units(static_cast<size_t>(capacity));
  if (!readUnicodeString(units.data(), capacity)) return false;
  // Counting stops at the first 0 unit, so text behind an embedded 0 is dropped.
  const int count = static_cast<int>(std::char_traits<char16_t>::length(units.data()));
  if (utf8Active()) {
    // A failed conversion still returns true, because the string has been read and the position is
    // behind it.
    if (unichar_to_utf8(units.data(), count, target, capacity) < 0) target[0] = 0;
  } else {
    unichar_to_char(units.data(), target, count);
  }
  return true;
}

} // namespace zent::legacy
