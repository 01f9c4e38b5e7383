/*
 * Writes one Lumo600 sensor and the movie's own chunks on top of FileBuilder. Two constant tables
 * describe a sensor's channels and groups; addLumo600Group moves them behind the records already
 * counted and keeps the four resulting group indices. The cycle writers go by these indices, so a
 * sensor has to be declared after opening and before the first cycle. The chunk writers refill the
 * one chunk builder from getChunkBuilder instead. That builder and the cycle buffer are shared
 * state, so the private helpers rely on their callers holding the lock.
 */
#include "vantel/signalfiles/Lumo600MovieBuilder.h"

#include <cstring>

#include "vantel/runtime/Lock.h"

namespace zent::legacy {

using synchronization::Lock;
namespace chunks = movie::chunks;

namespace {

// One channel of a sensor, the fields that differ between the five.
struct ChannelRow {
  const char* name;
  int16_t firstValue;
  int16_t kindCode;
  int32_t minimum;
  int32_t maximum;
  // Times both dimensions this gives the channel's bytes per cycle: 2 * 25 * 20 = 1000 for each
  // VOSKA channel, 1 * 2 * 1 = 2 for the door state.
  uint8_t bytesPerValue;
  bool fixedRate;  // the given rate, else -1
  int16_t firstDimension;
  int16_t secondDimension;
  int16_t dimensionCount;
  int32_t firstColour;
  int32_t secondColour;
  int16_t lastValue;
};

// The row order matters: groupRows names rows by offset and addLumo600Group numbers channels by
// position, so inserting or swapping a row means adapting groupRows.
constexpr ChannelRow channelRows[movie::channelsPerSensor] = {
    {"VOSKA distance", 1, 2, 0, 4095, 2, true, 25, 20, 2, 0xFF0000, 0xFF, 0},
    {"VOSKA amplitude", 2, 7, 0, 4095, 2, true, 25, 20, 2, 0xFF0000, 0xFF, 0},
    {"Integration Time", 3, 13, 0, 255, 2, true, 1, 1, 1, 0, 0xFFFFFF, 1},
    {"Temperature", 4, 12, -128, 127, 2, true, 1, 1, 1, 0, 0xFFFFFF, 1},
    {"Door State", 1, 6, 0, 255, 1, false, 2, 1, 1, 0, 0xFFFFFF, 1},
};

// One group of a sensor: its name and its channels as (channel offset from c+1, placements).
struct GroupRow {
  const char* name;
  int channelCount;
  GROUP_CHANNEL channels[2];
};

// addLumo600Group derives the four kept indices from these positions, image first and door last,
// so a new order must be matched there. The last three groups have cycles of 2 bytes, which lets
// them share writeSensorCycle.
constexpr GroupRow groupRows[movie::groupsPerSensor] = {
    {"VOSKA", 2, {{0, 0, 0}, {1, 0, 20}}},
    {"Integration Time", 1, {{2, 0, 0}}},
    {"Temperature", 1, {{3, 0, 0}}},
    {"Door Contact", 1, {{4, 0, 0}}},
};

// The records keep texts as char*; the writer only reads them.
char* text(const char* value) { return const_cast<char*>(value); }

} // namespace

bool Lumo600MovieBuilder::open(const char* path, bool withDirectory, const char* softwareName,
                               const char* softwareVersion, const char* userName, const char* place) {
  Lock lock(getMutex());
  if (!FileBuilder::open(path, 1, 0, withDirectory, softwareName, softwareVersion, userName, place) ||
      !writeContentInfo(movie::contentText)) {
    return false;
  }
  // Group indices hold for one file only. Kept from an earlier one, they would make
  // addLumo600Group refuse the new sensor and send cycles to groups the new file has not declared.
  forgetGroups();
  return true;
}

bool Lumo600MovieBuilder::open(std::unique_ptr<ChunkOutput> output, const char* path, bool withDirectory,
                               const char* softwareName, const char* softwareVersion, const char* userName,
                               const char* place) {
  // The output is taken by value: ownership has left the caller even when false comes back.
  Lock lock(getMutex());
  if (!FileBuilder::open(std::move(output), path, 1, 0, withDirectory, softwareName, softwareVersion, userName,
                         place) ||
      !writeContentInfo(movie::contentText)) {
    return false;
  }
  forgetGroups();
  return true;
}

bool Lumo600MovieBuilder::openOnExisting(FileBuilder* owner) {
  Lock lock(getMutex());
  if (!FileBuilder::openOnExisting(owner)) return false;
  forgetGroups();
  return true;
}

// Records go out from the bottom up: the source, then channels that name the source, then groups
// that name the channels. The new indices follow the current counts. With 1 source, 5 channels and
// 4 groups counted, the source becomes 2, the channels 6 to 10 and the groups 5 to 8.
bool Lumo600MovieBuilder::addLumo600Group(int32_t rate, const char* serialNumber, const char* firmwareName,
                                          int32_t extraSize, const unsigned char* extraData) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  if (imageGroup != -1) return false;
  // The record's size field is 16 bits wide.
  if (!serialNumber || !firmwareName || extraSize < 0 || extraSize > INT16_MAX || (extraSize > 0 && !extraData)) {
    return false;
  }
  const int32_t s = getSourceCount() + 1;
  const int32_t c = getChannelCount();
  const int32_t g = getGroupCount();

