#include "vantel/lumo600/FlashController.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/utp/UtpMemoryMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

constexpr uint8_t memoryType = 'M';
constexpr uint8_t addressVersion = 0x20;
constexpr uint8_t imageVersion = 0x30;
// Where the data begin in the replies that carry them.
constexpr uint16_t memoryBytesOffset = 6;
constexpr uint16_t imageBytesOffset = 10;
// The fields before the data in the write requests.
constexpr uint32_t writeMemoryHeader = 6;
constexpr uint32_t writeFirmwareHeader = 9;

bool hasCodes(const Utp20Message& reply, uint8_t version, uint8_t command) {
  return reply.getType() == memoryType && reply.getVersion() == version && reply.getCommand() == command;
}

// Data that the request could not carry whole would be left out of it silently.
bool fitsIntoRequest(uint32_t header, const unsigned char* data, uint16_t length) {
  return (data != nullptr || length == 0) && header + length <= Utp20Message::capacity;
}

// The bytes from offset to the end of the payload, at most length of them.
void copyPayloadFrom(const Utp20Message& reply, uint16_t offset, unsigned char* buffer, uint16_t length) {
  const uint16_t held = reply.getPayloadLen();
  if (held <= offset || buffer == nullptr) return;
  std::memcpy(buffer, reply.getPayload() + offset, std::min<size_t>(held - offset, length));
}

// A field that the payload does not hold counts as different.
template <typename Value, typename Getter>
bool echoes(const Value& expected, Getter getter) {
  Value echoed{};
  return getter(echoed) && echoed == expected;
}

} // namespace

FlashController::FlashController(drivers::Sensor& sensor) : Lumo600Base(sensor) {}

FlashController::~FlashController() = default;

SENSOR_RESULT FlashController::eraseMemory(uint32_t address) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(new UtpEraseMemoryRequestMessage(getUtpAddress(), 0, address),
                                                          fixedTimeout(eraseTimeoutMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, addressVersion, 'E')) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

SENSOR_RESULT FlashController::writeMemory(uint32_t address, const unsigned char* data, uint16_t length, bool verify) {
  if (!fitsIntoRequest(writeMemoryHeader, data, length)) return SENSOR_ERROR;
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpWriteMemoryRequestMessage(getUtpAddress(), 0, address, length, data),
                          fixedTimeout(writeTimeoutMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, addressVersion, verify ? 'V' : 'W')) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

SENSOR_RESULT FlashController::readMemory(uint32_t address, unsigned char* buffer, uint16_t length) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpReadMemoryRequestMessage(getUtpAddress(), 0, address, length), getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, addressVersion, 'R') || reply->getPayloadLen() < memoryBytesOffset) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  copyPayloadFrom(*reply, memoryBytesOffset, buffer, length);
  return SENSOR_OK;
}

SENSOR_RESULT FlashController::readFirmware(uint16_t messageCount, FirmwareType firmwareType, BackupType backupType,
                                            uint32_t byteOffset, unsigned char* buffer, uint16_t numberOfBytes) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpReadFirmwareRequestMessage(getUtpAddress(), 0, messageCount, firmwareType, backupType, byteOffset,
                                        numberOfBytes),
      getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, imageVersion, 'R')) return SENSOR_UNEXPECTED_REPLY;
  const UtpReadFirmwareResponseMessage response(reply.get());
  if (!echoes(messageCount, [&](uint16_t& v) { return response.getMessageCount(v); })) {
    return SENSOR_INCONSISTENT_REPLY;
  }
  if (!echoes(firmwareType, [&](FirmwareType& v) { return response.getFirmwareType(v); }) ||
      !echoes(backupType, [&](BackupType& v) { return response.getBackup(v); }) ||
      !echoes(byteOffset, [&](uint32_t& v) { return response.getByteOffset(v); })) {
    return SENSOR_CHECK_FAILED;
  }
  copyPayloadFrom(*reply, imageBytesOffset, buffer, numberOfBytes);
  return SENSOR_OK;
}

SENSOR_RESULT FlashController::writeFirmware(uint16_t messageCount, FirmwareType firmwareType, uint32_t byteOffset,
                                             const unsigned char* data, uint16_t numberOfBytes) {
  if (!fitsIntoRequest(writeFirmwareHeader, data, numberOfBytes)) return SENSOR_ERROR;
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpWriteFirmwareRequestMessage(getUtpAddress(), 0, messageCount, firmwareType, byteOffset, numberOfBytes,
                                         data),
      fixedTimeout(writeTimeoutMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, imageVersion, 'W')) return SENSOR_UNEXPECTED_REPLY;
  const UtpWriteFirmwareResponseMessage response(reply.get());
  if (!echoes(messageCount, [&](uint16_t& v) { return response.getMessageCount(v); })) {
    return SENSOR_INCONSISTENT_REPLY;
  }
  if (!echoes(firmwareType, [&](FirmwareType& v) { return response.getFirmwareType(v); }) ||
      !echoes(numberOfBytes, [&](uint16_t& v) { return response.getNumberOfBytes(v); }) ||
      !echoes(byteOffset, [&](uint32_t& v) { return response.getByteOffset(v); })) {
    return SENSOR_CHECK_FAILED;
  }
  return SENSOR_OK;
}

SENSOR_RESULT FlashController::eraseFirmware(FirmwareType firmwareType) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpEraseFirmwareRequestMessage(getUtpAddress(), 0, firmwareType), fixedTimeout(eraseTimeoutMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, imageVersion, 'E')) return SENSOR_UNEXPECTED_REPLY;
  const UtpEraseFirmwareResponseMessage response(reply.get());
  if (!echoes(firmwareType, [&](FirmwareType& v) { return response.getFirmwareType(v); })) {
    return SENSOR_CHECK_FAILED;
  }
  return SENSOR_OK;
}

SENSOR_RESULT FlashController::switchFirmware(uint64_t uid, uint8_t count, const FirmwareType* types) {
  if (types == nullptr && count > 0) return SENSOR_ERROR;
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpSwitchFirmwareRequestMessage(getUtpAddress(), 0, uid, count, types),
                          fixedTimeout(switchTimeoutMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, imageVersion, 'S')) return SENSOR_UNEXPECTED_REPLY;
  const UtpSwitchFirmwareResponseMessage response(reply.get());
  if (!echoes(uid, [&](uint64_t& v) { return response.getUID(v); }) ||
      !echoes(count, [&](uint8_t& v) { return response.getFirmwareFlagsCount(v); })) {
    return SENSOR_CHECK_FAILED;
  }
  for (uint16_t i = 0; i < count; ++i) {
    if (!echoes(types[i], [&](FirmwareType& v) { return response.getFirmwareType(i, v); })) {
      return SENSOR_CHECK_FAILED;
    }
  }
  return SENSOR_OK;
}

} // namespace zent::lumo600
