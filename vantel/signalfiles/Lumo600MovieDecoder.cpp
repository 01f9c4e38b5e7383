/*
 * Reads Lumo600 movies on top of FileDecoder, in two ways. readCycle fetches a group's cycle, by
 * index or the next one, and turns its bytes into 16-bit values. The chunk getters place the
 * shared chunk decoder with seekChunk and then consume the fields one by one in the order the
 * builder adds them, so the conditions in their chains cannot be rearranged. A chain that breaks
 * off may have set some outputs already; they count only when the result is true. getMetadata
 * combines source, group and channel records instead.
 */
#include "vantel/signalfiles/Lumo600MovieDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zent::legacy {

namespace chunks = movie::chunks;

namespace {

bool readU8(ChunkDecoder& c, uint8_t& value) {
  char raw = 0;
  if (!c.readByte(&raw)) return false;
  value = static_cast<uint8_t>(raw);
  return true;
}

// Shorts travel signed: 40000 arrives as -25536 and the cast gives 40000 back. As in readU8 and
// readI64, value stays untouched when the read fails.
bool readU16(ChunkDecoder& c, uint16_t& value) {
  short raw = 0;
  if (!c.readShort(&raw)) return false;
  value = static_cast<uint16_t>(raw);
  return true;
}

bool readI32(ChunkDecoder& c, int32_t& value) { return c.readInt(&value); }

bool readI64(ChunkDecoder& c, int64_t& value) {
  // A separate long long, because int64_t is plain long on some platforms and its address would
  // not fit readLong.
  long long raw = 0;
  if (!c.readLong(&raw)) return false;
  value = raw;
  return true;
}

// A plain cast would turn a capacity of 60000 into -5536; capped, it becomes 32767 and the rest of
// the buffer goes unused.
short capacityOf(uint16_t capacity) { return static_cast<short>(std::min<uint16_t>(capacity, INT16_MAX)); }

} // namespace

bool Lumo600MovieDecoder::open(const char* path) {
  // The content text has 13 characters and a terminator, so 14 bytes are compared; a text with one
  // more letter differs at the 14th.
  char text[textCapacity] = {};
  // The terminator is compared too: a longer text is another kind of file.
  return reset(path) && decodeContentInfo(text) && std::memcmp(text, movie::contentText, sizeof movie::contentText) == 0;
}

bool Lumo600MovieDecoder::readCycle(int group, int index, int32_t& pictureNumber, int64_t& time, int16_t* picture,
                                    bool next) {
  // The cycle size comes from the file and the decode calls take no length, so it is checked
  // before anything goes into the fixed buffer. With next set, index is ignored.
  const int size = getCycleSize(group);
  if (!picture || size <= 0 || size > movie::pictureBytes) return false;
  unsigned char bytes[movie::pictureBytes];
  int number = 0;
  long long at = 0;
  const bool read = next ? decodeNextCycle(group, &number, &at, bytes)
                         : getFullyDecodedCycle(group, index, &number, &at, bytes);
  if (!read) return false;
  // Bytes 01 02 give 0x0201. For a size of 5 the loop fills two values, and the last byte is then
  // copied to byte 4 of picture, leaving byte 5 as the caller had it.
  for (int i = 0; i < size / 2; ++i) picture[i] = static_cast<int16_t>(loadLittleEndian(bytes + 2 * i, 2));
  // Values in file order: a door-state cycle (left, right) is the low and high byte of one.
  if (size % 2 != 0) std::memcpy(reinterpret_cast<unsigned char*>(picture) + size - 1, bytes + size - 1, 1);
  pictureNumber = number;
  time = at;
  return true;
}

bool Lumo600MovieDecoder::getNextImage(int group, int16_t* picture, int32_t& pictureNumber, int64_t& time) {
  return readCycle(group, 0, pictureNumber, time, picture, true);
}

bool Lumo600MovieDecoder::getGivenImage(int group, int16_t* picture, int index, int64_t& time) {
  int32_t number = 0;
  return readCycle(group, index, number, time, picture, false);
}

bool Lumo600MovieDecoder::getGivenImage2(int group, int16_t* picture, int index, int32_t& pictureNumber,
                                         int64_t& time) {
  return readCycle(group, index, pictureNumber, time, picture, false);
}

