/*
 * Joins the controllers into one sensor object and adds requests of its own for reset, status LED,
 * exposure control, communication test, features and DSP registers. The requests built here go out
 * through applicationExchange or serviceExchange, and a reply has to pass a check of its type
 * before an output changes. In the other direction, spontaneous messages reach dispatchCallback on
 * the receive thread and go on to the handlers. A missing reply gives SENSOR_NO_REPLY, one of the
 * wrong form SENSOR_UNEXPECTED_REPLY, and a well-formed one whose content contradicts the request
 * can give SENSOR_CHECK_FAILED.
 */
#include "vantel/lumo600/Lumo600.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vantel/drivers/Sensor.h"
#include "vantel/utp/UtpCommunicationTestMessages.h"
#include "vantel/utp/UtpDspRegisterMessages.h"
#include "vantel/utp/UtpDspResetMessages.h"
#include "vantel/utp/UtpExposureControlMessages.h"
#include "vantel/utp/UtpSensorInformationMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

constexpr uint8_t spontaneousCommand = '*';
// On the service channel this command turns a reply that does not fit into SENSOR_ERROR instead of
// SENSOR_UNEXPECTED_REPLY.
constexpr uint8_t errorCommand = '!';
// Message number, expected number and data count come before the echoed data.
constexpr uint16_t communicationTestHeader = 10;
// A feature list starts behind its 16-bit count.
constexpr uint16_t featuresOffset = 2;

// All three codes are needed, because a command letter repeats between types: 'R' answers both the
// DSP reset of type 'W' and the counter reset of type 'd'.
bool hasCodes(const Utp20Message& reply, uint8_t type, uint8_t version, uint8_t command) {
  return reply.getType() == type && reply.getVersion() == version && reply.getCommand() == command;
}

// Type and version only: the payload is the sensor's and stays out of the log.
void reportFailedHandler(const Utp20Message& message) {
  std::fprintf(stderr, "Lumo600: an exception ended the handling of spontaneous message type 0x%02x version 0x%02x\n",
               message.getType(), message.getVersion());
}

} // namespace

// As the most derived class, Lumo600 initialises the virtual base itself; the Lumo600Base call in
// LoggerController's own constructor is skipped for such an object.
Lumo600::Lumo600(drivers::Sensor& sensor)
    : Lumo600Base(sensor), InstallationModeController(sensor), FpgaController(sensor), FirmwareController(sensor),
      CounterController(sensor), DoorController(sensor), LoggerController(sensor) {
  // A message may arrive on the receive thread as soon as this is set, so every controller has to
  // be built by then.
  sensor.setDispatchCallback(this, dispatchCallback);
}

Lumo600::~Lumo600() {
  // Waits for a callback in flight, so none runs on this object once it is gone; later
  // spontaneous messages land in the Sensor's mailboxes.
  getSensor()->setDispatchCallback(nullptr, nullptr);
  // No pass of the request thread may reach this object while its parts go.
  leaveRequestThread();
}

bool Lumo600::dispatchCallback(drivers::Sensor& /*sensor*/, void* userData, int /*level*/,
                               const Utp20Message* message) {
  // On false the message must stay untouched, because it goes on to a mailbox; on true it has been
  // deleted here.
  if (message == nullptr || message->getCommand() != spontaneousCommand) return false;
  // The constructor passed this as a Lumo600 pointer, and a void pointer keeps no base offset, so
  // the cast has to name exactly that type.
  auto* object = static_cast<Lumo600*>(userData);
  // A failing handler, sink or callback must not end the driver's receive thread.
  try {
    object->getSpontaneousHandlers().forward(message);
  } catch (...) {
    reportFailedHandler(*message);
  }
  // Reached after a caught exception too, so a consumed message is freed on both paths. The
  // pointer given to the handlers is invalid from here on.
  delete message;
  return true;
}

// The caller owns the returned reply and has to expect null when none came. The timeout is read at
// each call, so a changed one applies to the next request.
Utp20Message* Lumo600::applicationExchange(Utp20Message* request) {
  return sendAndGetApplReply(request, getUtpTimeout(), 1, true);
}

// Same ownership and null rule as applicationExchange, on the service channel.
Utp20Message* Lumo600::serviceExchange(Utp20Message* request) {
  return sendAndGetServiceReply(request, getUtpTimeout(), 1, true);
}

