#pragma once

// Reader of Lumo600 firmware containers (".l6fc"): a chunk file whose content info is
// "LUMO600 Firmware Update Container", holding firmware files, configuration parameters and
// their definitions, and sensor-information data. Indexes count from 0 in directory order.

#include "vantel/signalfiles/FileDecoder.h"

namespace zent::legacy {

class Lumo600FirmwareContainerDecoder : public FileDecoder {
public:
  static constexpr char contentText[] = "LUMO600 Firmware Update Container";
  // The room of the callers' value and default buffers; a larger stored value is refused.
  static constexpr unsigned short valueCapacity = 256;

  // True when the file opens and its content text is exactly the container's.
  [[nodiscard]] bool open(const char* path);

  int getLumo600FirmwareCount() const { return getEmbeddedFileCount(); }
  [[nodiscard]] bool getLumo600FirmwareFileInfo(int index, _EMBEDDED_FILE* file) { return getEmbeddedFileInfo(index, file); }
  [[nodiscard]] bool getLumo600FirmwareFile(int index, _EMBEDDED_FILE* file) { return getEmbeddedFile(index, file); }

  int getUpdateConfigurationParameterCount() const;
  [[nodiscard]] bool getUpdateConfigurationParameter(uint32_t index, unsigned char& leading,
                                                     unsigned short& groupId, unsigned short& parameterId,
                                                     unsigned short& size, void* value);
  // The value size that the parameter operation reads.
  [[nodiscard]] bool getUpdateConfigurationParameterSize(uint32_t index, unsigned short& size);
  int getConfigurationParameterCount() const;
  [[nodiscard]] bool getConfigurationParameter(uint32_t index, unsigned char& leading, unsigned short& groupId,
                                               unsigned short& parameterId, unsigned short& size, void* value);
  [[nodiscard]] bool getConfigurationParameterSize(uint32_t index, unsigned short& size);
  int getConfigurationParameterDefinitionCount() const;
  [[nodiscard]] bool getConfigurationParameterDefinition(uint32_t index, unsigned char& leading,
                                                         unsigned short& groupId, unsigned short& parameterId,
                                                         char* name, unsigned short nameCapacity, int& dataType,
                                                         unsigned short& count, int& updateType, int32_t& minimum,
                                                         int32_t& maximum, int32_t& defaultValue,
                                                         unsigned short& defaultSize, void* defaultData);
  int getConfigurationParameterGroupDefinitionCount() const;
  [[nodiscard]] bool getConfigurationParameterGroupDefinition(uint32_t index, unsigned char& leading,
                                                              unsigned short& groupId, char* name,
                                                              unsigned short nameCapacity);
  int getGroupCount() const { return getGroupInfoCount(); }
  int getSensorInfoFileDataCount() const;
  [[nodiscard]] bool getSensorInfoFileData(unsigned int index, unsigned char& key, unsigned int& value);

private:
  bool seek(uint32_t type, uint32_t index);
  // Leading byte, group id, parameter id and value size of a parameter chunk.
  bool readParameterHead(uint32_t type, uint32_t index, unsigned char& leading, unsigned short& groupId,
                         unsigned short& parameterId, unsigned short& size);
  bool readParameterSize(uint32_t type, uint32_t index, unsigned short& size);
  bool readParameter(uint32_t type, uint32_t index, unsigned char& leading, unsigned short& groupId,
                     unsigned short& parameterId, unsigned short& size, void* value);
};

} // namespace zent::legacy
