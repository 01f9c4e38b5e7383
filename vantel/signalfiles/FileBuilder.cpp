/*
 * Writes a recording as a sequence of chunks and keeps track of where each one lies. A typed write
 * fills the builder's single chunk builder, and appendChunk links the chunk to the one before it,
 * appends it to the output and lists it for the directory. Channels must be written before the
 * groups that use them, and groups before their cycles. A dependent builder has no output and
 * passes its writes to its owner. Closing adds the directories and the stop chunk, then patches
 * the checksum near the start. Methods call each other with the mutex held, so it must be
 * recursive.
 */
#include "vantel/signalfiles/FileBuilder.h"

#include <cstring>
#include <new>
#include <vector>

#include "vantel/runtime/CharsetConversion.h"
#include "vantel/runtime/Crc32Calculator.h"
#include "vantel/runtime/FileHelpers.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/StringHelpers.h"
#include "vantel/signalfiles/FileChunkOutput.h"
#include "vantel/signalfiles/FileDecoder.h"
#include "vantel/signalfiles/SystemInformation.h"

namespace zent::legacy {

using synchronization::Lock;

namespace {

// The maker of the writing software, in both forms of the same text.
constexpr char defaultCopyrightUtf8[] = "\xC2\xA9 Zent";
constexpr char defaultCopyrightLatin1[] = "\xA9 Zent";

// The system facts come in buffers of this size.
constexpr size_t factBuffer = 1000;
constexpr size_t loginNameLimit = 100;

// The checksum is computed over the file in blocks, so that a recording of any size closes.
constexpr size_t checksumBlock = 1 << 20;

// Every cycle chunk must stay below 2^31 bytes.
constexpr int64_t maxCycleSize = int64_t(INT32_MAX) - chunkHeaderSize - cycleFixedSize;

} // namespace

std::string getBasename(const std::string& path) { return strhelpers::getBasename(path); }

FileBuilder::FileBuilder()
    : dirBuilder(std::make_unique<DirBuilder>()),
      chunkBuilder(std::make_unique<ChunkBuilder>()),
      copyrightUtf8(defaultCopyrightUtf8),
      copyrightLatin1(defaultCopyrightLatin1) {}

FileBuilder::~FileBuilder() {
  Lock lock(mutex);
  close();
}

// A null path goes to the helper unconverted, as there is no text to convert. A name that cannot
// be converted counts as a file that could not be opened.
FILE* FileBuilder::fileOpen(const char* path, const char* mode) {
  if (!path || ChunkBuilder::utf8Active()) return filehelpers::getOpenedFileHandle(path, mode, true);
  // Without the switch a name is ANSI text, which names the file of its UTF-8 form.
  std::string name;
  if (!filehelpers::ansiToUtf8(path, name)) return nullptr;
  return filehelpers::getOpenedFileHandle(name.c_str(), mode, false);
}

// The flag is read while the leading chunks are written, so it must be set before open to have an
// effect.
void FileBuilder::disableAutomaticInfo() {
  Lock lock(mutex);
  automaticInfoOff = true;
}

// Both forms are kept because open picks one by the UTF-8 switch in force at that moment. A later
// call does not change a chunk already written.
void FileBuilder::setCopyright(const std::string& utf8Text, const std::string& latin1Text) {
  Lock lock(mutex);
  copyrightUtf8 = utf8Text;
  copyrightLatin1 = latin1Text;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool FileBuilder::open(const char* path, short firstFormat, short secondFormat, bool directory,
                       const char* softwareName, const char* softwareVersion, const char* userName,
                       const char* place) {
  Lock lock(mutex);
  withDirectory = directory;
  if (!path || output || dependent) return false;
  FILE* file = fileOpen(path, "w+b");
  if (!file) return false;
  return openOutput(std::make_unique<FileChunkOutput>(file), path, firstFormat, secondFormat, softwareName,
                    softwareVersion, userName, place);
}

// The output is taken over by the call itself: when the open is refused, it is destroyed along
// with the parameter.
bool FileBuilder::open(std::unique_ptr<ChunkOutput> newOutput, const char* path, short firstFormat,
                       short secondFormat, bool directory, const char* softwareName, const char* softwareVersion,
                       const char* userName, const char* place) {
  Lock lock(mutex);
  withDirectory = directory;
  if (!path || !newOutput || output || dependent) return false;
  return openOutput(std::move(newOutput), path, firstFormat, secondFormat, softwareName, softwareVersion, userName,
                    place);
}

// The caller holds the mutex and has checked that no output is held. If a leading chunk fails, the
// result is false but the output stays with the builder until it is closed.
bool FileBuilder::openOutput(std::unique_ptr<ChunkOutput> newOutput, const char* path, short firstFormat,
                             short secondFormat, const char* softwareName, const char* softwareVersion,
                             const char* userName, const char* place) {
  output = std::move(newOutput);
  dirBuilder->reset();
  endPosition = lastChunkPosition = checksumPosition = 0;
  writeFailed = false;
  // The leading chunks go through the ordinary gates, which must see an open builder.
  closed = closing = false;
  // With closed still set, the typed writes would return true without writing, and the file would
  // lack its leading chunks with no failure reported.
  bool written = writeLeadingChunks(path, firstFormat, secondFormat, softwareName, softwareVersion, userName, place);
  dependent = false;
  return written;
}

// The checksum chunk comes right after the start chunk because the checksum covers only what
// follows it. The first failure ends the sequence, so no later chunk is written after a gap.
bool FileBuilder::writeLeadingChunks(const char* path, short firstFormat, short secondFormat,
                                     const char* softwareName, const char* softwareVersion, const char* userName,
                                     const char* place) {
  const std::string& copyright = ChunkBuilder::utf8Active() ? copyrightUtf8 : copyrightLatin1;
  if (!writeStartChunk(firstFormat, secondFormat) || !writeChecksumChunk() ||
      !writeFilename(getBasename(path).c_str()) || !writeCopyright(copyright.c_str()) ||
      !writeSoftwareInfo(softwareName, softwareVersion)) {
    return false;
  }
  const bool noUserName = !userName || !*userName;
  // With the automatic facts off, the user chunk is still written, with question marks for the
  // login name and for a missing user name. The system chunk and the time and place chunk are left
  // out, even when a place was given.
  if (automaticInfoOff) return writeUserInfo("???", noUserName ? "???" : userName);

  // The zero filling keeps every buffer terminated when a query writes nothing, and gives the
  // locale the four bytes that the system chunk reads from it.
  std::vector<char> login(factBuffer, 0), name(factBuffer, 0), version(factBuffer, 0), locale(factBuffer, 0),
      computer(factBuffer, 0);
  getUserName(login.data());
  // Cuts the login name to at most 100 bytes, also where it stands in for a missing user name. A
  // shorter name keeps its own end.
  login[loginNameLimit] = 0;
  if (!writeUserInfo(login.data(), noUserName ? login.data() : userName)) return false;
  if (!getWindowsName(name.data(), version.data())) {
    std::strcpy(name.data(), "???");
    std::strcpy(version.data(), "????");
  }
  getLocale(locale.data());
  getComputerName(computer.data());
  if (!writeSystemInfo(name.data(), version.data(), locale.data(), computer.data())) return false;
  return !place || writeTimeAndPlaceInfo(getCurrentTimestamp(), place);
}

bool FileBuilder::openAsCopy(const char* path, FileDecoder* source, ChunkFilter filter) {
  Lock lock(mutex);
  if (!source) return false;
  withDirectory = source->hasDirectory();
  if (!path || output || dependent) return false;
  // Read back at close for the checksum, so opened for update.
  FILE* file = fileOpen(path, "w+b");
  if (!file) return false;
  return openAsCopy(std::make_unique<FileChunkOutput>(file), source, filter);
}

// No leading chunks are made here, since the source brings its own. The file name, user and system
// facts in the copy are therefore those of the source, unless the filter drops them.
bool FileBuilder::openAsCopy(std::unique_ptr<ChunkOutput> newOutput, FileDecoder* source, ChunkFilter filter) {
  Lock lock(mutex);
  if (!source) return false;
  withDirectory = source->hasDirectory();
  if (!newOutput || output || dependent) return false;
  output = std::move(newOutput);
  dirBuilder->reset();
  endPosition = lastChunkPosition = checksumPosition = 0;
  writeFailed = false;
  closed = closing = false;
  return copyChunks(*source, filter);
}

// Walks the source chunk by chunk and appends each one that is kept. The directory and the stop
// chunk are left out because closing writes new ones that match the copy. Records are copied as
// plain chunks and not entered in this builder's lists, so closing makes no group directory for
// them.
bool FileBuilder::copyChunks(FileDecoder& source, ChunkFilter filter) {
  ChunkDecoder& reader = *source.getChunkDecoder();
  std::vector<unsigned char> chunk;
  uint64_t position = 0;
  // A group directory names positions in the source: they hold in the copy only while every
  // chunk before them has been copied. Without it the reader finds the cycles by a scan.
  bool shifted = false;
  for (int n = 0; n < source.getTotalChunkCount(); ++n) {
    // Each chunk starts where the one before it ended, so the position moves on by header and
    // payload even when the chunk is then dropped.
    if (!reader.reset(&source, static_cast<long long>(position))) return false;
    const uint32_t type = static_cast<uint32_t>(reader.getType());
    const uint32_t size = static_cast<uint32_t>(reader.getSize());
    position += chunkHeaderSize + size;
    // Once a chunk of 40 bytes has been dropped, a cycle at 500 in the source lies at 460 in the
    // copy, while the source's group directory still says 500. Such a directory is left out.
    if (type == chunktypes::directory || type == chunktypes::stop || (type == chunktypes::groupDirectory && shifted)) {
      shifted = true;
      continue;
    }
    try {
      chunk.resize(chunkHeaderSize + size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!reader.readBytes(chunk.data() + chunkHeaderSize, static_cast<int>(size))) return false;
    if (filter && !filter(static_cast<int>(type), static_cast<int>(size), chunk.data() + chunkHeaderSize)) {
      shifted = true;
      continue;
    }
    // The distance to the previous chunk is 0 for now. appendChunk fills it in from the copy's own
    // positions, which differ from the source's once a chunk has been dropped.
    encodeChunkHeader({{'Z', 'E', 'N', 'T'}, type, size, 0}, chunk.data());
    // The copied checksum chunk is the one the close patches, so the copy never keeps the
    // source's checksum.
    const uint64_t at = endPosition;
    if (!addChunk(chunk.data(), static_cast<unsigned int>(chunk.size()))) return false;
    // Only the first checksum chunk is remembered, and only if its payload reaches to the end of
    // the four-byte checksum field. Otherwise the patch at close would overwrite the chunk after
    // it.
    if (type == chunktypes::checksum && checksumPosition == 0 && size >= checksumFieldOffset - chunkHeaderSize + 4) {
      checksumPosition = at;
    }
  }
  return true;
}

// Makes this builder a second way into the owner's file. It takes its own mutex first and then the
// owner's, the same order as a forwarded write.
bool FileBuilder::openOnExisting(FileBuilder* newOwner) {
  Lock lock(mutex);
  if (!newOwner || newOwner == this || output || owner || !newOwner->isOpen()) return false;
  // Registration can still fail after the isOpen test, because the owner may begin to close in
  // between. Nothing in this builder has changed by then.
  if (!newOwner->registerDependentBuilder(this)) return false;
  owner = newOwner;
  dependent = true;
  closed = closing = false;
  return true;
}

bool FileBuilder::closeFile(bool unregister) {
  // The dependents are closed first without this builder's mutex: a dependent's write holds
  // its own mutex and then takes this one, so holding both here the other way round could
  // deadlock with a dependent writing on another thread. From here on no dependent joins.
  std::vector<FileBuilder*> first;
  {
    Lock lock(mutex);
    if (closed) return true;
    if (!dependent) {
      closing = true;
      for (FileBuilder* d : dependents) first.push_back(d);
      dependents.clear();
    }
  }
  // The list has already been emptied, so the dependents need not take themselves out of it.
  for (FileBuilder* d : first) d->closeFile(false);

  Lock lock(mutex);
  // Another thread may have finished the close while the mutex was free, so the state is tested
  // again.
  if (closed) return true;
  // From here on ordinary typed writes return true without writing. The closing chunks test
  // writable() instead of closed.
  closed = closing = true;

  // A dependent has no output to finish. It lets go of its owner, and the file stays open for the
  // owner and the other dependents.
  if (dependent) {
    FileBuilder* former = owner;
    owner = nullptr;
    if (unregister && former) former->unregisterDependentBuilder(this);
    closing = false;
    return true;
  }

  if (!output) {
    closing = false;
    return false;
  }

  // Each closing chunk is tried even when one before it failed; the failure is kept.
  bool written = true;
  // The order matters: the group directories come first so that the file's directory lists them
  // too, and the stop chunk comes after both because it counts the chunks before it.
  for (int group = 1; group <= static_cast<int>(groups.size()); ++group) written = writeGroupDirChunk(group) && written;
  if (withDirectory) written = writeDirectoryChunk() && written;
  written = writeStopChunk() && written;

  // The checksum has to wait for the last appended chunk, and needs the output still open because
  // it reads the file back and writes into it.
  bool summed = finalizeChecksumChunks();
  bool kept = output->close();
  output.reset();
  closing = false;
  // A write that failed at any time since the open makes the close fail, even if every closing
  // step succeeded.
  return written && summed && kept && !writeFailed;
}

bool FileBuilder::isOpen() {
  Lock lock(mutex);
  if (closed) return false;
  if (forwarding()) return owner->isOpen();
  return output != nullptr;
}

// Computes the CRC of everything after the checksum chunk and stores it in that chunk. Position 0
// stands for no checksum chunk, which is unambiguous because a written file begins with its start
// chunk. A copy without a checksum chunk therefore still closes successfully.
bool FileBuilder::finalizeChecksumChunks() {
  Lock lock(mutex);
  if (checksumPosition == 0) return true;
  if (!output) return false;
  unsigned char sizeField[4];
  // The payload size is read from the file because a copied checksum chunk may be longer than the
  // one written here. With a 16-byte header, a chunk at 20 with 7 payload bytes gives 20 + 16 + 7
  // = 43 as the first byte covered.
  if (!output->readAt(checksumPosition + 8, sizeField, 4)) return false;
  const uint64_t from = checksumPosition + chunkHeaderSize + loadLittleEndian(sizeField, 4);
  const uint64_t to = output->size();

  // Without memory for the block the close reports failure instead of throwing.
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[checksumBlock]);
  if (!block) return false;
  uint32_t crc = 0;
  for (uint64_t position = from; position < to;) {
    // The last block may be shorter: 2.5 MiB is read as 1, 1 and 0.5 MiB. The CRC of one block is
    // carried into the next, so the division does not affect the result.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(checksumBlock, to - position));
    if (!output->readAt(position, block.get(), n)) return false;
    crc = hexfiles::Crc32Calculator::update(crc, block.get(), n);
    position += n;
  }
  unsigned char crcField[4];
  storeLittleEndian(crcField, crc, 4);
  return output->writeAt(checksumPosition + checksumFieldOffset, crcField, 4);
}

bool FileBuilder::registerDependentBuilder(FileBuilder* d) {
  Lock lock(mutex);
  // Once closing has begun, the list of dependents has been taken and a new entry would never be
  // closed by it.
  if (closed || closing) return false;
  dependents.addEntry(d);
  return true;
}

void FileBuilder::unregisterDependentBuilder(FileBuilder* d) {
  Lock lock(mutex);
  dependents.remove(d);
}

void FileBuilder::disconnectAllDependentBuilders() {
  Lock lock(mutex);
  dependents.clear();
}

// ---------------------------------------------------------------------------------------------
// Chunk plumbing

ChunkBuilder& FileBuilder::begin(uint32_t type) {
  // Discards whatever the chunk builder held, so a chunk must be completed and added before the
  // next one is begun. A chunk given up halfway leaves no trace in the file.
  chunkBuilder->reset(static_cast<int>(type));
  return *chunkBuilder;
}

// Accepts a finished chunk as raw bytes and checks it before it reaches the file. A dependent
// passes it on unchecked, and the owner does the checking.
bool FileBuilder::addChunk(void* chunk, unsigned int size) {
  Lock lock(mutex);
  if (!writable()) return false;
  if (forwarding()) return owner->addChunk(chunk, size);
  auto* bytes = static_cast<unsigned char*>(chunk);
  if (!bytes || size < chunkHeaderSize || !output) return false;
  const CHUNK_HEADER header = decodeChunkHeader(bytes);
  // The sum is made in 64 bits: a payload size of 0xFFFFFFF8 plus a 16-byte header would wrap to 8
  // in 32 bits and could match a tiny chunk.
  if (uint64_t(header.payloadSize) + chunkHeaderSize != size || std::memcmp(header.magic, chunkMagic, 4) != 0) {
    return false;
  }
  return appendChunk(bytes, size, header.type);
}

// Every chunk enters the file here, with the mutex held and an output present. The caller's bytes
// are changed, as the distance field is filled in place.
bool FileBuilder::appendChunk(unsigned char* bytes, uint32_t size, uint32_t type) {
  // The field holds the distance back to the start of the previous chunk. It is 0 for the first
  // chunk; after a first chunk of 20 bytes the second one stores 20.
  storeLittleEndian(bytes + 12, static_cast<uint32_t>(endPosition - lastChunkPosition), 4);
  if (!output->append(bytes, size) ||
      !dirBuilder->addEntry(static_cast<int>(static_cast<uint32_t>(endPosition)), static_cast<int>(type))) {
    // The failure is remembered so that close reports it even if the caller ignores this result.
    writeFailed = true;
    return false;
  }
  lastChunkPosition = endPosition;
  endPosition += size;
  return true;
}

// A dependent hands over its own chunk builder, so the chunk is built there and only the appending
// happens in the owner.
bool FileBuilder::addChunkFromExternalBuilder(ChunkBuilder* builder) {
  Lock lock(mutex);
  if (!builder || !writable()) return false;
  if (forwarding()) return owner->addChunkFromExternalBuilder(builder);
  if (!output) return false;
  // The builder's block already holds header and payload back to back, checked by its making.
  return appendChunk(builder->chunkBytes(), static_cast<uint32_t>(builder->getTotalSize()),
                     static_cast<uint32_t>(builder->getType()));
}

bool FileBuilder::addChunkFromInternalBuilder() { return addChunkFromExternalBuilder(chunkBuilder.get()); }

// ---------------------------------------------------------------------------------------------
// Typed chunks. Each: closed gives true, a dependent forwards, otherwise the fields in the
// order of the chunk's layout.

bool FileBuilder::writeStartChunk(short firstFormat, short secondFormat) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeStartChunk(firstFormat, secondFormat);
  ChunkBuilder& c = begin(chunktypes::start);
  return c.addShort(firstFormat) && c.addShort(secondFormat) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeChecksumChunk() {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeChecksumChunk();
  ChunkBuilder& c = begin(chunktypes::checksum);
  // Taken before the chunk is added, because adding it moves endPosition past it.
  const uint64_t position = endPosition;
  if (!(c.addShort(4) && c.addInt(static_cast<int>(checksumPlaceholder)) && c.addByte(0) &&
        addChunkFromInternalBuilder())) {
    return false;
  }
  // Set only once the chunk is in the file, so that the close never patches a place where no
  // checksum chunk was written.
  checksumPosition = position;
  return true;
}

bool FileBuilder::writeFilename(const char* name) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeFilename(name);
  ChunkBuilder& c = begin(chunktypes::fileName);
  return c.addAsciiString(name) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeCopyright(const char* text) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeCopyright(text);
  ChunkBuilder& c = begin(chunktypes::copyright);
  return c.addAsciiString(text) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeSoftwareInfo(const char* name, const char* version) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeSoftwareInfo(name, version);
  ChunkBuilder& c = begin(chunktypes::softwareInfo);
  return c.addAsciiString(name) && c.addAsciiString(version) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeUserInfo(const char* loginName, const char* userName) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeUserInfo(loginName, userName);
  ChunkBuilder& c = begin(chunktypes::userInfo);
  return c.addAsciiString(loginName) && c.addAsciiString(userName) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeSystemInfo(const char* name, const char* version, const char* locale, const char* computer) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeSystemInfo(name, version, locale, computer);
  // The locale is stored as exactly four bytes with no terminator, so the caller must supply at
  // least four readable bytes.
  if (!locale) return false;
  ChunkBuilder& c = begin(chunktypes::systemInfo);
  return c.addAsciiString(name) && c.addAsciiString(version) && c.addBytes(locale, 4) && c.addAsciiString(computer) &&
         addChunkFromInternalBuilder();
}

bool FileBuilder::writeTimeAndPlaceInfo(long long time, const char* place) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeTimeAndPlaceInfo(time, place);
  ChunkBuilder& c = begin(chunktypes::timeAndPlace);
  return c.addLong(time) && c.addAsciiString(place) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeContentInfo(const char* text) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeContentInfo(text);
  ChunkBuilder& c = begin(chunktypes::contentInfo);
  return c.addShort(0) && c.addAsciiString(text) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeSourceInfo(const SOURCE_INFO* r) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeSourceInfo(r);
  // Indexes start at 1 and have no gaps: after two sources only index 3 is accepted. This lets
  // getSourceInfo find a record by its place in the list.
  if (!r || r->sourceIndex != getSourceCount() + 1) return false;
  if (r->extraDataSize < 0 || (r->extraDataSize > 0 && !r->extraData)) return false;
  ChunkBuilder& c = begin(chunktypes::sourceRecord);
  bool built = c.addInt(r->sourceIndex) && c.addInt(r->secondNumber) && c.addAsciiString(r->name) &&
               c.addInt(r->thirdNumber) && c.addShort(r->firstValue) && c.addShort(r->secondValue) &&
               c.addAsciiString(r->firstText) && c.addAsciiString(r->secondText) && c.addShort(r->value) &&
               c.addShort(r->extraDataSize) && c.addBytes(r->extraData, r->extraDataSize) &&
               c.addShort(r->lastValues[0]) && c.addShort(r->lastValues[1]) && c.addShort(r->lastValues[2]) &&
               c.addByte(static_cast<char>(r->finalByte));
  if (!built || !addChunkFromInternalBuilder()) return false;
  // Entered only after the chunk is in the file. After a failed write the same index can be tried
  // again.
  sources.addEntry(*r);
  return true;
}

