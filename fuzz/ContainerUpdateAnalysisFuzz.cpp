// Arbitrary bytes as a firmware container through everything the address-based update reads
// before it talks to a sensor: the application version (the nested LZMA container included),
// the firmware-file scan with its FPGA sync words, hardware ids and name parity, the serial
// prefix table and the update parameters. The same bytes also go straight into the nested
// container's unpacking, which must never produce more than its bound.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "fuzz/SignalFileSupport.h"
#include "vantel/lumo600/ContainerFirmwareFiles.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent::lumo600;
  UnpackedContainer unpacked;
  if (unpackNestedContainer(data, size, unpacked) && unpacked.size > maxNestedSize) __builtin_trap();

  zent::fuzzing::MemoryFile file(data, size);
  unsigned int version = 0;
  (void)FirmwareController::getApplicationVersionFromFile(file.path, version);
  zent::legacy::Lumo600FirmwareContainerDecoder decoder;
  if (!decoder.open(file.path.c_str())) return 0;
  FirmwareFileScan scan;
  if (scanFirmwareFiles(decoder, scan)) {
    for (int i = 0; i < decoder.getLumo600FirmwareCount() && i < 32; ++i) {
      zent::legacy::_EMBEDDED_FILE f{};
      if (decoder.getLumo600FirmwareFileInfo(i, &f) && f.fileName != nullptr) (void)fpgaNumberOfName(f.fileName);
      deleteEmbeddedFileInfoStrings(f);
    }
  }
  std::map<unsigned char, unsigned int> table;
  if (serialPrefixTable(decoder, table)) (void)hardwareIdOfSerial("03_00417", table);
  unsigned char leading = 0, value[256];
  unsigned short group = 0, parameter = 0, valueSize = 0;
  for (int i = 0; i < decoder.getUpdateConfigurationParameterCount() && i < 64; ++i) {
    if (decoder.getUpdateConfigurationParameter(static_cast<uint32_t>(i), leading, group, parameter, valueSize, value) &&
        valueSize > sizeof value) {
      __builtin_trap();
    }
  }
  decoder.close();
  return 0;
}
