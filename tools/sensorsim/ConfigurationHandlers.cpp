/*
 * Answers a sensor's configuration messages from a ConfigurationState that the caller can script
 * with faults. addConfigurationHandlers() creates that state and registers one handler per version
 * and command; the handlers share it and take its mutex. A request's ids are resolved through
 * findParameter() or the id lists, and the answer is built byte by byte in little-endian order.
 * Writes change the ram, 'w' copies ram to flash and 'r' copies it back. setParameterFromText()
 * and setGroupIdentity() change the same state without a message and update the flash themselves.
 */
#include "tools/sensorsim/ConfigurationHandlers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "vantel/utp/UtpConfigMessages.h"
#include "vantel/utp/UtpMessageSupportMessages.h"

namespace zent::sensorsim {

using namespace utp;
using configuration::ParameterGroup;
using Key = ConfigurationState::Key;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t oversizedLength = 300;

void put8(Bytes& out, uint8_t value) { out.push_back(value); }
// Low byte first: 0x1234 goes out as 34 12.
void put16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
// The value is made unsigned before the shift, so negative numbers keep their two's complement
// bytes: -2 goes out as FE FF FF FF.
void put32(Bytes& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}
void putBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Gives 0xFFFF when the payload ends before both bytes, so at = 2 needs a payload of at least 4.
// Callers look that number up like any other id and need no length check of their own.
uint16_t read16(const Utp20Message& request, uint16_t at) {
  if (request.getPayloadLen() < at + 2) return 0xFFFF;
  const auto* p = reinterpret_cast<const uint8_t*>(request.getPayload()) + at;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// One parameter as the sensor holds it.
struct Parameter {
  ParameterGroup::DataType type = ParameterGroup::UBYTE;
  uint16_t count = 1;
  uint8_t updateType = 2;
  int32_t minValue = 0, maxValue = 0, defaultValue = 0;
  Bytes arrayDefault;  // for a count other than 1
  Bytes value;
  Bytes defaultBytes;  // the value at its default; empty when unknown
  bool isString = false;
};

// Returns a copy, so later writes do not show in it. The lacking sets come first and hide a
// parameter wherever it is defined; after them a sensor-only entry wins over a definition in the
// ram.
std::optional<Parameter> findParameter(ConfigurationState& state, Key key) {
  if (state.lacking.count(key) != 0 || state.lackingGroups.count(key.first) != 0) return std::nullopt;
  if (auto only = state.sensorOnly.find(key); only != state.sensorOnly.end()) {
    const auto& p = only->second;
    Parameter found{p.type, p.count, p.updateType, p.minValue, p.maxValue, p.defaultValue, {}, p.value, {}, false};
    // A sensor-only array reports zeros as its default. Its defaultBytes stay empty, so a group
    // reply does not shorten it as being at its default.
    if (p.count != 1) found.arrayDefault.assign(p.value.size(), 0);
    return found;
  }
  const ParameterGroup* group = state.ram.getParameterGroup(key.first);
  const auto* d = group ? group->_getParameterDefinition(key.second) : nullptr;
  if (d == nullptr) return std::nullopt;
  Parameter found{d->type, d->count, static_cast<uint8_t>(d->updateType), d->minValue, d->maxValue,
                  d->defaultValue, {}, Bytes(d->size), Bytes(d->size), d->isString};
  // An array whose definition has no default of its own gets zeros. A single value leaves
  // arrayDefault empty, which putDescription() sends as length 0.
  if (d->count != 1) {
    found.arrayDefault.assign(d->size, 0);
    if (d->arrayDefault) std::memcpy(found.arrayDefault.data(), d->arrayDefault.get(), d->size);
  }
  (void)group->getRawArray(key.second, found.value.data());
  (void)state.defaults.getParameterGroup(key.first)->getRawArray(key.second, found.defaultBytes.data());
  // Done after the real value was read, so the 300 bytes replace it in this copy alone and the ram
  // keeps what it had.
  if (state.oversized.count(key) != 0) found.value.assign(oversizedLength, 'x');
  return found;
}

// The set merges ids known from both sources and sorts them in ascending order. Lacking groups are
// erased last, so they disappear whichever source named them.
std::set<uint16_t> groupIds(const ConfigurationState& state) {
  std::set<uint16_t> ids;
  for (unsigned short i = 0; i < state.ram.getGroupCount(); ++i) ids.insert(state.ram.getGroupId(i));
  for (const auto& [key, parameter] : state.sensorOnly) ids.insert(key.first);
  for (uint16_t lacking : state.lackingGroups) ids.erase(lacking);
  return ids;
}

// Ascending and without duplicates; empty for an unknown or lacking group. groupReply() uses the
// result of findParameter() for these ids without a check, so both functions have to leave out the
// same parameters.
std::vector<uint16_t> parameterIds(const ConfigurationState& state, uint16_t groupId) {
  std::set<uint16_t> ids;
  if (state.lackingGroups.count(groupId) != 0) return {};
  if (const ParameterGroup* group = state.ram.getParameterGroup(groupId)) {
    for (const auto& [id, definition] : group->_getParameterDefinitions()) ids.insert(id);
  }
  for (const auto& [key, parameter] : state.sensorOnly) {
    if (key.first == groupId) ids.insert(key.second);
  }
  for (const auto& key : state.lacking) {
    if (key.first == groupId) ids.erase(key.second);
  }
  return {ids.begin(), ids.end()};
}

// The ram's name wins; otherwise the first sensor-only parameter of the group supplies it. This
// does not look at lackingGroups, so callers check that the group exists.
std::string groupName(const ConfigurationState& state, uint16_t groupId) {
  if (const ParameterGroup* group = state.ram.getParameterGroup(groupId)) return group->getGroupName();
  for (const auto& [key, parameter] : state.sensorOnly) {
    if (key.first == groupId) return parameter.groupName;
  }
  return {};
}

// Looks in the same order as findParameter(), so that name and value belong to the same parameter.
std::string parameterName(const ConfigurationState& state, Key key) {
  if (auto only = state.sensorOnly.find(key); only != state.sensorOnly.end()) return only->second.name;
  const ParameterGroup* group = state.ram.getParameterGroup(key.first);
  return group ? group->getParamName(key.second) : std::string();
}

// A write as the sensor takes it: false when it refuses the value.
bool store(ConfigurationState& state, Key key, const uint8_t* bytes, uint16_t length) {
  if (state.rejected.count(key) != 0 || state.lacking.count(key) != 0) return false;
  if (auto only = state.sensorOnly.find(key); only != state.sensorOnly.end()) {
    Bytes& value = only->second.value;
    // A shorter value is accepted and filled up with zeros: two bytes written to a parameter of
    // four leave the last two at 0. A longer one is refused before anything changes.
    if (length > value.size()) return false;
    std::fill(value.begin(), value.end(), 0);
    std::copy(bytes, bytes + length, value.begin());
    return true;
  }
  ParameterGroup* group = state.ram.getWritableParameterGroup(key.first);
  const auto* d = group ? group->_getParameterDefinition(key.second) : nullptr;
  if (d == nullptr || length > d->size) return false;
  // This flag is the lock that the PC works with: 'j' sets it and 'i' clears it. It is separate
  // from the unlocking of the ram that lets the simulator write its own factory data.
  if (d->updateType == ParameterGroup::IMMANENT && state.immanentLocked) return false;
  Bytes value(d->size, 0);
  std::copy(bytes, bytes + length, value.begin());
  // The sensor takes the write but keeps less: with a limit of 100, a written 250 is stored as 100
  // and still reported as success, so only reading back reveals it. The comparison is unsigned,
  // and the size limit keeps the copy within the four bytes of number.
  if (auto clamp = state.clampAbove.find(key); clamp != state.clampAbove.end() && d->size <= 4) {
    uint32_t number = 0;
    std::memcpy(&number, value.data(), d->size);
    number = std::min(number, clamp->second);
    std::memcpy(value.data(), &number, d->size);
  }
  (void)group->setRawArray(key.second, value.data());
  return true;
}

// Version 0x10 sends the type in two bytes, the parts of version 0x12 in one. The other fields are
// the same, so the array default starts after 21 or 20 bytes.
void putDescription(Bytes& out, const Parameter& p, bool wideType) {
  wideType ? put16(out, static_cast<uint16_t>(p.type)) : put8(out, static_cast<uint8_t>(p.type));
  put16(out, p.count);
  // The length comes from the value as held now, so an oversized parameter is described with 300
  // bytes too.
  put16(out, static_cast<uint16_t>(p.value.size()));
  put32(out, p.minValue);
  put32(out, p.maxValue);
  put32(out, p.defaultValue);
  put8(out, p.updateType);
  put16(out, static_cast<uint16_t>(p.arrayDefault.size()));
  putBytes(out, p.arrayDefault);
}

// Wraps a payload into a single reply without delay, on the level on which the request came.
std::vector<Reply> one(SimulatedSensor& sensor, const Utp20Message& request, int level, uint8_t version,
                       uint8_t command, const Bytes& payload) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0,
                          sensor.makeReply(request, 'K', version, command, payload.data(),
                                           static_cast<uint16_t>(payload.size()))});
  return replies;
}

