/*
 * Reads typed chunks out of a firmware container on top of the base class's chunk reader. Once
 * open has accepted a file, each getter selects a chunk by type and index and then takes its
 * fields one after another from the single shared chunk decoder. The field order in the code is
 * therefore the stored layout, and a new seek abandons whatever was left of the previous chunk.
 * Reads are chained with &&, so the first failure ends the call, and outputs filled before it keep
 * their new values; use them only after a true result.
 */
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

#include <climits>
#include <cstring>

namespace zent::legacy {

namespace types = chunktypes;

// The checks run in this order because isIncomplete and the content text describe the file that
// reset has just loaded.
bool Lumo600FirmwareContainerDecoder::open(const char* path) {
  char text[textCapacity] = {};
  // The terminator is compared too: a longer text is another kind of file. A container cut
  // short is no firmware to install.
  return reset(path) && !isIncomplete() && decodeContentInfo(text) &&
         std::memcmp(text, contentText, sizeof contentText) == 0;
}

// The range test comes before the cast: an index such as 2147483648 does not fit an int and is
// refused here instead of reaching seekChunk as a negative number.
bool Lumo600FirmwareContainerDecoder::seek(uint32_t type, uint32_t index) {
  return index <= INT_MAX && seekChunk(type, static_cast<int>(index));
}

namespace {

// Goes through a char because readByte fills one; the cast back turns a stored 0xFF into 255 even
// where char is signed. On failure value stays untouched.
bool readU8(ChunkDecoder& c, unsigned char& value) {
  char raw = 0;
  if (!c.readByte(&raw)) return false;
  value = static_cast<unsigned char>(raw);
  return true;
}

// The same for two bytes: a stored 0xFFFE arrives as -2 and leaves as 65534, so sizes above 32767
// don't turn negative.
bool readU16(ChunkDecoder& c, unsigned short& value) {
  short raw = 0;
  if (!c.readShort(&raw)) return false;
  value = static_cast<unsigned short>(raw);
  return true;
}

} // namespace

bool Lumo600FirmwareContainerDecoder::readParameterHead(uint32_t type, uint32_t index, unsigned char& leading,
                                                        unsigned short& groupId, unsigned short& parameterId,
                                                        unsigned short& size) {
  ChunkDecoder& c = *getChunkDecoder();
  return seek(type, index) && readU8(c, leading) && readU16(c, groupId) && readU16(c, parameterId) && readU16(c, size);
}

// Stops after the head, so the value itself is not read. The size is reported as stored, without
// the valueCapacity limit: 300 is returned here, while readParameter refuses that chunk.
bool Lumo600FirmwareContainerDecoder::readParameterSize(uint32_t type, uint32_t index, unsigned short& size) {
  unsigned char leading = 0;
  unsigned short groupId = 0, parameterId = 0;
  return readParameterHead(type, index, leading, groupId, parameterId, size);
}

bool Lumo600FirmwareContainerDecoder::readParameter(uint32_t type, uint32_t index, unsigned char& leading,
                                                    unsigned short& groupId, unsigned short& parameterId,
                                                    unsigned short& size, void* value) {
  unsigned short stored = 0;
  // The caller passes no buffer length, so value must have room for valueCapacity bytes. A stored
  // size of 256 still passes, 257 fails before anything is written to value.
  if (!value || !readParameterHead(type, index, leading, groupId, parameterId, stored) || stored > valueCapacity) {
    return false;
  }
  // Set only once the limit has been checked, so a refused size never reaches the caller.
  size = stored;
  return getChunkDecoder()->readBytes(value, stored);
}

int Lumo600FirmwareContainerDecoder::getUpdateConfigurationParameterCount() const {
  return getChunkCount(static_cast<int>(types::updateConfigurationParameter));
}

bool Lumo600FirmwareContainerDecoder::getUpdateConfigurationParameter(uint32_t index, unsigned char& leading,
                                                                      unsigned short& groupId,
                                                                      unsigned short& parameterId,
                                                                      unsigned short& size, void* value) {
  // Shares its layout with the plain configuration parameters; only the chunk type differs.
  return readParameter(types::updateConfigurationParameter, index, leading, groupId, parameterId, size, value);
}

bool Lumo600FirmwareContainerDecoder::getUpdateConfigurationParameterSize(uint32_t index, unsigned short& size) {
  return readParameterSize(types::updateConfigurationParameter, index, size);
}

int Lumo600FirmwareContainerDecoder::getConfigurationParameterCount() const {
  return getChunkCount(static_cast<int>(types::configurationParameter));
}

bool Lumo600FirmwareContainerDecoder::getConfigurationParameter(uint32_t index, unsigned char& leading,
                                                                unsigned short& groupId, unsigned short& parameterId,
                                                                unsigned short& size, void* value) {
  return readParameter(types::configurationParameter, index, leading, groupId, parameterId, size, value);
}

bool Lumo600FirmwareContainerDecoder::getConfigurationParameterSize(uint32_t index, unsigned short& size) {
  return readParameterSize(types::configurationParameter, index, size);
}

int Lumo600FirmwareContainerDecoder::getConfigurationParameterDefinitionCount() const {
  return getChunkCount(static_cast<int>(types::parameterDefinition));
}

bool Lumo600FirmwareContainerDecoder::getConfigurationParameterDefinition(
    uint32_t index, unsigned char& leading, unsigned short& groupId, unsigned short& parameterId, char* name,
    unsigned short nameCapacity, int& dataType, unsigned short& count, int& updateType, int32_t& minimum,
    int32_t& maximum, int32_t& defaultValue, unsigned short& defaultSize, void* defaultData) {
  ChunkDecoder& c = *getChunkDecoder();
  if (!name || !defaultData || nameCapacity == 0) return false;
  // readAsciiString takes its capacity as a short. Without the limit, 40000 would become -25536;
  // with it, 32767 is passed.
  const short capacity = static_cast<short>(nameCapacity > SHRT_MAX ? SHRT_MAX : nameCapacity);
  unsigned short stored = 0;
  // The name has to be read even if the caller only wants later fields, since those follow it in
  // the chunk. The size of the default data comes last and is held in stored until it has passed
  // the limit.
  if (!(seek(types::parameterDefinition, index) && readU8(c, leading) && readU16(c, groupId) &&
        readU16(c, parameterId) && c.readAsciiString(name, capacity) && c.readInt(&dataType) && readU16(c, count) &&
        c.readInt(&updateType) && c.readInt(&minimum) && c.readInt(&maximum) && c.readInt(&defaultValue) &&
        readU16(c, stored)) ||
      stored > valueCapacity) {
    return false;
  }
  defaultSize = stored;
  // defaultData needs room for valueCapacity bytes, as no length is passed for it.
  return c.readBytes(defaultData, stored);
}

int Lumo600FirmwareContainerDecoder::getConfigurationParameterGroupDefinitionCount() const {
  return getChunkCount(static_cast<int>(types::parameterGroupDefinition));
}

bool Lumo600FirmwareContainerDecoder::getConfigurationParameterGroupDefinition(uint32_t index,
                                                                               unsigned char& leading,
                                                                               unsigned short& groupId, char* name,
                                                                               unsigned short nameCapacity) {
  ChunkDecoder& c = *getChunkDecoder();
  if (!name || nameCapacity == 0) return false;
  const short capacity = static_cast<short>(nameCapacity > SHRT_MAX ? SHRT_MAX : nameCapacity);
  // A group definition ends its reads with the name; it has no size or value to check.
  return seek(types::parameterGroupDefinition, index) && readU8(c, leading) && readU16(c, groupId) &&
         c.readAsciiString(name, capacity);
}

int Lumo600FirmwareContainerDecoder::getSensorInfoFileDataCount() const {
  return getChunkCount(static_cast<int>(types::sensorInformation));
}

bool Lumo600FirmwareContainerDecoder::getSensorInfoFileData(unsigned int index, unsigned char& key,
                                                            unsigned int& value) {
  ChunkDecoder& c = *getChunkDecoder();
  int raw = 0;
  // raw keeps value unchanged when the read fails, although key may already be overwritten. The
  // cast below keeps the bits, so a stored -1 is returned as 4294967295.
  if (!(seek(types::sensorInformation, index) && readU8(c, key) && c.readInt(&raw))) return false;
  value = static_cast<unsigned int>(raw);
  return true;
}

} // namespace zent::legacy