  SOURCE_INFO source{s, 0, text("LUMO600"), 0, 3, 1, text(serialNumber), text(firmwareName), 0,
                     static_cast<int16_t>(extraSize), const_cast<unsigned char*>(extraData), {0, 0, 0}, 0};
  if (!writeSourceInfo(&source)) return false;
  for (int i = 0; i < movie::channelsPerSensor; ++i) {
    const ChannelRow& r = channelRows[i];
    CHANNEL_INFO channel{c + 1 + i,     0,          text(r.name),   s,
                         r.firstValue,  r.kindCode, r.minimum,      r.maximum,
                         r.bytesPerValue, r.fixedRate ? rate : -1, r.firstDimension, r.secondDimension,
                         r.dimensionCount, r.firstColour, r.secondColour, r.lastValue};
    if (!writeChannelInfo(&channel)) return false;
  }
  for (int i = 0; i < movie::groupsPerSensor; ++i) {
    const GroupRow& r = groupRows[i];
    GROUP_CHANNEL entries[2];
    // The table is constant, so its entries are copied before the shift. With c = 5 the amplitude
    // entry {1, 0, 20} becomes {7, 0, 20}; only the channel index moves.
    for (int k = 0; k < r.channelCount; ++k) {
      entries[k] = r.channels[k];
      entries[k].channelIndex += c + 1;
    }
    GROUP_INFO group{g + 1 + i, 0, text(r.name), r.channelCount, entries};
    if (!writeGroupInfo(&group)) return false;
  }
  // Set last, because an imageGroup other than -1 counts as declared and lets the cycle writers
  // through. With g = 4 the image is group 5, integration time 6, temperature 7 and door state 8.
  imageGroup = g + 1;
  integrationTimeGroup = g + 2;
  temperatureGroup = g + 3;
  doorStateGroup = g + 4;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cycles

bool Lumo600MovieBuilder::writeSensorCycle(int32_t group, int32_t pictureNumber, int64_t time,
                                           unsigned char* bytes) {
  // Runs under the caller's lock. The closed test comes before the group test, so a closed builder
  // without a sensor still gives true. writeCycle takes no length: bytes must hold the group's
  // full cycle, 2 bytes here.
  if (isClosed()) return true;
  if (group == -1) return false;
  return writeCycle(group, pictureNumber, time, bytes);
}

bool Lumo600MovieBuilder::writeImage(int32_t pictureNumber, int64_t time, const int16_t* picture) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  if (imageGroup == -1 || !picture) return false;
  // Values are stored low byte first whatever the host's byte order: -2 becomes 0xFFFE and then FE
  // FF. The buffer is a member, and the lock keeps a second thread from overwriting it before
  // writeCycle returns.
  for (int i = 0; i < movie::pictureValues; ++i) {
    storeLittleEndian(cycle + 2 * i, static_cast<uint16_t>(picture[i]), 2);
  }
  return writeCycle(imageGroup, pictureNumber, time, cycle);
}