SENSOR_RESULT Lumo600::emptyReplyRequest(Utp20Message* request, uint8_t type, uint8_t version, uint8_t command) {
  std::unique_ptr<Utp20Message> reply(applicationExchange(request));
  if (!reply) return SENSOR_NO_REPLY;
  // Content where none is expected counts as a failure even if the codes match. A reply with
  // another command, such as an error, ends here as well.
  if (!hasCodes(*reply, type, version, command) || reply->getPayloadLen() != 0) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600::resetDsp() {
  // The three codes are those of the expected reply, not of the request.
  const SENSOR_RESULT result = emptyReplyRequest(new UtpUpdateResetDspRequestMessage(getUtpAddress(), 0), 'W', 0x10, 'R');
  if (result == SENSOR_OK) invalidateSensorInfo();
  return result;
}

SENSOR_RESULT Lumo600::setStatusLedMode(unsigned char mode) {
  using Mode = TypedEnum<__status_led_work_mode, unsigned char>;
  std::unique_ptr<Utp20Message> reply(applicationExchange(new UtpSetStatusLedModeRequestMessage(getUtpAddress(), 0, Mode(mode))));
  if (!reply) return SENSOR_NO_REPLY;
  Mode echoed;
  // The order matters: class, then length, then getter, so the mode is read only from a message of
  // the right type with exactly one byte. The echo is compared last.
  if (!UtpSetStatusLedModeResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != 1 ||
      !UtpSetStatusLedModeResponseMessage(reply.get()).getMode(echoed) || echoed.getValue() != mode) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600::getStatusLedMode(unsigned char& mode) {
  std::unique_ptr<Utp20Message> reply(applicationExchange(new UtpGetStatusLedModeRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  TypedEnum<__status_led_work_mode, unsigned char> answered;
  if (!UtpGetStatusLedModeResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != 1 ||
      !UtpGetStatusLedModeResponseMessage(reply.get()).getMode(answered)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  // Written only after all checks, so the caller's value survives a failure.
  mode = answered.getValue();
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600::getSensorRevisionCode(unsigned short& revision) {
  std::unique_ptr<Utp20Message> reply(applicationExchange(new UtpGetSensorRevisionRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  uint16_t answered = 0;
  // Exactly two bytes are accepted; a longer reply is refused like a shorter one.
  if (!UtpGetSensorRevisionResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != 2 ||
      !UtpGetSensorRevisionResponseMessage(reply.get()).getRevision(answered)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  revision = answered;
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600::startPictureAcquisision() { return setCommandRegister(startAcquisitionCommand); }

SENSOR_RESULT Lumo600::stopPictureAcquisision() { return setCommandRegister(stopAcquisitionCommand); }

SENSOR_RESULT Lumo600::isPictureAcquisitionRunning(bool& running) {
  unsigned char status = 0;
  const SENSOR_RESULT result = getStatusRegister(status);
  // The mask covers bits 3, 4 and 5: a status of 0x10 means running, 0x07 does not.
  if (result == SENSOR_OK) running = (status & acquisitionStatusBits) != 0;
  return result;
}

// Its reply shares type 'Y' and version 0x20 with that of disableExposureControl; only the
// command, 'X' here and 'Y' there, tells them apart.
SENSOR_RESULT Lumo600::enableExposureControl() {
  return emptyReplyRequest(new UtpEnableExposureControlRequestMessage(getUtpAddress(), 0), 'Y', 0x20, 'X');
}

SENSOR_RESULT Lumo600::disableExposureControl() {
  return emptyReplyRequest(new UtpDisableExposureControlRequestMessage(getUtpAddress(), 0), 'Y', 0x20, 'Y');
}

SENSOR_RESULT Lumo600::sendCommunicationTestMessage(uint32_t messageNumber, uint32_t& expected, uint16_t dataCount,
                                                    const char* data) {
  // Tested before the request is built, so nothing is sent on bad arguments. Null data is accepted
  // when the count is 0.
  if (dataCount > maxCommunicationTestData || (dataCount > 0 && data == nullptr)) return SENSOR_ERROR;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  std::unique_ptr<Utp20Message> reply(serviceExchange(
      new UtpCommunicationTestRequestMessage(getUtpAddress(), 0, messageNumber, dataCount, bytes)));
  if (!reply) return SENSOR_NO_REPLY;
  // A first, coarse length test that leaves out the 10 header bytes. For 100 data bytes, a payload
  // of 99 ends here, while one of 105 passes and becomes SENSOR_CHECK_FAILED below.
  if (!UtpCommunicationTestResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() < dataCount) {
    return hasCodes(*reply, 'd', 0x10, errorCommand) ? SENSOR_ERROR : SENSOR_UNEXPECTED_REPLY;
  }
  const UtpCommunicationTestResponseMessage response(reply.get());
  uint32_t answeredExpected = 0;
  // A reply too short for its numbers has nothing to store.
  if (!response.getExpectedMessageNumber(answeredExpected)) return SENSOR_UNEXPECTED_REPLY;
  // Set before the echo is compared, so the caller also learns the sensor's number when the result
  // is SENSOR_CHECK_FAILED.
  expected = answeredExpected;
  uint16_t echoedCount = 0;
  if (!response.getTestDataCount(echoedCount) || echoedCount != dataCount) return SENSOR_CHECK_FAILED;
  // Only echoed bytes inside the payload count; a shorter echo does not match.
  if (reply->getPayloadLen() < communicationTestHeader + uint32_t{dataCount}) return SENSOR_CHECK_FAILED;
  // With a count of 0 data may be null, and memcmp must not receive it.
  if (dataCount > 0 && std::memcmp(reply->getPayload() + communicationTestHeader, data, dataCount) != 0) {
    return SENSOR_CHECK_FAILED;
  }
  // A perfect echo is not enough: number 7 sent while the sensor expected 5 gives
  // SENSOR_CHECK_FAILED.
  return messageNumber == answeredExpected ? SENSOR_OK : SENSOR_CHECK_FAILED;
}

SENSOR_RESULT Lumo600::resetCommunicationTestCounter() {
  std::unique_ptr<Utp20Message> reply(
      serviceExchange(new UtpResetCommunicationTestCounterRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  // Only the codes are compared; unlike in emptyReplyRequest, a payload does no harm.
  if (hasCodes(*reply, 'd', 0x10, 'R')) return SENSOR_OK;
  return hasCodes(*reply, 'd', 0x10, errorCommand) ? SENSOR_ERROR : SENSOR_UNEXPECTED_REPLY;
}

SENSOR_RESULT Lumo600::getFirmwareFeatures(std::set<unsigned char>& features) {
  std::unique_ptr<Utp20Message> reply(applicationExchange(new UtpGetFirmwareFeaturesRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpGetFirmwareFeaturesResponseMessage::isMatchingClass(reply.get())) return SENSOR_UNEXPECTED_REPLY;
  const UtpGetFirmwareFeaturesResponseMessage response(reply.get());
  uint16_t count = 0;
  // The subtraction below relies on this test: with fewer than two payload bytes, held would wrap
  // to a huge unsigned number.
  if (!response.getLength(count)) return SENSOR_UNEXPECTED_REPLY;
  // Entries beyond the payload are not read. Each such entry stood for the entry before it,
  // so they add nothing, except the value 0 when not one entry is present.
  const uint32_t held = reply->getPayloadLen() - featuresOffset;
  if (count > 0 && held == 0) features.insert(0);
  // The smaller of the two limits ends the loop: a count of 5 with 3 bytes held reads 3. Repeated
  // bytes collapse in the set.
  for (uint32_t i = 0; i < count && i < held; ++i) {
    features.insert(static_cast<unsigned char>(reply->getPayload()[featuresOffset + i]));
  }
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600::getDspRegisters(const std::list<uint32_t>& addresses, std::map<uint32_t, uint32_t>& values) {
  // The count is sent as one byte, and 256 would become 0 in the cast below.
  if (addresses.size() > maxDspRegisters) return SENSOR_ERROR;
  // The request takes a pointer to consecutive addresses, which a list cannot give.
  const std::vector<uint32_t> list(addresses.begin(), addresses.end());
  const auto count = static_cast<uint8_t>(list.size());
  std::unique_ptr<Utp20Message> reply(
      serviceExchange(new UtpGetDspRegistersRequestMessage(getUtpAddress(), 0, count, list.data())));
  if (!reply) return SENSOR_NO_REPLY;
  // A payload of one byte has no pair behind its count, so it is refused, also when the address
  // list was empty.
  if (!UtpGetDspRegistersResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() <= 1) {
    return hasCodes(*reply, 'R', 0x20, errorCommand) ? SENSOR_ERROR : SENSOR_UNEXPECTED_REPLY;
  }
  const UtpGetDspRegistersResponseMessage response(reply.get());
  uint8_t answered = 0;
  if (!response.getRegisterCount(answered)) return SENSOR_UNEXPECTED_REPLY;
  if (answered != count) return SENSOR_CHECK_FAILED;
  // A reply holds at most 187 pairs: the map changes only when every announced pair is there.
  std::vector<_reg_addr> pairs(count);
  uint16_t copied = 0;
  // copied tells how many pairs the payload really gave. With 200 announced and 187 present the
  // call fails here, before values is touched.
  if (!response.getRegisters(pairs.data(), count, &copied) || copied != count) return SENSOR_UNEXPECTED_REPLY;
  // insert keeps the first value, so an address requested twice ends as one entry with the value
  // of its first pair.
  for (const _reg_addr& pair : pairs) values.insert({pair.address, pair.value});
  return SENSOR_OK;
}

} // namespace zent::lumo600
