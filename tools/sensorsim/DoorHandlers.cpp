/*
 * Answers the door and hall-sensor requests of a simulated sensor from one DoorSensorState, and
 * builds the messages the sensor sends unasked. addDoorHandlers creates the state and enters
 * lambdas that share it, so what a set stores is what a later get returns. A handler returns no
 * reply when a field of the request cannot be read, and touches the state only under its mutex. A
 * door set can also return a second, delayed reply that makeDoorStatusMessage builds.
 */
#include "tools/sensorsim/DoorHandlers.h"

#include "vantel/utp/UtpHallSensorMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

// Receiver of the spontaneous messages, which go here even when another address sent the door set
// that caused them.
constexpr uint8_t pcAddress = 252;

// Wraps one 'D' message as a reply without delay on the given level. The payload length is cast to
// 16 bits, so a payload must stay below 65536 bytes.
std::vector<Reply> one(SimulatedSensor& sensor, const Utp20Message& request, int level, uint8_t version,
                       uint8_t command, const std::vector<uint8_t>& payload = {}) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0,
                          sensor.makeReply(request, 'D', version, command, payload.data(),
                                           static_cast<uint16_t>(payload.size()))});
  return replies;
}

std::vector<uint8_t> payloadOf(const Utp20Message& message) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.getPayload());
  return std::vector<uint8_t>(bytes, bytes + message.getPayloadLen());
}

// How long a door set takes before the door reports that it moved.
constexpr int doorMoveMs = 20;

} // namespace

std::shared_ptr<DoorSensorState> addDoorHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<DoorSensorState>();

  // The doors set are kept; the request comes back as the reply. With reportsMoves a door that
  // moved then reports its change on its own a moment later.
  sensor.setHandler('D', 0x30, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetDoorStatusRequestMessage set(&request);
    uint8_t n = 0;
    if (!set.getNumberOfDoors(n)) return std::vector<Reply>{};
    std::vector<_door_status_with_old> changes;
    // Held over the whole loop and the call of state->picture below, so a get never meets a
    // half-applied set, and the picture function must not lock this mutex itself.
    std::lock_guard<std::mutex> guard(state->mutex);
    for (uint16_t i = 0; i < n; ++i) {
      _door_status entry{};
      if (!set.getNewDoorStatusVal(i, entry)) return std::vector<Reply>{};
      // A door not seen before is created here as {0, 0}: setting it to 0 and 0 is no move, while
      // 1 and 0 is a change from 0 and 0. The old leaves must be compared before they are
      // overwritten. If a request names a door twice, the second entry is compared with the first.
      auto& leaves = state->doors[{uint16_t(entry.functionArea), uint16_t(entry.door)}];
      if (leaves.first != entry.left || leaves.second != entry.right)
        changes.push_back({entry.functionArea, entry.door, leaves.first, leaves.second, entry.left, entry.right});
      leaves = {entry.left, entry.right};
    }
    std::vector<Reply> replies = one(s, request, level, 0x30, 'S', payloadOf(request));
    // The message is built at the time of the set, so it carries that picture and not the one
    // doorMoveMs later. Doors set to the position they already had are left out.
    if (state->reportsMoves && !changes.empty()) replies.push_back(Reply{level, doorMoveMs, makeDoorStatusMessage(s, state->picture ? state->picture() : 0, changes)});
    return replies;
  });
  // The doors asked for that the sensor knows, in the order asked.
  sensor.setHandler('D', 0x30, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetDoorStatusRequestMessage get(&request);
    uint8_t n = 0;
    if (!get.getNumberOfDoors(n)) return std::vector<Reply>{};
    std::vector<_door_status> known;
    std::lock_guard<std::mutex> guard(state->mutex);
    for (uint16_t i = 0; i < n; ++i) {
      _door_number number{};
      if (!get.getDoors(i, number)) return std::vector<Reply>{};
      // find, not operator[], so that asking for an unknown door does not create it.
      const auto found = state->doors.find({uint16_t(number.functionArea), uint16_t(number.door)});
      if (found != state->doors.end()) {
        known.push_back(_door_status{number.functionArea, number.door, found->second.first, found->second.second});
      }
    }
    std::vector<Reply> replies;
    // known holds at most n entries, so its size fits the 8-bit count. If no door is known, a
    // reply with count 0 still goes out.
    replies.push_back(Reply{level, 0,
                            std::make_unique<UtpGetDoorStatusResponseMessage>(request.getSender(), s.getUtpAddress(),
                                                                              static_cast<uint8_t>(known.size()),
                                                                              known.data())});
    return replies;
  });

  sensor.setHandler('D', 0x31, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetHallSensorStatusRequestMessage set(&request);
    uint8_t status = 0;
    if (!set.getStatus(status)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->manualStatus = status;
    // After a set to 1 and then to 2, manualStatus is 2 while the reading stays 1.
    if (status <= 1) state->hallStatus = status;
    return one(s, request, level, 0x31, 'S', {status});
  });
  sensor.setHandler('D', 0x31, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    return one(s, request, level, 0x31, 'G', {state->hallStatus});
  });
  // Makes the handlers for 'e' and 'd', which differ only in the flag stored and the answering
  // letter. The lock ends before the reply is built, as the reply takes nothing from the state.
  const auto switchHallSensor = [state](bool on, uint8_t answer) {
    return [state, on, answer](SimulatedSensor& s, const Utp20Message& request, int level) {
      {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->hallSensorEnabled = on;
      }
      return one(s, request, level, 0x31, answer);
    };
  };
  sensor.setHandler('D', 0x31, 'e', switchHallSensor(true, 'E'));
  sensor.setHandler('D', 0x31, 'd', switchHallSensor(false, 'D'));
  sensor.setHandler('D', 0x31, 'f', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    return one(s, request, level, 0x31, 'F', {state->hallFunction});
  });
  sensor.setHandler('D', 0x31, 'h', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetHallSensorFunctionRequestMessage set(&request);
    TypedEnum<__hall_sensor_function, unsigned char> function;
    if (!set.getFunction(function)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->hallFunction = function.getValue();
    return one(s, request, level, 0x31, 'H', {state->hallFunction});
  });
  return state;
}

// The count is cast to 8 bits, so doors may hold at most 255 entries; a door set cannot exceed
// that, because its own count is 8 bits.
std::unique_ptr<Utp20Message> makeDoorStatusMessage(const SimulatedSensor& sensor, uint32_t clockPicture,
                                                    const std::vector<_door_status_with_old>& doors) {
  const uint32_t pictureNumber = sensor.pictureOf(clockPicture);
  // The time is 40 per picture, so picture 25 gives 1000. The number is widened first because the
  // product can pass 32 bits, as with picture 200000000, which gives 8000000000.
  return std::make_unique<UtpSpontaneousDoorStatusMessage>(pcAddress, sensor.getUtpAddress(), pictureNumber,
                                                           uint64_t{pictureNumber} * 40,
                                                           static_cast<uint8_t>(doors.size()), doors.data());
}

std::unique_ptr<Utp20Message> makeHallSensorMessage(const SimulatedSensor& sensor, uint32_t clockPicture,
                                                    uint8_t oldStatus, uint8_t newStatus) {
  const uint32_t pictureNumber = sensor.pictureOf(clockPicture);
  return std::make_unique<UtpSpontaneousHallSensorStatusMessage>(pcAddress, sensor.getUtpAddress(), pictureNumber,
                                                                 uint64_t{pictureNumber} * 40, oldStatus, newStatus);
}

} // namespace zent::sensorsim