// Repeats the ids from the request, so that the PC can tell which parameter was refused. Requests
// for a whole group pass 0 as the parameter.
std::vector<Reply> refusal(SimulatedSensor& sensor, const Utp20Message& request, int level, Key key) {
  Bytes payload;
  put16(payload, key.first);
  put16(payload, key.second);
  return one(sensor, request, level, 0x10, '!', payload);
}

// The group id comes first, then the parameter id: the bytes 05 00 03 01 address parameter 259 of
// group 5.
Key addressed(const Utp20Message& request) { return {read16(request, 0), read16(request, 2)}; }

// The parts of a group reply, one per parameter, with the scripted part fault applied.
std::vector<Reply> groupReply(SimulatedSensor& sensor, ConfigurationState& state, const Utp20Message& request,
                              int level, uint8_t command,
                              const std::function<void(Bytes&, Key, const Parameter&)>& body) {
  const uint16_t groupId = read16(request, 0);
  // Counts description and value requests together, for all groups, and also while no fault is
  // set.
  const int requestNumber = ++state.groupRequests;
  const auto& fault = state.partFault;
  // With requests at 0 the fault stays for good. With 2, the first two group requests are spoiled
  // and the third is answered whole, so a repeated request can succeed.
  const bool faulty = fault.kind != ConfigurationState::PartFault::Kind::None &&
                      (fault.requests == 0 || requestNumber <= fault.requests);
  const std::vector<uint16_t> ids = parameterIds(state, groupId);
  const auto count = static_cast<uint16_t>(ids.size());
  std::vector<Reply> replies;
  // A group without parameters gives no parts at all, so a request for an unknown group stays
  // unanswered.
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t number = static_cast<uint16_t>(i + 1);
    const auto parameter = findParameter(state, {groupId, ids[i]});
    using Kind = ConfigurationState::PartFault::Kind;
    const bool hit = faulty && fault.part == number;
    // The other parts keep their numbers and the full count: with part 2 of 3 lost, the PC sees 1
    // of 3 and 3 of 3.
    if (hit && fault.kind == Kind::Lost) continue;
    Bytes payload;
    put16(payload, groupId);
    // Part 2 is then numbered 1026.
    put16(payload, hit && fault.kind == Kind::NumberAbove1023 ? static_cast<uint16_t>(1024 + number) : number);
    // Only the faulty part differs: one of three parts claims a count of 4 while the others say 3.
    put16(payload, hit && fault.kind == Kind::ContradictingCount ? static_cast<uint16_t>(count + 1) : count);
    put16(payload, ids[i]);
    body(payload, {groupId, ids[i]}, *parameter);
    replies.push_back(Reply{level, 0,
                            sensor.makeReply(request, 'K', 0x12, command, payload.data(),
                                             static_cast<uint16_t>(payload.size()))});
  }
  return replies;
}

} // namespace

