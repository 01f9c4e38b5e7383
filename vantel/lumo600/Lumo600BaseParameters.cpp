// The sensor's configuration, one request at a time: single parameters, lists, whole groups in
// multi-part replies, the flash commands and the immanent-data lock.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/utp/UtpConfigMessages.h"

namespace zent::lumo600 {

using configuration::ParameterGroup;
using namespace utp;

namespace {

constexpr uint8_t configType = 'K';
// Replies that fit in one message carry this version, parts of a whole-group reply the next one.
// The checks below compare it, so neither kind can be taken for the other.
constexpr uint8_t singleVersion = 0x10;
constexpr uint8_t groupVersion = 0x12;
constexpr uint8_t errorCommand = '!';
// Fewer payload bytes than the head of a group part (group, part number, part count).
constexpr uint16_t groupPartHead = 6;
// An exchange takes no more parts than the received-parts set has places, so that a sensor
// that never sends its last part cannot keep it going.
constexpr size_t maxPartsPerExchange = Lumo600Base::ReceivedParts().size();

using Reply = std::unique_ptr<Utp20Message>;

// Accepts null and answers false, so a lost reply needs no test of its own before this one.
bool isReply(const Utp20Message* reply, uint8_t version, uint8_t command) {
  return reply != nullptr && reply->getType() == configType && reply->getVersion() == version &&
         reply->getCommand() == command;
}

// The reply of a single request that this operation reads: its codes and at least minimum
// payload bytes.
bool isAccepted(const Utp20Message* reply, uint8_t command, uint16_t minimum) {
  return isReply(reply, singleVersion, command) && reply->getPayloadLen() >= minimum;
}

// The length must be exactly zero: a reply with the right codes but with payload is not taken as
// an acknowledgement.
bool isEmptyAcknowledgement(const Utp20Message* reply, uint8_t command) {
  return isReply(reply, singleVersion, command) && reply->getPayloadLen() == 0;
}

// A counted name up to its first zero byte, as much of it as the reply holds.
template <typename Response, std::size_t I>
std::string countedName(const Response& response) {
  // As large as a message can be, so a name cannot outgrow it whatever its count claims.
  uint8_t bytes[Utp20Message::capacity];
  uint16_t copied = 0;
  if (!response.template field<I>(bytes, sizeof bytes, &copied)) return {};
  const auto* text = reinterpret_cast<const char*>(bytes);
  // Without a zero byte std::find returns the end and the whole text is the name, so no terminator
  // is needed. Four bytes 'a', 'b', 0, 'c' give "ab".
  return std::string(text, std::find(text, text + copied, '\0'));
}

// Guards keySolver, which every Lumo600Base object in the process shares.
std::mutex solverMutex;
// Not owned: nothing here deletes it, so whoever sets it must keep it alive until another solver
// or null has been set.
ImmanentDataKeySolver* keySolver = nullptr;

} // namespace

// Records.

Lumo600Base::ParameterInfo::ParameterInfo(const ParameterInfo& other)
    : name(other.name), dataType(other.dataType), arraySize(other.arraySize), totalSize(other.totalSize),
      minValue(other.minValue), maxValue(other.maxValue), defaultValue(other.defaultValue),
      updateType(other.updateType) {
  // The array default is held by a unique pointer, so it is copied byte by byte into memory of its
  // own. setArrayDefault() goes by totalSize, which the initialisers have already filled. For a
  // single element no array default is carried over.
  if (arraySize != 1 && other.arrayDefault) setArrayDefault(other.arrayDefault.get(), other.getArrayDefaultLength());
}

Lumo600Base::ParameterInfo& Lumo600Base::ParameterInfo::operator=(const ParameterInfo& other) {
  // Needed because the reset below would otherwise free the very bytes that are to be copied.
  if (this == &other) return *this;
  name = other.name;
  dataType = other.dataType;
  arraySize = other.arraySize;
  totalSize = other.totalSize;
  minValue = other.minValue;
  maxValue = other.maxValue;
  defaultValue = other.defaultValue;
  updateType = other.updateType;
  // Drops the old default first, so a source without one leaves none behind here.
  arrayDefault.reset();
  arrayDefaultLength = 0;
  if (arraySize != 1 && other.arrayDefault) setArrayDefault(other.arrayDefault.get(), other.getArrayDefaultLength());
  return *this;
}

// totalSize must be set before this call, as it decides how much is kept. The stored length is
// that size, not the length passed in: with totalSize 8 and 3 bytes given, 3 bytes and 5 zeros are
// stored with length 8.
void Lumo600Base::ParameterInfo::setArrayDefault(const uint8_t* bytes, uint16_t length) {
  arrayDefault.reset();
  arrayDefaultLength = 0;
  const uint16_t size = std::min(totalSize, maxParameterValueSize);
  // Leaves no default at all, which is how callers clear it; bytes may be null then.
  if (length == 0 || size == 0) return;
  // make_unique zeroes the array, which supplies the fill behind a default that is too short.
  arrayDefault = std::make_unique<unsigned char[]>(size);
  std::memcpy(arrayDefault.get(), bytes, std::min(length, size));
  arrayDefaultLength = size;
}

// The stored length is cut to the buffer, while the defined length is kept as the sensor gave it
// and can be larger. With length 0 the bytes are not touched.
Lumo600Base::ParameterValue::ParameterValue(unsigned short length, unsigned short definedLength, const void* bytes)
    : len(std::min<uint16_t>(length, maxParameterValueSize)), definedLen(definedLength) {
  if (len > 0) std::memcpy(value, bytes, len);
}

// Copies just the stored bytes and leaves the rest of out as it was. No capacity is passed, so out
// needs room for up to maxParameterValueSize bytes, and a caller who wants zeros behind the value
// must clear it first.
void* Lumo600Base::ParameterValue::getValue(void* out) const {
  if (len > 0) std::memcpy(out, value, len);
  return out;
}

// Single parameters.

SENSOR_RESULT Lumo600Base::getParameterName(uint16_t groupId, uint16_t parameterId, std::string& name) {
  // On any failure name keeps its old content, as it is assigned after the checks.
  Reply reply(sendAndGetServiceReply(new UtpGetParamNameRequestMessage(utpAddress, 0, groupId, parameterId),
                                     utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // Six bytes are the three 16-bit fields in front of the text: group, parameter and count. An
  // empty name is therefore accepted.
  if (!isAccepted(reply.get(), 'M', 6)) return SENSOR_UNEXPECTED_REPLY;
  name = countedName<UtpGetParamNameResponseMessage, 3>(UtpGetParamNameResponseMessage(reply.get()));
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::getGroupName(uint16_t groupId, std::string& name) {
  Reply reply(
      sendAndGetServiceReply(new UtpGetGroupNameRequestMessage(utpAddress, 0, groupId), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // Two bytes fewer than for a parameter name, since there is no parameter id in front of the
  // count.
  if (!isAccepted(reply.get(), 'N', 4)) return SENSOR_UNEXPECTED_REPLY;
  name = countedName<UtpGetGroupNameResponseMessage, 2>(UtpGetGroupNameResponseMessage(reply.get()));
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::describeParameterWithoutName(uint16_t groupId, uint16_t parameterId,
                                                        ParameterInfo& info) {
  Reply reply(sendAndGetServiceReply(new UtpDescribeParameterRequestMessage(utpAddress, 0, groupId, parameterId),
                                     utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!isAccepted(reply.get(), 'D', 4)) return SENSOR_UNEXPECTED_REPLY;
  const UtpDescribeParameterResponseMessage response(reply.get());
  // Everything is decoded into locals first, so a reply that breaks off halfway leaves info as it
  // was.
  uint16_t dataType = 0, arraySize = 0, totalSize = 0, defaultLength = 0;
  int32_t minValue = 0, maxValue = 0, defaultValue = 0;
  uint8_t updateType = 0;
  // The whole description, or nothing of it.
  if (!response.getDataType(dataType) || !response.getArraySize(arraySize) || !response.getTotalSize(totalSize) ||
      !response.getMinValue(minValue) || !response.getMaxValue(maxValue) ||
      !response.getDefaultValue(defaultValue) || !response.getUpdateType(updateType) ||
      !response.getArrayDefaultValueLength(defaultLength)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  info.dataType = static_cast<ParameterGroup::DataType>(dataType);
  info.arraySize = arraySize;
  info.totalSize = totalSize;
  info.minValue = minValue;
  info.maxValue = maxValue;
  info.defaultValue = defaultValue;
  info.updateType = static_cast<ParameterGroup::UpdateType>(updateType);
  // The caller may pass an info that was used before, so its old array default has to go even when
  // this parameter has none.
  info.setArrayDefault(nullptr, 0);
  if (arraySize != 1 && defaultLength != 0) {
    uint8_t bytes[maxParameterValueSize] = {};
    uint16_t copied = 0;
    (void)response.getArrayDefaultValue(bytes, maxParameterValueSize, &copied);
    // Comes after totalSize is assigned, which sets the stored size. A default that arrived short
    // is filled with zeros up to it.
    info.setArrayDefault(bytes, copied);
  }
  return SENSOR_OK;
}

// When the description succeeds and the name request fails, info already holds the new description
// next to its old name.
SENSOR_RESULT Lumo600Base::describeParameter(uint16_t groupId, uint16_t parameterId, ParameterInfo& info,
                                             bool withName) {
  const SENSOR_RESULT described = describeParameterWithoutName(groupId, parameterId, info);
  if (described != SENSOR_OK || !withName) return described;
  return getParameterName(groupId, parameterId, info.name);
}

SENSOR_RESULT Lumo600Base::getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer,
                                                     uint16_t capacity, uint16_t& length, bool stack) {
  // The stack flag picks the exchange the request goes through; the checks on the reply are the
  // same for both.
  auto* request = new UtpGetConfigFromRamRequestMessage(utpAddress, 0, groupId, parameterId);
  Reply reply(stack ? sendAndGetStackReply(request, utpTimeout, 1, true)
                    : sendAndGetServiceReply(request, utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // Set to 0 once a reply is there, so an unusable reply reports no bytes; without a reply length
  // keeps its old value.
  length = 0;
  if (!UtpGetConfigFromRamResponseMessage::isMatchingClass(reply.get())) return SENSOR_UNEXPECTED_REPLY;
  const UtpGetConfigFromRamResponseMessage response(reply.get());
  uint16_t repliedGroup = 0, repliedParameter = 0, announced = 0;
  // The reply must name the pair that was asked for, otherwise the value of one parameter could be
  // stored under another.
  if (!response.getGroupId(repliedGroup) || !response.getParamId(repliedParameter) ||
      !response.getLength(announced) || repliedGroup != groupId || repliedParameter != parameterId) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  // Never more than the reply holds, even when its length field claims more.
  constexpr uint16_t valueOffset = 6;
  // With 10 payload bytes and an announced length of 8, 4 bytes are held. The three getters above
  // have read the 6 bytes in front of the value, so the subtraction does not go below zero.
  const uint16_t held = std::min<uint16_t>(announced, reply->getPayloadLen() - valueOffset);
  // A value that does not fit is refused before anything is written to the buffer, so the caller
  // does not get a cut value that looks whole.
  if (held > capacity) return SENSOR_UNEXPECTED_REPLY;
  uint16_t copied = 0;
  (void)response.getValue(reinterpret_cast<uint8_t*>(buffer), capacity, &copied);
  length = copied;
  return SENSOR_OK;
}

// No capacity is asked for, so the buffer must have room for maxParameterValueSize bytes.
SENSOR_RESULT Lumo600Base::getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer,
                                                     uint16_t& length, bool stack) {
  return getConfigurationParameter(groupId, parameterId, buffer, maxParameterValueSize, length, stack);
}

// The length is dropped as well; a caller who cannot tell from the data how much arrived needs one
// of the other overloads.
SENSOR_RESULT Lumo600Base::getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer,
                                                     bool stack) {
  uint16_t length = 0;
  return getConfigurationParameter(groupId, parameterId, buffer, maxParameterValueSize, length, stack);
}

// Sends the value and waits for a reply that repeats the group and parameter ids. Silence is the
// one outcome that leads to another attempt, up to three in all; any reply, even an unusable one,
// ends the call.
SENSOR_RESULT Lumo600Base::_setConfigurationParameter(uint16_t groupId, uint16_t parameterId, const char* bytes,
                                                      uint16_t length, bool stack, bool acceptRejection,
                                                      bool& rejected) {
  rejected = false;
  constexpr int attempts = 3;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // A new request for each attempt, built from the same bytes, so a repeat after a lost reply
    // sets the same value again.
    auto* request = new UtpSetConfigToRamRequestMessage(utpAddress, 0, groupId, parameterId, length,
                                                        reinterpret_cast<const uint8_t*>(bytes));
    Reply reply(stack ? sendAndGetStackReply(request, utpTimeout, 1, true)
                      : sendAndGetServiceReply(request, utpTimeout, 1, true));
    if (!reply) continue;
    // An error reply with at least 2 payload bytes is a refusal of this parameter. rejected is set
    // either way; acceptRejection just decides whether the result is SENSOR_OK or a failure.
    if (isAccepted(reply.get(), errorCommand, 2)) {
      rejected = true;
      return acceptRejection ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
    }
    if (isAccepted(reply.get(), 'S', 4)) {
      const UtpSetConfigToRamResponseMessage response(reply.get());
      uint16_t repliedGroup = 0, repliedParameter = 0;
      // An acknowledgement for another pair does not prove that this value was taken.
      if (response.getGroupId(repliedGroup) && response.getParamId(repliedParameter) && repliedGroup == groupId &&
          repliedParameter == parameterId) {
        return SENSOR_OK;
      }
    }
    return SENSOR_UNEXPECTED_REPLY;
  }
  return SENSOR_NO_REPLY;
}

SENSOR_RESULT Lumo600Base::setConfigurationParameter(uint16_t groupId, uint16_t parameterId, const char* bytes,
                                                     uint16_t length, bool stack) {
  bool rejected = false;
  return _setConfigurationParameter(groupId, parameterId, bytes, length, stack, false, rejected);
}

// SENSOR_OK here means that the sensor answered, not that it stored the value: the caller has to
// look at rejected too.
SENSOR_RESULT Lumo600Base::setConfigurationParameterIfKnown(uint16_t groupId, uint16_t parameterId,
                                                            const char* bytes, uint16_t length, bool& rejected,
                                                            bool stack) {
  return _setConfigurationParameter(groupId, parameterId, bytes, length, stack, true, rejected);
}

// Lists.

SENSOR_RESULT Lumo600Base::getParameterGroupIds(std::set<uint16_t>& groupIds) {
  // Emptied before the request, so after a failure the set holds no ids from an earlier call.
  groupIds.clear();
  Reply reply(sendAndGetServiceReply(new UtpGetConfigGroupsRequestMessage(utpAddress, 0), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // Two bytes are the count alone, so a sensor that lists no groups is accepted and gives an empty
  // set.
  if (!isAccepted(reply.get(), 'O', 2)) return SENSOR_UNEXPECTED_REPLY;
  const UtpGetConfigGroupsResponseMessage response(reply.get());
  // An id takes two bytes, so half a message's capacity is more than any reply can list.
  uint16_t ids[Utp20Message::capacity / 2];
  uint16_t copied = 0;
  (void)response.getGroupIds(ids, static_cast<uint16_t>(std::size(ids)), &copied);
  // The set sorts the ids and merges duplicates: 7, 3, 7 become 3, 7, and the groups are then read
  // in that order.
  groupIds.insert(ids, ids + copied);
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::getParameterIds(uint16_t groupId, std::set<uint16_t>& parameterIds) {
  Reply reply(sendAndGetServiceReply(new UtpGetConfigGroupParamsRequestMessage(utpAddress, 0, groupId), utpTimeout,
                                     1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // Four bytes are the group id and the count, so a group without parameters is accepted.
  if (!isAccepted(reply.get(), 'P', 4)) return SENSOR_UNEXPECTED_REPLY;
  const UtpGetConfigGroupParamsResponseMessage response(reply.get());
  uint16_t ids[Utp20Message::capacity / 2];
  uint16_t copied = 0;
  (void)response.getParamIds(ids, static_cast<uint16_t>(std::size(ids)), &copied);
  // The ids are added to what the set already holds; a caller who wants this group alone passes an
  // empty set.
  parameterIds.insert(ids, ids + copied);
  return SENSOR_OK;
}

// One request for the list and one for each name. A failure on the way leaves the groups named so
// far in the map, and entries that were there before stay.
SENSOR_RESULT Lumo600Base::getParameterGroups(std::map<uint16_t, std::string>& groups) {
  std::set<uint16_t> ids;
  if (const SENSOR_RESULT listed = getParameterGroupIds(ids); listed != SENSOR_OK) return listed;
  for (const uint16_t id : ids) {
    std::string name;
    if (const SENSOR_RESULT named = getGroupName(id, name); named != SENSOR_OK) return named;
    groups[id] = name;
  }
  return SENSOR_OK;
}

// Costs one request for the list and one for each parameter, twice that with names: 20 parameters
// take 21 requests without names and 41 with them. As with the groups, entries stored before a
// failure remain.
SENSOR_RESULT Lumo600Base::getParameterInfos(uint16_t groupId, GroupParameterInfos& infos, bool withNames) {
  std::set<uint16_t> ids;
  if (const SENSOR_RESULT listed = getParameterIds(groupId, ids); listed != SENSOR_OK) return listed;
  for (const uint16_t id : ids) {
    // A new record each time, so nothing of the previous parameter carries over.
    ParameterInfo info;
    if (const SENSOR_RESULT described = describeParameter(groupId, id, info, withNames); described != SENSOR_OK) {
      return described;
    }
    infos[id] = info;
  }
  return SENSOR_OK;
}

// Whole groups.

namespace {

// What one part of a group reply adds to the output map: true when the part is taken.
bool storePart(const Utp20Message* part, Lumo600Base::GroupParameterInfos& infos) {
  // Of the two storePart() overloads, the type of the output map picks the one that fits the
  // reply. Both decode the part fully before they touch the map, so a part they refuse leaves no
  // trace in it.
  const UtpDescribeGroupParametersResponseMessage response(part);
  uint16_t parameterId = 0, arraySize = 0, totalSize = 0, defaultLength = 0;
  // The data type is one byte in a group part, whereas the single description sends it in two.
  uint8_t dataType = 0, updateType = 0;
  int32_t minValue = 0, maxValue = 0, defaultValue = 0;
  if (!response.getParamId(parameterId) || !response.getDataType(dataType) || !response.getArraySize(arraySize) ||
      !response.getTotalSize(totalSize) || !response.getMinValue(minValue) || !response.getMaxValue(maxValue) ||
      !response.getDefaultValue(defaultValue) || !response.getUpdateType(updateType) ||
      !response.getArrayDefaultValueLength(defaultLength)) {
    return false;
  }
  Lumo600Base::ParameterInfo info;
  info.dataType = static_cast<ParameterGroup::DataType>(dataType);
  info.arraySize = arraySize;
  info.totalSize = totalSize;
  info.minValue = minValue;
  info.maxValue = maxValue;
  info.defaultValue = defaultValue;
  info.updateType = static_cast<ParameterGroup::UpdateType>(updateType);
  if (arraySize != 1 && defaultLength != 0) {
    uint8_t bytes[Lumo600Base::maxParameterValueSize] = {};
    uint16_t copied = 0;
    (void)response.getArrayDefaultValue(bytes, Lumo600Base::maxParameterValueSize, &copied);
    info.setArrayDefault(bytes, copied);
  }
  // A part that arrives again in a repeated exchange overwrites its earlier entry, so retries do
  // not pile up duplicates.
  infos[parameterId] = std::move(info);
  return true;
}

bool storePart(const Utp20Message* part, Lumo600Base::GroupParameterValues& values) {
  const UtpGetGroupConfigFromRamResponseMessage response(part);
  uint16_t parameterId = 0, definedLength = 0, valueLength = 0;
  // The value length is limited to the buffer; the defined length is not, since it is stored as a
  // number and no bytes are read by it.
  if (!response.getParamId(parameterId) || !response.getParamLength(definedLength) ||
      !response.getValueLength(valueLength) || valueLength > Lumo600Base::maxParameterValueSize) {
    return false;
  }
  uint8_t bytes[Lumo600Base::maxParameterValueSize];
  uint16_t copied = 0;
  // A value that the part does not hold whole is no value.
  if (!response.getValue(bytes, Lumo600Base::maxParameterValueSize, &copied) || copied != valueLength) return false;
  values[parameterId] = Lumo600Base::ParameterValue(valueLength, definedLength, bytes);
  return true;
}

// The parts of one group reply, the first of which has come as the exchange's reply.
template <typename Map>
SENSOR_RESULT collectParts(drivers::Sensor& sensor, Reply first, uint8_t command, uint16_t groupId, Map& out,
                           Lumo600Base::ReceivedParts& received, uint16_t& count) {
  // Checks the first part before its head is read. A failure here leaves count at 0, by which
  // readWholeGroup() knows that no part count was learned.
  if (!isReply(first.get(), groupVersion, command) || first->getPayloadLen() < groupPartHead) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  SENSOR_RESULT result = SENSOR_OK;
  bool failed = false;
  Reply part = std::move(first);
  for (size_t taken = 1;; ++taken) {
    // The head is three 16-bit numbers, low byte first: bytes 0x34 0x12 give 0x1234. Each part has
    // passed the length check against groupPartHead before it gets here, so these six reads stay
    // inside the payload.
    const uint8_t* payload = reinterpret_cast<const uint8_t*>(part->getPayload());
    const uint16_t partGroup = static_cast<uint16_t>(payload[0] | payload[1] << 8);
    const uint16_t number = static_cast<uint16_t>(payload[2] | payload[3] << 8);
    const uint16_t partCount = static_cast<uint16_t>(payload[4] | payload[5] << 8);
    // A part of another group must not set the part count either, so it is sorted out before count
    // is looked at.
    bool discard = partGroup != groupId;
    if (!discard) {
      // Zero stands for not known yet. The first part of the right group sets the count and later
      // parts have to agree with it.
      if (count == 0) {
        count = partCount;
      } else if (partCount != count) {
        discard = true;
      }
    }
    // The set has no place for a higher number, so such a part cannot be counted.
    if (!discard) discard = number >= received.size() || !storePart(part.get(), out);
    if (discard) {
      // A discarded part does not end the exchange: the remaining parts are still on their way,
      // and left unread they would get in the way of the next request. The failure is remembered
      // and returned at the end.
      result = SENSOR_INCONSISTENT_REPLY;
      failed = true;
    } else {
      // Marked after storePart() has succeeded, so a number in the set means that its data is in
      // the map.
      received.set(number);
    }
    part.reset();
    // The part whose number equals the count is the last, even if it was discarded itself: with a
    // count of 5, part 5 ends the exchange. Parts lost before it are not noticed here;
    // readWholeGroup() finds them by counting.
    if (number == count) return failed ? SENSOR_INCONSISTENT_REPLY : result;
    // Counts discarded parts too, so the loop ends even if the sensor keeps sending parts that
    // cannot be used.
    if (taken >= maxPartsPerExchange) return SENSOR_INCONSISTENT_REPLY;
    // No new request is sent: the sensor delivers the follow-up parts by itself, and each has its
    // own fixed time to arrive.
    part.reset(sensor.receiveMessage(Lumo600Base::serviceLevel, fixedTimeout(FixedTimeouts::followUpPartMs)));
    // What came before the gap stays in the map and in the received set, so the next exchange has
    // just the missing parts to add.
    if (!part) return SENSOR_INCOMPLETE_REPLY;
    if (!isReply(part.get(), groupVersion, command) || part->getPayloadLen() < groupPartHead) {
      return SENSOR_INCONSISTENT_REPLY;
    }
  }
}

// The retry scheme of a whole-group read around one exchange.
template <typename Map, typename Exchange>
SENSOR_RESULT readWholeGroup(Map& out, bool successNeedsCleanExchange, Exchange exchange) {
  // Cleared once and not for each exchange, because repeated exchanges fill each other's gaps.
  out.clear();
  Lumo600Base::ReceivedParts cumulative;
  int withoutProgress = 0;
  for (;;) {
    const size_t before = cumulative.count();
    Lumo600Base::ReceivedParts received;
    uint16_t count = 0;
    const SENSOR_RESULT result = exchange(received, count);
    // The union over all exchanges: parts 1, 2 and 4 from the first and 3, 4 and 5 from the second
    // make 5 distinct parts, which completes a group with a count of 5.
    cumulative |= received;
    const size_t after = cumulative.count();
    // count comes from the latest exchange and is 0 if that brought no usable part, which cannot
    // count as success. With successNeedsCleanExchange the latest exchange must also have ended
    // without an error; otherwise a full set of parts is enough.
    if (count != 0 && count == after && (!successNeedsCleanExchange || result == SENSOR_OK)) return SENSOR_OK;
    // Not set back when a later exchange does bring something new. Exchanges that add 3, 0, 1, 0
    // and 0 parts end the read after the fifth.
    if (after == before) ++withoutProgress;
    // A clean last exchange does not make a group with parts missing whole.
    if (withoutProgress > 2) return result == SENSOR_OK ? SENSOR_INCOMPLETE_REPLY : result;
  }
}

} // namespace

SENSOR_RESULT Lumo600Base::_describeAllGroupParametersWithoutNames(uint16_t groupId, GroupParameterInfos& infos,
                                                                   ReceivedParts& received, uint16_t& count) {
  count = 0;
  // Held from the request to the last part, because collectParts() takes the follow-up parts
  // straight from the sensor and no other exchange may come between them.
  AccessHold hold(*this);
  Reply first(sendAndGetServiceReply(new UtpDescribeGroupParametersRequestMessage(utpAddress, 0, groupId),
                                     utpTimeout, 1, true));
  if (!first) return SENSOR_NO_REPLY;
  return collectParts(sensor, std::move(first), 'D', groupId, infos, received, count);
}

SENSOR_RESULT Lumo600Base::_readAllGroupParameters(uint16_t groupId, GroupParameterValues& values,
                                                   bool truncateStrings, bool sendEmptyValueIfDefault,
                                                   ReceivedParts& received, uint16_t& count) {
  // Reset for each exchange, since collectParts() takes the count from the first usable part it
  // sees.
  count = 0;
  AccessHold hold(*this);
  Reply first(sendAndGetServiceReply(
      new UtpGetGroupConfigFromRamRequestMessage(utpAddress, 0, groupId, truncateStrings ? uint8_t{1} : uint8_t{0},
                                                 sendEmptyValueIfDefault ? uint8_t{1} : uint8_t{0}),
      utpTimeout, 1, true));
  if (!first) return SENSOR_NO_REPLY;
  return collectParts(sensor, std::move(first), 'G', groupId, values, received, count);
}

SENSOR_RESULT Lumo600Base::describeAllGroupParametersWithoutNames(uint16_t groupId, GroupParameterInfos& infos) {
  // The lambda hands the same map to each exchange, so the parts of earlier ones are kept.
  // Descriptions need a clean last exchange, in contrast to the values below.
  return readWholeGroup(infos, true, [&](ReceivedParts& received, uint16_t& count) {
    return _describeAllGroupParametersWithoutNames(groupId, infos, received, count);
  });
}

SENSOR_RESULT Lumo600Base::readAllGroupParameters(uint16_t groupId, GroupParameterValues& values,
                                                  bool truncateStrings, bool sendEmptyValueIfDefault) {
  // A complete set of values is accepted even if the last exchange broke off or had a part
  // discarded, which can save a further round of requests.
  return readWholeGroup(values, false, [&](ReceivedParts& received, uint16_t& count) {
    return _readAllGroupParameters(groupId, values, truncateStrings, sendEmptyValueIfDefault, received, count);
  });
}

// Flash, activation, immanent data.

namespace {

// Runs one command without parameters that is answered by an empty reply. With errorIsFailure an
// empty error reply becomes SENSOR_ERROR, so the caller can tell a refused command from a garbled
// answer; without it both give SENSOR_UNEXPECTED_REPLY.
template <typename Request>
SENSOR_RESULT acknowledged(Lumo600Base& base, int timeoutMs, uint8_t command, bool errorIsFailure) {
  Reply reply(base.sendAndGetApplReply(new Request(base.getUtpAddress(), 0), timeoutMs, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (isEmptyAcknowledgement(reply.get(), command)) return SENSOR_OK;
  if (errorIsFailure && isEmptyAcknowledgement(reply.get(), errorCommand)) return SENSOR_ERROR;
  return SENSOR_UNEXPECTED_REPLY;
}

} // namespace

// Has a timeout of its own in place of utpTimeout, and is the one command here that reports the
// sensor's error reply as SENSOR_ERROR. Parameters set one by one go to RAM, so they reach the
// flash through this call.
SENSOR_RESULT Lumo600Base::saveConfigurationToFlash() {
  return acknowledged<UtpConfigFromRamToFlashRequestMessage>(*this, fixedTimeout(FixedTimeouts::saveConfigurationToFlashMs),
                                                               'W', true);
}

// Replaces the sensor's RAM values; a copy on the PC is not touched and has to be read again to
// match.
SENSOR_RESULT Lumo600Base::restoreConfigurationFromFlash() {
  return acknowledged<UtpConfigFromFlashToRamRequestMessage>(*this, utpTimeout, 'R', false);
}

SENSOR_RESULT Lumo600Base::activateConfiguration() {
  return acknowledged<UtpActivateRamConfigRequestMessage>(*this, utpTimeout, 'A', false);
}

// Concerns the lock in the sensor. The lock of a PC-side configuration is separate and is handled
// during a configuration read.
SENSOR_RESULT Lumo600Base::lockImmanentData() {
  return acknowledged<UtpLockImmanentDataRequestMessage>(*this, utpTimeout, 'J', false);
}

// puzzle needs room for maxKeyPuzzleSize bytes. It and length are written after all checks have
// passed, so a failure leaves both as they were.
SENSOR_RESULT Lumo600Base::requestKeyPuzzle(uint16_t& length, unsigned char* puzzle) {
  Reply reply(sendAndGetApplReply(new UtpUnlockImmanentDataKeyPuzzleRequestMessage(utpAddress, 0), utpTimeout, 1,
                                  true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!isAccepted(reply.get(), 'K', 2)) return SENSOR_UNEXPECTED_REPLY;
  const UtpUnlockImmanentDataKeyPuzzleResponseMessage response(reply.get());
  uint16_t announced = 0, copied = 0;
  uint8_t bytes[maxKeyPuzzleSize];
  // Only a whole puzzle can be answered.
  if (!response.getPuzzleLen(announced) || announced > maxKeyPuzzleSize ||
      !response.getPuzzle(bytes, maxKeyPuzzleSize, &copied) || copied != announced) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  std::memcpy(puzzle, bytes, copied);
  length = copied;
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::unlockImmanentData(uint16_t length, const unsigned char* answer) {
  // An answer that is too long is refused here, before any message goes out.
  if (length > maxKeyPuzzleSize) return SENSOR_ERROR;
  Reply reply(sendAndGetApplReply(new UtpUnlockImmanentDataRequestMessage(utpAddress, 0, length, answer), utpTimeout,
                                  1, true));
  if (!reply) return SENSOR_NO_REPLY;
  return isEmptyAcknowledgement(reply.get(), 'I') ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
}

// Fetches the puzzle, has the registered solver answer it and sends the answer, which has the same
// length as the puzzle. SENSOR_ERROR means that there was no solver or that it could not solve the
// puzzle.
SENSOR_RESULT Lumo600Base::unlockImmanentData() {
  unsigned char puzzle[maxKeyPuzzleSize] = {};
  unsigned char answer[maxKeyPuzzleSize] = {};
  uint16_t length = 0;
  {
    // Before the puzzle is asked for, so that a host without a solver sends nothing.
    std::lock_guard<std::mutex> guard(solverMutex);
    if (keySolver == nullptr) return SENSOR_ERROR;
  }
  // The mutex is free during this exchange, so setting a solver does not have to wait for the
  // sensor's reply.
  if (const SENSOR_RESULT requested = requestKeyPuzzle(length, puzzle); requested != SENSOR_OK) return requested;
  bool solved = false;
  {
    std::lock_guard<std::mutex> guard(solverMutex);
    // The solver is tested again because it may have been exchanged or removed while the puzzle
    // was on its way. The mutex stays held during the call, so the solver cannot be replaced while
    // it works.
    solved = keySolver != nullptr && keySolver->solveKeyPuzzle(puzzle, length, answer);
  }
  std::memset(puzzle, 0, sizeof puzzle);
  // Without a solution nothing is sent, so the sensor does not see a wrong answer.
  const SENSOR_RESULT result = solved ? unlockImmanentData(length, answer) : SENSOR_ERROR;
  std::memset(answer, 0, sizeof answer);
  return result;
}

// Waits for a running solveKeyPuzzle() to finish. Once this returns, the previous solver is no
// longer in use and its owner may destroy it. A solver must not call this from within
// solveKeyPuzzle(), as that thread already holds the mutex.
void Lumo600Base::setImmanentDataKeySolver(ImmanentDataKeySolver* solver) {
  std::lock_guard<std::mutex> guard(solverMutex);
  keySolver = solver;
}

} // namespace zent::lumo600