bool Lumo600MovieBuilder::writeIntegrationTime(int32_t pictureNumber, int64_t time, uint16_t value) {
  Lock lock(getMutex());
  unsigned char bytes[2];
  storeLittleEndian(bytes, value, 2);
  return writeSensorCycle(integrationTimeGroup, pictureNumber, time, bytes);
}

bool Lumo600MovieBuilder::writeTemperature(int32_t pictureNumber, int64_t time, int16_t value) {
  Lock lock(getMutex());
  unsigned char bytes[2];
  // The cast keeps the bits: -5 becomes 0xFFFB, stored as FB FF, and the decoder's cast to int16_t
  // gives -5 again.
  storeLittleEndian(bytes, static_cast<uint16_t>(value), 2);
  return writeSensorCycle(temperatureGroup, pictureNumber, time, bytes);
}

bool Lumo600MovieBuilder::writeDoorState(int32_t pictureNumber, int64_t time, uint32_t, uint8_t left, uint8_t right) {
  Lock lock(getMutex());
  unsigned char bytes[2] = {left, right};
  return writeSensorCycle(doorStateGroup, pictureNumber, time, bytes);
}

// ---------------------------------------------------------------------------------------------
// Chunks of the movie. Each: closed gives true, then the fields in the order of the chunk's
// layout through the own chunk builder, added as one chunk (forwarded by a dependent).

bool Lumo600MovieBuilder::writeSingleApcCountResult(int32_t pictureNumber, int64_t time, uint16_t category,
                                                    uint16_t boarding, uint16_t alighting) {
  Lock lock(getMutex());
  if (isClosed() || isDependent()) return true;
  ChunkBuilder& c = *getChunkBuilder();
  // Starts a new chunk in the builder that the chunk writers share. The lock has to last until the
  // chunk is added, or two writers would mix their fields.
  c.reset(static_cast<int>(chunks::singleApcCountResult));
  // The chain stops at the first field that fails, so an incomplete chunk is not added.
  // getApcSingleResult reads the fields in this same order.
  return c.addInt(pictureNumber) && c.addLong(time) && c.addShort(static_cast<short>(category)) &&
         c.addShort(static_cast<short>(boarding)) && c.addShort(static_cast<short>(alighting)) &&
         addChunkFromInternalBuilder();
}

// Shared by both totals, with the lock held by the caller. A null comment leaves the comment field
// out, as for the APC totals; a non-null one is added even when empty.
bool Lumo600MovieBuilder::writeTotalCount(uint32_t type, int32_t intervalIndex, int32_t countIndex, uint16_t category,
                                          uint16_t boarding, uint16_t alighting, const char* comment) {
  if (isClosed() || isDependent()) return true;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(type));
  return c.addInt(intervalIndex) && c.addInt(countIndex) && c.addShort(static_cast<short>(category)) &&
         c.addShort(static_cast<short>(boarding)) && c.addShort(static_cast<short>(alighting)) &&
         (!comment || c.addAsciiString(comment)) && addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeTotalApcCountResult(int32_t intervalIndex, int32_t countIndex, uint16_t category,
                                                   uint16_t boarding, uint16_t alighting) {
  Lock lock(getMutex());
  return writeTotalCount(chunks::totalApcCountResult, intervalIndex, countIndex, category, boarding, alighting,
                         nullptr);
}

bool Lumo600MovieBuilder::writeTotalManualCountResult(int32_t intervalIndex, int32_t countIndex, uint16_t category,
                                                      uint16_t boarding, uint16_t alighting, const char* comment) {
  Lock lock(getMutex());
  // Null is replaced so that the field is still written: getManualTotalResult goes on to read a
  // text after the five numbers.
  return writeTotalCount(chunks::totalManualCountResult, intervalIndex, countIndex, category, boarding, alighting,
                         comment ? comment : "");
}