// The returned state is shared with the handlers and lives as long as either side holds it.
// Whoever changes it while the sensor is answering has to lock its mutex.
std::shared_ptr<ConfigurationState> addConfigurationHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<ConfigurationState>();
  {
    // The sensor writes its own factory data.
    state->ram.unlockImmanentData();
    signed char serial[16] = {};
    // At most 15 characters are copied, so the last of the 16 bytes stays 0 and ends the text.
    std::memcpy(serial, sensor.getSerialNumber().data(), std::min<size_t>(sensor.getSerialNumber().size(), 15));
    (void)state->ram.getWriteableComponentGroup()->setSensorSerial(serial);
    // Without this copy, a restore from flash would lose the serial number.
    state->flash = state->ram;
  }
  using Handler = std::function<std::vector<Reply>(SimulatedSensor&, ConfigurationState&, const Utp20Message&, int)>;
  // The lock is held for the whole handler, so a request sees one consistent state. std::mutex is
  // not recursive: a handler must not lock it again or call setParameterFromText().
  const auto add = [&sensor, state](uint8_t version, uint8_t command, Handler handler) {
    sensor.setHandler('K', version, command, [state, handler](SimulatedSensor& s, const Utp20Message& request, int level) {
      std::lock_guard<std::mutex> guard(state->mutex);
      return handler(s, *state, request, level);
    });
  };

  add(0x10, 'm', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const Key key = addressed(request);
    // Has to come before the name, because parameterName() gives just an empty string for an
    // unknown parameter.
    if (!findParameter(st, key)) return refusal(s, request, level, key);
    const std::string name = parameterName(st, key);
    Bytes payload;
    put16(payload, key.first);
    put16(payload, key.second);
    put16(payload, static_cast<uint16_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return one(s, request, level, 0x10, 'M', payload);
  });
  add(0x10, 'n', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const uint16_t groupId = read16(request, 0);
    // Goes by groupIds() and not by the name, since groupName() would still find a lacking group
    // in the ram.
    if (groupIds(st).count(groupId) == 0) return refusal(s, request, level, {groupId, 0});
    const std::string name = groupName(st, groupId);
    Bytes payload;
    put16(payload, groupId);
    put16(payload, static_cast<uint16_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return one(s, request, level, 0x10, 'N', payload);
  });
  add(0x10, 'd', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const Key key = addressed(request);
    const auto parameter = findParameter(st, key);
    if (!parameter) return refusal(s, request, level, key);
    Bytes payload;
    put16(payload, key.first);
    put16(payload, key.second);
    putDescription(payload, *parameter, true);
    return one(s, request, level, 0x10, 'D', payload);
  });
  add(0x10, 'g', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const Key key = addressed(request);
    const auto parameter = findParameter(st, key);
    if (!parameter) return refusal(s, request, level, key);
    Bytes payload;
    put16(payload, key.first);
    put16(payload, key.second);
    // The value goes out in full length, with the zeros that fill up a string; only version 0x12
    // can cut them off.
    put16(payload, static_cast<uint16_t>(parameter->value.size()));
    putBytes(payload, parameter->value);
    return one(s, request, level, 0x10, 'G', payload);
  });
  add(0x10, 's', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const Key key = addressed(request);
    const UtpSetConfigToRamRequestMessage set(&request);
    uint16_t length = 0, copied = 0;
    uint8_t bytes[Utp20Message::capacity];
    // store() comes last, so a request that carries fewer bytes than its length field says is
    // refused without changing the ram.
    if (!set.getLength(length) || !set.getValue(bytes, sizeof bytes, &copied) || copied != length ||
        !store(st, key, bytes, length)) {
      return refusal(s, request, level, key);
    }
    Bytes payload;
    put16(payload, key.first);
    put16(payload, key.second);
    // Confirms the length that was sent, not the value kept, which may have been clamped or filled
    // up.
    put16(payload, length);
    return one(s, request, level, 0x10, 'S', payload);
  });
  add(0x10, 'o', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const auto ids = groupIds(st);
    Bytes payload;
    // The count goes first, then two bytes for each id in ascending order: groups 3 and 7 give 02
    // 00 03 00 07 00.
    put16(payload, static_cast<uint16_t>(ids.size()));
    for (const uint16_t id : ids) put16(payload, id);
    return one(s, request, level, 0x10, 'O', payload);
  });
  add(0x10, 'p', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const uint16_t groupId = read16(request, 0);
    // An unknown group is not refused here; it is answered with a count of 0.
    const auto ids = parameterIds(st, groupId);
    Bytes payload;
    put16(payload, groupId);
    put16(payload, static_cast<uint16_t>(ids.size()));
    for (const uint16_t id : ids) put16(payload, id);
    return one(s, request, level, 0x10, 'P', payload);
  });
  add(0x10, 'w', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    // A failed save leaves both the flash and the counter as they were.
    if (st.saveFails) return one(s, request, level, 0x10, '!', {});
    ++st.saves;
    st.flash = st.ram;
    return one(s, request, level, 0x10, 'W', {});
  });
  add(0x10, 'r', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    ++st.restores;
    // Replaces the whole ram, so every write since the last copy to flash is dropped.
    st.ram = st.flash;
    return one(s, request, level, 0x10, 'R', {});
  });
  add(0x10, 'a', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    // Activation is only counted; values written with 's' are already in the ram that the other
    // handlers read.
    ++st.activations;
    return one(s, request, level, 0x10, 'A', {});
  });
  add(0x10, 'j', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    // From here on store() refuses immanent parameters, until a correct answer arrives with 'i'.
    st.immanentLocked = true;
    return one(s, request, level, 0x10, 'J', {});
  });
  add(0x10, 'k', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    // One byte is too short even for the two-byte length that normally starts this reply.
    if (st.shortPuzzleReply) return one(s, request, level, 0x10, 'K', {0x08});
    Bytes payload;
    put16(payload, static_cast<uint16_t>(st.puzzle.size()));
    putBytes(payload, st.puzzle);
    return one(s, request, level, 0x10, 'K', payload);
  });
  add(0x10, 'i', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    const UtpUnlockImmanentDataRequestMessage unlock(&request);
    uint16_t length = 0, copied = 0;
    // Sized for the largest possible key, then cut down to the bytes that were really copied.
    Bytes answer(Utp20Message::capacity);
    if (!unlock.getKeyLen(length) || !unlock.getKey(answer.data(), static_cast<uint16_t>(answer.size()), &copied)) {
      return one(s, request, level, 0x10, '!', {});
    }
    answer.resize(copied);
    // Recorded before it is judged, so refused answers are listed too; a request whose key cannot
    // be read is not.
    st.answersSeen.push_back(answer);
    // A key shorter than its stated length is refused, and so is every answer while no
    // acceptsAnswer function is set.
    if (copied != length || !st.acceptsAnswer || !st.acceptsAnswer(st.puzzle, answer)) {
      return one(s, request, level, 0x10, '!', {});
    }
    st.immanentLocked = false;
    return one(s, request, level, 0x10, 'I', {});
  });

  add(0x12, 'd', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    return groupReply(s, st, request, level, 'D',
                      [](Bytes& payload, Key, const Parameter& p) { putDescription(payload, p, false); });
  });
  add(0x12, 'g', [](SimulatedSensor& s, ConfigurationState& st, const Utp20Message& request, int level) {
    // No reply at all, so the PC runs into its timeout. groupReply() is not reached, so the
    // request does not count towards the part fault.
    if (st.silentGroupValues.count(read16(request, 0)) != 0) return std::vector<Reply>{};
    // Both option bytes may be left out and then count as off: the payload 05 00 01 asks for group
    // 5 with cut strings, but with values at their default sent in full.
    const bool truncateStrings = request.getPayloadLen() > 2 && request.getPayload()[2] != 0;
    const bool emptyIfDefault = request.getPayloadLen() > 3 && request.getPayload()[3] != 0;
    return groupReply(s, st, request, level, 'G',
                      [truncateStrings, emptyIfDefault](Bytes& payload, Key, const Parameter& p) {
                        Bytes value = p.value;
                        if (truncateStrings && p.isString) {
                          // Keeps what stands before the first zero, or the whole value when there
                          // is none.
                          value.resize(std::find(value.begin(), value.end(), 0) - value.begin());
                        }
                        // A parameter at its default comes as the empty value: no bytes, defined length 0.
                        const bool atDefault = emptyIfDefault && !p.defaultBytes.empty() && p.value == p.defaultBytes;
                        if (atDefault) value.clear();
                        // The defined length comes before the number of bytes sent: a string of 8
                        // bytes holding "Lumo" gives 8, then 4 and the four letters. At the
                        // default both are 0, whatever was cut before.
                        put16(payload, static_cast<uint16_t>(atDefault ? 0 : p.value.size()));
                        put16(payload, static_cast<uint16_t>(value.size()));
                        putBytes(payload, value);
                      });
  });

  // Registered without the add helper, so it has to lock the mutex itself.
  sensor.setHandler('u', 0x10, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpCheckMessageSupportRequestMessage check(&request);
    uint8_t type = 0, version = 0, command = 0;
    // An incomplete question gets no reply.
    if (!check.getCommandChar(type) || !check.getVersionByte(version) || !check.getSubCommandChar(command)) return std::vector<Reply>{};
    // Support is judged by type and version alone; the command is only repeated in the answer.
    bool supported = type == 'K' && version == 0x10;
    {
      // The flag may be changed while the sensor runs. It affects just this answer: the handlers
      // of version 0x12 stay registered either way.
      std::lock_guard<std::mutex> guard(state->mutex);
      supported = supported || (type == 'K' && version == 0x12 && state->groupRequestsSupported);
    }
    const Bytes payload{type, version, command, static_cast<uint8_t>(supported ? 1 : 0)};
    std::vector<Reply> replies;
    replies.push_back(Reply{level, 0, s.makeReply(request, 'u', 0x10, 'S', payload.data(), 4)});
    return replies;
  });
  return state;
}

