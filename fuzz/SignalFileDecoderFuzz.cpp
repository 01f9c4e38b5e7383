// Opens arbitrary bytes as a chunk file and, when the reader takes it, asks it everything:
// the file information, every indexed chunk into fresh and into small caller buffers, every
// group's cycles in order, at random and by time, a walk of the chunk headers and a copy.
// The sanitizers watch every buffer; a read past a caller's buffer is the failure sought.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/SignalFileInput.h"
#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/FileDecoder.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"

namespace {

using namespace zent::legacy;

// Indexed reads per kind and cycles per group: enough to reach every path.
constexpr int maxItems = 64;

int limited(int count) { return count < maxItems ? count : maxItems; }

// The texts are fields that the decoder filled with new[] memory. A field still null after a
// refused read is harmless, as delete[] ignores null.
template <typename Record>
void freeTexts(Record& r, std::initializer_list<char* Record::*> texts) {
  for (char* Record::*t : texts) delete[] (r.*t);
}

void readInformation(FileDecoder& d) {
  char a[1000], b[1000], c[1000], locale[4];
  long long time = 0;
  (void)d.decodeFilename(a);
  (void)d.decodeCopyright(a);
  (void)d.decodeSoftwareInfo(a, b);
  (void)d.decodeUserInfo(a, b);
  (void)d.decodeSystemInfo(a, b, locale, c);
  (void)d.decodeTimeAndPlaceInfo(&time, a);
  (void)d.decodeContentInfo(a);
  (void)d.decodeVerbalComments(a);
}

void readIndexed(FileDecoder& d) {
  char text[1000], data[16];
  for (int i = 0; i < limited(d.getDebugCount()); ++i) {
    long long first = 0;
    int second = 0;
    // The call gets the address of size and may change it, so it is set to the buffer's capacity
    // again for each message.
    short size = sizeof data;
    (void)d.decodeDebugMessage(i, &first, &second, text, &size, data);
  }
  for (int i = 0; i < limited(d.getSourceInfoCount()); ++i) {
    char t[3][1000];
    unsigned char extra[4];
    // own leaves extraData null, so the decoder allocates it and the caller frees it; given brings
    // a 4-byte buffer with its size. The three texts are stack arrays in both and must not be
    // freed.
    SOURCE_INFO own{}, given{};
    own.name = given.name = t[0];
    own.firstText = given.firstText = t[1];
    own.secondText = given.secondText = t[2];
    given.extraData = extra;
    given.extraDataSize = sizeof extra;
    (void)d.decodeSourceInfo(i, &own);
    delete[] own.extraData;
    (void)d.decodeSourceInfo(i, &given);
  }
  for (int i = 0; i < limited(d.getChannelInfoCount()); ++i) {
    CHANNEL_INFO r{};
    r.name = text;
    (void)d.decodeChannelInfo(i, &r);
  }
  for (int i = 0; i < limited(d.getGroupInfoCount()); ++i) {
    // The record is given only a pointer to the entries and no capacity, so the array has to hold
    // the largest group.
    std::vector<GROUP_CHANNEL> entries(FileDecoder::maxGroupChannels);
    GROUP_INFO r{};
    r.name = text;
    r.channels = entries.data();
    (void)d.decodeGroupInfo(i, &r);
  }
  using PropertyRead = bool (FileDecoder::*)(int, PROPERTY_INFO*);
  // The three property kinds share one signature, so a table of counts and member pointers lets
  // one loop read them all.
  const std::pair<int, PropertyRead> properties[] = {
      {d.getSourcePropertyCount(), &FileDecoder::getSourcePropertyInfo},
      {d.getChannelPropertyCount(), &FileDecoder::getChannelPropertyInfo},
      {d.getGroupPropertyCount(), &FileDecoder::getGroupPropertyInfo}};
  for (const auto& [count, read] : properties) {
    for (int i = 0; i < limited(count); ++i) {
      PROPERTY_INFO own{};
      (void)(d.*read)(i, &own);
      delete[] own.text;
      // data is an untyped pointer, and delete[] needs the element type back.
      delete[] static_cast<unsigned char*>(own.data);
      PROPERTY_INFO given{0, 0, 0, text, sizeof data, data};
      (void)(d.*read)(i, &given);
    }
  }
  for (int i = 0; i < limited(d.getEmbeddedDataCount()); ++i) {
    EMBEDDED_DATA own{};
    (void)d.getEmbeddedData(i, &own);
    freeTexts(own, {&EMBEDDED_DATA::first, &EMBEDDED_DATA::second});
    delete[] static_cast<unsigned char*>(own.data);
    EMBEDDED_DATA given{text, text, sizeof data, data};
    (void)d.getEmbeddedData(i, &given);
  }
  // auto makes this an initializer_list whose array lives as long as the variable, so both loops
  // below can use it.
  const auto fileTexts = {&_EMBEDDED_FILE::fileName, &_EMBEDDED_FILE::secondText, &_EMBEDDED_FILE::thirdText};
  for (int i = 0; i < limited(d.getEmbeddedFileCount()); ++i) {
    // One record passes through all three calls, so the later ones meet the texts and data that
    // the earlier ones left; everything is freed once, at the end.
    _EMBEDDED_FILE own{};
    (void)d.getEmbeddedFileInfo(i, &own);
    (void)d.getEmbeddedFile(i, &own);
    (void)d.getEmbeddedFile(i, &own);  // a second time into the buffer of the first
    freeTexts(own, fileTexts);
    delete[] static_cast<unsigned char*>(own.data);
    _EMBEDDED_FILE given{};
    given.data = data;
    given.size = sizeof data;
    (void)d.getEmbeddedFile(i, &given);
    // Only the texts are freed here, because data points to the stack array.
    freeTexts(given, fileTexts);
  }
  for (int i = 0; i < limited(d.getEmbeddedCompressedFileCount()); ++i) {
    _EMBEDDED_FILE own{};
    unsigned char flag = 0;
    (void)d.getEmbeddedCompressedFileInfo(i, &own, flag);
    (void)d.getEmbeddedCompressedFile(i, &own);
    freeTexts(own, fileTexts);
    delete[] static_cast<unsigned char*>(own.data);
  }
}

void readCycles(FileDecoder& d) {
  // With 3 groups this asks for the numbers 0 to 4, so numbers that belong to no group are tried
  // as well.
  for (int group = 0; group <= d.getGroupInfoCount() + 1; ++group) {
    const int count = d.getCycleCount(group);
    const int size = d.getCycleSize(group);
    // A negative size must not reach the cast below, where it would become a huge allocation.
    if (count < 0 || size < 0) continue;
    // The reader refuses cycles larger than the file, so none is allocated beyond it.
    std::vector<unsigned char> cycle(static_cast<size_t>(size) + 1);
    int image = 0;
    long long time = 0;
    for (int n = 0; n < limited(count) && d.decodeNextCycle(group, &image, &time, cycle.data()); ++n) {
    }
    // The order jumps back and forth and leaves the range at both ends: a count of 5 gives 4, 2,
    // 0, 3, -1, 5.
    for (int index : {count - 1, count / 2, 0, count / 2 + 1, -1, count}) {
      (void)d.getFullyDecodedCycle(group, index, &image, &time, cycle.data());
    }
    const long long first = d.getMinimumTimestamp(group), last = d.getMaximumTimestamp(group);
    // Halving before adding keeps the middle time from overflowing when both stamps are large.
    for (long long at : {first, last, first / 2 + last / 2, first - 1, last + 1}) {
      long long found = 0;
      int index = 0;
      (void)d.getNearestCyclePos(group, at, &found, &index);
    }
  }
}

void walkAndCopy(FileDecoder& d) {
  ChunkDecoder& chunk = *d.getChunkDecoder();
  long long position = 0;
  for (int n = 0; n < 4 * maxItems && chunk.reset(&d, position); ++n) {
    // A chunk is a 16-byte header plus its size, so size 20 at position 0 leads to 36. Going
    // through uint32_t turns a negative size into a large positive one, so the position always
    // grows and the walk cannot circle.
    position += 16 + static_cast<long long>(static_cast<uint32_t>(chunk.getSize()));
  }
  // copy is declared before builder so that it is destroyed after it; the output inside the
  // builder writes to this vector.
  std::vector<unsigned char> copy;
  FileBuilder builder;
  if (builder.openAsCopy(std::make_unique<MemoryChunkOutput>(copy), &d, nullptr)) (void)builder.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zent::fuzzing::SignalFileInput input("signalfile");
  // Inputs above 1 MiB are skipped before anything is written.
  if (size > 1u << 20) return 0;
  // Each input gets a new decoder, which then serves all four passes, so later passes also run on
  // the state that earlier reads left in it.
  FileDecoder decoder;
  if (!decoder.reset(input.write(data, size))) return 0;
  readInformation(decoder);
  readIndexed(decoder);
  readCycles(decoder);
  walkAndCopy(decoder);
  return 0;
}