bool FileBuilder::writeChannelInfo(const CHANNEL_INFO* r) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeChannelInfo(r);
  // The same numbering as for sources, and groupLayoutUsable relies on it when it looks up a
  // channel by index.
  if (!r || r->channelIndex != getChannelCount() + 1) return false;
  // Cycles are laid out from these; the format knows no other widths.
  const bool widthKnown = r->bytesPerValue == 1 || r->bytesPerValue == 2 || r->bytesPerValue == 4;
  if (!widthKnown || r->firstDimension < 0 || r->secondDimension < 0) return false;
  ChunkBuilder& c = begin(chunktypes::channelRecord);
  bool built = c.addInt(r->channelIndex) && c.addInt(r->secondNumber) && c.addAsciiString(r->name) &&
               c.addInt(r->sourceIndex) && c.addShort(r->firstValue) && c.addShort(r->kindCode) &&
               c.addInt(r->minimumValue) && c.addInt(r->maximumValue) &&
               c.addByte(static_cast<char>(r->bytesPerValue)) && c.addInt(r->rate) &&
               c.addShort(r->firstDimension) && c.addShort(r->secondDimension) && c.addShort(r->dimensionCount) &&
               c.addInt(r->firstColour) && c.addInt(r->secondColour) && c.addShort(r->lastValue);
  if (!built || !addChunkFromInternalBuilder()) return false;
  channels.addEntry(*r);
  return true;
}