namespace {

// A number in decimal or 0x hexadecimal, the whole text.
std::optional<long long> numberOf(const std::string& text) {
  // strtoll would read an empty text as 0 and stop at its end, which would pass the check below.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it, so an old error would make a
  // good number fail.
  errno = 0;
  // Base 0 takes the base from the prefix: "0x1F" gives 31, and a leading 0 means octal, so "010"
  // gives 8.
  const long long number = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return number;
}

// One element of a parameter's value, little-endian as the sensor holds it.
bool putElement(Bytes& out, ParameterGroup::DataType type, uint16_t elementSize, const std::string& text) {
  if (type == ParameterGroup::FLOAT || type == ParameterGroup::DOUBLE) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') return false;
    uint8_t bytes[8];
    if (type == ParameterGroup::FLOAT) {
      const auto single = static_cast<float>(number);
      std::memcpy(bytes, &single, sizeof single);
    } else {
      std::memcpy(bytes, &number, sizeof number);
    }
    // elementSize has to match the type, 4 for FLOAT and 8 for DOUBLE, because that many bytes
    // were filled above.
    out.insert(out.end(), bytes, bytes + elementSize);
    return true;
  }
  const auto number = numberOf(text);
  if (!number) return false;
  // Takes the lowest elementSize bytes: with two bytes, 1000 becomes E8 03 and -2 becomes FE FF.
  for (uint16_t i = 0; i < elementSize; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(*number) >> (8 * i)));
  return true;
}

} // namespace

