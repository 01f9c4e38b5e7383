// Opens arbitrary bytes as a firmware container and reads every part the firmware update
// reads: firmware files, parameters, definitions and sensor information, into buffers of the
// sizes the update gives (256-byte values) and into short name buffers. A refused container
// is still loaded as far as the reader got, and its parts are read all the same.
#include <cstddef>
#include <cstdint>

#include "fuzz/SignalFileSupport.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent::legacy;
  zent::fuzzing::MemoryFile file(data, size);
  Lumo600FirmwareContainerDecoder d;
  (void)d.open(file.path.c_str());
  constexpr uint32_t most = 32;
  auto limit = [](int count) { return count < 0 ? 0u : static_cast<uint32_t>(count) < most ? count : most; };
  for (uint32_t i = 0; i < limit(d.getLumo600FirmwareCount()); ++i) {
    _EMBEDDED_FILE f{};
    (void)d.getLumo600FirmwareFileInfo(static_cast<int>(i), &f);
    if (d.getLumo600FirmwareFile(static_cast<int>(i), &f) && static_cast<size_t>(f.size) > size) __builtin_trap();
    for (char* t : {f.fileName, f.secondText, f.thirdText}) delete[] t;
    delete[] static_cast<unsigned char*>(f.data);
  }
  // Each kind once more at its count, which must be refused.
  unsigned char leading = 0, value[256], defaults[256];
  unsigned short group = 0, parameter = 0, valueSize = 0, count = 0, defaultSize = 0;
  for (uint32_t i = 0; i <= limit(d.getUpdateConfigurationParameterCount()); ++i) {
    (void)d.getUpdateConfigurationParameter(i, leading, group, parameter, valueSize, value);
    (void)d.getUpdateConfigurationParameterSize(i, valueSize);
  }
  for (uint32_t i = 0; i <= limit(d.getConfigurationParameterCount()); ++i) {
    (void)d.getConfigurationParameter(i, leading, group, parameter, valueSize, value);
    (void)d.getConfigurationParameterSize(i, valueSize);
  }
  char name[64];
  for (uint32_t i = 0; i <= limit(d.getConfigurationParameterDefinitionCount()); ++i) {
    int dataType = 0, updateType = 0;
    int32_t minimum = 0, maximum = 0, defaultValue = 0;
    for (unsigned short room : {static_cast<unsigned short>(sizeof name), static_cast<unsigned short>(3)}) {
      (void)d.getConfigurationParameterDefinition(i, leading, group, parameter, name, room, dataType, count,
                                                  updateType, minimum, maximum, defaultValue, defaultSize, defaults);
    }
  }
  for (uint32_t i = 0; i <= limit(d.getConfigurationParameterGroupDefinitionCount()); ++i) {
    (void)d.getConfigurationParameterGroupDefinition(i, leading, group, name, sizeof name);
    (void)d.getConfigurationParameterGroupDefinition(i, leading, group, name, 1);
  }
  unsigned int info = 0;
  for (uint32_t i = 0; i <= limit(d.getSensorInfoFileDataCount()); ++i) (void)d.getSensorInfoFileData(i, leading, info);
  (void)d.getGroupCount();
  return 0;
}