// Checks that every channel a group names is already written and that one whole cycle fits in a
// chunk. A group without channels passes with a cycle size of 0.
bool FileBuilder::groupLayoutUsable(const GROUP_INFO& r) {
  if (r.channelCount < 0 || (r.channelCount > 0 && !r.channels)) return false;
  int64_t cycleSize = 0;
  for (int i = 0; i < r.channelCount; ++i) {
    const CHANNEL_INFO* channel = getChannelInfo(r.channels[i].channelIndex);
    if (!channel) return false;
    // A channel of 2-byte values with dimensions 512 and 4 adds 2 * 512 * 4 = 4096 bytes. The
    // product needs 64 bits, since 4 * 32767 * 32767 is already above 2^31.
    cycleSize += int64_t(channel->bytesPerValue) * channel->firstDimension * channel->secondDimension;
    // Tested after each channel, so the sum cannot grow without bound however many channels there
    // are.
    if (cycleSize > maxCycleSize) return false;
  }
  return true;
}

bool FileBuilder::writeGroupInfo(const GROUP_INFO* r) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeGroupInfo(r);
  if (!r || r->groupIndex != getGroupCount() + 1 || !groupLayoutUsable(*r)) return false;
  ChunkBuilder& c = begin(chunktypes::groupRecord);
  bool built = c.addInt(r->groupIndex) && c.addInt(r->secondNumber) && c.addAsciiString(r->name) &&
               c.addInt(r->channelCount);
  for (int i = 0; built && i < r->channelCount; ++i) {
    const GROUP_CHANNEL& entry = r->channels[i];
    built = c.addInt(entry.channelIndex) && c.addShort(entry.firstPlacement) && c.addShort(entry.secondPlacement);
  }
  if (!built || !addChunkFromInternalBuilder()) return false;
  // The record must be in the list before the encoder is made, because the encoder takes its
  // layout from the builder. The three lists stay in step: group g has its record, cycle positions
  // and encoder at g - 1.
  groups.addEntry(*r);
  cyclePositions.addEntry(ArrayList<uint64_t>(500));
  encoders.addEntry(std::make_unique<CycleProcessor>(this, r->groupIndex));
  return true;
}

