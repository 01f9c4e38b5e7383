// Opens arbitrary bytes as a chunk file, with texts as UTF-8 or Latin-1, and runs every
// decode and the cycle decoding over what the reader found: every indexed chunk into buffers
// of the reader's and into small ones of the caller's, every group's cycles in order, at
// random and by time, a walk of the chunk headers and a copy. Nothing may read or write
// outside its buffers; sizes the reader reports must fit the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/SignalFileSupport.h"
#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/FileDecoder.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"

namespace {

using namespace zent::legacy;

// Indexed reads per kind and cycles per group: enough to reach every path.
constexpr int most = 32;

void freeTexts(std::initializer_list<char*> texts) {
  for (char* t : texts) delete[] t;
}

void decodeInformation(FileDecoder& d) {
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

void decodeRecords(FileDecoder& d) {
  char t[3][1000];
  for (int i = 0; i < d.getSourceInfoCount() && i < most; ++i) {
    SOURCE_INFO own{}, given{};
    own.name = given.name = t[0];
    own.firstText = given.firstText = t[1];
    own.secondText = given.secondText = t[2];
    unsigned char extra[4];
    given.extraData = extra;
    given.extraDataSize = sizeof extra;
    (void)d.decodeSourceInfo(i, &own);
    delete[] own.extraData;
    (void)d.decodeSourceInfo(i, &given);
  }
  for (int i = 0; i < d.getChannelInfoCount() && i < most; ++i) {
    CHANNEL_INFO r{};
    r.name = t[0];
    (void)d.decodeChannelInfo(i, &r);
  }
  for (int i = 0; i < d.getGroupInfoCount() && i < most; ++i) {
    std::vector<GROUP_CHANNEL> entries(FileDecoder::maxGroupChannels);
    GROUP_INFO r{};
    r.name = t[0];
    r.channels = entries.data();
    (void)d.decodeGroupInfo(i, &r);
  }
}

void decodeIndexed(FileDecoder& d, size_t fileSize) {
  char text[1000], small[16];
  for (int i = 0; i < d.getDebugCount() && i < most; ++i) {
    long long first = 0;
    int second = 0;
    char data[1000];
    for (short room : {static_cast<short>(sizeof data), static_cast<short>(sizeof small)}) {
      short size = room;
      (void)d.decodeDebugMessage(i, &first, &second, text, &size, room == sizeof small ? small : data);
    }
  }
  using PropertyRead = bool (FileDecoder::*)(int, PROPERTY_INFO*);
  const std::pair<int, PropertyRead> properties[] = {
      {d.getSourcePropertyCount(), &FileDecoder::getSourcePropertyInfo},
      {d.getChannelPropertyCount(), &FileDecoder::getChannelPropertyInfo},
      {d.getGroupPropertyCount(), &FileDecoder::getGroupPropertyInfo}};
  for (const auto& [count, read] : properties) {
    for (int i = 0; i < count && i < most; ++i) {
      PROPERTY_INFO p{};
      if ((d.*read)(i, &p) && static_cast<size_t>(p.size) > fileSize) __builtin_trap();
      delete[] p.text;
      delete[] static_cast<unsigned char*>(p.data);
      PROPERTY_INFO given{0, 0, 0, text, sizeof small, small};
      (void)(d.*read)(i, &given);
    }
  }
  for (int i = 0; i < d.getEmbeddedDataCount() && i < most; ++i) {
    EMBEDDED_DATA e{};
    (void)d.getEmbeddedData(i, &e);
    freeTexts({e.first, e.second});
    delete[] static_cast<unsigned char*>(e.data);
    EMBEDDED_DATA given{text, text, sizeof small, small};
    (void)d.getEmbeddedData(i, &given);
  }
  for (int i = 0; i < d.getEmbeddedFileCount() && i < most; ++i) {
    _EMBEDDED_FILE f{};
    (void)d.getEmbeddedFileInfo(i, &f);
    if (d.getEmbeddedFile(i, &f) && static_cast<size_t>(f.size) > fileSize) __builtin_trap();
    (void)d.getEmbeddedFile(i, &f);  // again, into the buffer of the first
    freeTexts({f.fileName, f.secondText, f.thirdText});
    delete[] static_cast<unsigned char*>(f.data);
    _EMBEDDED_FILE given{};
    given.data = small;
    given.size = sizeof small;
    (void)d.getEmbeddedFile(i, &given);
    freeTexts({given.fileName, given.secondText, given.thirdText});
  }
  for (int i = 0; i < d.getEmbeddedCompressedFileCount() && i < most; ++i) {
    _EMBEDDED_FILE f{};
    unsigned char flag = 0;
    (void)d.getEmbeddedCompressedFileInfo(i, &f, flag);
    (void)d.getEmbeddedCompressedFile(i, &f);
    freeTexts({f.fileName, f.secondText, f.thirdText});
    delete[] static_cast<unsigned char*>(f.data);
  }
}

// t + step, or t itself where that would leave the range of long long.
long long beside(long long t, int step) {
  long long next = 0;
  return __builtin_add_overflow(t, step, &next) ? t : next;
}

void decodeCycles(FileDecoder& d, size_t fileSize) {
  long long time = 0;
  // Groups 0 and one past the last are outside: their answers must say so.
  for (int group = 0; group <= d.getGroupInfoCount() + 1 && group <= 9; ++group) {
    const int size = d.getCycleSize(group);
    const int count = d.getCycleCount(group);
    const bool inside = group >= 1 && group <= d.getGroupInfoCount();
    if ((size < 0 || count < 0) == inside) __builtin_trap();
    if (!inside || static_cast<size_t>(size) > fileSize) continue;  // no such cycle can be in the file
    std::vector<unsigned char> cycle(static_cast<size_t>(size) + 1);
    int image = 0;
    for (int n = 0; n < count && n < 64; ++n) (void)d.decodeNextCycle(group, &image, &time, cycle.data());
    for (int index : {count - 1, count / 2, 0, count / 2 + 1, -1, count}) {
      (void)d.getFullyDecodedCycle(group, index, &image, &time, cycle.data());
    }
    // The file's time stamps may be any 64-bit values: the neighbours stop at the type's ends.
    const long long first = d.getMinimumTimestamp(group), last = d.getMaximumTimestamp(group);
    for (long long at : {beside(first, 1), last, first / 2 + last / 2, beside(first, -1), beside(last, 1)}) {
      long long found = 0;
      int index = 0;
      const long long position = d.getNearestCyclePos(group, at, &found, &index);
      if (index < -1 || index >= count || (index >= 0 && position != d.getCyclePos(group, index))) __builtin_trap();
    }
  }
}

void walkAndCopy(FileDecoder& d) {
  ChunkDecoder& chunk = *d.getChunkDecoder();
  long long position = 0;
  for (int n = 0; n < 4 * most && chunk.reset(&d, position); ++n) {
    position += 16 + static_cast<long long>(static_cast<uint32_t>(chunk.getSize()));
  }
  std::vector<unsigned char> copy;
  FileBuilder builder;
  if (builder.openAsCopy(std::make_unique<MemoryChunkOutput>(copy), &d, nullptr)) (void)builder.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Texts are read as UTF-8 or as Latin-1 by the process-wide switch; odd sizes take UTF-8.
  size % 2 ? ChunkBuilder::enableUtf8() : ChunkBuilder::disableUtf8();
  zent::fuzzing::MemoryFile file(data, size);
  FileDecoder decoder;
  if (!decoder.reset(file.path.c_str())) return 0;
  decodeInformation(decoder);
  decodeRecords(decoder);
  decodeIndexed(decoder, size);
  decodeCycles(decoder, size);
  walkAndCopy(decoder);
  return 0;
}
