// Opens arbitrary bytes as a firmware container and reads every part the firmware update
// reads: firmware files, parameters, definitions and sensor information.
#include <cstddef>
#include <cstdint>

#include "fuzz/SignalFileSupport.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent::legacy;
  zent::fuzzing::MemoryFile file(data, size);
  Lumo600FirmwareContainerDecoder d;
  if (!d.open(file.path.c_str())) return 0;
  constexpr int most = 32;
  for (int i = 0; i < d.getLumo600FirmwareCount() && i < most; ++i) {
    _EMBEDDED_FILE f{};
    (void)d.getLumo600FirmwareFileInfo(i, &f);
    if (d.getLumo600FirmwareFile(i, &f) && static_cast<size_t>(f.size) > size) __builtin_trap();
    for (char* t : {f.fileName, f.secondText, f.thirdText}) delete[] t;
    delete[] static_cast<unsigned char*>(f.data);
  }
  unsigned char leading = 0, value[256], defaults[256];
  unsigned short group = 0, parameter = 0, valueSize = 0, count = 0, defaultSize = 0;
  for (int i = 0; i < d.getUpdateConfigurationParameterCount() && i < most; ++i) {
    (void)d.getUpdateConfigurationParameter(i, leading, group, parameter, valueSize, value);
    (void)d.getUpdateConfigurationParameterSize(i, valueSize);
  }
  for (int i = 0; i < d.getConfigurationParameterCount() && i < most; ++i) {
    (void)d.getConfigurationParameter(i, leading, group, parameter, valueSize, value);
    (void)d.getConfigurationParameterSize(i, valueSize);
  }
  char name[64];
  for (int i = 0; i < d.getConfigurationParameterDefinitionCount() && i < most; ++i) {
    int dataType = 0, updateType = 0;
    int32_t minimum = 0, maximum = 0, defaultValue = 0;
    (void)d.getConfigurationParameterDefinition(i, leading, group, parameter, name, sizeof name, dataType, count,
                                                updateType, minimum, maximum, defaultValue, defaultSize, defaults);
  }
  for (int i = 0; i < d.getConfigurationParameterGroupDefinitionCount() && i < most; ++i) {
    (void)d.getConfigurationParameterGroupDefinition(i, leading, group, name, sizeof name);
  }
  unsigned int info = 0;
  for (int i = 0; i < d.getSensorInfoFileDataCount() && i < most; ++i) (void)d.getSensorInfoFileData(i, leading, info);
  (void)d.getGroupCount();
  return 0;
}
