#pragma once

// Records one Lumo600 sensor into a movie during a test ride. The recorder is a sink of the
// sensor's five kinds of data; each datum that arrives while recording is written with its
// picture number and time relative to the first datum of the recording. The first recorder of
// a function area creates the file; each further sensor's recorder is built on it and writes
// into the same file.
//
// The handlers run on the receive threads of the sensors' transports. They only encode chunks
// into memory: a writer thread of the file hands them to the disk behind a bounded queue, so
// that a slow or stalled disk never holds up a receive thread. When the queue is full a datum
// of a handler is dropped and counted (a picture together with its register values); the recorder's own operations (configuration, data
// sources, counts written by the caller) wait for room instead, without holding the recorder's
// lock, so that the sensor's receive thread is never kept waiting behind them.
//
// Lock order: recorder mutex, base-values mutex, the movie builder's mutex, the owning
// builder's mutex, the queue's mutex. Recorders of one file meet only at the owning builder's
// mutex; the owning recorder is therefore closed after the recorders built on it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/lumo600/DataSinks.h"
#include "vantel/lumo600/InstallationModeController.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/lumo600/SensorInfo.h"
#include "vantel/lumo600/SensorInfoProvider.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/signalfiles/ChunkOutput.h"

namespace zent::lumo600 {
class Lumo600;
}

namespace zent::legacy {
class Lumo600MovieBuilder;
class QueuedChunkOutput;
} // namespace zent::legacy