bool FileBuilder::writeVerbalComments(const char* text) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeVerbalComments(text);
  ChunkBuilder& c = begin(chunktypes::verbalComments);
  return c.addAsciiString(text) && addChunkFromInternalBuilder();
}

// The common body of the three property chunks, which differ only in type. The callers hold the
// mutex and have dealt with the closed and the dependent case.
bool FileBuilder::writeProperty(uint32_t type, int first, int second, int third, const char* text, int size,
                                const void* data) {
  ChunkBuilder& c = begin(type);
  return c.addInt(first) && c.addInt(second) && c.addInt(third) && c.addAsciiString(text) && c.addInt(size) &&
         c.addBytes(data, size) && addChunkFromInternalBuilder();
}

bool FileBuilder::writeSourceProperty(int first, int second, int third, const char* text, int size, const void* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeSourceProperty(first, second, third, text, size, data);
  return writeProperty(chunktypes::sourceProperty, first, second, third, text, size, data);
}

bool FileBuilder::writeChannelProperty(int first, int second, int third, const char* text, int size,
                                       const void* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeChannelProperty(first, second, third, text, size, data);
  return writeProperty(chunktypes::channelProperty, first, second, third, text, size, data);
}

bool FileBuilder::writeGroupProperty(int first, int second, int third, const char* text, int size, const void* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeGroupProperty(first, second, third, text, size, data);
  return writeProperty(chunktypes::groupProperty, first, second, third, text, size, data);
}