// Group and parameter may each be a number or a name; text that reads as a number is taken as an
// id. The error text is written only when the result is false.
bool setParameterFromText(ConfigurationState& state, const std::string& group, const std::string& parameter,
                          const std::string& value, std::string& error) {
  std::lock_guard<std::mutex> guard(state.mutex);
  const auto groupNumber = numberOf(group);
  ParameterGroup* target = groupNumber ? state.ram.getWritableParameterGroup(static_cast<unsigned short>(*groupNumber))
                                       : state.ram.getWritableParameterGroup(group);
  if (target == nullptr) {
    error = "unknown group " + group;
    return false;
  }
  const auto parameterNumber = numberOf(parameter);
  const unsigned short id =
      parameterNumber ? static_cast<unsigned short>(*parameterNumber) : target->getParamId(parameter);
  const auto* d = target->_getParameterDefinition(id);
  if (d == nullptr) {
    error = "unknown parameter " + parameter + " in group " + group;
    return false;
  }
  Bytes bytes;
  if (d->isString) {
    // One byte stays free for the closing zero, so a parameter of 16 bytes takes up to 15
    // characters.
    if (value.size() >= d->size) {
      error = "text longer than " + std::to_string(d->size - 1) + " characters for " + parameter;
      return false;
    }
    bytes.assign(value.begin(), value.end());
  } else {
    const ParameterGroup::DataType element = ParameterGroup::getElementType(d->type);
    size_t start = 0;
    // Walks through the elements between commas: "1,2,3" is read from positions 0, 2 and 4. An
    // empty element, as in "1,,2" or after a trailing comma, is refused by putElement().
    for (;;) {
      const size_t comma = value.find(',', start);
      if (!putElement(bytes, element, d->elementSize, value.substr(start, comma - start))) {
        error = "not a value of " + parameter + ": " + value;
        return false;
      }
      // Without a further comma, substr() has already taken the rest of the text, so this was the
      // last element.
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (bytes.size() > d->size) {
      error = "more than " + std::to_string(d->count) + " values for " + parameter;
      return false;
    }
  }
  // Fewer values than the parameter holds are allowed, and the rest becomes 0: "1,2" for four
  // two-byte elements gives 01 00 02 00 and four zeros.
  bytes.resize(d->size, 0);
  (void)target->setRawArray(id, bytes.data());
  // The value is read back because the result of setRawArray() is not used; a value that was not
  // taken as given shows up as a difference.
  Bytes stored(d->size);
  (void)target->getRawArray(id, stored.data());
  if (stored != bytes) {
    error = "the configuration refuses " + value + " for " + parameter;
    return false;
  }
  // Copies the whole ram, so earlier writes that were not yet saved reach the flash too. The saves
  // counter does not move, as it counts requests from the PC.
  state.flash = state.ram;
  return true;
}

void setGroupIdentity(ConfigurationState& state, const MacAddress& mac, const std::vector<MacAddress>& members,
                      uint8_t ownAddress) {
  std::lock_guard<std::mutex> guard(state.mutex);
  // Unlocks the ram for the simulator's own writes; immanentLocked is not touched, so what the PC
  // may write stays the same.
  state.ram.unlockImmanentData();
  auto& communication = *state.ram.getWriteableCommunicationGroup();
  // One buffer serves all the addresses and is filled again before each call; a MacAddress must
  // not be longer than its 6 bytes.
  unsigned char bytes[6];
  std::copy(mac.begin(), mac.end(), bytes);
  (void)communication.setMacAddr(bytes);
  (void)communication.setSensorCount(static_cast<unsigned char>(members.size()));
  // A member's position in the list is its index in the group. Index and count are passed as
  // unsigned char, so the list may have at most 255 members.
  for (size_t i = 0; i < members.size(); ++i) {
    std::copy(members[i].begin(), members[i].end(), bytes);
    (void)communication.setSensorMac(static_cast<unsigned char>(i), bytes);
  }
  (void)communication.setOwnUtpAddr(ownAddress);
  // Keeps the identity when the PC later restores the ram from flash.
  state.flash = state.ram;
}

} // namespace zent::sensorsim