bool Lumo600MovieDecoder::getApcSingleResult(int index, int32_t& pictureNumber, int64_t& time, uint16_t& category,
                                             uint16_t& boarding, uint16_t& alighting) {
  ChunkDecoder& c = *getChunkDecoder();
  return seekChunk(chunks::singleApcCountResult, index) && readI32(c, pictureNumber) && readI64(c, time) &&
         readU16(c, category) && readU16(c, boarding) && readU16(c, alighting);
}

// Reads the five fields both kinds of total begin with and leaves the chunk decoder right behind
// them, where getManualTotalResult goes on with the comment.
bool Lumo600MovieDecoder::readTotalCount(uint32_t type, int index, int32_t& intervalIndex, int32_t& countIndex,
                                         uint16_t& category, uint16_t& boarding, uint16_t& alighting) {
  ChunkDecoder& c = *getChunkDecoder();
  return seekChunk(type, index) && readI32(c, intervalIndex) && readI32(c, countIndex) && readU16(c, category) &&
         readU16(c, boarding) && readU16(c, alighting);
}

bool Lumo600MovieDecoder::getApcTotalResult(int index, int32_t& intervalIndex, int32_t& countIndex,
                                            uint16_t& category, uint16_t& boarding, uint16_t& alighting) {
  return readTotalCount(chunks::totalApcCountResult, index, intervalIndex, countIndex, category, boarding, alighting);
}

bool Lumo600MovieDecoder::getManualTotalResult(int index, int32_t& intervalIndex, int32_t& countIndex,
                                               uint16_t& category, uint16_t& boarding, uint16_t& alighting,
                                               char* comment) {
  return comment &&
         readTotalCount(chunks::totalManualCountResult, index, intervalIndex, countIndex, category, boarding,
                        alighting) &&
         getChunkDecoder()->readAsciiString(comment, commentCapacity);
}

bool Lumo600MovieDecoder::getConfigurationParameter(int index, uint8_t& sensor, uint16_t& groupId,
                                                    uint16_t& parameterId, uint16_t& size, void* value) {
  ChunkDecoder& c = *getChunkDecoder();
  // The size from the file stays in a local until it has passed the limit; unchecked, it could ask
  // readBytes for up to 65535 bytes.
  uint16_t stored = 0;
  if (!value || !seekChunk(chunks::configurationParameter, index) || !readU8(c, sensor) || !readU16(c, groupId) ||
      !readU16(c, parameterId) || !readU16(c, stored) || stored > movie::parameterValueCapacity) {
    return false;
  }
  size = stored;
  return c.readBytes(value, stored);
}

bool Lumo600MovieDecoder::getConfigurationParameterDefinition(int index, uint8_t& sensor, uint16_t& groupId,
                                                              uint16_t& parameterId, char* name,
                                                              uint16_t nameCapacity, int32_t& dataType,
                                                              uint16_t& count, int32_t& updateType, int32_t& minimum,
                                                              int32_t& maximum, int32_t& defaultValue,
                                                              uint16_t& defaultSize, void* defaultData) {
  ChunkDecoder& c = *getChunkDecoder();
  uint16_t stored = 0;
  // The arguments are tested before the chunk is sought. A nameCapacity of 0 is refused, as not
  // even a terminator would fit.
  if (!name || !defaultData || nameCapacity == 0 || !seekChunk(chunks::configurationParameterDefinition, index) ||
      !readU8(c, sensor) || !readU16(c, groupId) || !readU16(c, parameterId) ||
      !c.readAsciiString(name, capacityOf(nameCapacity)) || !readI32(c, dataType) || !readU16(c, count) ||
      !readI32(c, updateType) || !readI32(c, minimum) || !readI32(c, maximum) || !readI32(c, defaultValue) ||
      !readU16(c, stored) || stored > movie::parameterValueCapacity) {
    return false;
  }
  defaultSize = stored;
  return c.readBytes(defaultData, stored);
}

bool Lumo600MovieDecoder::getConfigurationParameterGroupDefinition(int index, uint8_t& sensor, uint16_t& groupId,
                                                                   char* name, uint16_t nameCapacity) {
  ChunkDecoder& c = *getChunkDecoder();
  return name && nameCapacity > 0 && seekChunk(chunks::configurationGroupDefinition, index) && readU8(c, sensor) &&
         readU16(c, groupId) && c.readAsciiString(name, capacityOf(nameCapacity));
}