// Hands the cycle to the group's encoder, which decides between a full and a delta cycle and
// writes the chunk through this builder. The cycle must have the size that follows from the
// group's channels, as no length is passed to check.
bool FileBuilder::writeCycle(int group, int imageNumber, long long time, unsigned char* cycle) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeCycle(group, imageNumber, time, cycle);
  if (group < 1 || group > static_cast<int>(groups.size()) || !cycle) return false;
  // The place where the cycle's chunk will start, noted before the write moves endPosition on.
  const uint64_t position = endPosition;
  if (!encoders[size_t(group - 1)]->addCycle(imageNumber, time, cycle)) return false;
  // Only chunks that are in the file are listed in the group's directory.
  try {
    cyclePositions[size_t(group - 1)].addEntry(position);
  } catch (const std::bad_alloc&) {
    // The cycle is in the file but missing from its group's directory, so the close must not
    // report success.
    writeFailed = true;
    return false;
  }
  return true;
}

bool FileBuilder::writeCycleChunk(uint32_t type, int group, int imageNumber, long long time,
                                  const unsigned char* first, int firstSize, const unsigned char* second,
                                  int secondSize) {
  // Called with the mutex held by the owner of the file, which is open.
  ChunkBuilder& c = begin(type);
  // The fixed fields come first, then the two byte runs without lengths of their own. A delta with
  // 4 mask bytes and 10 value bytes has a payload of 4 + 4 + 8 + 4 + 10 = 30 bytes.
  return c.addInt(imageNumber) && c.addInt(group) && c.addLong(time) && c.addBytes(first, firstSize) &&
         c.addBytes(second, secondSize) && output &&
         appendChunk(c.chunkBytes(), static_cast<uint32_t>(c.getTotalSize()), type);
}