namespace zent::uff {

// The picture sink comes first, so that a recorder's address is that of its picture sink.
class VANTEL_API UffRecorder : public lumo600::PictureSink,
                               public lumo600::RegisterValuesSink,
                               public lumo600::DoorStateSink,
                               public lumo600::CountResultSink,
                               public lumo600::DebugDataSink {
public:
  // Four sensors at 25 pictures a second bring about 210 KiB a second (a picture cycle of
  // about 2 KiB and two register-value cycles each): a disk that stalls for 2 s needs under
  // 0.5 MiB. The bound holds about two minutes of such a stall, or 30 s at four times the
  // rate; the queue takes memory in blocks of 1 MiB only as it fills.
  static constexpr size_t defaultQueueCapacity = size_t(32) << 20;

  // A new movie at path; the provider, where given, is not null.
  UffRecorder(const std::string& path, const std::string& softwareName, const std::string& softwareVersion,
              const std::string& userName, const std::string& place, lumo600::SensorInfoProvider* provider);
  UffRecorder(const std::string& path, const std::string& softwareName, const std::string& softwareVersion,
              const std::string& userName, const std::string& place);
  // A further sensor in the parent's movie.
  UffRecorder(UffRecorder* parent, lumo600::SensorInfoProvider* provider);
  explicit UffRecorder(UffRecorder* parent);
  // A new movie on an output of the caller's (path names the file only), behind a queue of
  // this many bytes.
  UffRecorder(std::unique_ptr<legacy::ChunkOutput> output, const std::string& path, const std::string& softwareName,
              const std::string& softwareVersion, const std::string& userName, const std::string& place,
              lumo600::SensorInfoProvider* provider, size_t queueCapacity);
  UffRecorder(const UffRecorder&) = delete;
  UffRecorder& operator=(const UffRecorder&) = delete;
  // Closes the recorder unless that was done.
  ~UffRecorder() override;

  void processNewPicture(lumo600::Picture* picture, uint32_t, uint32_t) override;
  void processNewCountResult(lumo600::CountResult* result, uint32_t, uint32_t) override;
  void processNewDoorState(lumo600::DoorState* state, uint32_t, uint32_t) override;
  void processNewRegisterValues(lumo600::RegisterValues* values, uint32_t, uint32_t) override;
  void processNewDebugData(lumo600::DebugData* data, uint32_t, uint32_t) override;

  // The five sinks to the sensor's sources; null detaches them.
  void attachAll(lumo600::Lumo600* sensor);
  void detachAll();

  void startRecording(uint32_t, uint64_t);
  void stopRecording();
  bool waitForEndOfRecording(int32_t milliseconds);
  bool isRecording() const { return recording; }
  void enableDummyMode() { dummy = true; }

  static void enableUtf8();
  static void disableUtf8();
  static bool utf8Active();

  bool writeInitialDoorState(uint16_t door, uint8_t left, uint8_t right);
  bool writeMetadataField(int32_t fieldId, const std::string& text);
  bool writeTotalApcCountResult(int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding,
                                uint16_t alighting);
  bool writeTotalManualCountResult(int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding,
                                   uint16_t alighting, const std::string& comment);
  bool saveDataSourceInfos(uint8_t sensor, const std::list<lumo600::InstallationModeController::DataSourceInfo>& sources);
  // A Lumo600Configuration is one of these.
  bool writeSensorConfiguration(uint8_t sensor, configuration::InMemoryConfiguration& configuration);
  bool writeSensorConfiguration(uint8_t sensor, configuration::InMemoryConfiguration& configuration,
                                lumo600::Lumo600Base::ConfigurationMismatches& mismatches);
  bool _writeSensorConfiguration(uint8_t sensor, configuration::InMemoryConfiguration& configuration);

  // Stops, detaches and finishes this recorder's part of the file: for the first recorder of
  // a file the whole file, after everything queued has been written. False when the file could
  // not be written whole, or when data were dropped for a full queue. Later calls repeat the
  // result.
  bool close();
  // Data of the whole file dropped because the queue was full.
  uint64_t getDroppedCount() const;
  // Bytes of the whole file waiting in the queue for the disk.
  size_t getQueuedBytes() const;

private:
  UffRecorder(UffRecorder* parent, const lumo600::SensorInfo& info, std::unique_ptr<legacy::ChunkOutput> output,
              const std::string& path, const std::string& softwareName, const std::string& softwareVersion,
              const std::string& userName, const std::string& place, size_t queueCapacity);
  void openBuilder(std::unique_ptr<legacy::ChunkOutput> output, size_t queueCapacity);
  // Under the recorder mutex, on a receive thread: room for the datum and the bases it may
  // fix; false (counted) drops it.
  bool admit(size_t bytes);
  // A picture and the register values of its picture number are admitted or dropped
  // together, so that the movie's positions keep pairing each picture with its own values:
  // the first of the two to arrive decides for both. Under the recorder mutex.
  enum PairHalf { pictureHalf, registerHalf };
  bool admitPaired(PairHalf half, uint32_t pictureNumber);
  // On the caller's thread, before the recorder mutex is taken.
  void waitForRoom(size_t bytes);
  void adjustBaseValues(const lumo600::PictureBoundData& datum);
  int32_t relativeNumber(const lumo600::PictureBoundData& datum) const;
  int64_t relativeTime(const lumo600::PictureBoundData& datum) const;
  bool writeConfigurationParameters(uint8_t sensor, const configuration::ParameterGroup& group);

  std::atomic<bool> dummy{false};
  std::unique_ptr<legacy::Lumo600MovieBuilder> builder;
  std::string path;
  std::string softwareName;
  std::string softwareVersion;
  UffRecorder* parent;
  std::atomic<bool> recording{false};
  lumo600::SensorInfo sensorInfo;
  // Set by the first datum of a recording. A flag marks it, so that every picture number,
  // 0xFFFFFFFF too, can be a base.
  bool baseSet = false;
  uint32_t basePictureNumber = 0;
  uint64_t baseTimestamp = ~uint64_t(0);
  synchronization::Event endOfRecording;
  std::string userName;
  std::string place;
  // The decision of the pair whose other half is still to come.
  struct PairDecision {
    bool open = false;
    PairHalf decided = pictureHalf;
    uint32_t pictureNumber = 0;
    bool admitted = false;
  } pair;
  int32_t intervalIndex = 0;
  int32_t countIndex = 0;
  std::atomic<bool> stopping{false};
  synchronization::Mutex baseValuesMutex;
  synchronization::Mutex recorderMutex;
  // The file's queue, shared by the recorders of the file; null when the file was not made.
  std::shared_ptr<legacy::QueuedChunkOutput> queue;
  bool closed = false;
  bool closeResult = false;
};

} // namespace zent::uff
