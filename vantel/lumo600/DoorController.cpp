/*
 * Sends door and hall-sensor requests to the sensor and turns its unasked-for door and hall-sensor
 * messages into records for the attached sinks. A request builds its message, passes it through
 * exchange and holds the reply in a unique_ptr; a null reply becomes SENSOR_NO_REPLY, and one with
 * the wrong codes or length becomes SENSOR_UNEXPECTED_REPLY. The other path starts in the
 * constructor, which registers two static handlers that receive the sensor object as its base and
 * find the record source in it by a cast. The two paths share no member data: the repeat filter
 * serves the door handler alone.
 */
#include "vantel/lumo600/DoorController.h"

#include <memory>

#include "vantel/utp/UtpDoorStatusMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

// Doors and hall sensor share the type 'D' and differ only in the version byte.
constexpr uint8_t doorType = 'D';
constexpr uint8_t doorVersion = 0x30;
constexpr uint8_t hallSensorVersion = 0x31;
// A hall-sensor status that the sensor echoes: the three manual settings.
constexpr uint8_t manualStatusCount = 3;

// The version has to be compared as well as the command: 'S' and 'G' answer both door and
// hall-sensor requests, so the letter alone would let one kind of reply pass for the other.
bool hasCodes(const Utp20Message& reply, uint8_t version, uint8_t command) {
  return reply.getType() == doorType && reply.getVersion() == version && reply.getCommand() == command;
}

// A reply of exactly one byte with the given command, and that byte.
bool oneByteReply(const Utp20Message& reply, uint8_t command, uint8_t& value) {
  // The length is tested before byte 0 is read, so an empty payload is never indexed; value keeps
  // its old content on false.
  if (!hasCodes(reply, hallSensorVersion, command) || reply.getPayloadLen() != 1) return false;
  value = static_cast<uint8_t>(reply.getPayload()[0]);
  return true;
}

} // namespace

// Lumo600Base is a virtual base, so the most derived class constructs it, and this initializer
// takes effect only when that class is DoorController itself.
DoorController::DoorController(drivers::Sensor& sensor) : Lumo600Base(sensor) {
  getSpontaneousHandlers().registerHandler(doorType, doorVersion, handleSpontaneousDoorMessage);
  getSpontaneousHandlers().registerHandler(doorType, hallSensorVersion, handleSpontaneousHallSensorMessage);
}

DoorController::~DoorController() = default;

// The reply belongs to the caller, which must delete it; null means that none came. Callers pass a
// new request and neither keep nor delete it.
Utp20Message* DoorController::exchange(Utp20Message* request) {
  return sendAndGetApplReply(request, getUtpTimeout(), 1, true);
}

int DoorController::setDoorState(uint16_t functionArea, uint16_t door, uint8_t left, uint8_t right) {
  const _door_status status{functionArea, door, left, right};
  std::unique_ptr<Utp20Message> reply(exchange(new UtpSetDoorStatusRequestMessage(getUtpAddress(), 0, 1, &status)));
  if (!reply) return SENSOR_NO_REPLY;
  // At least six payload bytes are needed: five give SENSOR_UNEXPECTED_REPLY, six SENSOR_OK. Their
  // content is not compared with the state that was sent.
  if (!hasCodes(*reply, doorVersion, 'S') || reply->getPayloadLen() <= 5) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

int DoorController::getDoorState(uint16_t functionArea, uint16_t door, uint8_t& left, uint8_t& right) {
  const _door_number number{functionArea, door};
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetDoorStatusRequestMessage(getUtpAddress(), 0, 1, &number)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, doorVersion, 'G') || reply->getPayloadLen() <= 3) return SENSOR_UNEXPECTED_REPLY;
  const UtpGetDoorStatusResponseMessage response(reply.get());
  uint8_t doors = 0;
  _door_status first{};
  // A reply that names a door but ends before its leaves tells nothing about them.
  if (!response.getNumberOfDoors(doors) || doors == 0 || !response.getDoorStatusVal(0, first)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  left = first.left;
  right = first.right;
  return SENSOR_OK;
}