// Writes the cycle as given and does not list it in the group's directory; writeCycle does that.
bool FileBuilder::writeFullCycle(int group, int imageNumber, long long time, unsigned char* cycle, int size) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeFullCycle(group, imageNumber, time, cycle, size);
  return writeCycleChunk(chunktypes::fullCycle, group, imageNumber, time, cycle, size, nullptr, 0);
}

// The mask goes before the values, since a reader has to know which values changed before it can
// place them.
bool FileBuilder::writeDeltaCycle(int group, int imageNumber, long long time, unsigned char* mask, int maskSize,
                                  unsigned char* values, int valuesSize) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeDeltaCycle(group, imageNumber, time, mask, maskSize, values, valuesSize);
  return writeCycleChunk(chunktypes::deltaCycle, group, imageNumber, time, mask, maskSize, values, valuesSize);
}

bool FileBuilder::writeDebugMessage(long long first, int second, const char* text, short size, const char* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeDebugMessage(first, second, text, size, data);
  ChunkBuilder& c = begin(chunktypes::debugMessage);
  return c.addLong(first) && c.addInt(second) && c.addAsciiString(text) && c.addShort(size) && c.addBytes(data, size) &&
         addChunkFromInternalBuilder();
}

bool FileBuilder::writeEmbeddedData(const char* first, const char* second, int size, const void* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) return owner->writeEmbeddedData(first, second, size, data);
  ChunkBuilder& c = begin(chunktypes::embeddedData);
  // The size stands directly before the data, so a reader knows how many bytes follow. The same
  // holds for the embedded file chunks.
  return c.addAsciiString(first) && c.addAsciiString(second) && c.addInt(size) && c.addBytes(data, size) &&
         addChunkFromInternalBuilder();
}

