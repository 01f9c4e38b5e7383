// Opens arbitrary bytes as a chunk file and runs every decode and the cycle decoding over
// what the reader found. Nothing may read or write outside its buffers; sizes the reader
// reports must fit the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/SignalFileSupport.h"
#include "vantel/signalfiles/FileDecoder.h"

namespace {

using namespace zent::legacy;

void freeTexts(std::initializer_list<char*> texts) {
  for (char* t : texts) delete[] t;
}

void decodeEverything(FileDecoder& d, size_t fileSize) {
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

  constexpr int most = 32;
  for (int i = 0; i < d.getDebugCount() && i < most; ++i) {
    long long first = 0;
    int second = 0;
    short size = 1000;
    char data[1000];
    (void)d.decodeDebugMessage(i, &first, &second, a, &size, data);
  }
  for (auto read : {&FileDecoder::getSourcePropertyInfo, &FileDecoder::getChannelPropertyInfo,
                    &FileDecoder::getGroupPropertyInfo}) {
    for (int i = 0; i < most; ++i) {
      PROPERTY_INFO p{};
      const bool ok = (d.*read)(i, &p);
      if (ok && static_cast<size_t>(p.size) > fileSize) __builtin_trap();
      delete[] p.text;
      delete[] static_cast<unsigned char*>(p.data);
      if (!ok) break;
    }
  }
  for (int i = 0; i < d.getEmbeddedDataCount() && i < most; ++i) {
    EMBEDDED_DATA e{};
    (void)d.getEmbeddedData(i, &e);
    freeTexts({e.first, e.second});
    delete[] static_cast<unsigned char*>(e.data);
  }
  for (int i = 0; i < d.getEmbeddedFileCount() && i < most; ++i) {
    _EMBEDDED_FILE f{};
    (void)d.getEmbeddedFileInfo(i, &f);
    (void)d.getEmbeddedFile(i, &f);
    freeTexts({f.fileName, f.secondText, f.thirdText});
    delete[] static_cast<unsigned char*>(f.data);
  }
  for (int i = 0; i < d.getEmbeddedCompressedFileCount() && i < most; ++i) {
    _EMBEDDED_FILE f{};
    unsigned char flag = 0;
    (void)d.getEmbeddedCompressedFileInfo(i, &f, flag);
    (void)d.getEmbeddedCompressedFile(i, &f);
    freeTexts({f.fileName, f.secondText, f.thirdText});
    delete[] static_cast<unsigned char*>(f.data);
  }

  for (int group = 1; group <= d.getGroupInfoCount() && group <= 8; ++group) {
    const int size = d.getCycleSize(group);
    const int count = d.getCycleCount(group);
    if (size < 0 || count < 0) __builtin_trap();
    if (static_cast<size_t>(size) > fileSize) continue;  // no such cycle can be in the file
    std::vector<unsigned char> cycle(static_cast<size_t>(size) + 1);
    int image = 0;
    for (int n = 0; n < count && n < 64; ++n) (void)d.decodeNextCycle(group, &image, &time, cycle.data());
    if (count > 0) {
      (void)d.getFullyDecodedCycle(group, count - 1, &image, &time, cycle.data());
      (void)d.getFullyDecodedCycle(group, count / 2, &image, &time, cycle.data());
      long long found = 0;
      int index = 0;
      (void)d.getNearestCyclePos(group, d.getMinimumTimestamp(group) + 1, &found, &index);
      (void)d.getNearestCyclePos(group, d.getMaximumTimestamp(group), &found, &index);
      if (index < -1 || index >= count) __builtin_trap();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent::fuzzing::MemoryFile file(data, size);
  FileDecoder decoder;
  if (decoder.reset(file.path.c_str())) decodeEverything(decoder, size);
  return 0;
}
