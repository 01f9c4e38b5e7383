/*
 * Writes signal recordings as a sequence of chunks behind a C interface with opaque handles.
 * openSignalFileBuilder starts a temporary file; writeSignalFileMetadata must follow before cycle,
 * door and temperature chunks are accepted; closeSignalFileBuilder adds the end chunk and renames
 * the file into place. Each write function finds its builder, fills the builder's one chunk buffer
 * and commits it. createRecordingMetadataFromSig5Header needs no handle and only fills the block
 * that is written as metadata. The mutex guards the handle table and not the builders, so calls on
 * the same handle must not overlap.
 */
#include "platform/korvix/Korvix.h"

#include "platform/korvix/KorvixFormat.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zent::platform::korvix::ChunkKind;

// One open file. Chunks are built in a reused buffer and appended to a temporary file beside
// the final one; the close renames it, so a file under its name is always complete.
class Builder {
public:
  Builder(std::string path, std::string temporary, FILE* file)
      : fPath(std::move(path)), fTemporary(std::move(temporary)), fFile(file) {}

  ~Builder() {
    // A file still open here was never finished, so the temporary file is removed and nothing
    // appears under the final name.
    if (fFile) {
      std::fclose(fFile);
      std::remove(fTemporary.c_str());
    }
  }

  // The count starts at -1, because 0 elements is a valid count.
  bool hasMetadata() const { return fElementCount >= 0; }
  int elementCount() const { return fElementCount; }
  void setElementCount(int count) { fElementCount = count; }

  void begin(ChunkKind kind) {
    fChunk.clear();
    fChunk.push_back(static_cast<uint8_t>(kind));
    // Reserves four length bytes after the kind; commit fills them in once the size is known.
    fChunk.resize(5);
  }
  void u8(uint8_t v) { fChunk.push_back(v); }
  void u16(uint16_t v) { le(v, 2); }
  void u32(uint32_t v) { le(v, 4); }
  void i64(int64_t v) { le(static_cast<uint64_t>(v), 8); }
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    fChunk.insert(fChunk.end(), p, p + size);
  }
  void text(const char* s) {
    // The text is stored as a 16-bit length and its bytes without a terminator. Null is stored as
    // length 0, and anything beyond 65535 bytes is cut.
    const size_t n = s ? std::min<size_t>(std::strlen(s), 0xFFFF) : 0;
    u16(static_cast<uint16_t>(n));
    bytes(s, n);
  }
  bool commit() {
    // The length leaves out the 5-byte chunk head. A temperature chunk has 1 + 4 + 8 + 1 = 14
    // bytes of content, so its length reads 0E 00 00 00 and 19 bytes are written.
    const uint32_t length = static_cast<uint32_t>(fChunk.size() - 5);
    for (int i = 0; i < 4; ++i) fChunk[1 + i] = static_cast<uint8_t>(length >> (8 * i));
    return fFile && std::fwrite(fChunk.data(), 1, fChunk.size(), fFile) == fChunk.size();
  }

  bool finish() {
    begin(ChunkKind::End);
    bool ok = commit();
    // The place of `ok` matters: flush and close stand before it and run even after a failure,
    // while fsync and rename stand behind it and are skipped.
    ok = std::fflush(fFile) == 0 && ok;
    ok = ok && ::fsync(::fileno(fFile)) == 0;
    ok = std::fclose(fFile) == 0 && ok;
    // Tells the destructor that there is nothing left to close or remove.
    fFile = nullptr;
    ok = ok && std::rename(fTemporary.c_str(), fPath.c_str()) == 0;
    if (!ok) std::remove(fTemporary.c_str());
    return ok;
  }

private:
  void le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) fChunk.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  std::string fPath;
  std::string fTemporary;
  FILE* fFile;
  int fElementCount = -1;
  std::vector<uint8_t> fChunk;
};

// Handles are numbers that are never reused, so a closed or made-up handle is refused rather
// than followed.
std::mutex gMutex;
std::map<uintptr_t, std::shared_ptr<Builder>> gBuilders;
// Starts at 1, since a null handle means failure to the caller.
uintptr_t gNextHandle = 1;

// The returned pointer shares ownership, so the builder stays alive for a running call even if its
// handle is closed meanwhile.
std::shared_ptr<Builder> find(void* handle) {
  std::lock_guard lock(gMutex);
  auto it = gBuilders.find(reinterpret_cast<uintptr_t>(handle));
  return it == gBuilders.end() ? nullptr : it->second;
}