bool FileBuilder::writeEmbeddedFile(const char* fileName, const char* second, const char* third, long long fileTime,
                                    long long secondValue, long long thirdValue, int fourthValue, int size,
                                    const void* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) {
    return owner->writeEmbeddedFile(fileName, second, third, fileTime, secondValue, thirdValue, fourthValue, size, data);
  }
  ChunkBuilder& c = begin(chunktypes::embeddedFile);
  return c.addAsciiString(fileName) && c.addAsciiString(second) && c.addAsciiString(third) && c.addLong(fileTime) &&
         c.addLong(secondValue) && c.addLong(thirdValue) && c.addInt(fourthValue) && c.addInt(size) &&
         c.addBytes(data, size) && addChunkFromInternalBuilder();
}

// The data is stored as passed, with no compression done here. The layout is that of
// writeEmbeddedFile with the flag byte put in before the size.
bool FileBuilder::writeEmbeddedCompressedFile(const char* fileName, const char* second, const char* third,
                                              long long fileTime, long long secondValue, long long thirdValue,
                                              int fourthValue, unsigned char flag, int size, const void* data) {
  Lock lock(mutex);
  if (closed) return true;
  if (forwarding()) {
    return owner->writeEmbeddedCompressedFile(fileName, second, third, fileTime, secondValue, thirdValue, fourthValue,
                                              flag, size, data);
  }
  ChunkBuilder& c = begin(chunktypes::embeddedCompressedFile);
  return c.addAsciiString(fileName) && c.addAsciiString(second) && c.addAsciiString(third) && c.addLong(fileTime) &&
         c.addLong(secondValue) && c.addLong(thirdValue) && c.addInt(fourthValue) &&
         c.addByte(static_cast<char>(flag)) && c.addInt(size) && c.addBytes(data, size) &&
         addChunkFromInternalBuilder();
}

