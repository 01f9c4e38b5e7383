#pragma once

// Writer of Lumo600 movies: a chunk file of content "LUMO600 Movie" that declares one sensor
// per builder (a source, five channels and four groups) and writes its pictures, register
// values and door states as cycles and its counts, configuration, data sources and debug data
// as the movie's own chunks. Further sensors of the same file are dependent builders opened on
// the first one; count results belong to the file and are written through the owner only.
// Every write holds the builder's mutex; on a closed builder it returns true and writes nothing.

#include <cstdint>
#include <memory>

#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/Lumo600MovieFormat.h"

namespace zent::legacy {

class Lumo600MovieBuilder : public FileBuilder {
public:
  Lumo600MovieBuilder() = default;

  // The file with format numbers 1 and 0 and the content info; no sensor declared yet.
  [[nodiscard]] bool open(const char* path, bool withDirectory, const char* softwareName, const char* softwareVersion,
                          const char* userName, const char* place);
  // The same on an output of the caller's; path gives only the file-name chunk.
  [[nodiscard]] bool open(std::unique_ptr<ChunkOutput> output, const char* path, bool withDirectory,
                          const char* softwareName, const char* softwareVersion, const char* userName,
                          const char* place);
  [[nodiscard]] bool openOnExisting(FileBuilder* owner);

  // Declares this builder's sensor, once: false when one is declared. A failure part-way
  // leaves the records written so far in the file and no sensor declared.
  [[nodiscard]] bool addLumo600Group(int32_t rate, const char* serialNumber, const char* firmwareName,
                                     int32_t extraSize, const unsigned char* extraData);

  // Cycles of the declared sensor's groups; false while no sensor is declared.
  [[nodiscard]] bool writeImage(int32_t pictureNumber, int64_t time, const int16_t* picture);
  [[nodiscard]] bool writeIntegrationTime(int32_t pictureNumber, int64_t time, uint16_t value);
  [[nodiscard]] bool writeTemperature(int32_t pictureNumber, int64_t time, int16_t value);
  // The door number is not stored.
  [[nodiscard]] bool writeDoorState(int32_t pictureNumber, int64_t time, uint32_t door, uint8_t left, uint8_t right);

  // Count results: true without effect on a dependent builder.
  [[nodiscard]] bool writeSingleApcCountResult(int32_t pictureNumber, int64_t time, uint16_t category,
                                               uint16_t boarding, uint16_t alighting);
  [[nodiscard]] bool writeTotalApcCountResult(int32_t intervalIndex, int32_t countIndex, uint16_t category,
                                              uint16_t boarding, uint16_t alighting);
  [[nodiscard]] bool writeTotalManualCountResult(int32_t intervalIndex, int32_t countIndex, uint16_t category,
                                                 uint16_t boarding, uint16_t alighting, const char* comment);

  // With this builder's image group first (-1 while no sensor is declared).
  [[nodiscard]] bool writeTimeAndPictureBases(uint32_t basePictureNumber, uint64_t baseTimestamp);
  [[nodiscard]] bool writeDataSourceInfos(uint8_t sensor, int32_t sourceId, const char* name, int32_t maxDataSize);
  [[nodiscard]] bool writeConfigurationParameterGroupDefinition(uint8_t sensor, uint16_t groupId, const char* name);
  [[nodiscard]] bool writeConfigurationParameter(uint8_t sensor, uint16_t groupId, uint16_t parameterId,
                                                 uint16_t size, const void* value);
  [[nodiscard]] bool writeConfigurationParameterDefinition(uint8_t sensor, uint16_t groupId, uint16_t parameterId,
                                                           const char* name, int32_t dataType, uint16_t count,
                                                           int32_t updateType, int32_t minimum, int32_t maximum,
                                                           int32_t defaultValue, uint16_t defaultSize,
                                                           const void* defaultData);
  [[nodiscard]] bool writeDebugData(uint8_t sensor, int32_t pictureNumber, int64_t time, int32_t dataSource,
                                    uint8_t status, int32_t size, const void* data);
  // Stores nothing: true on a closed builder, false on an open one.
  [[nodiscard]] bool writeMetadataField(int32_t fieldId, const char* text);

  int32_t getImageGroupIndex() const { return imageGroup; }
  int32_t getIntegrationTimeGroupIndex() const { return integrationTimeGroup; }
  int32_t getTemperatureGroupIndex() const { return temperatureGroup; }
  int32_t getDoorStateGroupIndex() const { return doorStateGroup; }

private:
  void forgetGroups() { imageGroup = integrationTimeGroup = temperatureGroup = doorStateGroup = -1; }
  // A cycle of one of the sensor's two-byte groups.
  bool writeSensorCycle(int32_t group, int32_t pictureNumber, int64_t time, unsigned char* bytes);
  bool writeTotalCount(uint32_t type, int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding,
                       uint16_t alighting, const char* comment);

  int32_t imageGroup = -1;
  int32_t integrationTimeGroup = -1;
  int32_t temperatureGroup = -1;
  int32_t doorStateGroup = -1;
  unsigned char cycle[movie::pictureBytes] = {};
};

} // namespace zent::legacy