bool Lumo600MovieDecoder::getPictureAndTimeBases(int sensor, uint32_t& basePictureNumber, uint64_t& baseTimestamp) {
  ChunkDecoder& c = *getChunkDecoder();
  const int count = getChunkCount(static_cast<int>(chunks::pictureAndTimeBases));
  // The chunk stores a group index, not a sensor, so the chunks are walked in file order until one
  // belongs to the sensor wanted. One that cannot be read ends the search.
  for (int i = 0; i < count; ++i) {
    int32_t group = 0, picture = 0;
    int64_t timestamp = 0;
    if (!seekChunk(chunks::pictureAndTimeBases, i) || !readI32(c, group) || !readI32(c, picture) ||
        !readI64(c, timestamp)) {
      return false;
    }
    // Set before the match is known: after false they may hold another sensor's bases.
    basePictureNumber = static_cast<uint32_t>(picture);
    baseTimestamp = static_cast<uint64_t>(timestamp);
    if (movie::sensorOfGroup(group) == sensor) return true;
  }
  return false;
}

bool Lumo600MovieDecoder::readDataSourceInfo(int index, uint8_t& sensor, int32_t& sourceId, char* name,
                                             uint16_t nameCapacity, int32_t& maxDataSize) {
  ChunkDecoder& c = *getChunkDecoder();
  return name && nameCapacity > 0 && seekChunk(chunks::dataSourceInfo, index) && readU8(c, sensor) &&
         readI32(c, sourceId) && readI32(c, maxDataSize) && c.readAsciiString(name, capacityOf(nameCapacity));
}

bool Lumo600MovieDecoder::readDebugData(int index, uint8_t& sensor, uint32_t& pictureNumber, uint64_t& time,
                                        int32_t& dataSource, uint8_t& status, int32_t& size, void* data) {
  ChunkDecoder& c = *getChunkDecoder();
  int32_t number = 0, stored = 0;
  int64_t at = 0;
  // The remaining size is asked for once the fields are consumed, so it covers the data alone. A
  // stored size of 500 with 100 bytes left is refused here, before a caller allocates by it.
  if (!seekChunk(chunks::debugData, index) || !readU8(c, sensor) || !readI32(c, number) || !readI64(c, at) ||
      !readI32(c, dataSource) || !readU8(c, status) || !readI32(c, stored) || stored < 0 ||
      stored > c.getRemainingSize()) {
    return false;
  }
  pictureNumber = static_cast<uint32_t>(number);
  time = static_cast<uint64_t>(at);
  size = stored;
  // Allows two calls: one with null data to learn the size, then one with a buffer of that size.
  // Each seeks the chunk anew.
  return !data || c.readBytes(data, stored);
}

bool Lumo600MovieDecoder::getMetadata(int sensor, int32_t& rate, char* serialNumber, char* firmwareName,
                                      int16_t& extraSize, unsigned char* extraData, bool& kindTwo,
                                      bool& severalChannels) {
  if (!serialNumber || !firmwareName || !extraData || sensor < 1) return false;
  std::vector<char> name(textCapacity);
  SOURCE_INFO source{};
  // The records hold pointers for the decode calls to write through: serial number, firmware name
  // and extra data go straight to the caller's buffers, while the source and group names, which
  // are not returned, land in scratch vectors.
  source.name = name.data();
  source.firstText = serialNumber;
  source.secondText = firmwareName;
  source.extraData = extraData;
  source.extraDataSize = extraSize;
  std::vector<GROUP_CHANNEL> entries(maxGroupChannels);
  std::vector<char> groupName(textCapacity);
  GROUP_INFO group{};
  group.name = groupName.data();
  group.channels = entries.data();
  if (!decodeSourceInfo(sensor - 1, &source) || !decodeGroupInfo(sensor - 1, &group)) return false;
  extraSize = source.extraDataSize;

  int count = 0;
  // Channel indices start at 1, unlike the record positions from 0 used above. Channels are
  // matched by their stored source index, and the first match alone gives rate and kind.
  for (int i = 1; i <= getChannelInfoCount(); ++i) {
    const CHANNEL_INFO* channel = getChannelInfo(i);
    if (!channel || channel->sourceIndex != source.sourceIndex) continue;
    if (count++ == 0) {
      rate = channel->rate;
      kindTwo = channel->kindCode == 2;
    }
  }
  if (count != group.channelCount) return false;
  severalChannels = count > 1;
  return true;
}

} // namespace zent::legacy