// Lists where the group's cycles start, as a count followed by the positions. A group without
// cycles gets a directory with count 0.
bool FileBuilder::writeGroupDirChunk(int group) {
  Lock lock(mutex);
  if (!writable()) return true;
  if (forwarding()) return owner->writeGroupDirChunk(group);
  if (group < 1 || group > getGroupCount()) return false;
  const ArrayList<uint64_t>& positions = cyclePositions[size_t(group - 1)];
  ChunkBuilder& c = begin(chunktypes::groupDirectory);
  bool built = c.addInt(group) && c.addInt(static_cast<int>(positions.size()));
  // Only the low 32 bits are stored: position 4294967396, which is 2^32 + 100, is written as 100.
  // In a file beyond 4 GiB the upper half has to be worked out from the order of the positions.
  for (uint64_t position : positions) built = built && c.addInt(static_cast<int>(static_cast<uint32_t>(position)));
  return built && addChunkFromInternalBuilder();
}

// The directory covers the chunks added before it, so it lists neither itself nor the stop chunk.
bool FileBuilder::writeDirectoryChunk() {
  Lock lock(mutex);
  if (!writable()) return true;
  if (forwarding()) return owner->writeDirectoryChunk();
  return dirBuilder->writeDirectoryChunk(this);
}

bool FileBuilder::writeStopChunk() {
  Lock lock(mutex);
  if (!writable()) return true;
  if (forwarding()) return owner->writeStopChunk();
  ChunkBuilder& c = begin(chunktypes::stop);
  // The count is taken before the stop chunk is added, so it includes the directory chunk but not
  // the stop chunk. The byte after it tells whether a directory was asked for.
  return c.addInt(dirBuilder->getTotalEntryCount()) && c.addByte(withDirectory ? 1 : 0) &&
         addChunkFromInternalBuilder();
}

// An unknown group is ignored without notice, so the group must be written before its limit is
// set. The new limit applies to cycles added afterwards.
void FileBuilder::setMaxDeltaCycles(int group, int max) {
  Lock lock(mutex);
  if (forwarding()) return owner->setMaxDeltaCycles(group, max);
  if (group >= 1 && group <= getGroupCount()) encoders[size_t(group - 1)]->setMaxDeltaCycles(max);
}

// ---------------------------------------------------------------------------------------------
// Records

int FileBuilder::getSourceCount() {
  // The counts and records of a dependent are those of its owner, so builders sharing a file also
  // share one numbering.
  Lock lock(mutex);
  if (forwarding()) return owner->getSourceCount();
  return static_cast<int>(sources.size());
}

int FileBuilder::getChannelCount() {
  Lock lock(mutex);
  if (forwarding()) return owner->getChannelCount();
  return static_cast<int>(channels.size());
}

int FileBuilder::getGroupCount() {
  Lock lock(mutex);
  if (forwarding()) return owner->getGroupCount();
  return static_cast<int>(groups.size());
}

const SOURCE_INFO* FileBuilder::getSourceInfo(int index) {
  Lock lock(mutex);
  if (forwarding()) return owner->getSourceInfo(index);
  // Index 1 is the first record. Index 0, negative values and anything above the count give null.
  return index >= 1 && index <= static_cast<int>(sources.size()) ? &sources[size_t(index - 1)] : nullptr;
}

// Takes the index that the channel's record carries, not a position within a group.
const CHANNEL_INFO* FileBuilder::getChannelInfo(int index) {
  Lock lock(mutex);
  if (forwarding()) return owner->getChannelInfo(index);
  return index >= 1 && index <= static_cast<int>(channels.size()) ? &channels[size_t(index - 1)] : nullptr;
}

const GROUP_INFO* FileBuilder::getGroupInfo(int index) {
  Lock lock(mutex);
  if (forwarding()) return owner->getGroupInfo(index);
  return index >= 1 && index <= static_cast<int>(groups.size()) ? &groups[size_t(index - 1)] : nullptr;
}

} // namespace zent::legacy
