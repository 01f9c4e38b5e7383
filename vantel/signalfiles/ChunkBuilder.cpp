/*
 * Serialises typed values into one chunk at a time. The add methods ask reserve for room, write
 * behind the present payload and raise payloadSize last, so a refused call changes nothing in the
 * chunk. Strings end up in addUnits or addLatin1, which produce the same form: a 16-bit count,
 * then 16-bit units. The header's place at the front of the buffer stays unset until chunkBytes
 * encodes it there, while getChunk encodes it into the caller's memory.
 */
#include "vantel/signalfiles/ChunkBuilder.h"

#include <cstring>
#include <limits>
#include <new>

#include "vantel/runtime/CharsetConversion.h"

namespace zent::legacy {

bool ChunkBuilder::utf8 = false;

namespace {

constexpr size_t initialCapacity = 4096;

// The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative and pass
// as below 0x80.
bool isAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

} // namespace

ChunkBuilder::ChunkBuilder()
    : buffer(new unsigned char[chunkHeaderSize + initialCapacity]), capacity(initialCapacity) {
  reset(0);
}

ChunkBuilder::~ChunkBuilder() = default;

void ChunkBuilder::reset(int newType) {
  type = static_cast<uint32_t>(newType);
  payloadSize = 0;
}

// Capacity doubles until it is strictly above needed: with 4096 bytes, needed 4095 fits, while
// 4096 leads to 8192. The old block is released only after the copy, so a failed allocation leaves
// the chunk intact.
bool ChunkBuilder::grow(size_t needed) {
  if (needed > maxPayload) return false;
  if (needed < capacity) return true;
  size_t grown = capacity;
  while (grown <= needed) grown *= 2;
  // Without nothrow a lack of memory would throw instead of reaching the caller as false.
  std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[chunkHeaderSize + grown]);
  if (!bigger) return false;
  std::memcpy(bigger.get(), buffer.get(), chunkHeaderSize + payloadSize);
  buffer = std::move(bigger);
  capacity = grown;
  return true;
}

// The bit pattern is stored, not a converted number: 1.0f is 0x3F800000 and becomes the bytes 00
// 00 80 3F.
bool ChunkBuilder::addFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return addLittleEndian(bits, 4);
}

bool ChunkBuilder::addDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return addLittleEndian(bits, 8);
}

// The count is checked before the size is computed and must fit a positive int16. Three units take
// 2 + 6 = 8 bytes; an empty string still takes the 2 count bytes.
bool ChunkBuilder::addUnits(const char16_t* source, size_t count) {
  if (count > size_t(maxStringUnits) || !reserve(2 + 2 * count)) return false;
  unsigned char* out = buffer.get() + chunkHeaderSize + payloadSize;
  storeLittleEndian(out, count, 2);
  for (size_t i = 0; i < count; ++i) storeLittleEndian(out + 2 + 2 * i, source[i], 2);
  payloadSize += static_cast<uint32_t>(2 + 2 * count);
  return true;
}

bool ChunkBuilder::addLatin1(const unsigned char* bytes, size_t count) {
  if (count > size_t(maxStringUnits) || !reserve(2 + 2 * count)) return false;
  unsigned char* out = buffer.get() + chunkHeaderSize + payloadSize;
  storeLittleEndian(out, count, 2);
  for (size_t i = 0; i < count; ++i) {
    out[2 + 2 * i] = bytes[i];
    out[3 + 2 * i] = 0;
  }
  payloadSize += static_cast<uint32_t>(2 + 2 * count);
  return true;
}

bool ChunkBuilder::addUnicodeString(const char16_t* text, short count) {
  if (!text || count < 0) return false;
  return addUnits(text, static_cast<size_t>(count));
}

bool ChunkBuilder::addUnicodeString(const char16_t* text) {
  if (!text) return false;
  return addUnits(text, std::char_traits<char16_t>::length(text));
}

// With the switch on, the UTF-8 bytes C3 A9 become the single unit 00E9; with it off, they become
// the two units 00C3 and 00A9.
bool ChunkBuilder::addText(const char* text, size_t length) {
  if (!text) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // ASCII is the same in both encodings and needs no conversion.
  if (!utf8Active() || isAscii(text, length)) return addLatin1(bytes, length);
  try {
    // UTF-8 never yields more UTF-16 units than it has bytes, so this size is enough.
    units.resize(length + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  filehelpers::UnitConversion c =
      filehelpers::utf8ToUnits(text, static_cast<int>(length), units.data(), static_cast<int>(units.size()));
  if (c.kept < 0 || !c.whole) return addLatin1(bytes, length);
  return addUnits(units.data(), static_cast<size_t>(c.kept));
}

bool ChunkBuilder::addAsciiString(const char* text, short length) {
  if (length < 0) return false;
  return addText(text, static_cast<size_t>(length));
}

bool ChunkBuilder::addAsciiString(const char* text) {
  if (!text) return false;
  size_t length = std::strlen(text);
  // Beyond this no string of at most 32767 units can come out, and the conversion's int
  // lengths stay in range.
  if (length > 4 * size_t(maxStringUnits)) return false;
  return addText(text, length);
}

void ChunkBuilder::getHeader(CHUNK_HEADER* header) const {
  std::memcpy(header->magic, chunkMagic, 4);
  header->type = type;
  header->payloadSize = payloadSize;
  header->backlink = 0;
}

void ChunkBuilder::getPayload(void* target) const {
  if (payloadSize > 0) std::memcpy(target, buffer.get() + chunkHeaderSize, payloadSize);
}

// The target needs getTotalSize() bytes, and getPayload alone needs getPayloadSize().
void ChunkBuilder::getChunk(void* target) const {
  CHUNK_HEADER header;
  getHeader(&header);
  auto* out = static_cast<unsigned char*>(target);
  encodeChunkHeader(header, out);
  getPayload(out + chunkHeaderSize);
}

} // namespace zent::legacy
