// The service operations of Lumo600Base: reachability, capture, device information, working
// mode and message support.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/lumo600/UtpDeviceInformationMessages.h"
#include "vantel/utp/UtpCaptureMessages.h"
#include "vantel/utp/UtpPingMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

// The longest name captureDevice accepts, two bytes short of what a message can hold; a longer one
// is refused before a request is built.
constexpr uint16_t maxNameLength = Utp20Message::capacity - 2;

// Checks the three codes alone, without the payload, so a caller that cares about the payload's
// length tests it as well, as releaseDevice does.
bool hasCodes(const Utp20Message& reply, uint8_t type, uint8_t version, uint8_t command) {
  return reply.getType() == type && reply.getVersion() == version && reply.getCommand() == command;
}

} // namespace

// Succeeds only when the sensor returns exactly the bytes sent. SENSOR_ERROR covers both refused
// arguments and an echo that differs. Null data is accepted with length 0, which makes an empty
// ping.
SENSOR_RESULT Lumo600Base::pingSensor(const char* data, uint16_t length, int timeoutMs) {
  if (length > maxPingLength || (data == nullptr && length > 0)) return SENSOR_ERROR;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  std::unique_ptr<Utp20Message> reply(
      sendAndGetStackReply(new UtpPingRequestMessage(utpAddress, 0, length, bytes), timeoutMs, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpPingResponseMessage::isMatchingClass(reply.get())) return SENSOR_UNEXPECTED_REPLY;
  const UtpPingResponseMessage response(reply.get());
  uint16_t echoed = 0;
  if (!response.getPingLength(echoed)) return SENSOR_UNEXPECTED_REPLY;
  std::array<uint8_t, pingScratchSize> scratch;
  // Compared before the bytes are: with 8 bytes sent, 8 announced and 5 present, the test below
  // stops at copied != length and never reads the unfilled part of scratch.
  uint16_t copied = 0;
  (void)response.getPingData(scratch.data(), pingScratchSize, &copied);
  // Also the bytes present must be those sent: a length word alone proves nothing.
  if (echoed != length || copied != length || !std::equal(bytes, bytes + length, scratch.data())) return SENSOR_ERROR;
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::echoTest(const char* data, uint16_t length, int timeoutMs) {
  return pingSensor(data, length, timeoutMs);
}

// Gives every repetition its timeout plus 2 ms, and the series as a whole another 1000 ms: a
// timeout of 100 with 10 repetitions yields 102 x 10 + 1000 = 2020.
int Lumo600Base::pingNeighbourWaitMs(uint16_t timeoutMs, uint16_t repetitions) {
  // The 16-bit inputs overflow an int: (65535 + 2) x 65535 is above 2^32.
  const int64_t wait = (int64_t{timeoutMs} + 2) * repetitions + 1000;
  // The largest inputs come to more than 4 x 10^9 ms, beyond a 32-bit int, so the sum is capped
  // before the cast rather than changed by it.
  return static_cast<int>(std::min<int64_t>(wait, std::numeric_limits<int>::max()));
}

// SENSOR_OK means that the report belongs to this request, not that pings succeeded, so callers
// must look at successCount, which may be 0.
SENSOR_RESULT Lumo600Base::pingNeighbour(uint8_t neighbour, uint16_t pingLength, uint16_t repetitions,
                                         uint16_t timeoutMs, uint16_t& successCount, uint16_t& averageTimeMs) {
  std::unique_ptr<Utp20Message> reply(sendAndGetStackReply(
      new UtpPingNeighbourRequestMessage(utpAddress, 0, neighbour, pingLength, repetitions, timeoutMs),
      pingNeighbourWaitMs(timeoutMs, repetitions), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpPingNeighbourResponseMessage::isMatchingClass(reply.get())) return SENSOR_UNEXPECTED_REPLY;
  const UtpPingNeighbourResponseMessage response(reply.get());
  uint8_t address = 0;
  uint16_t length = 0, pings = 0, successes = 0, average = 0;
  // Read into locals first, so that a report with an unreadable field leaves the caller's two
  // outputs untouched.
  if (!response.getUtpAddress(address) || !response.getPingLength(length) || !response.getRepetitions(pings) ||
      !response.getSuccessCount(successes) || !response.getAvgTimeMs(average)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  // Handed over before the echo test, so the outputs are also set when the result is SENSOR_ERROR
  // for a report about another address, length or repetition count.
  successCount = successes;
  averageTimeMs = average;
  return address == neighbour && length == pingLength && pings == repetitions ? SENSOR_OK : SENSOR_ERROR;
}

// Writes the name as terminated text and cuts it to size - 1 bytes without an error: a buffer of
// 20 takes 19 characters. On failure the buffer is left as it was.
SENSOR_RESULT Lumo600Base::getCaptureState(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return SENSOR_ERROR;
  std::unique_ptr<Utp20Message> reply(
      sendAndGetStackReply(new UtpGetCaptureRequestMessage(utpAddress, 0), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpGetCaptureResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() <= 1) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpGetCaptureResponseMessage response(reply.get());
  // The name length, the bytes present and the buffer bound the copy, whichever is least.
  const auto room = static_cast<uint16_t>(std::min(size - 1, int{std::numeric_limits<uint16_t>::max()}));
  uint16_t copied = 0;
  // A name that cannot be read becomes an empty string and still returns SENSOR_OK.
  if (!response.getAppName(reinterpret_cast<uint8_t*>(buffer), room, &copied)) copied = 0;
  buffer[copied] = '\0';
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::captureDevice(const char* applicationName) {
  if (applicationName == nullptr) return SENSOR_ERROR;
  const size_t length = std::strlen(applicationName);
  // Tested on the full size_t, since the cast to 16 bits below would make 65541 look like 5. An
  // empty name passes.
  if (length > maxNameLength) return SENSOR_ERROR;
  std::unique_ptr<Utp20Message> reply(sendAndGetStackReply(
      new UtpSetCaptureRequestMessage(utpAddress, 0, static_cast<uint16_t>(length),
                                      reinterpret_cast<const uint8_t*>(applicationName)),
      utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  return hasCodes(*reply, 'c', 0x10, 'C') ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
}

SENSOR_RESULT Lumo600Base::releaseDevice() {
  std::unique_ptr<Utp20Message> reply(
      sendAndGetStackReply(new UtpReleaseCaptureRequestMessage(utpAddress, 0), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  return hasCodes(*reply, 'c', 0x10, 'R') && reply->getPayloadLen() == 0 ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
}

// The caller's buffer must hold legacyDeviceInfoBufferSize bytes, because no size is passed: up to
// one less of text, then the terminator.
SENSOR_RESULT Lumo600Base::_legacyGetDeviceInfo(uint16_t firstSelector, uint16_t secondSelector, char* buffer) {
  if (buffer == nullptr) return SENSOR_ERROR;
  std::unique_ptr<Utp20Message> reply(sendAndGetStackReply(
      new UtpGetDeviceInformationRequestMessage(utpAddress, 0, firstSelector, secondSelector), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpGetDeviceInformationResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() <= 1) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpGetDeviceInformationResponseMessage response(reply.get());
  uint16_t first = 0, second = 0;
  uint16_t copied = 0;
  if (!response.getFirstSelector(first) || !response.getSecondSelector(second) || first != firstSelector ||
      second != secondSelector ||
      !response.getInfo(reinterpret_cast<uint8_t*>(buffer), uint16_t{legacyDeviceInfoBufferSize - 1}, &copied)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  buffer[copied] = '\0';
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::getWorkingMode(WorkingMode& mode) {
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpGetWorkingModeRequestMessage(utpAddress, 0), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpGetWorkingModeResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != 1) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  (void)UtpGetWorkingModeResponseMessage(reply.get()).getType(mode);
  return SENSOR_OK;
}

// SENSOR_OK needs the sensor to repeat the requested mode; an answer naming another counts as an
// unexpected reply.
SENSOR_RESULT Lumo600Base::setWorkingMode(WorkingMode mode) {
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpSetWorkingModeRequestMessage(utpAddress, 0, mode), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpSetWorkingModeResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != 1) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  WorkingMode echoed;
  (void)UtpSetWorkingModeResponseMessage(reply.get()).getType(echoed);
  return echoed == mode ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
}

// SENSOR_OK tells that the question was answered; the answer itself is in supported, which keeps
// its old value on any other result.
SENSOR_RESULT Lumo600Base::checkSupportForMessage(uint8_t type, uint8_t version, uint8_t command, bool& supported) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpCheckMessageSupportRequestMessage(utpAddress, 0, type, version, command), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // The four bytes are the three echoed codes and the flag, which is why the results of the four
  // getters below are ignored.
  if (!UtpCheckMessageSupportResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != 4) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpCheckMessageSupportResponseMessage response(reply.get());
  uint8_t echoedType = 0, echoedVersion = 0, echoedCommand = 0;
  TypedEnum<__bool_flag, unsigned char> flag;
  (void)response.getCommandChar(echoedType);
  (void)response.getVersionByte(echoedVersion);
  (void)response.getSubCommandChar(echoedCommand);
  (void)response.getSupplyFlag(flag);
  if (echoedType != type || echoedVersion != version || echoedCommand != command) return SENSOR_UNEXPECTED_REPLY;
  supported = flag.getValue() != 0;
  return SENSOR_OK;
}

// The list is emptied first, so on return it holds either the complete answer or nothing.
SENSOR_RESULT Lumo600Base::listAllSupportedMessages(std::list<_messageTypeDef>& messages) {
  messages.clear();
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpListSupportedMessagesRequestMessage(utpAddress, 0), utpTimeout, 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpListSupportedMessagesReplyMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() == 0) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpListSupportedMessagesReplyMessage response(reply.get());
  uint8_t count = 0;
  (void)response.getNumTypes(count);
  // Sized by the announced count, at most 255. If 12 are announced and 10 arrive, the test below
  // fails and the caller's list stays empty.
  std::vector<_messageTypeDef> records(count);
  uint16_t copied = 0;
  // A count beyond the records present makes the whole list doubtful.
  if (!response.getMessageTypes(records.data(), count, &copied) || copied != count) return SENSOR_UNEXPECTED_REPLY;
  messages.assign(records.begin(), records.end());
  return SENSOR_OK;
}

} // namespace zent::lumo600