void putText(uint8_t* record, size_t offset, size_t size, const char* s) {
  if (!s) return;
  // Copies at most size - 1 bytes and fills the rest of those with zeros. The field's last byte is
  // not touched, so the caller must pass a zeroed block for a full-length text to be terminated.
  std::strncpy(reinterpret_cast<char*>(record + offset), s, size - 1);
}

void putLe32(uint8_t* record, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

extern "C" {

void* openSignalFileBuilder(const char* path, const char* programName, const char* programVersion, int32_t reserved,
                            const char* location) {
  if (!path || !*path) return nullptr;
  std::string temporary = std::string(path) + ".XXXXXX";
  // mkstemp writes the real name into the string, which is therefore the one to rename or remove
  // later. It creates the file for its owner only, hence the wider mode set next.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0644);
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    std::remove(temporary.c_str());
    return nullptr;
  }
  // From here on the builder owns the file, so the early returns below close and remove it through
  // the destructor.
  auto builder = std::make_shared<Builder>(path, temporary, file);
  if (std::fwrite(zent::platform::korvix::FileMagic, 1, 8, file) != 8) return nullptr;
  builder->begin(ChunkKind::Producer);
  builder->u16(zent::platform::korvix::FormatVersion);
  builder->u32(static_cast<uint32_t>(reserved));
  builder->text(programName);
  builder->text(programVersion);
  builder->text(location);
  if (!builder->commit()) return nullptr;
  // The handle is registered only after the magic bytes and the producer chunk were accepted for
  // writing.
  std::lock_guard lock(gMutex);
  const uintptr_t handle = gNextHandle++;
  gBuilders.emplace(handle, std::move(builder));
  return reinterpret_cast<void*>(handle);
}

bool closeSignalFileBuilder(void* handle) {
  std::shared_ptr<Builder> builder;
  {
    // Removing the entry under the lock makes a second close return false. finish runs after the
    // lock is released, so its wait for the disk does not hold up other handles.
    std::lock_guard lock(gMutex);
    auto it = gBuilders.find(reinterpret_cast<uintptr_t>(handle));
    if (it == gBuilders.end()) return false;
    builder = std::move(it->second);
    gBuilders.erase(it);
  }
  return builder->finish();
}

bool createRecordingMetadataFromSig5Header(const uint8_t* header, uint8_t* metadata, const char* cycleTableDescription,
                                           const char* const* sensorNames, const char* const* elementNames,
                                           const int32_t* elementColours, const int32_t* elementTypeCodes,
                                           const uint8_t* elementViewIndexes, int32_t faAddress, int32_t /*reserved*/,
                                           const char* const* sensorProductNames,
                                           const char* const* sensorDeviceNumbers,
                                           const char* const* sensorFirmwareNames) {
  if (!header || !metadata) return false;
  // The counts come straight from the header and are checked before the block is changed, so a
  // refused header leaves it as it was.
  const int sensors = header[6];
  const int elements = header[31];
  if (header[0] != 0xFF || header[1] != 5 || sensors > KORVIX_MAX_SENSORS || elements > KORVIX_MAX_ELEMENTS)
    return false;
  metadata[KORVIX_MD_FA_ADDRESS] = static_cast<uint8_t>(faAddress);
  metadata[KORVIX_MD_SENSOR_COUNT] = static_cast<uint8_t>(sensors);
  metadata[KORVIX_MD_ELEMENT_COUNT] = static_cast<uint8_t>(elements);
  std::memcpy(metadata + KORVIX_MD_HEADER, header, KORVIX_MD_HEADER_SIZE);
  putText(metadata, KORVIX_MD_DESCRIPTION, KORVIX_MD_DESCRIPTION_SIZE, cycleTableDescription);
  // The header holds the acquisition interval per element only, so the cycle time is the
  // product: 20000 with 88 elements comes back as 227 * 88 = 19976.
  const uint32_t interval = static_cast<uint32_t>(header[4]) << 8 | header[5];
  // The header has the interval high byte first, the block stores the result low byte first: 19976
  // is 0x4E08 and becomes 08 4E 00 00.
  putLe32(metadata, KORVIX_MD_CYCLE_TIME, interval * static_cast<uint32_t>(elements));
  for (int i = 0; i < sensors; ++i) {
    // Texts lie in slots of equal size, one per sensor. A whole array or a single entry may be
    // null; its slots then keep what the block held.
    const size_t at = static_cast<size_t>(i) * KORVIX_MD_TEXT_SIZE;
    if (sensorNames) putText(metadata, KORVIX_MD_SENSOR_NAMES + at, KORVIX_MD_TEXT_SIZE, sensorNames[i]);
    if (sensorProductNames)
      putText(metadata, KORVIX_MD_SENSOR_PRODUCTS + at, KORVIX_MD_TEXT_SIZE, sensorProductNames[i]);
    if (sensorDeviceNumbers)
      putText(metadata, KORVIX_MD_SENSOR_DEVICES + at, KORVIX_MD_TEXT_SIZE, sensorDeviceNumbers[i]);
    if (sensorFirmwareNames)
      putText(metadata, KORVIX_MD_SENSOR_FIRMWARES + at, KORVIX_MD_TEXT_SIZE, sensorFirmwareNames[i]);
  }
  for (int j = 0; j < elements; ++j) {
    if (elementNames)
      putText(metadata, KORVIX_MD_ELEMENT_NAMES + static_cast<size_t>(j) * KORVIX_MD_TEXT_SIZE, KORVIX_MD_TEXT_SIZE,
              elementNames[j]);
    // Colours and type codes take 4 bytes per element, so element 3 starts 12 bytes into its
    // table; view indexes take one.
    if (elementColours) putLe32(metadata, KORVIX_MD_ELEMENT_COLOURS + 4 * j, static_cast<uint32_t>(elementColours[j]));
    if (elementViewIndexes) metadata[KORVIX_MD_ELEMENT_VIEW + j] = elementViewIndexes[j];
    if (elementTypeCodes) putLe32(metadata, KORVIX_MD_ELEMENT_TYPES + 4 * j, static_cast<uint32_t>(elementTypeCodes[j]));
  }
  return true;
}

bool writeSignalFileMetadata(void* handle, const uint8_t* metadata) {
  auto builder = find(handle);
  if (!builder || !metadata) return false;
  // The count is taken from the block itself and decides how many values each later cycle call
  // reads.
  const int elements = metadata[KORVIX_MD_ELEMENT_COUNT];
  if (elements > KORVIX_MAX_ELEMENTS) return false;
  builder->begin(ChunkKind::Metadata);
  builder->bytes(metadata, KORVIX_METADATA_SIZE);
  if (!builder->commit()) return false;
  // Set only after the chunk was written, so a failed first write leaves the builder refusing
  // cycles.
  builder->setElementCount(elements);
  return true;
}

bool writeElementCycleValues(void* handle, uint32_t cycleNo, int64_t time, const uint16_t* values) {
  auto builder = find(handle);
  // The array must hold at least as many values as the metadata has elements; it may be null only
  // when that count is 0.
  if (!builder || !builder->hasMetadata() || (!values && builder->elementCount() > 0)) return false;
  builder->begin(ChunkKind::Cycle);
  builder->u32(cycleNo);
  builder->i64(time);
  // The count is repeated in each cycle chunk. With 88 elements the content is 4 + 8 + 2 + 176 =
  // 190 bytes.
  builder->u16(static_cast<uint16_t>(builder->elementCount()));
  for (int i = 0; i < builder->elementCount(); ++i) builder->u16(values[i]);
  return builder->commit();
}

bool writeDoorStatusChange(void* handle, uint32_t cycleNo, int64_t time, uint8_t state1, uint8_t state2) {
  auto builder = find(handle);
  // The change is refused until metadata was written, as with cycles.
  if (!builder || !builder->hasMetadata()) return false;
  builder->begin(ChunkKind::DoorChange);
  builder->u32(cycleNo);
  builder->i64(time);
  builder->u8(state1);
  builder->u8(state2);
  return builder->commit();
}

bool writeTemperatureValue(void* handle, uint8_t sensorNo, uint32_t cycleNo, int64_t time, uint8_t value) {
  auto builder = find(handle);
  if (!builder || !builder->hasMetadata()) return false;
  builder->begin(ChunkKind::Temperature);
  builder->u8(sensorNo);
  builder->u32(cycleNo);
  builder->i64(time);
  builder->u8(value);
  return builder->commit();
}

bool writeDebugMessage(void* handle, int32_t reserved1, int32_t reserved2, int32_t reserved3, const char* name,
                       uint16_t size, const void* block) {
  auto builder = find(handle);
  // Unlike the other records, debug blocks are accepted before the metadata. A null block is
  // allowed only with size 0.
  if (!builder || (!block && size > 0)) return false;
  builder->begin(ChunkKind::DebugBlock);
  builder->u32(static_cast<uint32_t>(reserved1));
  builder->u32(static_cast<uint32_t>(reserved2));
  builder->u32(static_cast<uint32_t>(reserved3));
  builder->text(name);
  // The block has a length of its own, as the name before it varies: a 3-byte name and a 10-byte
  // block give 12 + 2 + 3 + 2 + 10 = 29 bytes of content.
  builder->u16(size);
  builder->bytes(block, size);
  return builder->commit();
}

} // extern "C"
