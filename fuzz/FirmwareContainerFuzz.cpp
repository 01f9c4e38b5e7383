// Opens arbitrary bytes as a firmware container and reads every part of it into buffers of
// the sizes the firmware update gives (256-byte values, 1000-byte names, short names too).
#include <cstddef>
#include <cstdint>

#include "fuzz/SignalFileInput.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace {

using zent::legacy::_EMBEDDED_FILE;
using zent::legacy::Lumo600FirmwareContainerDecoder;

// Bounds the work of one run: a container may announce far more parts of a kind than are worth
// reading.
constexpr uint32_t maxItems = 64;

// Turns a reported count into a loop bound: -1 gives 0, 10 stays 10 and 1000 gives 64. The
// negative case must be tested first, since the cast would make it a huge unsigned number.
uint32_t limited(int count) { return count < 0 ? 0 : static_cast<uint32_t>(count) < maxItems ? count : maxItems; }

void readParts(Lumo600FirmwareContainerDecoder& d) {
  for (uint32_t i = 0; i < limited(d.getLumo600FirmwareCount()); ++i) {
    // Zeroed for each file, so that pointers a failed read leaves unset are null and the deletes
    // below do nothing.
    _EMBEDDED_FILE f{};
    (void)d.getLumo600FirmwareFileInfo(static_cast<int>(i), &f);
    (void)d.getLumo600FirmwareFile(static_cast<int>(i), &f);
    // The texts and the data belong to the caller after the reads and are freed here, or each run
    // would leak.
    for (char* t : {f.fileName, f.secondText, f.thirdText}) delete[] t;
    delete[] static_cast<unsigned char*>(f.data);
  }
  unsigned char leading = 0, value[256];
  unsigned short group = 0, parameter = 0, size = 0;
  // Unlike the file loop, this one includes the bound: with 3 parameters it asks for indexes 0 to
  // 3, and with none still for index 0, so a refused index is tried too.
  for (uint32_t i = 0; i <= limited(d.getUpdateConfigurationParameterCount()); ++i) {
    (void)d.getUpdateConfigurationParameter(i, leading, group, parameter, size, value);
    (void)d.getUpdateConfigurationParameterSize(i, size);
  }
  for (uint32_t i = 0; i <= limited(d.getConfigurationParameterCount()); ++i) {
    (void)d.getConfigurationParameter(i, leading, group, parameter, size, value);
    (void)d.getConfigurationParameterSize(i, size);
  }
  char name[1000];
  for (uint32_t i = 0; i <= limited(d.getConfigurationParameterDefinitionCount()); ++i) {
    int dataType = 0, updateType = 0;
    unsigned short count = 0, defaultSize = 0;
    int32_t minimum = 0, maximum = 0, defaultValue = 0;
    // Each definition is read twice, with the whole name buffer offered and then with only 3 bytes
    // of it.
    for (unsigned short capacity : {static_cast<unsigned short>(sizeof name), static_cast<unsigned short>(3)}) {
      (void)d.getConfigurationParameterDefinition(i, leading, group, parameter, name, capacity, dataType, count,
                                                  updateType, minimum, maximum, defaultValue, defaultSize, value);
    }
  }
  for (uint32_t i = 0; i <= limited(d.getConfigurationParameterGroupDefinitionCount()); ++i) {
    (void)d.getConfigurationParameterGroupDefinition(i, leading, group, name, sizeof name);
    (void)d.getConfigurationParameterGroupDefinition(i, leading, group, name, 1);
  }
  for (uint32_t i = 0; i <= limited(d.getSensorInfoFileDataCount()); ++i) {
    unsigned char key = 0;
    unsigned int info = 0;
    (void)d.getSensorInfoFileData(i, key, info);
  }
  (void)d.getGroupCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first run and kept for all later ones; only the decoder is new each time.
  static zent::fuzzing::SignalFileInput input("container");
  // Inputs above 1 MiB (1048576 bytes) are skipped before anything is written.
  if (size > 1u << 20) return 0;
  Lumo600FirmwareContainerDecoder decoder;
  // A refused container is still loaded as far as it got; its parts are read all the same.
  (void)decoder.open(input.write(data, size));
  readParts(decoder);
  return 0;
}
