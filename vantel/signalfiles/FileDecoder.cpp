/*
 * Reads a chunk file back: load collects the position of each chunk by type, from the directory in
 * front of the stop chunk or, without a stop chunk at the end, by walking the headers. It then
 * decodes the group, source and channel records and the cycle positions into members, checks them
 * and creates one cycle decoder per group. The typed decoders afterwards look a chunk up in the
 * directory and read its fields in layout order. They share one chunk decoder and one stream, so
 * one read must end before the next begins. Chunk and cycle indexes count from 0, groups and kept
 * records from 1.
 */
#include "vantel/signalfiles/FileDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>

#include <sys/types.h>

#include "vantel/runtime/FileHelpers.h"
#include "vantel/signalfiles/FileBuilder.h"

namespace zent::legacy {

namespace types = chunktypes;

namespace {

// Cycle chunks start with image number, group index and time.
constexpr int cycleHeadBytes = 16;

} // namespace

// The result is dropped because a deleter has nobody to report it to.
void FileDecoder::Closer::operator()(FILE* f) const { (void)filehelpers::closeFileHandle(f); }

// Resetting with a null path only closes, so the object starts in the same empty state that close
// leaves.
FileDecoder::FileDecoder() : chunkDecoder(std::make_unique<ChunkDecoder>()) { (void)reset(nullptr); }

FileDecoder::~FileDecoder() { close(); }

// Drops everything derived from the file, the cycle decoders first because they were created with
// this decoder and its records. The chunk decoder stays for the next file. Calling it with nothing
// open is harmless, and the result is true in either case.
bool FileDecoder::close() {
  cycleDecoders.clear();
  cyclePositions.clear();
  sources.clear();
  channels.clear();
  groups.clear();
  directory.clear();
  file.reset();
  fileSize = 0;
  totalChunkCount = 0;
  filePosition = 0;
  incomplete = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool FileDecoder::reset(const char* path) {
  // load appends to the member lists, so the previous file's entries must go first. A null path
  // ends here with a closed decoder. When load fails, whatever it had filled stays until the next
  // close or reset.
  close();
  if (!path) return true;
  return load(path);
}

// The order of the steps matters: the file size comes before any chunk is read, as readChunk
// checks against it; the groups come before the cycle positions, which need one list per group;
// the channels come before recordsUsable, which looks them up; the cycle decoders come last.
bool FileDecoder::load(const char* path) {
  file.reset(FileBuilder::fileOpen(path, "rb"));
  if (!file) return false;
  if (fseeko(file.get(), 0, SEEK_END) != 0) return false;
  const off_t size = ftello(file.get());
  if (size < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) return false;
  fileSize = static_cast<uint64_t>(size);

  // The first chunk must be a start chunk, which turns away files of another kind before anything
  // else is read.
  if (!chunkDecoder->reset(this, 0) || chunkDecoder->getType() != static_cast<int>(types::start)) return false;

  if (endsWithStopChunk()) {
    // The stop chunk has a fixed size, so its position follows from the file's end. Its payload of
    // 5 bytes is the chunk count (4) and a flag (1). Its backlink, the size of the chunk before
    // it, leads to the directory when the flag is 1; with another flag the list of chunks stays
    // empty.
    const uint64_t stopPosition = fileSize - stopChunkSize;
    int count = 0;
    char flag = 0;
    if (!chunkDecoder->reset(this, static_cast<long long>(stopPosition)) || chunkDecoder->getSize() != 5 ||
        !chunkDecoder->readInt(&count) || !chunkDecoder->readByte(&flag)) {
      return false;
    }
    totalChunkCount = count;
    if (flag == 1 && !loadDirectory(stopPosition, chunkDecoder->getBacklink())) return false;
  } else {
    walkCompleteChunks();
  }

  // Room for a group's share of the cycles there are, up to the usual 10000: a crafted file of
  // many groups must not make room for 10000 cycles each.
  const size_t cycles = size_t(getChunkCount(static_cast<int>(types::fullCycle))) +
                        size_t(getChunkCount(static_cast<int>(types::deltaCycle)));
  // For example, 5000 cycles in 2 groups give 5000 / 2 + 1 = 2501 entries, and no cycles give 1.
  // The max keeps a file without groups from dividing by zero.
  const size_t cycleRoom = std::min<size_t>(10000, cycles / size_t(std::max(1, getGroupInfoCount())) + 1);
  for (int i = 0; i < getGroupInfoCount(); ++i) {
    auto g = std::make_unique<OwnedGroup>();
    // The record's pointers are set to the storage of the owning object, so decoding fills that
    // storage. The object lives on the heap and keeps its address when the list moves its entries.
    g->info.name = g->name;
    g->info.channels = g->entries;
    if (!decodeGroupInfo(i, &g->info)) return false;
    // Groups and position lists grow together, so that index group - 1 fits both.
    groups.addEntry(std::move(g));
    cyclePositions.addEntry(ArrayList<uint64_t>(cycleRoom));
  }
  if (!loadCyclePositions()) return false;
  for (int i = 0; i < getSourceInfoCount(); ++i) {
    auto s = std::make_unique<OwnedSource>();
    s->info.name = s->texts[0];
    s->info.firstText = s->texts[1];
    s->info.secondText = s->texts[2];
    const bool decoded = decodeSourceInfo(i, &s->info);
    // Takes over the buffer that decodeSourceInfo allocated before the result is looked at;
    // otherwise a decode that fails after the allocation would leak it.
    s->extra.reset(s->info.extraData);
    if (!decoded) return false;
    sources.addEntry(std::move(s));
  }
  for (int i = 0; i < getChannelInfoCount(); ++i) {
    auto c = std::make_unique<OwnedChannel>();
    c->info.name = c->name;
    if (!decodeChannelInfo(i, &c->info)) return false;
    channels.addEntry(std::move(c));
  }
  if (!recordsUsable()) return false;
  // Group numbers start at 1. The decoders are created only now, when the records they lay their
  // cycles out from are complete and checked.
  for (int group = 1; group <= static_cast<int>(groups.size()); ++group) {
    cycleDecoders.addEntry(std::make_unique<CycleDecoder>(this, group));
  }
  // Loading has moved both positions; going back to 0 lets a caller read the chunks in sequence
  // from the start chunk on.
  filePosition = 0;
  return fseeko(file.get(), 0, SEEK_SET) == 0;
}

// Looks only at the header found at the fixed distance from the end; load checks the payload size
// and fields afterwards. A file shorter than a stop chunk gives false before the subtraction could
// wrap.
bool FileDecoder::endsWithStopChunk() {
  unsigned char bytes[chunkHeaderSize];
  if (fileSize < stopChunkSize || !readDataAt(static_cast<long long>(fileSize - stopChunkSize), bytes, chunkHeaderSize)) {
    return false;
  }
  const CHUNK_HEADER h = decodeChunkHeader(bytes);
  return std::memcmp(h.magic, chunkMagic, 4) == 0 && h.type == types::stop;
}

void FileDecoder::walkCompleteChunks() {
  // A writer that was killed or lost its power leaves every chunk it wrote whole, but no
  // directory and no stop chunk. The chunks are found from the start, as the writer's
  // directory would have listed them, up to the first that is cut or broken.
  incomplete = true;
  // Maps a type to its entry in the directory, so that a long file needs no search through the
  // entries for each chunk.
  std::unordered_map<uint32_t, size_t> slotOfType;
  uint64_t position = 0;
  uint64_t previousSize = 0;
  int count = 0;
  // The position advances only over chunks that were checked to fit, so it never passes the file
  // size and the subtraction cannot wrap. The count is limited because the total is kept as an
  // int.
  while (fileSize - position >= chunkHeaderSize && count < INT32_MAX) {
    unsigned char bytes[chunkHeaderSize];
    if (!readDataAt(static_cast<long long>(position), bytes, chunkHeaderSize)) break;
    const CHUNK_HEADER h = decodeChunkHeader(bytes);
    // The payload must end within the file, which excludes a last chunk that was cut off. The
    // backlink must be the full size of the chunk before, header included, and 0 for the first
    // chunk; a break in that chain ends the walk, and the chunks found so far are kept.
    if (std::memcmp(h.magic, chunkMagic, 4) != 0 || h.payloadSize > fileSize - position - chunkHeaderSize ||
        h.backlink != static_cast<uint32_t>(previousSize)) {
      break;
    }
    auto [slot, added] = slotOfType.try_emplace(h.type, directory.size());
    if (added) directory.push_back({h.type, {}});
    directory[slot->second].positions.push_back(position);
    ++count;
    if (h.type == types::stop) break;  // whatever follows it is no chunk of this file
    previousSize = chunkHeaderSize + uint64_t(h.payloadSize);
    position += previousSize;
  }
  totalChunkCount = count;
}

// True for a strictly rising list that begins behind the given position; noPosition stands for no
// such limit.
bool FileDecoder::positionsUsable(const std::vector<uint64_t>& positions, uint64_t after) const {
  // Lists are in file order and name chunks of this file, so that no list holds more entries
  // than the file has chunks.
  for (uint64_t p : positions) {
    // Positions 100, 300, 300 fail at the third entry, since an equal position is not behind the
    // last one. The test against the file size comes before the subtraction, which would wrap for
    // a position past the end.
    if ((after != noPosition && p <= after) || p > fileSize || fileSize - p < chunkHeaderSize) return false;
    after = p;
  }
  return true;
}

// Finds the directory by stepping back from the stop chunk: a stop chunk at 1000 with backlink 200
// puts it at 800. When no directory chunk can be read there the result is true and the list stays
// empty; false means that a directory is there but its content does not hold together.
bool FileDecoder::loadDirectory(uint64_t stopPosition, int32_t backlink) {
  const int64_t at = static_cast<int64_t>(stopPosition) - backlink;
  if (backlink <= 0 || at < 0) return true;  // no directory: a file without content
  if (!chunkDecoder->reset(this, at) || chunkDecoder->getType() != static_cast<int>(types::directory)) return true;

  int typeCount = 0;
  if (!chunkDecoder->readInt(&typeCount) || typeCount < 0) return false;
  int64_t listed = 0;
  std::vector<uint32_t> low;
  for (int t = 0; t < typeCount; ++t) {
    int type = 0, n = 0;
    // Each type has its number, a count and that many 4-byte values. The count is held against the
    // bytes left before the vector is resized, so a wrong count cannot ask for more memory than
    // the chunk accounts for. The product is taken in 64 bits, as 4 times 2^30 would already
    // overflow an int.
    if (!chunkDecoder->readInt(&type) || !chunkDecoder->readInt(&n) || n < 0 ||
        int64_t(n) * 4 > chunkDecoder->getRemainingSize()) {
      return false;
    }
    low.resize(static_cast<size_t>(n));
    if (!chunkDecoder->readBytes(low.data(), 4 * n)) return false;
    // Converts the values in place from the file's little-endian order to that of the machine.
    for (uint32_t& l : low) l = static_cast<uint32_t>(loadLittleEndian(reinterpret_cast<unsigned char*>(&l), 4));
    // The directory stores only the low 32 bits of a position, and the high half has to be
    // restored. Group directories are written on closing, near the end of the file, so their high
    // half starts with that of the file size: for a file of 6 GiB it is 1. The other types start
    // at 0.
    const uint32_t highStart = static_cast<uint32_t>(type) == types::groupDirectory ? uint32_t(fileSize >> 32) : 0;
    std::vector<uint64_t> positions = restorePositions(low.data(), low.size(), highStart);
    if (!positionsUsable(positions, noPosition)) {
      directory.clear();
      return false;
    }
    directory.push_back({static_cast<uint32_t>(type), std::move(positions)});
    listed += n;
  }
  // The stop chunk's count must be one more than the chunks listed: 41 listed chunks need a count
  // of 42. A directory that lacks entries or has too many is refused as a whole.
  if (listed + 1 != totalChunkCount) {
    directory.clear();
    return false;
  }
  // Neither chunk comes from the lists read above; they are added so that lookups by type find
  // them too.
  directory.push_back({types::directory, {static_cast<uint64_t>(at)}});
  directory.push_back({types::stop, {stopPosition}});
  return true;
}

// Takes the positions from the group directories when there is exactly one per group and they read
// well. Otherwise, as in an incomplete file, it builds them from the cycle chunks themselves,
// which is slower with several groups because each chunk must be read.
bool FileDecoder::loadCyclePositions() {
  if (getChunkCount(static_cast<int>(types::groupDirectory)) == static_cast<int>(groups.size()) &&
      readGroupDirectories()) {
    return true;
  }
  // A bad group directory must not leave its positions beside those of the scan.
  for (auto& list : cyclePositions) list.clear();
  return scanCyclePositions();
}

// Fills the list of each group from the chunk that names it. On false some lists may already be
// filled, which is why the caller clears them before it scans.
bool FileDecoder::readGroupDirectories() {
  const DirectoryType* dirs = findType(types::groupDirectory);
  if (!dirs) return groups.size() == 0;
  std::vector<uint32_t> low;
  for (uint64_t position : dirs->positions) {
    int group = 0, n = 0;
    // The group number is checked before it serves as an index, and the count before memory is
    // reserved for it.
    if (!chunkDecoder->reset(this, static_cast<long long>(position)) || !chunkDecoder->readInt(&group) ||
        !chunkDecoder->readInt(&n) || !inGroupRange(group) || n < 0 || int64_t(n) * 4 > chunkDecoder->getRemainingSize()) {
      return false;
    }
    low.resize(static_cast<size_t>(n));
    if (!chunkDecoder->readBytes(low.data(), 4 * n)) return false;
    for (uint32_t& l : low) l = static_cast<uint32_t>(loadLittleEndian(reinterpret_cast<unsigned char*>(&l), 4));
    ArrayList<uint64_t>& list = cyclePositions[size_t(group - 1)];
    const std::vector<uint64_t> positions = restorePositions(low.data(), low.size());
    // A group listed twice, or a list out of order, is a bad group directory.
    if (!positionsUsable(positions, list.size() > 0 ? list[list.size() - 1] : noPosition)) return false;
    for (uint64_t p : positions) list.addEntry(p);
  }
  return true;
}

// Rebuilds the lists from the directory's entries for full and delta cycles. On false the lists
// may be partly filled.
bool FileDecoder::scanCyclePositions() {
  std::vector<uint64_t> all;
  for (uint32_t type : {types::fullCycle, types::deltaCycle}) {
    if (const DirectoryType* t = findType(type)) all.insert(all.end(), t->positions.begin(), t->positions.end());
  }
  // The two lists are each in file order but not together: full cycles at 100 and 500 and delta
  // cycles at 200 and 300 must become 100, 200, 300, 500, because a cycle's index is its place in
  // this order.
  std::sort(all.begin(), all.end());
  // A position listed as a full and as a delta cycle is one chunk.
  all.erase(std::unique(all.begin(), all.end()), all.end());
  // With a single group each cycle is taken as its own, which saves reading the chunks.
  if (groups.size() == 1) {
    for (uint64_t p : all) cyclePositions[0].addEntry(p);
    return true;
  }
  for (uint64_t p : all) {
    int imageNumber = 0, group = 0;
    // The limit of 8 bytes covers just the image number and the group index, so no cycle data is
    // read. A group number out of range makes the scan, and with it the loading, fail.
    if (!chunkDecoder->reset(this, static_cast<long long>(p), 8) || !chunkDecoder->readInt(&imageNumber) ||
        !chunkDecoder->readInt(&group) || !inGroupRange(group)) {
      return false;
    }
    cyclePositions[size_t(group - 1)].addEntry(p);
  }
  return true;
}

bool FileDecoder::recordsUsable() const {
  // The cycle decoders lay their cycles out from these; a crafted file must not mislead them.
  for (const auto& c : channels) {
    const CHANNEL_INFO& ch = c->info;
    if ((ch.bytesPerValue != 1 && ch.bytesPerValue != 2 && ch.bytesPerValue != 4) || ch.firstDimension < 0 ||
        ch.secondDimension < 0) {
      return false;
    }
  }
  for (const auto& g : groups) {
    int64_t size = 0;
    // Adds up the bytes of one cycle. Channel indexes count from 1, and one that names no channel
    // record refuses the file.
    for (int i = 0; i < g->info.channelCount; ++i) {
      const CHANNEL_INFO* ch = getChannelInfo(g->info.channels[i].channelIndex);
      if (!ch) return false;
      // The product needs 64 bits: 4 bytes times 32767 times 32767 is about 4.29 billion, beyond
      // an int.
      size += int64_t(ch->bytesPerValue) * ch->firstDimension * ch->secondDimension;
    }
    // Leaves room for the chunk header and the 16 leading bytes, so that the size of the whole
    // chunk still fits an int.
    if (size > int64_t(INT32_MAX) - chunkHeaderSize - cycleHeadBytes) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// File and chunk access

bool FileDecoder::readData(void* target, int n) {
  // Reads on from wherever the stream stands. Zero bytes succeed even without a target, and a
  // short read counts as failure.
  if (!file || n < 0 || (n > 0 && !target)) return false;
  return n == 0 || std::fread(target, 1, static_cast<size_t>(n), file.get()) == static_cast<size_t>(n);
}

// Seeks to an absolute position before each read, so callers need not know where the last read
// left the stream. filePosition is not changed.
bool FileDecoder::readDataAt(long long position, void* target, int n) {
  if (!file || position < 0 || fseeko(file.get(), static_cast<off_t>(position), SEEK_SET) != 0) return false;
  return readData(target, n);
}

// Reads the chunk at filePosition and moves on to the next one. The window gets no more than the
// limit, the payload and the window size allow, and the step covers the whole payload regardless:
// with a payload of 1000 and a limit of 8, 8 bytes are read and the position moves 1000 past the
// header.
bool FileDecoder::readChunk(CHUNK_HEADER* header, void*& window, int limit) {
  if (!file || !header || !window || limit < 0) return false;
  unsigned char bytes[chunkHeaderSize];
  if (!readDataAt(static_cast<long long>(filePosition), bytes, chunkHeaderSize)) return false;
  *header = decodeChunkHeader(bytes);
  if (std::memcmp(header->magic, chunkMagic, 4) != 0) return false;
  const uint64_t payloadAt = filePosition + chunkHeaderSize;
  // Comparing the payload with the file size first keeps the subtraction after it from wrapping.
  if (header->payloadSize > fileSize || payloadAt > fileSize - header->payloadSize) return false;
  filePosition = payloadAt;
  const uint32_t wanted = std::min({header->payloadSize, static_cast<uint32_t>(limit), ChunkDecoder::windowSize});
  if (!readData(window, static_cast<int>(wanted))) return false;
  filePosition = payloadAt + header->payloadSize;
  return true;
}

bool FileDecoder::readChunk(CHUNK_HEADER* header, void*& window) {
  return readChunk(header, window, static_cast<int>(ChunkDecoder::windowSize));
}

// A char pointer cannot bind to a reference to a void pointer, hence the local copy. The reader
// fills the buffer but does not change the pointer, so nothing has to be copied back.
bool FileDecoder::readChunk(CHUNK_HEADER* header, char*& window, int limit) {
  void* w = window;
  return readChunk(header, w, limit);
}

bool FileDecoder::readChunk(CHUNK_HEADER* header, char*& window) {
  return readChunk(header, window, static_cast<int>(ChunkDecoder::windowSize));
}

// A position outside the file is refused before filePosition changes. The end of the file itself
// passes here and fails when the header is read.
bool FileDecoder::readChunkAtPosition(long long position, CHUNK_HEADER* header, void*& window, int limit) {
  if (position < 0 || static_cast<uint64_t>(position) > fileSize) return false;
  filePosition = static_cast<uint64_t>(position);
  return readChunk(header, window, limit);
}

bool FileDecoder::readChunkAtPosition(long long position, CHUNK_HEADER* header, void*& window) {
  return readChunkAtPosition(position, header, window, static_cast<int>(ChunkDecoder::windowSize));
}

bool FileDecoder::readChunkAtPosition(long long position, CHUNK_HEADER* header, char*& window, int limit) {
  void* w = window;
  return readChunkAtPosition(position, header, w, limit);
}

bool FileDecoder::readChunkAtPosition(long long position, CHUNK_HEADER* header, char*& window) {
  return readChunkAtPosition(position, header, window, static_cast<int>(ChunkDecoder::windowSize));
}

// The pointer leads into the directory list and holds only until that list changes, as on close.
// Null means that the file has no chunk of the type.
const FileDecoder::DirectoryType* FileDecoder::findType(uint32_t type) const {
  for (const DirectoryType& t : directory) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

// A type that does not occur counts as 0, so callers can loop over the count without a test.
int FileDecoder::getChunkCount(int type) const {
  const DirectoryType* t = findType(static_cast<uint32_t>(type));
  return t ? static_cast<int>(t->positions.size()) : 0;
}

// The target must have room for getChunkCount(type) entries. For a type that is not listed it
// stays untouched.
bool FileDecoder::getDirEntries(int type, long long* out) const {
  const DirectoryType* t = findType(static_cast<uint32_t>(type));
  if (!t || !out) return false;
  for (size_t i = 0; i < t->positions.size(); ++i) out[i] = static_cast<long long>(t->positions[i]);
  return true;
}

bool FileDecoder::getDirTypeCount(int* out) const {
  if (!hasDirectory() || !out) return false;
  *out = static_cast<int>(directory.size());
  return true;
}

bool FileDecoder::getDirType(int index, int* out) const {
  if (!out || index < 0 || index >= static_cast<int>(directory.size())) return false;
  *out = static_cast<int>(directory[size_t(index)].type);
  return true;
}

// Leaves the shared chunk decoder at the start of the chosen payload, which is where the typed
// decoders begin to read.
bool FileDecoder::seekChunk(uint32_t type, int index) {
  const DirectoryType* t = findType(type);
  if (!t || index < 0 || static_cast<size_t>(index) >= t->positions.size()) return false;
  // A directory entry that names a chunk of another type must not be read as this type.
  return chunkDecoder->reset(this, static_cast<long long>(t->positions[size_t(index)])) &&
         static_cast<uint32_t>(chunkDecoder->getType()) == type;
}

// ---------------------------------------------------------------------------------------------
// Typed decoding. The fields are read in the order of the chunk's layout; a field that cannot
// be read makes the decoding fail.

bool FileDecoder::readText(char* target) { return target && chunkDecoder->readAsciiString(target, textCapacity); }

// With null data it allocates a buffer that passes to the caller, at least one byte long so that
// empty data is not null. Otherwise size is the buffer's capacity on entry and the stored size on
// return. A caller that reuses a 100-byte buffer after reading 40 bytes must set size back to 100,
// or a chunk of 60 will be refused.
bool FileDecoder::readData(void*& data, int32_t& size, int32_t storedSize) {
  if (storedSize < 0 || storedSize > chunkDecoder->getRemainingSize()) return false;
  if (!data) {
    data = new (std::nothrow) unsigned char[storedSize > 0 ? size_t(storedSize) : 1];
    if (!data) return false;
  } else if (storedSize > size) {
    return false;  // more than the caller's buffer holds
  }
  size = storedSize;
  return chunkDecoder->readBytes(data, storedSize);
}

namespace {

// A null text gets a zeroed buffer, which then belongs to the record's owner. A buffer the caller
// brings must hold textCapacity characters, since readText may use all of them.
char* allocateText(char*& text) {
  if (!text) text = new (std::nothrow) char[FileDecoder::textCapacity]();
  return text;
}

} // namespace

// As in the other text decoders, the target must hold textCapacity characters, and a null target
// is refused before the file is touched.
bool FileDecoder::decodeFilename(char* name) {
  return name && seekChunk(types::fileName, 0) && readText(name);
}

bool FileDecoder::decodeCopyright(char* text) { return text && seekChunk(types::copyright, 0) && readText(text); }

// The texts are read straight into the targets, so after a false result the first may already be
// overwritten.
bool FileDecoder::decodeSoftwareInfo(char* name, char* version) {
  return name && version && seekChunk(types::softwareInfo, 0) && readText(name) && readText(version);
}

bool FileDecoder::decodeUserInfo(char* loginName, char* userName) {
  return loginName && userName && seekChunk(types::userInfo, 0) && readText(loginName) && readText(userName);
}

// The locale is 4 raw bytes and not a text; nothing here puts a terminator behind it.
bool FileDecoder::decodeSystemInfo(char* name, char* version, char* locale, char* computer) {
  return name && version && locale && computer && seekChunk(types::systemInfo, 0) && readText(name) &&
         readText(version) && chunkDecoder->readBytes(locale, 4) && readText(computer);
}

bool FileDecoder::decodeTimeAndPlaceInfo(long long* time, char* place) {
  return time && place && seekChunk(types::timeAndPlace, 0) && chunkDecoder->readLong(time) && readText(place);
}

// A short stands before the text. It must be read to reach the text, and its value is dropped.
bool FileDecoder::decodeContentInfo(char* text) {
  short leading = 0;
  return text && seekChunk(types::contentInfo, 0) && chunkDecoder->readShort(&leading) && readText(text);
}

bool FileDecoder::decodeVerbalComments(char* text) {
  return text && seekChunk(types::verbalComments, 0) && readText(text);
}

int FileDecoder::getDebugCount() const { return getChunkCount(static_cast<int>(types::debugMessage)); }

// On entry size is the capacity of data, on return the stored length. Data that does not fit is
// refused with size unchanged, though the other targets are filled by then.
bool FileDecoder::decodeDebugMessage(int index, long long* first, int* second, char* text, short* size, char* data) {
  if (!first || !second || !text || !size || !data || !seekChunk(types::debugMessage, index)) return false;
  short stored = 0;
  if (!chunkDecoder->readLong(first) || !chunkDecoder->readInt(second) || !readText(text) ||
      !chunkDecoder->readShort(&stored) || stored < 0 || stored > *size) {
    return false;
  }
  *size = stored;
  return chunkDecoder->readBytes(data, stored);
}

int FileDecoder::getSourceInfoCount() const { return getChunkCount(static_cast<int>(types::sourceRecord)); }
int FileDecoder::getChannelInfoCount() const { return getChunkCount(static_cast<int>(types::channelRecord)); }
int FileDecoder::getGroupInfoCount() const { return getChunkCount(static_cast<int>(types::groupRecord)); }

// The name and both texts must point to buffers of textCapacity characters. With null extraData a
// buffer is allocated and left in the record, also when a later field fails, so the caller must
// release it in either case.
bool FileDecoder::decodeSourceInfo(int index, SOURCE_INFO* r) {
  if (!r || !seekChunk(types::sourceRecord, index)) return false;
  ChunkDecoder& c = *chunkDecoder;
  short stored = 0;
  if (!(c.readInt(&r->sourceIndex) && c.readInt(&r->secondNumber) && readText(r->name) && c.readInt(&r->thirdNumber) &&
        c.readShort(&r->firstValue) && c.readShort(&r->secondValue) && readText(r->firstText) &&
        readText(r->secondText) && c.readShort(&r->value) && c.readShort(&stored))) {
    return false;
  }
  // For a buffer the caller brings, extraDataSize is its capacity until the stored size replaces
  // it.
  if (stored < 0 || stored > c.getRemainingSize() || (r->extraData && stored > r->extraDataSize)) return false;
  if (!r->extraData) {
    r->extraData = new (std::nothrow) unsigned char[size_t(stored) + 1];
    if (!r->extraData) return false;
  }
  r->extraDataSize = stored;
  char finalByte = 0;
  if (!(c.readBytes(r->extraData, stored) && c.readShort(&r->lastValues[0]) && c.readShort(&r->lastValues[1]) &&
        c.readShort(&r->lastValues[2]) && c.readByte(&finalByte))) {
    return false;
  }
  // Goes through uint8_t because the byte was read as a char, which may be signed: a stored 0xFF
  // must become 255 and not -1.
  r->finalByte = static_cast<uint8_t>(finalByte);
  return true;
}

bool FileDecoder::decodeChannelInfo(int index, CHANNEL_INFO* r) {
  if (!r || !seekChunk(types::channelRecord, index)) return false;
  ChunkDecoder& c = *chunkDecoder;
  char width = 0;
  bool read = c.readInt(&r->channelIndex) && c.readInt(&r->secondNumber) && readText(r->name) &&
              c.readInt(&r->sourceIndex) && c.readShort(&r->firstValue) && c.readShort(&r->kindCode) &&
              c.readInt(&r->minimumValue) && c.readInt(&r->maximumValue) && c.readByte(&width) &&
              c.readInt(&r->rate) && c.readShort(&r->firstDimension) && c.readShort(&r->secondDimension) &&
              c.readShort(&r->dimensionCount) && c.readInt(&r->firstColour) && c.readInt(&r->secondColour) &&
              c.readShort(&r->lastValue);
  // Set even when a field could not be read, so the record counts only when the result is true.
  // recordsUsable checks the width later.
  r->bytesPerValue = static_cast<uint8_t>(width);
  return read;
}

// The channels pointer must offer room for maxGroupChannels entries. The channel indexes are not
// checked here, as load reads the groups before the channels; recordsUsable does that.
bool FileDecoder::decodeGroupInfo(int index, GROUP_INFO* r) {
  if (!r || !r->channels || !seekChunk(types::groupRecord, index)) return false;
  ChunkDecoder& c = *chunkDecoder;
  if (!(c.readInt(&r->groupIndex) && c.readInt(&r->secondNumber) && readText(r->name) && c.readInt(&r->channelCount))) {
    return false;
  }
  // Checked before the loop, which would otherwise write past the entries.
  if (r->channelCount < 0 || r->channelCount > maxGroupChannels) return false;
  for (int i = 0; i < r->channelCount; ++i) {
    GROUP_CHANNEL& e = r->channels[i];
    if (!(c.readInt(&e.channelIndex) && c.readShort(&e.firstPlacement) && c.readShort(&e.secondPlacement))) {
      return false;
    }
  }
  return true;
}

// Number 1 is the first entry, and other numbers outside the list give null. The record belongs to
// this decoder and is gone after close or reset.
const SOURCE_INFO* FileDecoder::getSourceInfo(int n) const {
  return n >= 1 && n <= static_cast<int>(sources.size()) ? &sources[size_t(n - 1)]->info : nullptr;
}

const CHANNEL_INFO* FileDecoder::getChannelInfo(int n) const {
  return n >= 1 && n <= static_cast<int>(channels.size()) ? &channels[size_t(n - 1)]->info : nullptr;
}

const GROUP_INFO* FileDecoder::getGroupInfo(int n) const {
  return n >= 1 && n <= static_cast<int>(groups.size()) ? &groups[size_t(n - 1)]->info : nullptr;
}

// Common to the three kinds of property, which differ only in their chunk type. The text and data
// buffers allocated for null pointers belong to the caller, also after a failure.
bool FileDecoder::readProperty(uint32_t type, int index, PROPERTY_INFO* r) {
  if (!r || !seekChunk(type, index) || !allocateText(r->text)) return false;
  ChunkDecoder& c = *chunkDecoder;
  int stored = 0;
  return c.readInt(&r->first) && c.readInt(&r->second) && c.readInt(&r->third) && readText(r->text) &&
         c.readInt(&stored) && readData(r->data, r->size, stored);
}

int FileDecoder::getSourcePropertyCount() const { return getChunkCount(static_cast<int>(types::sourceProperty)); }
bool FileDecoder::getSourcePropertyInfo(int i, PROPERTY_INFO* r) { return readProperty(types::sourceProperty, i, r); }
int FileDecoder::getChannelPropertyCount() const { return getChunkCount(static_cast<int>(types::channelProperty)); }
bool FileDecoder::getChannelPropertyInfo(int i, PROPERTY_INFO* r) { return readProperty(types::channelProperty, i, r); }
int FileDecoder::getGroupPropertyCount() const { return getChunkCount(static_cast<int>(types::groupProperty)); }
bool FileDecoder::getGroupPropertyInfo(int i, PROPERTY_INFO* r) { return readProperty(types::groupProperty, i, r); }

int FileDecoder::getEmbeddedDataCount() const { return getChunkCount(static_cast<int>(types::embeddedData)); }

bool FileDecoder::getEmbeddedData(int index, EMBEDDED_DATA* r) {
  if (!r || !seekChunk(types::embeddedData, index) || !allocateText(r->first) || !allocateText(r->second)) return false;
  int stored = 0;
  return readText(r->first) && readText(r->second) && chunkDecoder->readInt(&stored) &&
         readData(r->data, r->size, stored);
}

// Reads the fields that both kinds of embedded file share and stops right before the data size,
// where the callers read on. A flag pointer selects the compressed layout, which has one more byte
// there. The numbers go through locals, so the record gets them only when all were read; the texts
// are written directly.
bool FileDecoder::readEmbeddedFileInfo(uint32_t type, int index, _EMBEDDED_FILE* r, unsigned char* flag) {
  if (!r || !seekChunk(type, index) || !allocateText(r->fileName) || !allocateText(r->secondText) ||
      !allocateText(r->thirdText)) {
    return false;
  }
  ChunkDecoder& c = *chunkDecoder;
  long long fileTime = 0, second = 0, third = 0;
  int fourth = 0;
  char extra = 0;
  if (!(readText(r->fileName) && readText(r->secondText) && readText(r->thirdText) && c.readLong(&fileTime) &&
        c.readLong(&second) && c.readLong(&third) && c.readInt(&fourth) && (!flag || c.readByte(&extra)))) {
    return false;
  }
  r->fileTime = fileTime;
  r->secondValue = second;
  r->thirdValue = third;
  r->fourthValue = fourth;
  if (flag) *flag = static_cast<unsigned char>(extra);
  return true;
}

int FileDecoder::getEmbeddedFileCount() const { return getChunkCount(static_cast<int>(types::embeddedFile)); }

// Gives the size without reading the data, so that a caller can provide a fitting buffer for
// getEmbeddedFile.
bool FileDecoder::getEmbeddedFileInfo(int index, _EMBEDDED_FILE* r) {
  int stored = 0;
  if (!readEmbeddedFileInfo(types::embeddedFile, index, r, nullptr) || !chunkDecoder->readInt(&stored)) return false;
  r->size = stored;
  return true;
}

bool FileDecoder::getEmbeddedFile(int index, _EMBEDDED_FILE* r) {
  int stored = 0;
  return readEmbeddedFileInfo(types::embeddedFile, index, r, nullptr) && chunkDecoder->readInt(&stored) &&
         readData(r->data, r->size, stored);
}

int FileDecoder::getEmbeddedCompressedFileCount() const {
  return getChunkCount(static_cast<int>(types::embeddedCompressedFile));
}

bool FileDecoder::getEmbeddedCompressedFileInfo(int index, _EMBEDDED_FILE* r, unsigned char& flag) {
  int stored = 0;
  if (!readEmbeddedFileInfo(types::embeddedCompressedFile, index, r, &flag) || !chunkDecoder->readInt(&stored)) {
    return false;
  }
  r->size = stored;
  return true;
}

// The data comes as it is stored, without decompression. The flag is read to reach the size and
// then dropped; getEmbeddedCompressedFileInfo returns it.
bool FileDecoder::getEmbeddedCompressedFile(int index, _EMBEDDED_FILE* r) {
  unsigned char flag = 0;
  int stored = 0;
  return readEmbeddedFileInfo(types::embeddedCompressedFile, index, r, &flag) && chunkDecoder->readInt(&stored) &&
         readData(r->data, r->size, stored);
}

// ---------------------------------------------------------------------------------------------
// Cycles

int FileDecoder::getCycleCount(int group) const {
  // Tells an unknown group (-1) from a group without cycles (0).
  return inGroupRange(group) ? static_cast<int>(cyclePositions[size_t(group - 1)].size()) : -1;
}

int FileDecoder::getCycleSize(int group) const {
  // While load runs, a group can be in range before its cycle decoder exists, hence the second
  // test.
  return inGroupRange(group) && size_t(group) <= cycleDecoders.size() ? cycleDecoders[size_t(group - 1)]->getImageSize()
                                                                       : -1;
}

long long FileDecoder::getCyclePos(int group, int index) const {
  if (!inGroupRange(group)) return -1;
  const ArrayList<uint64_t>& list = cyclePositions[size_t(group - 1)];
  return index >= 0 && size_t(index) < list.size() ? static_cast<long long>(list[size_t(index)]) : -1;
}

// Reads just the header and leaves the chunk decoder and filePosition as they are. The -1 that
// getCyclePos gives for a missing cycle yields -1 here too.
int FileDecoder::determineChunkType(long long position) {
  unsigned char bytes[chunkHeaderSize];
  if (!readDataAt(position, bytes, chunkHeaderSize)) return -1;
  const CHUNK_HEADER h = decodeChunkHeader(bytes);
  return std::memcmp(h.magic, chunkMagic, 4) == 0 ? static_cast<int>(h.type) : -1;
}

// Each group has its own decoder and so its own place in the sequence; reading one group does not
// advance another.
bool FileDecoder::decodeNextCycle(int group, int* imageNumber, long long* time, unsigned char* cycle) {
  if (!inGroupRange(group) || size_t(group) > cycleDecoders.size()) return false;
  return cycleDecoders[size_t(group - 1)]->decodeNextCycle(imageNumber, time, cycle);
}

// The bytes behind the 16 leading ones must match the size exactly. The group index is read only
// to get to the time and is not compared. Image number and time may be null and are set once the
// layout has proved right.
bool FileDecoder::decodeFullCycle(long long position, int* imageNumber, long long* time, int size,
                                  unsigned char* cycle) {
  int image = 0, group = 0;
  long long stamp = 0;
  ChunkDecoder& c = *chunkDecoder;
  if (!c.reset(this, position) || c.getType() != static_cast<int>(types::fullCycle) || !c.readInt(&image) ||
      !c.readInt(&group) || !c.readLong(&stamp) || c.getRemainingSize() != size) {
    return false;
  }
  if (imageNumber) *imageNumber = image;
  if (time) *time = stamp;
  return c.readBytes(cycle, size);
}

bool FileDecoder::decodeDeltaCycle(long long position, int* imageNumber, long long* time, int maskSize,
                                   unsigned char* mask, unsigned char* values, int maxValues, int* valuesSize) {
  int image = 0, group = 0;
  long long stamp = 0;
  ChunkDecoder& c = *chunkDecoder;
  if (!c.reset(this, position) || c.getType() != static_cast<int>(types::deltaCycle) || !c.readInt(&image) ||
      !c.readInt(&group) || !c.readLong(&stamp) || !c.readBytes(mask, maskSize)) {
    return false;
  }
  // The number of values is not stored; it is what the payload has left after head and mask. A
  // payload of 60 bytes with a mask of 10 leaves 60 - 16 - 10 = 34.
  const int rest = c.getRemainingSize();
  if (rest > maxValues || !c.readBytes(values, rest)) return false;
  if (imageNumber) *imageNumber = image;
  if (time) *time = stamp;
  if (valuesSize) *valuesSize = rest;
  return true;
}

// A delta cycle builds on the cycles before it, so a jump must start at a full cycle. With full
// cycles at 0 and 10, a request for 13 goes back to 10 and decodes 10, 11, 12 and 13.
bool FileDecoder::getFullyDecodedCycle(int group, int index, int* imageNumber, long long* time, void* cycle) {
  if (!inGroupRange(group) || size_t(group) > cycleDecoders.size() || index < 0 || index >= getCycleCount(group)) {
    return false;
  }
  CycleDecoder& d = *cycleDecoders[size_t(group - 1)];
  auto* out = static_cast<unsigned char*>(cycle);
  // Reading forward one cycle at a time takes this path and needs no search for a full cycle.
  if (index == d.getNextImageNumber()) return d.decodeGivenCycle(index, imageNumber, time, out);
  int start = index;
  while (start >= 0 && determineChunkType(getCyclePos(group, start)) != static_cast<int>(types::fullCycle)) --start;
  if (start < 0) return false;
  // Each step overwrites image number and time, which end as those of the requested cycle. After a
  // failure they and the buffer may hold an earlier one.
  for (int i = start; i <= index; ++i) {
    if (!d.decodeGivenCycle(i, imageNumber, time, out)) return false;
  }
  return true;
}

// The time lies 8 bytes into the payload, behind the image number and the group index of 4 bytes
// each. The chunk's type is not checked, so the position must be that of a cycle chunk; -1 reports
// a failed read.
long long FileDecoder::readTimestampForChunk(long long position) {
  unsigned char bytes[chunkHeaderSize + cycleHeadBytes];
  if (!readDataAt(position, bytes, sizeof bytes)) return -1;
  return static_cast<long long>(loadLittleEndian(bytes + chunkHeaderSize + 8, 8));
}

// This and getMaximumTimestamp read only the first and the last cycle, so they rely on times that
// do not fall in file order.
long long FileDecoder::getMinimumTimestamp(int group) {
  const int count = getCycleCount(group);
  return count > 0 ? readTimestampForChunk(getCyclePos(group, 0)) : -1;
}

long long FileDecoder::getMaximumTimestamp(int group) {
  const int count = getCycleCount(group);
  return count > 0 ? readTimestampForChunk(getCyclePos(group, count - 1)) : -1;
}

// Halves the range of cycles, which needs times that do not fall, and reads one time from the file
// per step. Both result pointers may be null; they get -1 when the group is unknown or has no
// cycles.
long long FileDecoder::getNearestCyclePos(int group, long long target, long long* foundTime, int* foundIndex) {
  long long unusedTime;
  int unusedIndex;
  if (!foundTime) foundTime = &unusedTime;
  if (!foundIndex) foundIndex = &unusedIndex;
  *foundTime = -1;
  *foundIndex = -1;
  const int count = getCycleCount(group);
  if (count <= 0) return -1;

  int low = 0, high = count - 1, candidate = -1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const long long t = readTimestampForChunk(getCyclePos(group, mid));
    if (t == target) {
      // With times 10, 20, 20, 30 and target 20, index 1 is hit first; the search goes on below
      // it, finds 10 and keeps 1, the earlier of the two equal cycles.
      candidate = mid;  // and on to the first cycle of that time
      high = mid - 1;
    } else if (t > target) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  // Without a hit, high is the last cycle before the target, or -1 when all are later, which
  // becomes 0. With times 10, 20, 30 and target 26 it is 1, the cycle of time 20.
  if (candidate < 0) candidate = high < 0 ? 0 : high;

  long long candidateTime = readTimestampForChunk(getCyclePos(group, candidate));
  // Taken as unsigned because the difference of two far-apart signed times could overflow.
  auto gap = [target](long long t) { return t > target ? static_cast<unsigned long long>(t) - target
                                                        : static_cast<unsigned long long>(target) - t; };
  if (candidate + 1 < count) {
    const long long nextTime = readTimestampForChunk(getCyclePos(group, candidate + 1));
    // For target 26 the gaps are 6 to 20 and 4 to 30, so the later cycle wins. At 25 both are 5
    // and the earlier one stays, as it does after an exact hit, whose gap is 0.
    if (gap(nextTime) < gap(candidateTime)) {
      ++candidate;
      candidateTime = nextTime;
    }
  }
  *foundIndex = candidate;
  *foundTime = candidateTime;
  return getCyclePos(group, candidate);
}

} // namespace zent::legacy
