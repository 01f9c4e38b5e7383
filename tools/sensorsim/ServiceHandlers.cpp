/*
 * Lets a simulated sensor answer service requests out of one ServiceState that its handlers share
 * with the caller. addServiceHandlers makes the state, enters a lambda for each request code with
 * setHandler and returns the state, so a value stored by a set request is what the next get
 * request reports. The handlers run from SimulatedSensor::handle, which has let go of the sensor's
 * own mutex by then, and each one holds the state's mutex while it reads or changes the state. A
 * request whose fields cannot be read gets an empty reply list and leaves the state as it was.
 */
#include "tools/sensorsim/ServiceHandlers.h"

#include <algorithm>

#include "vantel/lumo600/UtpDeviceInformationMessages.h"
#include "vantel/utp/UtpCaptureMessages.h"
#include "vantel/utp/UtpPingMessages.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

// Wraps a single message as a reply without delay. Reply holds a unique_ptr and cannot be copied,
// so it is moved in with push_back; an initializer list would need a copy.
std::vector<Reply> one(std::unique_ptr<Utp20Message> message, int level) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0, std::move(message)});
  return replies;
}

// The pointer is valid only while the string lives and stays unchanged, so callers pass a string
// they hold for the whole call.
const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

} // namespace

// Each lambda holds a shared_ptr to the state, so it lives as long as the sensor keeps one of
// these handlers, even when the caller drops the result. A second call on the same sensor replaces
// all these handlers, and the state returned earlier then no longer influences the replies.
std::shared_ptr<ServiceState> addServiceHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<ServiceState>();

  sensor.setHandler('c', 0x10, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // A reference will do here because the lock is held until the response has been built.
    const std::string& name = state->capturedBy;
    return one(std::make_unique<UtpGetCaptureResponseMessage>(request.getSender(), s.getUtpAddress(),
                                                              static_cast<uint16_t>(name.size()), bytesOf(name)),
               level);
  });
  // A capture request overwrites the name of an earlier one without asking who holds the capture.
  // The confirmation 'C' carries the request's payload back unchanged.
  sensor.setHandler('c', 0x10, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetCaptureRequestMessage set(&request);
    uint16_t length = 0;
    if (!set.getAppNameLength(length)) return std::vector<Reply>{};
    std::string name(length, '\0');
    // The buffer has the announced length, but the name is then set to the count reported as
    // copied. That count starts at 0, so with nothing reported the name ends up empty, which reads
    // as not captured.
    uint16_t copied = 0;
    (void)set.getAppName(reinterpret_cast<uint8_t*>(name.data()), length, &copied);
    name.resize(copied);
    std::lock_guard<std::mutex> guard(state->mutex);
    state->capturedBy = name;
    return one(s.makeReply(request, 'c', 0x10, 'C', request.getPayload(), request.getPayloadLen()), level);
  });
  sensor.setHandler('c', 0x10, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // Releases the capture whoever asks, also when there was none, and confirms it with an empty
    // payload.
    state->capturedBy.clear();
    return one(s.makeReply(request, 'c', 0x10, 'R', nullptr, 0), level);
  });

  sensor.setHandler('I', 0x50, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const lumo600::UtpGetDeviceInformationRequestMessage get(&request);
    uint16_t first = 0, second = 0;
    if (!get.getFirstSelector(first) || !get.getSecondSelector(second)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    // The lookup uses find and not operator[], which would enter an empty text for each unknown
    // pair of selectors into the map that tests read back.
    const auto found = state->deviceInfo.find({first, second});
    const std::string text = found == state->deviceInfo.end() ? std::string() : found->second;
    return one(std::make_unique<lumo600::UtpGetDeviceInformationResponseMessage>(
                   request.getSender(), s.getUtpAddress(), first, second, static_cast<uint16_t>(text.size()),
                   bytesOf(text)),
               level);
  });

  sensor.setHandler('U', 0x20, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    return one(std::make_unique<UtpGetWorkingModeResponseMessage>(request.getSender(), s.getUtpAddress(),
                                                                  state->workingMode),
               level);
  });
  sensor.setHandler('U', 0x20, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetWorkingModeRequestMessage set(&request);
    TypedEnum<__working_mode, unsigned char> mode;
    if (!set.getType(mode)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    // The mode is kept as its raw byte, the form the 'g' handler above hands to its response.
    state->workingMode = mode.getValue();
    return one(std::make_unique<UtpSetWorkingModeResponseMessage>(request.getSender(), s.getUtpAddress(), mode),
               level);
  });

  sensor.setHandler('u', 0x10, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpCheckMessageSupportRequestMessage check(&request);
    uint8_t type = 0, version = 0, command = 0;
    if (!check.getCommandChar(type) || !check.getVersionByte(version) || !check.getSubCommandChar(command)) {
      return std::vector<Reply>{};
    }
    std::lock_guard<std::mutex> guard(state->mutex);
    // All three codes must match one entry: with only 'p' 0x10 'p' in the list, a check for 'p'
    // 0x10 'n' is answered with 0.
    const bool known = std::any_of(state->supported.begin(), state->supported.end(), [&](const _messageTypeDef& m) {
      return m.type == type && m.version == version && m.command == command;
    });
    return one(std::make_unique<UtpCheckMessageSupportResponseMessage>(request.getSender(), s.getUtpAddress(), type,
                                                                       version, command, known ? 1 : 0),
               level);
  });
  sensor.setHandler('u', 0x10, 'l', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // The count is passed as a uint8_t, so supported may hold at most 255 entries for the count to
    // agree with the list.
    return one(std::make_unique<UtpListSupportedMessagesReplyMessage>(request.getSender(), s.getUtpAddress(),
                                                                      static_cast<uint8_t>(state->supported.size()),
                                                                      state->supported.data()),
               level);
  });

  sensor.setHandler('p', 0x10, 'n', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpPingNeighbourRequestMessage ping(&request);
    uint8_t neighbour = 0;
    uint16_t length = 0, repetitions = 0, timeout = 0;
    if (!ping.getUtpAddress(neighbour) || !ping.getPingLength(length) || !ping.getRepetitions(repetitions) ||
        !ping.getTimeoutMs(timeout)) {
      return std::vector<Reply>{};
    }
    std::lock_guard<std::mutex> guard(state->mutex);
    // Whether the ping succeeds depends on the address asked for, even when answeringNeighbour
    // puts another one into the reply. For 5 repetitions to a listed neighbour the reply reports 5
    // answers and the average time, by default 2 ms; for an unlisted one it reports 0 and 0. It is
    // sent at once either way, without waiting for the requested timeout.
    const bool answers = state->neighbours.count(neighbour) != 0;
    const uint8_t named = state->answeringNeighbour != 0 ? state->answeringNeighbour : neighbour;
    return one(std::make_unique<UtpPingNeighbourResponseMessage>(
                   request.getSender(), s.getUtpAddress(), named, length, repetitions,
                   static_cast<uint16_t>(answers ? repetitions : 0),
                   static_cast<uint16_t>(answers ? state->neighbourAverageMs : 0)),
               level);
  });
  return state;
}

} // namespace zent::sensorsim
