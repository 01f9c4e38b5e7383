#pragma once

// Reads a recorded movie back. Its content can be read directly by position and index, and the
// decoder is a source of the five kinds of data a sensor delivers: moving the picture position
// pushes that position's stored data to the attached sinks, so that whatever consumes live
// sensor data can consume a recording. Runs on the caller's thread with no lock of its own;
// one thread at a time.
//
// Times: a movie stores (timestamp - base timestamp) x 1000. Pictures, door states and single
// events carry the stored time divided by 1000; register values, debug data and the time of
// readPictureAndData carry it as stored.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/InstallationModeController.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/runtime/Export.h"

namespace zent::configuration {
class Lumo600Configuration;
}

namespace zent::legacy {
class Lumo600MovieDecoder;
}

namespace zent::uff {

// Sensor numbers count from 1, except readPictureAndData's sensor index, which counts from 0.
class VANTEL_API UffDecoder : public lumo600::PictureSource,
                              public lumo600::RegisterValuesSource,
                              public lumo600::DoorStateSource,
                              public lumo600::CountResultSource,
                              public lumo600::DebugDataSource {
public:
  UffDecoder();
  UffDecoder(const UffDecoder&) = delete;
  UffDecoder& operator=(const UffDecoder&) = delete;
  virtual ~UffDecoder();

  // Opens a movie and pushes the data of position 0 at once. False when already open or when
  // the file is no movie.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return opened; }
  // The open movie lacks its end, as a recorder that was killed leaves it: it holds every
  // chunk written whole before.
  bool isIncomplete() const;

  uint8_t getSensorCount() const { return sensorCount; }
  uint32_t getPictureCount() const { return pictureCount; }
  uint32_t getPictureIndex() const { return pictureIndex; }
  // Moves the replay and pushes the new position's data of every sensor; the same position
  // pushes nothing unless forced, and then sensor 1 only.
  bool setPictureIndex(uint32_t position, bool force);
  // Pushes the current values as sensor n's; door states, events and totals only once.
  bool repushData(int32_t sensor);

  bool readPictureAndData(uint8_t sensorIndex, uint32_t position, uint32_t& pictureNumber, uint64_t& time,
                          uint16_t* picture, uint16_t& integrationTime, int16_t& temperature, uint8_t& left,
                          uint8_t& right);
  bool readPictureAndData(uint8_t sensorIndex, uint32_t position, uint32_t& pictureNumber, uint64_t& time,
                          lumo600::Pic& picture, uint16_t& integrationTime, int16_t& temperature, uint8_t& left,
                          uint8_t& right) {
    return readPictureAndData(sensorIndex, position, pictureNumber, time, &picture.pixels[0][0], integrationTime,
                              temperature, left, right);
  }

  uint32_t getSingleApcEventCount() const { return opened ? singleEventCount : 0; }
  bool getSingleApcEvent(uint32_t index, lumo600::CountResult& result);
  uint32_t getDoorStateCount() const { return opened ? doorStateCount : 0; }
  bool getDoorState(uint32_t index, lumo600::DoorState& state);
  uint32_t getTotalApcResultCount() const { return opened ? totalCount : 0; }
  bool getTotalApcResult(uint32_t index, int32_t& intervalIndex, int32_t& countIndex, lumo600::CountResult& result);
  uint32_t getTotalManualResultCount() const { return opened ? manualTotalCount : 0; }
  bool getTotalManualResult(uint32_t index, int32_t& intervalIndex, int32_t& countIndex, lumo600::CountResult& result,
                            std::string& comment);

  // The k-th chunk of sensor n within its run of that sensor's chunks. Value and default
  // buffers hold 256 bytes, name buffers nameCapacity.
  uint32_t getConfigurationParameterCount(uint8_t sensor);
  bool getConfigurationParameter(uint8_t sensor, uint32_t index, uint16_t& groupId, uint16_t& parameterId,
                                 uint16_t& size, void* value);
  uint32_t getConfigurationParameterDefinitionCount(uint8_t sensor);
  bool getConfigurationParameterDefinition(uint8_t sensor, uint32_t index, uint16_t& groupId, uint16_t& parameterId,
                                           char* name, uint16_t nameCapacity, int32_t& dataType, uint16_t& count,
                                           int32_t& updateType, int32_t& minimum, int32_t& maximum,
                                           int32_t& defaultValue, uint16_t& defaultSize, void* defaultData);
  uint32_t getConfigurationParameterGroupDefinitionCount(uint8_t sensor);
  bool getConfigurationParameterGroupDefinition(uint8_t sensor, uint32_t index, uint16_t& groupId, char* name,
                                                uint16_t nameCapacity);
  bool hasSensorConfiguration(uint8_t sensor);
  bool hasSensorConfiguration() const { return opened && parameterValueCount > 0; }
  bool getPictureAndTimeBases(uint8_t sensor, uint32_t& basePictureNumber, uint64_t& baseTimestamp);

  uint32_t getDebugDataCount() const { return opened ? debugDataCount() : 0; }
  // A new record that owns a copy of its bytes and that the caller deletes; null when closed
  // or unreadable.
  lumo600::DebugData* readDebugData(int32_t index);

  bool readDataSourceInfos(uint8_t sensor, std::list<lumo600::InstallationModeController::DataSourceInfo>& sources);

  // The stored configuration of sensor n merged into the target: the target takes the values
  // of the parameters both know, the movie's parameters the target lacks go to the
  // unknown-to-PC set, the target's parameters the movie lacks to the unknown-to-sensor set.
  // The stored configuration is built once per sensor and kept until close or
  // clearConfigurationCache, a failed build too.
  bool readSensorConfiguration(uint8_t sensor, configuration::Lumo600Configuration& configuration,
                               lumo600::Lumo600Base::ConfigurationMismatches& mismatches);
  bool readSensorConfiguration(uint8_t sensor, configuration::Lumo600Configuration& configuration);
  void clearConfigurationCache();

  static void enableUtf8();
  static void disableUtf8();
  static bool utf8Active();

private:
  struct CurrentValues {
    uint32_t pictureNumber = 0;
    uint64_t time = 0;
    uint16_t integrationTime = 0;
    int16_t temperature = 0;
    uint8_t left = 0;
    uint8_t right = 0;
  };

  // The chunks of one configuration type by sensor, indexed once at open: each sensor's runs
  // of consecutive chunks in file order, up to the first chunk that cannot be read.
  struct ChunkRuns {
    struct Run {
      int first;
      uint32_t length;
    };
    bool allReadable = true;
    std::map<uint8_t, std::vector<Run>> bySensor;
  };

  uint32_t debugDataCount() const;
  std::unique_ptr<lumo600::Lumo600Base::TemporaryConfiguration> buildConfiguration(uint8_t sensor);
  void indexConfigurationChunks();
  // read(i, sensor) reads chunk i of the type into the caller's temporaries.
  template <typename Read>
  static ChunkRuns indexRuns(int count, Read read);
  template <typename Read>
  bool findOfSensor(const ChunkRuns& runs, uint8_t sensor, uint32_t index, Read read);
  uint32_t countOfSensor(const ChunkRuns& runs, uint8_t sensor) const;
  // Each of the sensor's chunks in file order; false when a chunk of the type is unreadable.
  template <typename Read>
  static bool forEachOfSensor(const ChunkRuns& runs, uint8_t sensor, Read read);
  bool validSensor(uint8_t sensor) const { return opened && sensor >= 1 && sensor <= sensorCount; }

  std::unique_ptr<legacy::Lumo600MovieDecoder> movie;
  bool opened = false;
  uint8_t sensorCount = 0;
  uint32_t pictureCount = 0;
  uint32_t pictureIndex = 0;
  CurrentValues current;
  lumo600::Pic firstPicture{};
  lumo600::Pic otherPicture{};
  std::vector<uint8_t> leftDoors;
  std::vector<uint8_t> rightDoors;
  std::map<uint32_t, lumo600::DoorState> doorStates;
  std::map<uint32_t, lumo600::CountResult> singleEvents;
  std::vector<lumo600::CountResult> totals;
  uint32_t singleEventCount = 0;
  uint32_t totalCount = 0;
  uint32_t manualTotalCount = 0;
  uint32_t parameterValueCount = 0;
  uint32_t parameterDefinitionCount = 0;
  uint32_t groupDefinitionCount = 0;
  uint32_t doorStateCount = 0;
  // Wider than a picture number, so that no number is taken for "none pushed" (-1).
  int64_t lastDoorKey = -1;
  int64_t lastEventKey = -1;
  int64_t lastTotalsPictureNumber = -1;
  std::unique_ptr<lumo600::Picture> firstPictureRecord;
  std::unique_ptr<lumo600::Picture> otherPictureRecord;
  lumo600::DoorState doorRecord;
  lumo600::RegisterValues registerRecord;
  lumo600::CountResult eventRecord;
  lumo600::CountResult totalRecord;
  std::map<uint8_t, std::unique_ptr<lumo600::Lumo600Base::TemporaryConfiguration>> configurations;
  ChunkRuns valueRuns;
  ChunkRuns definitionRuns;
  ChunkRuns groupDefinitionRuns;
};

} // namespace zent::uff
