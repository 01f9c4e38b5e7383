/*
 * Turns the bytes of a signal file back into records and rejects the whole input at the first
 * thing that does not fit. After the eight magic bytes, ParseSignalFile walks chunks made of a
 * one-byte kind, a four-byte length and a payload, and gives each payload its own Cursor. The
 * producer chunk must come before the others, metadata before the first cycle, and an empty end
 * chunk must close the file exactly.
 */
#include "platform/korvix/KorvixReader.h"

#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixFormat.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace zent::platform::korvix {

namespace {

// Bounds-checked little-endian reads over memory it does not own. A failed read returns zero or an
// empty value, leaves the position alone and clears ok() for good, so a caller can read a whole
// chunk and check once.
class Cursor {
public:
  Cursor(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool ok() const { return fOk; }
  size_t left() const { return fSize - fPos; }
  uint64_t le(int n) {
    if (left() < static_cast<size_t>(n)) {
      fOk = false;
      return 0;
    }
    uint64_t v = 0;
    // The lowest byte comes first: 34 12 gives 0x1234.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(fData[fPos + i]) << (8 * i);
    fPos += n;
    return v;
  }
  std::vector<uint8_t> bytes(size_t n) {
    if (left() < n) {
      fOk = false;
      return {};
    }
    std::vector<uint8_t> out(fData + fPos, fData + fPos + n);
    fPos += n;
    return out;
  }
  std::string text() {
    auto b = bytes(le(2));
    return std::string(b.begin(), b.end());
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  bool fOk = true;
};

} // namespace

std::optional<SignalFile> ParseSignalFile(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), FileMagic, 8) != 0) return std::nullopt;
  SignalFile file;
  size_t pos = 8;
  bool producer = false;
  // No 16-bit count equals -1, so a cycle ahead of the metadata is rejected.
  int elements = -1;
  while (pos + 5 <= bytes.size()) {
    const uint8_t kind = bytes[pos];
    Cursor head(bytes.data() + pos + 1, 4);
    const size_t length = head.le(4);
    pos += 5;
    // Comparing with what is left, rather than adding length to pos, cannot overflow.
    if (bytes.size() - pos < length) return std::nullopt;
    Cursor c(bytes.data() + pos, length);
    pos += length;
    size_t index = 0;
    switch (static_cast<ChunkKind>(kind)) {
    case ChunkKind::Producer:
      if (c.le(2) != FormatVersion) return std::nullopt;
      c.le(4);
      file.programName = c.text();
      file.programVersion = c.text();
      file.location = c.text();
      producer = true;
      break;
    case ChunkKind::Metadata:
      file.metadata = c.bytes(KORVIX_METADATA_SIZE);
      // A short chunk leaves the vector empty, so it must not be indexed before ok() is checked.
      if (c.ok()) elements = file.metadata[KORVIX_MD_ELEMENT_COUNT];
      break;
    case ChunkKind::DebugBlock: {
      c.le(4), c.le(4), c.le(4);
      DebugBlock block;
      block.name = c.text();
      block.data = c.bytes(c.le(2));
      index = file.debugBlocks.size();
      file.debugBlocks.push_back(std::move(block));
      break;
    }
    case ChunkKind::Cycle: {
      // Braced initialisers run left to right, so the number is read before the time.
      CycleRecord cycle{static_cast<uint32_t>(c.le(4)), static_cast<int64_t>(c.le(8)), {}};
      const size_t count = c.le(2);
      if (static_cast<int>(count) != elements) return std::nullopt;
      for (size_t i = 0; i < count && c.ok(); ++i) cycle.values.push_back(static_cast<uint16_t>(c.le(2)));
      index = file.cycles.size();
      file.cycles.push_back(std::move(cycle));
      break;
    }
    case ChunkKind::DoorChange: {
      DoorChangeRecord door{static_cast<uint32_t>(c.le(4)), static_cast<int64_t>(c.le(8)), 0, 0};
      door.state1 = static_cast<uint8_t>(c.le(1));
      door.state2 = static_cast<uint8_t>(c.le(1));
      index = file.doorChanges.size();
      file.doorChanges.push_back(door);
      break;
    }
    case ChunkKind::Temperature: {
      TemperatureRecord t{};
      t.sensorNo = static_cast<uint8_t>(c.le(1));
      t.cycleNo = static_cast<uint32_t>(c.le(4));
      t.time = static_cast<int64_t>(c.le(8));
      t.value = static_cast<uint8_t>(c.le(1));
      index = file.temperatures.size();
      file.temperatures.push_back(t);
      break;
    }
    case ChunkKind::End:
      if (!producer || length != 0 || pos != bytes.size()) return std::nullopt;
      return file;
    default:
      return std::nullopt;
    }
    // Leftover bytes are as wrong as missing ones; this check also catches the short reads in the
    // cases above.
    if (!c.ok() || c.left() != 0 || !producer) return std::nullopt;
    if (static_cast<ChunkKind>(kind) != ChunkKind::Producer) file.order.push_back({kind, index});
  }
  // Running out of chunks without an end chunk means the file is incomplete.
  return std::nullopt;
}

std::optional<SignalFile> ReadSignalFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseSignalFile(bytes);
}

} // namespace zent::platform::korvix