int DoorController::setHallSensorState(ManualHallSensorStatus status) {
  std::unique_ptr<Utp20Message> reply(
      exchange(new UtpSetHallSensorStatusRequestMessage(getUtpAddress(), 0, static_cast<uint8_t>(status))));
  if (!reply) return SENSOR_NO_REPLY;
  uint8_t echoed = 0;
  // The echo may be any of the settings 0 to 2; a 3 is refused.
  if (!oneByteReply(*reply, 'S', echoed) || echoed >= manualStatusCount) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

int DoorController::getHallSensorState(uint8_t& state) {
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetHallSensorStatusRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  uint8_t read = 0;
  // A reading is 0 or 1 only. The setting 2 (automatic) is no state, so it is refused here
  // although setHallSensorState accepts it as an echo.
  if (!oneByteReply(*reply, 'G', read) || read > 1) return SENSOR_UNEXPECTED_REPLY;
  state = read;
  return SENSOR_OK;
}

// The answer letter is the only thing that tells enabling from disabling, so each caller must pair
// its request with its own letter.
int DoorController::switchHallSensor(Utp20Message* request, uint8_t answer) {
  std::unique_ptr<Utp20Message> reply(exchange(request));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, hallSensorVersion, answer) || reply->getPayloadLen() != 0) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

int DoorController::enableHallSensor() {
  return switchHallSensor(new UtpEnableHallSensorRequestMessage(getUtpAddress(), 0), 'E');
}

int DoorController::disableHallSensor() {
  return switchHallSensor(new UtpDisableHallSensorRequestMessage(getUtpAddress(), 0), 'D');
}

int DoorController::getHallSensorFunction(HallSensorFunction& function) {
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetHallSensorFunctionRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  uint8_t read = 0;
  if (!oneByteReply(*reply, 'F', read)) return SENSOR_UNEXPECTED_REPLY;
  // Any byte is taken over as the function, without a range check.
  function = HallSensorFunction(read);
  return SENSOR_OK;
}

int DoorController::setHallSensorFunction(HallSensorFunction function) {
  std::unique_ptr<Utp20Message> reply(
      exchange(new UtpSetHallSensorFunctionRequestMessage(getUtpAddress(), 0, function)));
  if (!reply) return SENSOR_NO_REPLY;
  uint8_t echoed = 0;
  // Here the echo must equal the value sent, so SENSOR_OK means that the sensor named the same
  // function back.
  if (!oneByteReply(*reply, 'H', echoed) || echoed != function.getValue()) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

void DoorController::handleSpontaneousDoorMessage(Lumo600Base* base, const Utp20Message* message) {
  if (!UtpSpontaneousDoorStatusMessage::isMatchingClass(message)) return;
  const UtpSpontaneousDoorStatusMessage change(message);
  uint8_t doors = 0;
  _door_status_with_old entry{};
  // Only an entry wholly inside the payload is read.
  if (!change.getNumberOfDoors(doors) || doors == 0 || !change.getDoorStatusVal(0, entry)) return;
  // The source is a sibling base of the object, not derived from Lumo600Base, so only a
  // dynamic_cast can reach it; it gives null for an object without one. All fields are read before
  // the filter sees the message, so one that cannot be delivered is not remembered as taken.
  auto* source = dynamic_cast<DoorStateSource*>(base);
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  if (source == nullptr || !change.getPicNumber(pictureNumber) || !change.getTimestamp(timestamp)) return;
  // A repeat would be recorded twice, and taken for a change of its own.
  if (auto* controller = dynamic_cast<DoorController*>(base);
      controller != nullptr &&
      !controller->doorMessagesTaken.take(pictureNumber, timestamp, message->getPayload(), message->getPayloadLen()))
    return;
  // The record lives on this stack frame, so its pointer is valid only until the handler returns.
  // The door goes before the function area, the reverse of the request structures.
  DoorState state(pictureNumber, timestamp, entry.door, entry.functionArea, entry.left, entry.right);
  source->pushDoorStateToSinks(&state, 0, 0);
}

void DoorController::handleSpontaneousHallSensorMessage(Lumo600Base* base, const Utp20Message* message) {
  if (!UtpSpontaneousHallSensorStatusMessage::isMatchingClass(message)) return;
  const UtpSpontaneousHallSensorStatusMessage change(message);
  uint8_t newStatus = 0;
  auto* source = dynamic_cast<HallSensorStateSource*>(base);
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  // No filter is asked here: each message that can be read in full gives one record, with its
  // status byte passed on unchecked.
  if (!change.getNewStatus(newStatus) || source == nullptr || !change.getPicNumber(pictureNumber) ||
      !change.getTimestamp(timestamp)) {
    return;
  }
  HallSensorState state(pictureNumber, timestamp, newStatus);
  source->pushHallSensorStateToSinks(&state, 0, 0);
}

} // namespace zent::lumo600
