/*
 * Turns live sensor data into the chunks of a movie file. Attached sources call the process
 * handlers, which ask the queue for room, drop the datum when there is none, and write it through
 * the builder with number and time relative to the first datum of the recording. The caller's own
 * writes mostly wait for room instead of dropping. Builder writes happen under the recorder mutex,
 * so chunks from several threads never mix. Data is taken only between startRecording and
 * stopRecording, while configuration, data sources and the initial door state can be written
 * whenever the file is open. A child recorder writes into its parent's file through the parent's
 * queue.
 */
#include "vantel/signalfiles/UffRecorder.h"

#include <cstring>

#include "vantel/lumo600/CounterController.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/Lock.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/FileChunkOutput.h"
#include "vantel/signalfiles/Lumo600MovieBuilder.h"
#include "vantel/signalfiles/QueuedChunkOutput.h"

namespace zent::uff {

using configuration::ParameterGroup;
using legacy::movie::cycleChunkBytes;
using synchronization::Lock;

namespace {

constexpr int32_t rate = 25000;
constexpr int32_t extraSize = 31;

// What a chunk of each kind takes in the queue at most.
constexpr size_t header = legacy::chunkHeaderSize;
// Added by admit to the first datum of a recording, which brings this chunk along.
constexpr size_t basesBytes = header + 4 + 4 + 8;
constexpr size_t imageBytes = cycleChunkBytes(legacy::movie::pictureBytes);
constexpr size_t valueCycleBytes = cycleChunkBytes(2);
// Relative number, relative time, then category, boarding and alighting with 2 bytes each.
constexpr size_t singleCountBytes = header + 4 + 8 + 3 * 2;
// A total carries its interval and count index in place of a number and a time.
constexpr size_t totalCountBytes = header + 4 + 4 + 3 * 2;
// The fixed part only; processNewDebugData adds the size of the payload.
constexpr size_t debugDataBytes = header + 1 + 4 + 8 + 4 + 1 + 4;
// A narrow text becomes at most one unit per byte.
size_t stringBytes(const std::string& text) { return 2 + 2 * text.size(); }

// A recording never carries the sensor's password: its value and default are stored as zeros.
constexpr char passwordParameter[] = "adminpasswort";

// Without a provider the recorder works with a default-constructed SensorInfo.
lumo600::SensorInfo infoOf(lumo600::SensorInfoProvider* provider) {
  return provider ? provider->getSensorInfo(false) : lumo600::SensorInfo();
}

} // namespace

UffRecorder::UffRecorder(const std::string& path, const std::string& softwareName, const std::string& softwareVersion,
                         const std::string& userName, const std::string& place, lumo600::SensorInfoProvider* provider)
    : UffRecorder(nullptr, infoOf(provider), nullptr, path, softwareName, softwareVersion, userName, place,
                  defaultQueueCapacity) {}

UffRecorder::UffRecorder(const std::string& path, const std::string& softwareName, const std::string& softwareVersion,
                         const std::string& userName, const std::string& place)
    : UffRecorder(path, softwareName, softwareVersion, userName, place, nullptr) {}

// The child takes over the parent's queue and open file, so path, names and capacity are not used
// for it.
UffRecorder::UffRecorder(UffRecorder* parent, lumo600::SensorInfoProvider* provider)
    : UffRecorder(parent, infoOf(provider), nullptr, "", "", "", "", "", 0) {}

UffRecorder::UffRecorder(UffRecorder* parent) : UffRecorder(parent, nullptr) {}

// A given output is used in place of a file opened at the path; a null one falls back to that
// file.
UffRecorder::UffRecorder(std::unique_ptr<legacy::ChunkOutput> output, const std::string& path,
                         const std::string& softwareName, const std::string& softwareVersion,
                         const std::string& userName, const std::string& place,
                         lumo600::SensorInfoProvider* provider, size_t queueCapacity)
    : UffRecorder(nullptr, infoOf(provider), std::move(output), path, softwareName, softwareVersion, userName, place,
                  queueCapacity) {}

// The other constructors end here. The parent is not owned, and openBuilder reads its queue and
// builder, so it must be fully constructed before a child is made.
UffRecorder::UffRecorder(UffRecorder* parentRecorder, const lumo600::SensorInfo& info,
                         std::unique_ptr<legacy::ChunkOutput> output, const std::string& filePath,
                         const std::string& software, const std::string& version, const std::string& user,
                         const std::string& at, size_t queueCapacity)
    : builder(std::make_unique<legacy::Lumo600MovieBuilder>()), path(filePath), softwareName(software),
      softwareVersion(version), parent(parentRecorder), sensorInfo(info), userName(user), place(at) {
  openBuilder(std::move(output), queueCapacity);
}

UffRecorder::~UffRecorder() {
  // Comes first because the handlers use the builder: recording is stopped and the sources are
  // detached before it is destroyed.
  close();
  builder.reset();
}

void UffRecorder::openBuilder(std::unique_ptr<legacy::ChunkOutput> output, size_t queueCapacity) {
  Lock lock(recorderMutex);
  const std::string serial = sensorInfo.getSerial();
  const std::string firmware = sensorInfo.getFirmwareName();
  const unsigned char zeroes[32] = {};
  if (parent) {
    // One queue for the whole file: parent and children share its capacity and its drop count.
    queue = parent->queue;
    (void)builder->openOnExisting(parent->builder.get());
  } else {
    if (!output) {
      // This mode empties a file that already exists at the path.
      if (FILE* file = legacy::FileBuilder::fileOpen(path.c_str(), "w+b")) {
        output = std::make_unique<legacy::FileChunkOutput>(file);
      }
    }
    // A recorder whose file cannot be made accepts everything and writes nothing.
    if (output) {
      // Held jointly with the builder and later with child recorders. When no output exists the
      // pointer stays null, and admit, waitForRoom and the counters all handle that.
      queue = std::make_shared<legacy::QueuedChunkOutput>(std::move(output), queueCapacity);
      (void)builder->open(legacy::QueuedChunkOutput::share(queue), path.c_str(), true, softwareName.c_str(),
                          softwareVersion.c_str(), userName.c_str(), place.c_str());
    }
  }
  (void)builder->addLumo600Group(rate, serial.c_str(), firmware.c_str(), extraSize, zeroes);
}

// Finishes the file once. A further call, such as the destructor's after an explicit close, leaves
// the builder alone and returns the first result again.
bool UffRecorder::close() {
  stopRecording();
  detachAll();
  Lock lock(recorderMutex);
  if (!closed) {
    closed = true;
    closeResult = builder->close();
  }
  return closeResult;
}

uint64_t UffRecorder::getDroppedCount() const { return queue ? queue->getDroppedCount() : 0; }

size_t UffRecorder::getQueuedBytes() const { return queue ? queue->getQueuedBytes() : 0; }

// ---------------------------------------------------------------------------------------------
// Sources

void UffRecorder::attachAll(lumo600::Lumo600* sensor) {
  // A null sensor passes a null source to all five sinks.
  PictureSink::attachSource(sensor ? static_cast<lumo600::PictureSource*>(sensor) : nullptr);
  RegisterValuesSink::attachSource(sensor ? static_cast<lumo600::RegisterValuesSource*>(sensor) : nullptr);
  CountResultSink::attachSource(sensor ? static_cast<lumo600::CountResultSource*>(sensor) : nullptr);
  DoorStateSink::attachSource(sensor ? static_cast<lumo600::DoorStateSource*>(sensor) : nullptr);
  DebugDataSink::attachSource(sensor ? static_cast<lumo600::DebugDataSource*>(sensor) : nullptr);
}

void UffRecorder::detachAll() {
  PictureSink::detach();
  RegisterValuesSink::detach();
  DoorStateSink::detach();
  CountResultSink::detach();
  DebugDataSink::detach();
}

// ---------------------------------------------------------------------------------------------
// Recording

void UffRecorder::startRecording(uint32_t, uint64_t) {
  // A call during a running recording changes nothing, so its base values and indices survive. The
  // check is repeated under the lock because another thread may have started in between.
  if (dummy || recording || stopping) return;
  Lock lock(recorderMutex);
  if (recording || stopping) return;
  intervalIndex = 0;
  countIndex = 0;
  // A half left open by the previous recording must not decide for a picture of this one that
  // happens to have the same number.
  pair = {};
  {
    // Taken inside the recorder mutex here and in adjustBaseValues; the opposite order elsewhere
    // could deadlock.
    Lock base(baseValuesMutex);
    // Makes the first datum of this recording write a new bases chunk, also when the file already
    // holds an earlier recording.
    baseSet = false;
    basePictureNumber = 0;
    baseTimestamp = ~uint64_t(0);
  }
  // A wait for the end of this recording waits for its own stop.
  endOfRecording.reset();
  recording = true;
}

// Leaves the file open, so startRecording may follow. Taking the lock waits for a handler that is
// in the middle of its write.
void UffRecorder::stopRecording() {
  if (dummy || !recording) return;
  Lock lock(recorderMutex);
  if (!recording) return;
  // While this is set, startRecording on another thread gives up at once instead of waiting for
  // the mutex.
  stopping = true;
  recording = false;
  endOfRecording.signal();
  stopping = false;
}

bool UffRecorder::waitForEndOfRecording(int32_t milliseconds) {
  // A dummy never starts recording and so never signals an end; waiting for one would be
  // pointless.
  if (dummy) return true;
  return endOfRecording.waitFor(milliseconds);
}

void UffRecorder::enableUtf8() { legacy::ChunkBuilder::enableUtf8(); }
void UffRecorder::disableUtf8() { legacy::ChunkBuilder::disableUtf8(); }
bool UffRecorder::utf8Active() { return legacy::ChunkBuilder::utf8Active(); }

bool UffRecorder::admit(size_t bytes) {
  // The base values change only under the recorder mutex, which the caller holds.
  return !queue || queue->admit(bytes + (baseSet ? 0 : basesBytes));
}

// Keeps a picture and the register values of the same number together: both are written or both
// dropped. If picture 100 comes first, it asks for the room of both and stores the answer;
// register values 100 then get that answer and close the pair. If register values 101 come
// instead, the number differs, so they ask anew and replace the open pair.
bool UffRecorder::admitPaired(PairHalf half, uint32_t pictureNumber) {
  if (pair.open && pair.decided != half && pair.pictureNumber == pictureNumber) {
    pair.open = false;
    // This half is turned away without asking the queue, so its loss is counted here.
    if (!pair.admitted && queue) queue->countDropped();
    return pair.admitted;
  }
  // Room for both halves, so that the second one finds the room the first one was given.
  const bool admitted = admit(imageBytes + 2 * valueCycleBytes);
  pair = {true, half, pictureNumber, admitted};
  return admitted;
}

// May block, so callers do this before taking the recorder mutex; waiting with it held would stall
// the receive handlers.
void UffRecorder::waitForRoom(size_t bytes) {
  if (queue) queue->waitForRoom(bytes);
}

// The first datum of a recording, of whatever kind, fixes the number and timestamp that later ones
// are measured from, and its bases chunk precedes its own chunk in the file.
void UffRecorder::adjustBaseValues(const lumo600::PictureBoundData& datum) {
  // Set only under the recorder mutex, which the handler holds: once set, nothing to adjust.
  if (baseSet) return;
  bool fixed = false;
  {
    Lock base(baseValuesMutex);
    if (!baseSet) {
      baseSet = true;
      basePictureNumber = datum.getPictureNumber();
      baseTimestamp = datum.getTimestamp();
      fixed = true;
    }
  }
  if (fixed && recording) {
    // The calling handler already holds this mutex, so it must remain one that the same thread can
    // take twice.
    Lock lock(recorderMutex);
    (void)builder->writeTimeAndPictureBases(basePictureNumber, baseTimestamp);
  }
}

// Counts from 1: with base 500, picture 500 becomes 1 and picture 503 becomes 4. A datum older
// than the base gives 0 or less, so 498 becomes -1.
int32_t UffRecorder::relativeNumber(const lumo600::PictureBoundData& datum) const {
  return static_cast<int32_t>(datum.getPictureNumber() - basePictureNumber + 1u);
}

// With base 1000, timestamp 1040 becomes 40000. An older timestamp, such as 990, wraps in the
// unsigned subtraction and comes out as -10000 after the cast.
int64_t UffRecorder::relativeTime(const lumo600::PictureBoundData& datum) const {
  return static_cast<int64_t>((datum.getTimestamp() - baseTimestamp) * 1000u);
}

// Each handler: nothing when dummy or not recording, checked again under the recorder mutex
// so that nothing is written once stopRecording has returned; then room for the datum, the
// base values, and the write, whose result is of no use on a receive thread.

void UffRecorder::processNewPicture(lumo600::Picture* picture, uint32_t, uint32_t) {
  if (dummy || !recording || !picture) return;
  Lock lock(recorderMutex);
  if (!recording || !admitPaired(pictureHalf, picture->getPictureNumber())) return;
  // Must precede relativeNumber and relativeTime, which subtract the values set here; the first
  // datum gets number 1 and time 0.
  adjustBaseValues(*picture);
  int16_t values[legacy::movie::pictureValues];
  // The length comes from the destination, so the source must hold at least pictureValues 16-bit
  // values.
  std::memcpy(values, picture->getPicture()->pixels, sizeof values);
  (void)builder->writeImage(relativeNumber(*picture), relativeTime(*picture), values);
}

void UffRecorder::processNewRegisterValues(lumo600::RegisterValues* values, uint32_t, uint32_t) {
  if (dummy || !recording || !values) return;
  // Only the cycles whose value the record holds.
  const uint16_t count = values->getNumRegisters();
  // Returns before admitPaired, so an empty record neither counts as dropped nor uses up the open
  // pair.
  if (count == 0) return;
  Lock lock(recorderMutex);
  if (!recording || !admitPaired(registerHalf, values->getPictureNumber())) return;
  adjustBaseValues(*values);
  const int32_t n = relativeNumber(*values);
  const int64_t t = relativeTime(*values);
  (void)builder->writeIntegrationTime(n, t, values->getRegisterValue(0));
  // The register is unsigned but the temperature signed: 65531 is stored as -5.
  if (count >= 2) (void)builder->writeTemperature(n, t, static_cast<int16_t>(values->getRegisterValue(1)));
}

void UffRecorder::processNewDoorState(lumo600::DoorState* state, uint32_t, uint32_t) {
  if (dummy || !recording || !state) return;
  Lock lock(recorderMutex);
  if (!recording || !admit(valueCycleBytes)) return;
  adjustBaseValues(*state);
  (void)builder->writeDoorState(relativeNumber(*state), relativeTime(*state), state->getDoor(), state->getLeft(),
                                state->getRight());
}

void UffRecorder::processNewCountResult(lumo600::CountResult* result, uint32_t, uint32_t) {
  if (dummy || !recording || !result) return;
  Lock lock(recorderMutex);
  if (!recording || !admit(result->isSingleEvent() ? singleCountBytes : totalCountBytes)) return;
  // A total also fixes the base values, although its own chunk holds neither number nor time.
  adjustBaseValues(*result);
  if (result->isSingleEvent()) {
    (void)builder->writeSingleApcCountResult(relativeNumber(*result), relativeTime(*result), result->getCategory(),
                                             result->getBoarding(), result->getAlighting());
    return;
  }
  (void)builder->writeTotalApcCountResult(intervalIndex, countIndex, result->getCategory(), result->getBoarding(),
                                          result->getAlighting());
  // Dropped totals return earlier and do not advance the index, so the admitted ones are numbered
  // without gaps from 0 in each recording.
  ++countIndex;
}

void UffRecorder::processNewDebugData(lumo600::DebugData* data, uint32_t, uint32_t) {
  if (dummy || !recording || !data) return;
  Lock lock(recorderMutex);
  // A negative size counts as no payload when asking for room.
  const size_t size = data->getDataSize() > 0 ? static_cast<size_t>(data->getDataSize()) : 0;
  if (!recording || !admit(debugDataBytes + size)) return;
  adjustBaseValues(*data);
  (void)builder->writeDebugData(data->getSensorNo(), relativeNumber(*data), relativeTime(*data),
                                data->getDataSource(), data->getStatus(), data->getDataSize(), data->getData());
}

// ---------------------------------------------------------------------------------------------
// The caller's writes. A recorder whose file is gone (not made, finished, or its parent's
// finished first) writes nothing and says so.

bool UffRecorder::writeInitialDoorState(uint16_t door, uint8_t left, uint8_t right) {
  // Needs no running recording. Number 1 and time 0 are what the first datum of a recording gets,
  // so the state applies from its start.
  if (dummy) return true;
  if (!builder->isOpen()) return false;
  waitForRoom(valueCycleBytes);
  Lock lock(recorderMutex);
  return builder->writeDoorState(1, 0, door, left, right);
}

bool UffRecorder::writeMetadataField(int32_t fieldId, const std::string& text) {
  // Outside a recording nothing is written and the result is still true. Unlike the other caller's
  // writes, this one does not wait for room.
  if (dummy || !recording) return true;
  Lock lock(recorderMutex);
  return builder->writeMetadataField(fieldId, text.c_str());
}

bool UffRecorder::writeTotalApcCountResult(int32_t interval, int32_t count, uint16_t category, uint16_t boarding,
                                           uint16_t alighting) {
  // The indices are the caller's own; the handler's countIndex is neither used nor advanced.
  if (dummy || !recording) return true;
  if (!builder->isOpen()) return false;
  waitForRoom(totalCountBytes);
  Lock lock(recorderMutex);
  return builder->writeTotalApcCountResult(interval, count, category, boarding, alighting);
}

bool UffRecorder::writeTotalManualCountResult(int32_t interval, int32_t count, uint16_t category, uint16_t boarding,
                                              uint16_t alighting, const std::string& comment) {
  if (dummy || !recording) return true;
  if (!builder->isOpen()) return false;
  // The comment's length counts too: 10 bytes of text ask for up to 22.
  waitForRoom(totalCountBytes + stringBytes(comment));
  Lock lock(recorderMutex);
  return builder->writeTotalManualCountResult(interval, count, category, boarding, alighting, comment.c_str());
}

bool UffRecorder::saveDataSourceInfos(uint8_t sensor,
                                      const std::list<lumo600::InstallationModeController::DataSourceInfo>& sources) {
  if (dummy) return true;
  if (!builder->isOpen()) return false;
  // The lock is taken per source, so handlers can write in between. On failure the sources already
  // written stay in the file.
  for (const auto& source : sources) {
    const std::string name = source.getName();
    waitForRoom(header + 1 + 4 + 4 + stringBytes(name));
    Lock lock(recorderMutex);
    if (!builder->writeDataSourceInfos(sensor, source.getSourceId(), name.c_str(), source.getMaxDataSize())) {
      return false;
    }
  }
  return true;
}

bool UffRecorder::writeSensorConfiguration(uint8_t sensor, configuration::InMemoryConfiguration& configuration) {
  if (dummy) return true;
  return _writeSensorConfiguration(sensor, configuration);
}

bool UffRecorder::writeSensorConfiguration(uint8_t sensor, configuration::InMemoryConfiguration& configuration,
                                           lumo600::Lumo600Base::ConfigurationMismatches& mismatches) {
  if (dummy) return true;
  // The parameters unknown to the PC follow in the same format, but only once the main
  // configuration has been written in full.
  return _writeSensorConfiguration(sensor, configuration) &&
         _writeSensorConfiguration(sensor, mismatches.getUnknownToPc());
}

// Writes each group's definition, then its parameters. The first failed write ends the walk, and
// earlier chunks remain.
bool UffRecorder::_writeSensorConfiguration(uint8_t sensor, configuration::InMemoryConfiguration& configuration) {
  if (dummy) return true;
  if (!builder->isOpen()) return false;
  for (unsigned short i = 0; i < configuration.getGroupCount(); ++i) {
    const unsigned short id = configuration.getGroupId(i);
    const ParameterGroup* group = configuration.getParameterGroup(id);
    if (!group) continue;
    const std::string name = configuration.getGroupName(id);
    waitForRoom(header + 1 + 2 + stringBytes(name));
    {
      Lock lock(recorderMutex);
      if (!builder->writeConfigurationParameterGroupDefinition(sensor, id, name.c_str())) return false;
    }
    if (!writeConfigurationParameters(sensor, *group)) return false;
  }
  return true;
}

// Each parameter gives two chunks, its value and then its definition; one that is too large gives
// neither.
bool UffRecorder::writeConfigurationParameters(uint8_t sensor, const ParameterGroup& group) {
  const unsigned short groupId = group.getGroupId();
  for (unsigned short i = 0; i < group.getParamCount(); ++i) {
    const unsigned short id = group.getParamId(i);
    ParameterGroup::DataType type{};
    ParameterGroup::UpdateType updateType{};
    unsigned short count = 0, size = 0;
    int32_t minimum = 0, maximum = 0, defaultValue = 0;
    group.getFullParamInfo(id, type, count, size, updateType, minimum, maximum, defaultValue);
    // The buffers of the movie's readers are as large as this one; a larger value is left out
    // rather than copied past it.
    if (size > legacy::movie::parameterValueCapacity) continue;
    const std::string name = group.getParamName(id);
    const bool secret = name == passwordParameter;

    unsigned char buffer[legacy::movie::parameterValueCapacity] = {};
    const unsigned short length = group.getArray(id, buffer, ParameterGroup::ANY);
    // Cleared after the read, so the chunk keeps the real length but only zeros reach the file.
    if (secret) std::memset(buffer, 0, sizeof buffer);
    waitForRoom(header + 1 + 2 + 2 + 2 + length);
    {
      Lock lock(recorderMutex);
      if (!builder->writeConfigurationParameter(sensor, groupId, id, length, buffer)) return false;
    }

    // The buffer still holds the current value, which must not pass for the default.
    std::memset(buffer, 0, sizeof buffer);
    // A parameter without an array default is stored with default size 0.
    const unsigned short defaultSize = group.getArrayParameterDefault(id, buffer) ? size : 0;
    if (secret) std::memset(buffer, 0, sizeof buffer);
    waitForRoom(header + 1 + 2 + 2 + stringBytes(name) + 4 + 2 + 4 * 4 + 2 + defaultSize);
    Lock lock(recorderMutex);
    if (!builder->writeConfigurationParameterDefinition(sensor, groupId, id, name.c_str(), static_cast<int32_t>(type),
                                                        count, static_cast<int32_t>(updateType), minimum, maximum,
                                                        defaultValue, defaultSize, buffer)) {
      return false;
    }
  }
  return true;
}

} // namespace zent::uff
