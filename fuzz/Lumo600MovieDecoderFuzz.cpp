// Opens arbitrary bytes as a Lumo600 movie and runs every read of the movie decoder over it:
// the cycles of every group in order and by index, each chunk type of the movie by index
// (also just outside the counts), the bases of every sensor, the debug data with and without
// a buffer, and the metadata. Nothing may read or write outside the caller's buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/SignalFileSupport.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/Lumo600MovieDecoder.h"

namespace {

using zent::legacy::Lumo600MovieDecoder;

// Indexed reads per kind and cycles per group: enough to reach every path.
constexpr int most = 32;

template <typename Read>
void eachIndex(int count, Read read) {
  for (int i = -1; i <= count && i < most; ++i) read(i);
}

void readCycles(Lumo600MovieDecoder& d) {
  int16_t picture[1000];
  int32_t number = 0;
  int64_t time = 0;
  for (int group = 0; group <= d.getGroupCount() + 1 && group < most; ++group) {
    const int count = d.getImageCount(group);
    for (int i = 0; i < count && i < most; ++i) (void)d.getNextImage(group, picture, number, time);
    eachIndex(count, [&](int i) {
      (void)d.getGivenImage(group, picture, i, time);
      (void)d.getGivenImage2(group, picture, count - 1 - i, number, time);
    });
  }
}

void readChunks(Lumo600MovieDecoder& d) {
  int32_t number = 0, interval = 0, countIndex = 0, type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
  int64_t time = 0;
  uint16_t category = 0, boarding = 0, alighting = 0, group = 0, parameter = 0, size = 0, count = 0, defaultSize = 0;
  uint8_t sensor = 0, status = 0;
  char comment[1000], name[128], small[3];
  unsigned char value[256];
  eachIndex(d.getApcSingleResultsCount(),
            [&](int i) { (void)d.getApcSingleResult(i, number, time, category, boarding, alighting); });
  eachIndex(d.getApcTotalResultsCount(),
            [&](int i) { (void)d.getApcTotalResult(i, interval, countIndex, category, boarding, alighting); });
  eachIndex(d.getManualTotalResultsCount(), [&](int i) {
    (void)d.getManualTotalResult(i, interval, countIndex, category, boarding, alighting, comment);
  });
  eachIndex(d.getConfigurationParameterCount(),
            [&](int i) { (void)d.getConfigurationParameter(i, sensor, group, parameter, size, value); });
  eachIndex(d.getConfigurationParameterDefinitionCount(), [&](int i) {
    (void)d.getConfigurationParameterDefinition(i, sensor, group, parameter, name, sizeof name, type, count, update,
                                                minimum, maximum, defaultValue, defaultSize, value);
    (void)d.getConfigurationParameterDefinition(i, sensor, group, parameter, small, sizeof small, type, count, update,
                                                minimum, maximum, defaultValue, defaultSize, value);
  });
  eachIndex(d.getConfigurationParameterGroupDefinitionCount(), [&](int i) {
    (void)d.getConfigurationParameterGroupDefinition(i, sensor, group, name, sizeof name);
    (void)d.getConfigurationParameterGroupDefinition(i, sensor, group, small, sizeof small);
  });
  int32_t source = 0, maxSize = 0;
  eachIndex(d.getDataSourceInfoCount(),
            [&](int i) { (void)d.readDataSourceInfo(i, sensor, source, name, sizeof name, maxSize); });
  eachIndex(d.getDebugDataCount(), [&](int i) {
    uint32_t picture = 0;
    uint64_t at = 0;
    int32_t dataSize = 0;
    if (!d.readDebugData(i, sensor, picture, at, source, status, dataSize, nullptr)) return;
    // As a caller does: a buffer of the size reported, then the read again.
    std::vector<unsigned char> data(static_cast<size_t>(dataSize));
    (void)d.readDebugData(i, sensor, picture, at, source, status, dataSize, data.data());
  });
}

void readSensors(Lumo600MovieDecoder& d) {
  for (int sensor = 0; sensor <= d.getGroupCount() / 4 + 1 && sensor < most; ++sensor) {
    uint32_t picture = 0;
    uint64_t time = 0;
    (void)d.getPictureAndTimeBases(sensor, picture, time);
    int32_t rate = 0;
    char serial[1000], firmware[1000];
    unsigned char extra[8];
    int16_t extraSize = sizeof extra;
    bool kindTwo = false, several = false;
    (void)d.getMetadata(sensor, rate, serial, firmware, extraSize, extra, kindTwo, several);
  }
  char name[1000], version[1000];
  (void)d.getSoftwareInfo(name, version);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size chooses how texts are read.
  if (size % 2) {
    zent::legacy::ChunkBuilder::enableUtf8();
  } else {
    zent::legacy::ChunkBuilder::disableUtf8();
  }
  zent::fuzzing::MemoryFile file(data, size);
  Lumo600MovieDecoder d;
  if (!d.open(file.path.c_str())) return 0;
  readCycles(d);
  readChunks(d);
  readSensors(d);
  return 0;
}
