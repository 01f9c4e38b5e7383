#include "vantel/lumo600/Lumo600Base.h"

#include <memory>

#include "vantel/drivers/Sensor.h"
#include "vantel/runtime/Lock.h"
#include "vantel/utp/UtpConfigMessages.h"

namespace zent::lumo600 {

using synchronization::Lock;

namespace {
constexpr uint8_t firstPcAddress = 240;
} // namespace

Lumo600Base::Lumo600Base(drivers::Sensor& sensor)
    : sensor(sensor), utpAddress(static_cast<uint8_t>(sensor.getUtpAddress())) {}

Lumo600Base::~Lumo600Base() = default;

void Lumo600Base::setUtpAddress(uint8_t address) {
  Lock lock(sensor.getAccessMutex());
  utpAddress = address;
}

Utp20Message* Lumo600Base::doSendAndGetReply(int level, Utp20Message* request, int ms) {
  std::unique_ptr<Utp20Message> owned(request);
  Lock lock(sensor.getAccessMutex());
  if (!owned) return nullptr;
  while (Utp20Message* late = sensor.receiveMessage(level, 0)) delete late;
  sensor.sendMessage(level, owned.release());
  return sensor.receiveMessage(level, ms);
}

Utp20Message* Lumo600Base::acceptedReply(Utp20Message* reply) {
  if (reply != nullptr && (reply->getSender() >= firstPcAddress || reply->getReceiver() < firstPcAddress)) {
    delete reply;
    return nullptr;
  }
  return reply;
}

Utp20Message* Lumo600Base::sendAndGetStackReply(Utp20Message* request, int ms) {
  return acceptedReply(doSendAndGetReply(stackLevel, request, ms));
}

Utp20Message* Lumo600Base::sendAndGetServiceReply(Utp20Message* request, int ms) {
  return acceptedReply(doSendAndGetReply(serviceLevel, request, ms));
}

SENSOR_RESULT Lumo600Base::getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer,
                                                     uint16_t& length, bool stack) {
  using utp::UtpGetConfigFromRamResponseMessage;
  auto* request = new utp::UtpGetConfigFromRamRequestMessage(utpAddress, 0, groupId, parameterId);
  const int timeout = utpTimeout;
  std::unique_ptr<Utp20Message> reply(stack ? sendAndGetStackReply(request, timeout)
                                            : sendAndGetServiceReply(request, timeout));
  if (!reply) return SENSOR_NO_REPLY;
  length = 0;
  if (!UtpGetConfigFromRamResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() <= 1) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpGetConfigFromRamResponseMessage response(reply.get());
  uint16_t repliedGroup = 0, repliedParameter = 0, announced = 0;
  if (!response.getGroupId(repliedGroup) || !response.getParamId(repliedParameter) ||
      !response.getLength(announced) || repliedGroup != groupId || repliedParameter != parameterId) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  // Never more than the reply holds, even when its length field claims more.
  uint16_t copied = 0;
  (void)response.getValue(reinterpret_cast<uint8_t*>(buffer), announced, &copied);
  length = copied;
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer,
                                                     bool stack) {
  uint16_t length = 0;
  return getConfigurationParameter(groupId, parameterId, buffer, length, stack);
}

} // namespace zent::lumo600
