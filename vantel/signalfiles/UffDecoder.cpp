/*
 * Opens a recorded movie and replays it to the attached sinks picture by picture, and reads single
 * records and sensor configurations on request. Opening reads events, totals and door states into
 * memory, notes which configuration chunks belong to which sensor and pushes the first picture. A
 * move to another position fills the current values sensor by sensor and pushes them as records,
 * while remembered keys keep door states, events and totals from going out once per sensor.
 * Configurations are built from the noted chunks on first demand and cached per sensor until close
 * or an explicit clear.
 */
#include "vantel/signalfiles/UffDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/Lumo600MovieDecoder.h"

namespace zent::uff {

using configuration::ParameterGroup;
using legacy::movie::parameterValueCapacity;
using lumo600::CountResult;
using lumo600::DoorState;
using TemporaryConfiguration = lumo600::Lumo600Base::TemporaryConfiguration;
namespace chunks = legacy::movie::chunks;

namespace {

// The door group of sensor 1. Its states are used for the whole movie, whatever sensor a picture
// comes from.
constexpr int firstDoorGroup = 4;
constexpr uint16_t nameCapacity = 128;
constexpr uint16_t commentCapacity = legacy::Lumo600MovieDecoder::commentCapacity;
constexpr uint16_t integrationTimeRegister = 9;
constexpr uint16_t temperatureRegister = 10;

// Cut to the caller's capacity, always terminated.
void copyName(const char* from, char* to, uint16_t capacity) {
  // Capacity must not be 0, since the subtraction would wrap; the public getters refuse 0 before
  // they come here.
  const size_t length = std::min<size_t>(std::strlen(from), capacity - 1u);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// Drops the last three digits of a stored time without rounding: 2500999 becomes 2500.
uint64_t pushedTime(int64_t stored) { return static_cast<uint64_t>(stored) / 1000u; }

// The sensor index counts from 0 and kind from 1 (image, integration time, temperature), so index
// 1 with kind 2 gives group 6, the integration time of the second sensor.
int groupOf(int sensorIndex, int kind) { return legacy::movie::groupsPerSensor * sensorIndex + kind; }

// A stored definition that the parameter model and the movie's 256-byte value buffers can
// hold: a known type, one element for a scalar, and no more bytes than the buffers.
bool holdable(int32_t type, uint16_t count) {
  const auto t = static_cast<ParameterGroup::DataType>(type);
  const bool scalar = ParameterGroup::isScalarType(t);
  // The type comes straight from the file, so a number that is no known type has to be refused
  // before its element size is asked for.
  if (!scalar && !ParameterGroup::isArrayType(t) && t != ParameterGroup::STRING) return false;
  if (count == 0 || (scalar && count != 1)) return false;
  const uint16_t element = t == ParameterGroup::STRING ? 1 : ParameterGroup::getElementSize(t);
  // The product is taken in 32 bits, as a 16-bit one could wrap and pass. With four-byte elements,
  // 64 of them just fit and 65 do not.
  return uint32_t(count) * element <= parameterValueCapacity;
}

struct Definition {
  ParameterGroup::DataType type{};
  unsigned short count = 0;
  unsigned short size = 0;
  ParameterGroup::UpdateType updateType{};
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t defaultValue = 0;
};

// Gathers everything needed to register or constrain the parameter in another group, so that both
// sides of a copy can be compared in one form.
Definition definitionOf(const ParameterGroup& group, uint16_t id) {
  Definition d;
  group.getFullParamInfo(id, d.type, d.count, d.size, d.updateType, d.minimum, d.maximum, d.defaultValue);
  // The string flag travels as the type, as registerParameter takes it.
  if (group.getStringDefaultValue(id)) d.type = ParameterGroup::STRING;
  return d;
}

// Parameter id of `from` into `to`: registered there from the definition when `to` lacks it
// (and can hold it), its constraints, value and array default taken over. Both copies go
// through a buffer as large as either side's value.
void copyParameter(const ParameterGroup& from, ParameterGroup& to, uint16_t id) {
  const Definition d = definitionOf(from, id);
  if (!to.isParamKnown(id)) {
    to.registerParameter(id, from.getParamName(id), d.type, d.count, d.updateType, d.minimum, d.maximum,
                         d.defaultValue);
    to.prepareForUse();
    // Registration may not have taken the parameter; then there is nothing to copy the value into.
    if (!to.isParamKnown(id)) return;
  } else {
    to.setParamConstraints(id, d.updateType, d.minimum, d.maximum, d.defaultValue);
  }
  // Read after the registration, because a parameter the target already knew can be larger there
  // than in the source.
  const Definition target = definitionOf(to, id);
  std::vector<unsigned char> buffer(std::max<size_t>({parameterValueCapacity, d.size, target.size}), 0);
  // A getArray result of 0 leaves the target's value as it was.
  if (from.getArray(id, buffer.data(), ParameterGroup::ANY) != 0) to.setArray(id, buffer.data(), ParameterGroup::ANY);
  if (d.count != 1 && d.size != 0) {
    // The buffer still holds the value, whose bytes must not show up in the default.
    std::fill(buffer.begin(), buffer.end(), 0);
    if (from.getArrayParameterDefault(id, buffer.data())) to.setArrayParameterDefault(id, buffer.data());
  }
}

} // namespace

// Both picture records are given their pixel buffers once, here. Later pushes set only sensor,
// number and time, so new pixels reach the sinks by refilling these buffers.
UffDecoder::UffDecoder()
    : movie(std::make_unique<legacy::Lumo600MovieDecoder>()),
      firstPictureRecord(std::make_unique<lumo600::Picture>(0, 0, &firstPicture, false)),
      otherPictureRecord(std::make_unique<lumo600::Picture>(0, 0, &otherPicture, false)) {
  // Slot 0 is the integration time and slot 1 the temperature; repushData fills the values by
  // slot, so the two orders must agree.
  registerRecord.setNumRegisters(2);
  registerRecord.setRegisterNumber(0, integrationTimeRegister);
  registerRecord.setRegisterNumber(1, temperatureRegister);
}

UffDecoder::~UffDecoder() { close(); }

void UffDecoder::enableUtf8() { legacy::ChunkBuilder::enableUtf8(); }
void UffDecoder::disableUtf8() { legacy::ChunkBuilder::disableUtf8(); }
bool UffDecoder::utf8Active() { return legacy::ChunkBuilder::utf8Active(); }

// Reads the small records into memory, spreads the door states over the picture positions, pushes
// the first picture and indexes the configuration chunks. Only a movie that cannot be opened, or a
// decoder already open, gives false; an unreadable record merely ends the reading of its kind.
bool UffDecoder::open(const std::string& path) {
  if (opened) return false;
  pictureCount = 0;
  pictureIndex = 0;
  if (!movie->open(path.c_str())) {
    movie->close();
    return false;
  }
  // Incomplete sensors do not count: 9 groups make 2 sensors. The cap keeps the number within its
  // 8 bits.
  sensorCount = static_cast<uint8_t>(std::min(movie->getGroupCount() / legacy::movie::groupsPerSensor, UCHAR_MAX));
  // The image group of sensor 1 sets the length for all sensors. A negative count is taken as 0.
  pictureCount = static_cast<uint32_t>(std::max(movie->getImageCount(1), 0));

  singleEventCount = static_cast<uint32_t>(std::max(movie->getApcSingleResultsCount(), 0));
  for (uint32_t i = 0; i < singleEventCount; ++i) {
    int32_t number = 0;
    int64_t time = 0;
    uint16_t category = 0, boarding = 0, alighting = 0;
    if (!movie->getApcSingleResult(static_cast<int>(i), number, time, category, boarding, alighting)) break;
    CountResult event(static_cast<uint32_t>(number), pushedTime(time), category, boarding, alighting);
    event.markAsSingleEvent();
    // Keyed by picture number for the lookup during replay, so of several events at one picture
    // the last one stays.
    singleEvents.insert_or_assign(static_cast<uint32_t>(number), event);
  }
  totalCount = static_cast<uint32_t>(std::max(movie->getApcTotalResultsCount(), 0));
  for (uint32_t i = 0; i < totalCount; ++i) {
    int32_t interval = 0, count = 0;
    uint16_t category = 0, boarding = 0, alighting = 0;
    if (!movie->getApcTotalResult(static_cast<int>(i), interval, count, category, boarding, alighting)) break;
    // Totals belong to no picture, hence number and time 0; they keep the movie's order.
    CountResult& total = totals.emplace_back(0, 0, category, boarding, alighting);
    total.setIntervalIndex(static_cast<uint32_t>(interval));
    total.setCountIndex(static_cast<uint32_t>(count));
  }
  manualTotalCount = static_cast<uint32_t>(std::max(movie->getManualTotalResultsCount(), 0));
  // Has to be set before the first picture is pushed below, because setPictureIndex and the reads
  // under it refuse to work on a closed decoder.
  opened = true;

  // A door state recorded at picture number N holds from position N - 1 on.
  leftDoors.assign(pictureCount, 0);
  rightDoors.assign(pictureCount, 0);
  doorStateCount = static_cast<uint32_t>(std::max(movie->getImageCount(firstDoorGroup), 0));
  uint8_t left = 0, right = 0;
  int64_t fill = 0;
  // Each state found closes the stretch of the one before it. With 5 pictures and states at
  // numbers 1 and 4, the first fills nothing, the second gives positions 0 to 2 the values of the
  // first, and the loop after this one gives positions 3 and 4 the values of the second.
  for (uint32_t k = 0; k < doorStateCount; ++k) {
    int16_t values[legacy::movie::pictureValues];
    int32_t number = 0;
    int64_t time = 0;
    if (!movie->getGivenImage2(firstDoorGroup, values, static_cast<int>(k), number, time)) break;
    const auto n = static_cast<uint32_t>(number);
    // One stored value carries both doors, left in the low byte and right in the high one: 0x0201
    // is left 1, right 2.
    const auto bytes = static_cast<uint16_t>(values[0]);
    doorStates.insert_or_assign(n, DoorState(n, pushedTime(time), 0, 0, bytes & 0xFF, bytes >> 8));
    // Limited to the picture count so that the fill stays inside the vectors. Signed 64 bits let
    // number 0 give -1, which fills nothing.
    const int64_t end = int64_t(std::min(n, pictureCount)) - 1;
    for (int64_t p = fill; p < end; ++p) {
      leftDoors[p] = left;
      rightDoors[p] = right;
    }
    // Never moves back, so a state with a lower number than its predecessor does not overwrite
    // positions already filled.
    fill = std::max(fill, end);
    left = static_cast<uint8_t>(bytes & 0xFF);
    right = static_cast<uint8_t>(bytes >> 8);
  }
  // The last state holds to the end; without any state the doors stay 0.
  for (int64_t p = fill; p < int64_t(pictureCount); ++p) {
    leftDoors[p] = left;
    rightDoors[p] = right;
  }

  // Any value but 0 would do: setPictureIndex does nothing for the position it is already at, and
  // position 0 must be read and pushed. Its result is ignored, so an empty movie or a bad first
  // picture still opens. Sinks attached after open miss this push.
  pictureIndex = 1;
  (void)setPictureIndex(0, false);
  parameterValueCount = static_cast<uint32_t>(std::max(movie->getConfigurationParameterCount(), 0));
  parameterDefinitionCount = static_cast<uint32_t>(std::max(movie->getConfigurationParameterDefinitionCount(), 0));
  groupDefinitionCount = static_cast<uint32_t>(std::max(movie->getConfigurationParameterGroupDefinitionCount(), 0));
  indexConfigurationChunks();
  return true;
}

// Brings the decoder back to a state from which open can be called again; on a closed decoder it
// does nothing, so the destructor may call it at any time.
void UffDecoder::close() {
  if (!opened) return;
  pictureIndex = pictureCount = 0;
  sensorCount = 0;
  singleEventCount = totalCount = manualTotalCount = 0;
  parameterValueCount = parameterDefinitionCount = groupDefinitionCount = doorStateCount = 0;
  // No picture number is -1 and the default door state has key 0, so the next movie's first
  // records count as new.
  lastDoorKey = lastEventKey = lastTotalsPictureNumber = -1;
  doorStates.clear();
  singleEvents.clear();
  totals.clear();
  leftDoors.clear();
  rightDoors.clear();
  // The cache is keyed by sensor number alone and would answer for the next movie with this one's
  // configuration.
  clearConfigurationCache();
  valueRuns = definitionRuns = groupDefinitionRuns = {};
  movie->close();
  opened = false;
}

bool UffDecoder::isIncomplete() const { return opened && movie->isIncomplete(); }

uint32_t UffDecoder::debugDataCount() const { return static_cast<uint32_t>(std::max(movie->getDebugDataCount(), 0)); }

// Fetches what one sensor recorded at one position. Only a missing image makes it fail; then
// number, time and the other values keep what the caller had.
bool UffDecoder::readPictureAndData(uint8_t sensorIndex, uint32_t position, uint32_t& pictureNumber, uint64_t& time,
                                    uint16_t* picture, uint16_t& integrationTime, int16_t& temperature, uint8_t& left,
                                    uint8_t& right) {
  if (!opened || position >= pictureCount || picture == nullptr) return false;
  const int at = static_cast<int>(position);
  int32_t number = 0;
  int64_t stored = 0;
  // int16_t and uint16_t may alias: the pixels are the stored values' bits.
  if (!movie->getGivenImage2(groupOf(sensorIndex, 1), reinterpret_cast<int16_t*>(picture), at, number, stored)) {
    return false;
  }
  pictureNumber = static_cast<uint32_t>(number);
  time = static_cast<uint64_t>(stored);
  // Integration time and temperature are stored as pictures of their own groups, so the read needs
  // room for a whole picture although only the first value counts.
  int16_t values[legacy::movie::pictureValues] = {};
  int64_t dropped = 0;
  // A missing value is reported as 0 and does not fail the picture.
  integrationTime = movie->getGivenImage(groupOf(sensorIndex, 2), values, at, dropped) ? uint16_t(values[0]) : 0;
  values[0] = 0;
  temperature = movie->getGivenImage(groupOf(sensorIndex, 3), values, at, dropped) ? values[0] : 0;
  // Taken from the table made at open, so a jump to any position needs no search through the door
  // states.
  left = leftDoors[position];
  right = rightDoors[position];
  return true;
}

// Moves the replay to a position and pushes the records of every sensor there. It gives false if
// any sensor could not be read, yet the others are still pushed.
bool UffDecoder::setPictureIndex(uint32_t position, bool force) {
  if (!opened || position >= pictureCount) return false;
  // Without force, asking for the position already shown succeeds and pushes nothing.
  if (position == pictureIndex) return force ? repushData(1) : true;
  // Set before the pushes, since repushData hands this index on to the sinks.
  pictureIndex = position;
  bool all = true;
  for (int s = 0; s < sensorCount; ++s) {
    // All sensors but the first share one buffer, so each must be pushed before the next one is
    // read.
    lumo600::Pic& buffer = s == 0 ? firstPicture : otherPicture;
    if (readPictureAndData(static_cast<uint8_t>(s), position, current.pictureNumber, current.time, buffer,
                           current.integrationTime, current.temperature, current.left, current.right)) {
      // The push stands on the left so that an earlier sensor's failure does not skip it.
      all = repushData(s + 1) && all;
    } else {
      all = false;
    }
  }
  return all;
}

// Sends the values in current to the sinks under the given sensor number, which counts from 1: the
// picture, then the registers, then door state, event and totals where they are due. It reads
// nothing from the movie, so current must have been filled before.
bool UffDecoder::repushData(int32_t sensor) {
  if (!opened) return false;
  const auto number = static_cast<uint8_t>(sensor);
  lumo600::Picture& picture = sensor == 1 ? *firstPictureRecord : *otherPictureRecord;
  picture.setSensorNo(number);
  picture.setPictureNumber(current.pictureNumber);
  picture.setTimestamp(current.time / 1000u);
  pushPictureToSinks(&picture, pictureIndex, pictureCount);

  registerRecord.setSensorNo(number);
  registerRecord.setPictureNumber(current.pictureNumber);
  registerRecord.setTimestamp(current.time);
  registerRecord.setRegisterValue(0, current.integrationTime);
  // Registers are unsigned, so a negative temperature travels as its bit pattern: -5 becomes
  // 65531. A sink has to cast it back to 16 signed bits.
  registerRecord.setRegisterValue(1, static_cast<uint16_t>(current.temperature));
  pushRegisterValuesToSinks(&registerRecord, pictureIndex, pictureCount);

  // In force until the first stored state, with both doors 0.
  static const DoorState defaultDoorState(1, 0, 0, 0, 0, 0);
  const DoorState* inForce = &defaultDoorState;
  int64_t doorKey = 0;
  // Finds the latest state not after this picture. With states at 1 and 4, picture 3 meets 4 as
  // the first greater key and steps back to 1, while picture 4 steps back from the end to 4.
  if (auto entry = doorStates.upper_bound(current.pictureNumber); entry != doorStates.begin()) {
    --entry;
    inForce = &entry->second;
    doorKey = entry->first;
  }
  // Goes out only when another state comes into force, also on a jump backwards. The first sensor
  // pushed sets the key, so the state is not repeated for the other sensors of the picture.
  if (doorKey != lastDoorKey) {
    lastDoorKey = doorKey;
    doorRecord.setSensorNo(number);
    doorRecord.setPictureNumber(inForce->getPictureNumber());
    doorRecord.setTimestamp(inForce->getTimestamp());
    doorRecord.setDoor(inForce->getDoor());
    doorRecord.setFunctionArea(inForce->getFunctionArea());
    doorRecord.setLeft(inForce->getLeft());
    doorRecord.setRight(inForce->getRight());
    pushDoorStateToSinks(&doorRecord, 0, 0);
  }

  if (auto event = singleEvents.find(current.pictureNumber);
      event != singleEvents.end() && int64_t(event->first) != lastEventKey) {
    // Keeps the same event from going out again for the picture's next sensor or on a forced push.
    lastEventKey = event->first;
    const CountResult& e = event->second;
    eventRecord.setSensorNo(number);
    eventRecord.setPictureNumber(e.getPictureNumber());
    eventRecord.setTimestamp(e.getTimestamp());
    eventRecord.setCategory(e.getCategory());
    eventRecord.setBoarding(e.getBoarding());
    eventRecord.setAlighting(e.getAlighting());
    eventRecord.markAsSingleEvent();
    pushCountResultToSinks(&eventRecord, 0, 0);
  }

  // Remembered for every picture, so that the totals go out once for the last picture and not per
  // sensor, but again when the replay leaves that picture and comes back.
  if (int64_t(current.pictureNumber) != lastTotalsPictureNumber) {
    lastTotalsPictureNumber = current.pictureNumber;
    // With numbers counted from 1 this is the last picture: in a movie of 500 the totals follow
    // picture 500.
    if (current.pictureNumber == pictureCount) {
      for (const CountResult& total : totals) {
        totalRecord.setSensorNo(number);
        totalRecord.setPictureNumber(0);
        totalRecord.setCategory(total.getCategory());
        totalRecord.setBoarding(total.getBoarding());
        totalRecord.setAlighting(total.getAlighting());
        totalRecord.markAsRegularCount();
        pushCountResultToSinks(&totalRecord, 0, 0);
      }
    }
  }
  return true;
}

// Reads from the movie and not from the map made at open, so events that share a picture number
// can each be reached. On failure the result keeps its old contents.
bool UffDecoder::getSingleApcEvent(uint32_t index, CountResult& result) {
  int32_t number = 0;
  int64_t time = 0;
  uint16_t category = 0, boarding = 0, alighting = 0;
  // A larger index would turn negative in the cast to int.
  if (!opened || index > INT_MAX ||
      !movie->getApcSingleResult(static_cast<int>(index), number, time, category, boarding, alighting)) {
    return false;
  }
  result.setPictureNumber(static_cast<uint32_t>(number));
  result.setTimestamp(pushedTime(time));
  result.setCategory(category);
  result.setBoarding(boarding);
  result.setAlighting(alighting);
  result.markAsSingleEvent();
  return true;
}

// Gives the stored state by its place in the movie, not by picture. Door and function area of the
// caller's record are left alone.
bool UffDecoder::getDoorState(uint32_t index, DoorState& state) {
  // The movie delivers a full picture even though the state is in its first value.
  int16_t values[legacy::movie::pictureValues];
  int32_t number = 0;
  int64_t time = 0;
  if (!opened || index > INT_MAX ||
      !movie->getGivenImage2(firstDoorGroup, values, static_cast<int>(index), number, time)) {
    return false;
  }
  const auto bytes = static_cast<uint16_t>(values[0]);
  state.setPictureNumber(static_cast<uint32_t>(number));
  state.setTimestamp(pushedTime(time));
  state.setLeft(static_cast<uint8_t>(bytes & 0xFF));
  state.setRight(static_cast<uint8_t>(bytes >> 8));
  return true;
}

// Fills only category, boarding and alighting of the result; its picture number and time stay the
// caller's. The two indexes are passed on to the movie directly.
bool UffDecoder::getTotalApcResult(uint32_t index, int32_t& intervalIndex, int32_t& countIndex, CountResult& result) {
  uint16_t category = 0, boarding = 0, alighting = 0;
  if (!opened || index > INT_MAX ||
      !movie->getApcTotalResult(static_cast<int>(index), intervalIndex, countIndex, category, boarding, alighting)) {
    return false;
  }
  result.setCategory(category);
  result.setBoarding(boarding);
  result.setAlighting(alighting);
  return true;
}

bool UffDecoder::getTotalManualResult(uint32_t index, int32_t& intervalIndex, int32_t& countIndex,
                                      CountResult& result, std::string& comment) {
  uint16_t category = 0, boarding = 0, alighting = 0;
  char text[commentCapacity] = {};
  if (!opened || index > INT_MAX ||
      !movie->getManualTotalResult(static_cast<int>(index), intervalIndex, countIndex, category, boarding, alighting,
                                   text)) {
    return false;
  }
  result.setCategory(category);
  result.setBoarding(boarding);
  result.setAlighting(alighting);
  comment = text;
  // The comment is handed out twice, as the separate text and as the result's command.
  result.setCommand(comment);
  return true;
}

namespace {

// Temporaries of one chunk of each configuration type, copied out on a match.
struct ValueChunk {
  // Sized for the largest value the format allows, so one object can serve for chunk after chunk.
  uint16_t groupId = 0, parameterId = 0, size = 0;
  unsigned char value[parameterValueCapacity] = {};
  bool read(legacy::Lumo600MovieDecoder& movie, int i, uint8_t& sensor) {
    return movie.getConfigurationParameter(i, sensor, groupId, parameterId, size, value);
  }
};

struct DefinitionChunk {
  uint16_t groupId = 0, parameterId = 0, count = 0, defaultSize = 0;
  char name[nameCapacity] = {};
  int32_t dataType = 0, updateType = 0, minimum = 0, maximum = 0, defaultValue = 0;
  unsigned char defaultData[parameterValueCapacity] = {};
  bool read(legacy::Lumo600MovieDecoder& movie, int i, uint8_t& sensor) {
    // The same object is read into repeatedly; clearing it keeps the end of a longer name or
    // default from staying behind a shorter one.
    std::memset(name, 0, sizeof name);
    std::memset(defaultData, 0, sizeof defaultData);
    return movie.getConfigurationParameterDefinition(i, sensor, groupId, parameterId, name, nameCapacity, dataType,
                                                     count, updateType, minimum, maximum, defaultValue, defaultSize,
                                                     defaultData);
  }
};

struct GroupChunk {
  uint16_t groupId = 0;
  char name[nameCapacity] = {};
  bool read(legacy::Lumo600MovieDecoder& movie, int i, uint8_t& sensor) {
    return movie.getConfigurationParameterGroupDefinition(i, sensor, groupId, name, nameCapacity);
  }
};

} // namespace

// Notes the chunks of each sensor as stretches of neighbours. Owners 1, 1, 2, 1 give sensor 1 the
// runs 0 to 1 and 3 to 3, and sensor 2 the run 2 to 2. An unreadable chunk ends the walk and
// clears allReadable, but the runs before it are kept.
template <typename Read>
UffDecoder::ChunkRuns UffDecoder::indexRuns(int count, Read read) {
  ChunkRuns runs;
  // No owner is -1, so the first chunk always starts a run.
  int previous = -1;
  for (int i = 0; i < count; ++i) {
    uint8_t owner = 0;
    if (!read(i, owner)) {
      runs.allReadable = false;
      break;
    }
    std::vector<ChunkRuns::Run>& list = runs.bySensor[owner];
    if (owner == previous) {
      // The list cannot be empty here: the chunk before had the same owner and was put into it.
      ++list.back().length;
    } else {
      list.push_back({i, 1});
    }
    previous = owner;
  }
  return runs;
}

// Reads every configuration chunk once to learn its owner, so that later lookups need not walk
// through the other sensors' chunks. The contents read here are thrown away.
void UffDecoder::indexConfigurationChunks() {
  ValueChunk value;
  valueRuns = indexRuns(movie->getConfigurationParameterCount(),
                        [&](int i, uint8_t& owner) { return value.read(*movie, i, owner); });
  DefinitionChunk definition;
  definitionRuns = indexRuns(movie->getConfigurationParameterDefinitionCount(),
                             [&](int i, uint8_t& owner) { return definition.read(*movie, i, owner); });
  GroupChunk group;
  groupDefinitionRuns = indexRuns(movie->getConfigurationParameterGroupDefinitionCount(),
                                  [&](int i, uint8_t& owner) { return group.read(*movie, i, owner); });
}

// The k-th chunk of the sensor counted within its run of chunks: the first run long enough.
// A walk from the start that meets an unreadable chunk first finds nothing, as here.
template <typename Read>
bool UffDecoder::findOfSensor(const ChunkRuns& runs, uint8_t sensor, uint32_t index, Read read) {
  if (!validSensor(sensor)) return false;
  const auto found = runs.bySensor.find(sensor);
  if (found == runs.bySensor.end()) return false;
  for (const ChunkRuns::Run& run : found->second) {
    // The index is not reduced by the runs passed over. With runs of chunks 0 to 1 and 5 to 7,
    // index 1 gives chunk 1 and index 2 gives chunk 7.
    if (index < run.length) {
      uint8_t owner = 0;
      // The read also fills the chunk object captured by the caller, from which the getter then
      // copies.
      return read(run.first + static_cast<int>(index), owner) && owner == sensor;
    }
  }
  return false;
}

uint32_t UffDecoder::countOfSensor(const ChunkRuns& runs, uint8_t sensor) const {
  // One unreadable chunk of this type, even another sensor's, makes the count 0 for all sensors,
  // so 0 need not mean that the sensor has none.
  if (!validSensor(sensor) || !runs.allReadable) return 0;
  const auto found = runs.bySensor.find(sensor);
  uint32_t count = 0;
  if (found != runs.bySensor.end()) {
    for (const ChunkRuns::Run& run : found->second) count += run.length;
  }
  return count;
}

// Visits the sensor's chunks in the movie's order until read gives false. A sensor without chunks
// is a success, unlike in findOfSensor, because a configuration may lack one of the chunk types.
template <typename Read>
bool UffDecoder::forEachOfSensor(const ChunkRuns& runs, uint8_t sensor, Read read) {
  if (!runs.allReadable) return false;
  const auto found = runs.bySensor.find(sensor);
  if (found == runs.bySensor.end()) return true;
  for (const ChunkRuns::Run& run : found->second) {
    for (uint32_t k = 0; k < run.length; ++k) {
      uint8_t owner = 0;
      if (!read(run.first + static_cast<int>(k), owner) || owner != sensor) return false;
    }
  }
  return true;
}

uint32_t UffDecoder::getConfigurationParameterCount(uint8_t sensor) { return countOfSensor(valueRuns, sensor); }

bool UffDecoder::getConfigurationParameter(uint8_t sensor, uint32_t index, uint16_t& groupId, uint16_t& parameterId,
                                           uint16_t& size, void* value) {
  // Read into a temporary, so that the caller's variables change only when the chunk was found.
  ValueChunk chunk;
  if (value == nullptr || !findOfSensor(valueRuns, sensor, index,
                                        [&](int i, uint8_t& owner) { return chunk.read(*movie, i, owner); })) {
    return false;
  }
  groupId = chunk.groupId;
  parameterId = chunk.parameterId;
  size = chunk.size;
  // The caller's buffer gets as many bytes as the chunk states, so it should have room for
  // parameterValueCapacity.
  std::memcpy(value, chunk.value, chunk.size);
  return true;
}

uint32_t UffDecoder::getConfigurationParameterDefinitionCount(uint8_t sensor) {
  return countOfSensor(definitionRuns, sensor);
}

bool UffDecoder::getConfigurationParameterDefinition(uint8_t sensor, uint32_t index, uint16_t& groupId,
                                                     uint16_t& parameterId, char* name, uint16_t nameCapacity,
                                                     int32_t& dataType, uint16_t& count, int32_t& updateType,
                                                     int32_t& minimum, int32_t& maximum, int32_t& defaultValue,
                                                     uint16_t& defaultSize, void* defaultData) {
  // The parameter nameCapacity hides the constant of that name here: the chunk reads the name with
  // its own 128 bytes, and copyName then cuts it to the caller's room.
  DefinitionChunk chunk;
  if (name == nullptr || nameCapacity == 0 || defaultData == nullptr ||
      !findOfSensor(definitionRuns, sensor, index,
                    [&](int i, uint8_t& owner) { return chunk.read(*movie, i, owner); })) {
    return false;
  }
  groupId = chunk.groupId;
  parameterId = chunk.parameterId;
  copyName(chunk.name, name, nameCapacity);
  dataType = chunk.dataType;
  count = chunk.count;
  updateType = chunk.updateType;
  minimum = chunk.minimum;
  maximum = chunk.maximum;
  defaultValue = chunk.defaultValue;
  defaultSize = chunk.defaultSize;
  // Copies only the stored size; the rest of the caller's buffer keeps its contents.
  std::memcpy(defaultData, chunk.defaultData, chunk.defaultSize);
  return true;
}

uint32_t UffDecoder::getConfigurationParameterGroupDefinitionCount(uint8_t sensor) {
  return countOfSensor(groupDefinitionRuns, sensor);
}

bool UffDecoder::getConfigurationParameterGroupDefinition(uint8_t sensor, uint32_t index, uint16_t& groupId,
                                                          char* name, uint16_t nameCapacity) {
  GroupChunk chunk;
  if (name == nullptr || nameCapacity == 0 ||
      !findOfSensor(groupDefinitionRuns, sensor, index,
                    [&](int i, uint8_t& owner) { return chunk.read(*movie, i, owner); })) {
    return false;
  }
  groupId = chunk.groupId;
  copyName(chunk.name, name, nameCapacity);
  return true;
}

// Also false when any value chunk of the movie is unreadable, as the count is 0 then.
bool UffDecoder::hasSensorConfiguration(uint8_t sensor) { return getConfigurationParameterCount(sensor) > 0; }

bool UffDecoder::getPictureAndTimeBases(uint8_t sensor, uint32_t& basePictureNumber, uint64_t& baseTimestamp) {
  // Locals keep the caller's values intact when the sensor has no bases.
  uint32_t number = 0;
  uint64_t timestamp = 0;
  if (!validSensor(sensor) || !movie->getPictureAndTimeBases(sensor, number, timestamp)) return false;
  basePictureNumber = number;
  baseTimestamp = timestamp;
  return true;
}

// Gives a copy that stands apart from the decoder, which keeps no pointer to it; nullptr means
// closed or unreadable.
lumo600::DebugData* UffDecoder::readDebugData(int32_t index) {
  if (!opened) return nullptr;
  uint8_t sensor = 0, status = 0;
  uint32_t number = 0;
  uint64_t time = 0;
  int32_t source = 0, size = 0;
  // The first read has no buffer and only learns the size, the second fetches the bytes.
  if (!movie->readDebugData(index, sensor, number, time, source, status, size, nullptr)) return nullptr;
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (!movie->readDebugData(index, sensor, number, time, source, status, size, bytes.data())) return nullptr;
  lumo600::DebugData borrowed(number, time, source, status, size, bytes.data());
  borrowed.setSensorNo(sensor);
  // The local record points into the vector that ends with this call, so only a deep copy may
  // leave.
  return borrowed.makeDeepCopy();
}

bool UffDecoder::readDataSourceInfos(uint8_t sensor,
                                     std::list<lumo600::InstallationModeController::DataSourceInfo>& sources) {
  if (!opened) return false;
  sources.clear();
  const int count = movie->getDataSourceInfoCount();
  for (int i = 0; i < count; ++i) {
    uint8_t owner = 0;
    int32_t id = 0, maxSize = 0;
    char name[nameCapacity] = {};
    // Any unreadable chunk fails the call, even another sensor's; the list then holds the sources
    // found before it.
    if (!movie->readDataSourceInfo(i, owner, id, name, nameCapacity, maxSize)) return false;
    if (owner == sensor) sources.emplace_back(id, name, maxSize);
  }
  return true;
}

// Rebuilds one sensor's configuration in the order its parts depend on each other: groups, then
// the definitions registered in them, then the values. A failure at any stage gives nullptr, and
// the half-built configuration goes with it.
std::unique_ptr<TemporaryConfiguration> UffDecoder::buildConfiguration(uint8_t sensor) {
  // Any unreadable chunk of the three types fails the build, the other sensors' too.
  auto stored = std::make_unique<TemporaryConfiguration>();
  stored->unlockImmanentData();
  GroupChunk groupChunk;
  if (!forEachOfSensor(groupDefinitionRuns, sensor, [&](int i, uint8_t& owner) {
        if (!groupChunk.read(*movie, i, owner)) return false;
        stored->addGroup(groupChunk.groupId, groupChunk.name);
        return true;
      })) {
    return nullptr;
  }
  DefinitionChunk definition;
  if (!forEachOfSensor(definitionRuns, sensor, [&](int i, uint8_t& owner) {
        if (!definition.read(*movie, i, owner)) return false;
        ParameterGroup* group = stored->getWritableParameterGroup(definition.groupId);
        // A definition for a group that was never declared is passed over without failing the
        // build.
        if (group == nullptr) return true;
        const auto updateType = static_cast<ParameterGroup::UpdateType>(definition.updateType);
        // A repeated definition changes only the constraints; type, count and name stay those of
        // the first.
        if (group->isParamKnown(definition.parameterId)) {
          group->setParamConstraints(definition.parameterId, updateType, definition.minimum, definition.maximum,
                                     definition.defaultValue);
        } else if (holdable(definition.dataType, definition.count)) {
          group->registerParameter(definition.parameterId, definition.name,
                                   static_cast<ParameterGroup::DataType>(definition.dataType), definition.count,
                                   updateType, definition.minimum, definition.maximum, definition.defaultValue);
        }
        // Checked again because a definition that is not holdable was left out above and has
        // nowhere to put its default.
        if (group->isParamKnown(definition.parameterId) && definition.count != 1 && definition.defaultSize != 0) {
          group->setArrayParameterDefault(definition.parameterId, definition.defaultData);
        }
        return true;
      })) {
    return nullptr;
  }
  // Runs once all definitions are in and before the first value is set.
  for (unsigned short g = 0; g < stored->getGroupCount(); ++g) {
    stored->getWritableParameterGroup(stored->getGroupId(g))->prepareForUse();
  }
  ValueChunk value;
  if (!forEachOfSensor(valueRuns, sensor, [&](int i, uint8_t& owner) {
        if (!value.read(*movie, i, owner)) return false;
        ParameterGroup* group = stored->getWritableParameterGroup(value.groupId);
        // Values whose group or definition was left out are skipped, so one odd parameter does not
        // cost the whole configuration.
        if (group != nullptr && group->isParamKnown(value.parameterId)) {
          group->setArray(value.parameterId, value.value, ParameterGroup::ANY);
        }
        return true;
      })) {
    return nullptr;
  }
  stored->lockImmanentData();
  return stored;
}

// Carries the movie's configuration of one sensor into the caller's and reports the differences
// both ways: parameters only the movie has go to unknownToPc, those only the caller has to
// unknownToSensor. Shared parameters take over the movie's constraints as well as its values.
bool UffDecoder::readSensorConfiguration(uint8_t sensor, configuration::Lumo600Configuration& configuration,
                                         lumo600::Lumo600Base::ConfigurationMismatches& mismatches) {
  if (!opened || parameterValueCount == 0) return false;
  mismatches.clear();
  auto cached = configurations.find(sensor);
  // A failed build is cached as nullptr too, so it is not tried again until the cache is cleared.
  if (cached == configurations.end()) cached = configurations.emplace(sensor, buildConfiguration(sensor)).first;
  if (!cached->second) return false;
  const TemporaryConfiguration& stored = *cached->second;

  // The copies need the data unlocked; the caller's lock state is remembered and put back at the
  // end. The failing returns stand before this point, so they leave the lock untouched.
  const bool wasLocked = !configuration.isImmanentDataOverwriteAllowed();
  configuration.unlockImmanentData();
  TemporaryConfiguration& unknownToPc = mismatches.getUnknownToPc();
  TemporaryConfiguration& unknownToSensor = mismatches.getUnknownToSensor();
  unknownToPc.unlockImmanentData();
  unknownToSensor.unlockImmanentData();

  for (unsigned short g = 0; g < stored.getGroupCount(); ++g) {
    const ParameterGroup& from = *stored.getParameterGroup(stored.getGroupId(g));
    for (unsigned short p = 0; p < from.getParamCount(); ++p) {
      const uint16_t id = from.getParamId(p);
      ParameterGroup* to = configuration.getWritableParameterGroup(from.getGroupId());
      // A parameter the caller's configuration lacks is collected and not added there, so the
      // second pass still sees the caller's own set of parameters. As this runs per parameter,
      // addGroup has to cope with a group already added.
      if (to == nullptr || !to->isParamKnown(id)) to = unknownToPc.addGroup(from.getGroupId(), from.getGroupName());
      copyParameter(from, *to, id);
    }
  }
  // The cached configuration stays as the movie holds it: only what it lacks is listed.
  for (unsigned short g = 0; g < configuration.getGroupCount(); ++g) {
    const ParameterGroup* from = configuration.getParameterGroup(configuration.getGroupId(g));
    if (from == nullptr) continue;
    const ParameterGroup* known = stored.getParameterGroup(from->getGroupId());
    for (unsigned short p = 0; p < from->getParamCount(); ++p) {
      const uint16_t id = from->getParamId(p);
      // Known to both sides, so the first pass has already dealt with it.
      if (known != nullptr && known->isParamKnown(id)) continue;
      copyParameter(*from, *unknownToSensor.addGroup(from->getGroupId(), from->getGroupName()), id);
    }
  }
  if (wasLocked) configuration.lockImmanentData();
  return true;
}

// For callers that want the values only; the differences are worked out all the same and then
// dropped.
bool UffDecoder::readSensorConfiguration(uint8_t sensor, configuration::Lumo600Configuration& configuration) {
  lumo600::Lumo600Base::ConfigurationMismatches discarded;
  return readSensorConfiguration(sensor, configuration, discarded);
}

// The runs made at open stay, so the next request can build the configuration anew from the open
// movie.
void UffDecoder::clearConfigurationCache() { configurations.clear(); }

} // namespace zent::uff