bool Lumo600MovieBuilder::writeTimeAndPictureBases(uint32_t basePictureNumber, uint64_t baseTimestamp) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(chunks::pictureAndTimeBases));
  // The group index tells the sensors' bases apart, so dependents write theirs too. The casts lose
  // nothing: picture number 4294967295 is stored as -1 and cast back by getPictureAndTimeBases.
  return c.addInt(imageGroup) && c.addInt(static_cast<int>(basePictureNumber)) &&
         c.addLong(static_cast<long long>(baseTimestamp)) && addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeDataSourceInfos(uint8_t sensor, int32_t sourceId, const char* name,
                                               int32_t maxDataSize) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(chunks::dataSourceInfo));
  return c.addByte(static_cast<char>(sensor)) && c.addInt(sourceId) && c.addInt(maxDataSize) &&
         c.addAsciiString(name) && addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeConfigurationParameterGroupDefinition(uint8_t sensor, uint16_t groupId,
                                                                     const char* name) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(chunks::configurationGroupDefinition));
  return c.addByte(static_cast<char>(sensor)) && c.addShort(static_cast<short>(groupId)) && c.addAsciiString(name) &&
         addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeConfigurationParameter(uint8_t sensor, uint16_t groupId, uint16_t parameterId,
                                                      uint16_t size, const void* value) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  if (size > 0 && !value) return false;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(chunks::configurationParameter));
  return c.addByte(static_cast<char>(sensor)) && c.addShort(static_cast<short>(groupId)) &&
         c.addShort(static_cast<short>(parameterId)) && c.addShort(static_cast<short>(size)) &&
         c.addBytes(value, size) && addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeConfigurationParameterDefinition(uint8_t sensor, uint16_t groupId,
                                                                uint16_t parameterId, const char* name,
                                                                int32_t dataType, uint16_t count, int32_t updateType,
                                                                int32_t minimum, int32_t maximum,
                                                                int32_t defaultValue, uint16_t defaultSize,
                                                                const void* defaultData) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  if (defaultSize > 0 && !defaultData) return false;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(chunks::configurationParameterDefinition));
  // The name sits between the ids and the numbers, so the fields behind it have no fixed offset
  // and are reached only by reading in order. The default comes in two forms, a number and raw
  // bytes.
  return c.addByte(static_cast<char>(sensor)) && c.addShort(static_cast<short>(groupId)) &&
         c.addShort(static_cast<short>(parameterId)) && c.addAsciiString(name) && c.addInt(dataType) &&
         c.addShort(static_cast<short>(count)) && c.addInt(updateType) && c.addInt(minimum) && c.addInt(maximum) &&
         c.addInt(defaultValue) && c.addShort(static_cast<short>(defaultSize)) && c.addBytes(defaultData, defaultSize) &&
         addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeDebugData(uint8_t sensor, int32_t pictureNumber, int64_t time, int32_t dataSource,
                                         uint8_t status, int32_t size, const void* data) {
  Lock lock(getMutex());
  if (isClosed()) return true;
  // The size is signed here, unlike the 16-bit sizes of the configuration writers, so a negative
  // one must be turned away before it reaches addBytes.
  if (size < 0 || (size > 0 && !data)) return false;
  ChunkBuilder& c = *getChunkBuilder();
  c.reset(static_cast<int>(chunks::debugData));
  return c.addByte(static_cast<char>(sensor)) && c.addInt(pictureNumber) && c.addLong(time) && c.addInt(dataSource) &&
         c.addByte(static_cast<char>(status)) && c.addInt(size) && c.addBytes(data, size) &&
         addChunkFromInternalBuilder();
}

bool Lumo600MovieBuilder::writeMetadataField(int32_t, const char*) {
  Lock lock(getMutex());
  return isClosed();
}

} // namespace zent::legacy
