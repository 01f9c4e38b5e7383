#pragma once

// Reader of Lumo600 movies: the cycles of the sensors' groups and the movie's own chunks,
// each indexed from 0 in file order per chunk type. Movies are outside input: a value,
// default or cycle larger than the caller's buffer of its kind is refused.

#include <cstdint>

#include "vantel/signalfiles/FileDecoder.h"
#include "vantel/signalfiles/Lumo600MovieFormat.h"

namespace zent::legacy {

class Lumo600MovieDecoder : public FileDecoder {
public:
  static constexpr short commentCapacity = 1000;

  // True when the file opens and its content text is exactly "LUMO600 Movie".
  [[nodiscard]] bool open(const char* path);

  int getGroupCount() const { return getGroupInfoCount(); }
  int getImageCount(int group) const { return getCycleCount(group); }
  // Cycles into a buffer of 1000 values (2000 bytes); groups with larger cycles are refused.
  [[nodiscard]] bool getNextImage(int group, int16_t* picture, int32_t& pictureNumber, int64_t& time);
  [[nodiscard]] bool getGivenImage(int group, int16_t* picture, int index, int64_t& time);
  [[nodiscard]] bool getGivenImage2(int group, int16_t* picture, int index, int32_t& pictureNumber, int64_t& time);

  int getApcSingleResultsCount() const { return getChunkCount(static_cast<int>(movie::chunks::singleApcCountResult)); }
  [[nodiscard]] bool getApcSingleResult(int index, int32_t& pictureNumber, int64_t& time, uint16_t& category,
                                        uint16_t& boarding, uint16_t& alighting);
  int getApcTotalResultsCount() const { return getChunkCount(static_cast<int>(movie::chunks::totalApcCountResult)); }
  [[nodiscard]] bool getApcTotalResult(int index, int32_t& intervalIndex, int32_t& countIndex, uint16_t& category,
                                       uint16_t& boarding, uint16_t& alighting);
  int getManualTotalResultsCount() const {
    return getChunkCount(static_cast<int>(movie::chunks::totalManualCountResult));
  }
  // The comment buffer holds 1000 bytes; a longer comment is cut to 999 characters.
  [[nodiscard]] bool getManualTotalResult(int index, int32_t& intervalIndex, int32_t& countIndex, uint16_t& category,
                                          uint16_t& boarding, uint16_t& alighting, char* comment);

  int getConfigurationParameterCount() const {
    return getChunkCount(static_cast<int>(movie::chunks::configurationParameter));
  }
  // Value and default buffers hold 256 bytes.
  [[nodiscard]] bool getConfigurationParameter(int index, uint8_t& sensor, uint16_t& groupId, uint16_t& parameterId,
                                               uint16_t& size, void* value);
  int getConfigurationParameterDefinitionCount() const {
    return getChunkCount(static_cast<int>(movie::chunks::configurationParameterDefinition));
  }
  [[nodiscard]] bool getConfigurationParameterDefinition(int index, uint8_t& sensor, uint16_t& groupId,
                                                         uint16_t& parameterId, char* name, uint16_t nameCapacity,
                                                         int32_t& dataType, uint16_t& count, int32_t& updateType,
                                                         int32_t& minimum, int32_t& maximum, int32_t& defaultValue,
                                                         uint16_t& defaultSize, void* defaultData);
  int getConfigurationParameterGroupDefinitionCount() const {
    return getChunkCount(static_cast<int>(movie::chunks::configurationGroupDefinition));
  }
  [[nodiscard]] bool getConfigurationParameterGroupDefinition(int index, uint8_t& sensor, uint16_t& groupId,
                                                              char* name, uint16_t nameCapacity);

  // The bases of sensor n (from 1): its first chunk of them.
  [[nodiscard]] bool getPictureAndTimeBases(int sensor, uint32_t& basePictureNumber, uint64_t& baseTimestamp);

  int getDataSourceInfoCount() const { return getChunkCount(static_cast<int>(movie::chunks::dataSourceInfo)); }
  [[nodiscard]] bool readDataSourceInfo(int index, uint8_t& sensor, int32_t& sourceId, char* name,
                                        uint16_t nameCapacity, int32_t& maxDataSize);

  int getDebugDataCount() const { return getChunkCount(static_cast<int>(movie::chunks::debugData)); }
  // Without a data buffer only the fields and the size; a buffer must hold that size.
  [[nodiscard]] bool readDebugData(int index, uint8_t& sensor, uint32_t& pictureNumber, uint64_t& time,
                                   int32_t& dataSource, uint8_t& status, int32_t& size, void* data);

  // Buffers of 1000 bytes.
  [[nodiscard]] bool getSoftwareInfo(char* name, char* version) { return decodeSoftwareInfo(name, version); }

  // Source and group record n-1 and the channels of that source: rate and kind of the first
  // channel, true only when the source has as many channels as the group. The text buffers
  // hold 1000 bytes; extraSize gives the room of extraData on entry and the stored size after.
  [[nodiscard]] bool getMetadata(int sensor, int32_t& rate, char* serialNumber, char* firmwareName,
                                 int16_t& extraSize, unsigned char* extraData, bool& kindTwo, bool& severalChannels);

private:
  bool readCycle(int group, int index, int32_t& pictureNumber, int64_t& time, int16_t* picture, bool next);
  bool readTotalCount(uint32_t type, int index, int32_t& intervalIndex, int32_t& countIndex, uint16_t& category,
                      uint16_t& boarding, uint16_t& alighting);
};

} // namespace zent::legacy
