#include "vantel/drivers/Sensor.h"

#include <cstdlib>

#include "vantel/drivers/Connection.h"
#include "vantel/drivers/Driver.h"
#include "vantel/runtime/Lock.h"

namespace zent::drivers {

using synchronization::Lock;

Sensor::Sensor(Connection& connection, const std::string& address)
    : connection(&connection), utpAddress(extractUtpAddress(address)), mailbox(mailboxCapacity) {}

Sensor::~Sensor() {
  for (int level = 0; level < MultiMailBox::levelCount; ++level) {
    while (Utp20Message* message = mailbox.getMessage(level, 0)) delete message;
  }
}

unsigned int Sensor::extractUtpAddress(std::string address) {
  const auto separator = address.find('#');
  if (separator == std::string::npos) return 0;
  // strtol reads the leading digits as atoi does, without its overflow.
  return static_cast<unsigned int>(std::strtol(address.c_str() + separator + 1, nullptr, 10));
}

Driver* Sensor::getDriver() const { return connection.load()->getDriver(); }

std::string Sensor::getAddr() const { return connection.load()->getAddr(); }

std::string Sensor::getUrlPrefix() const { return connection.load()->getUrlPrefix(); }

std::string Sensor::getUrl() const { return connection.load()->getUrl() + "#" + std::to_string(getUtpAddress()); }

void Sensor::setUtpAddress(unsigned int address) {
  Lock lock(getAccessMutex());
  utpAddress.store(address);
}

void Sensor::setConnectionAddress(const std::string& address) {
  if (const unsigned int utp = extractUtpAddress(address); utp != 0) setUtpAddress(utp);
  connection.load()->setAddress(address);
}

void Sensor::sendMessage(int level, Utp20Message* message) { connection.load()->sendMessage(level, message); }

void Sensor::sendBroadcastMessage(int level, Utp20Message* message) {
  connection.load()->sendBroadcastMessage(level, message);
}

Utp20Message* Sensor::receiveMessage(int level, int ms) { return mailbox.getMessage(level, ms); }

void Sensor::setDispatchCallback(void* userData, DispatchCallback callback) {
  Lock lock(dispatchMutex);
  dispatchUserData = userData;
  dispatchCallback = callback;
}

Sensor::DispatchCallbackKeeper::DispatchCallbackKeeper(Sensor& sensor) : sensor(sensor) {
  Lock lock(sensor.dispatchMutex);
  callback = sensor.dispatchCallback;
  userData = sensor.dispatchUserData;
}

Sensor::DispatchCallbackKeeper::~DispatchCallbackKeeper() { sensor.setDispatchCallback(userData, callback); }

void Sensor::dispatchMessage(int level, const Utp20Message* message) {
  {
    Lock lock(dispatchMutex);
    if (dispatchCallback != nullptr && dispatchCallback(*this, dispatchUserData, level, message)) return;
  }
  // Never waits: a sensor whose owner does not take its messages must not stall the receiver.
  if (!mailbox.putMessage(level, message)) delete message;
}

synchronization::Mutex* Sensor::getAccessMutex() { return connection.load()->getAccessMutex(); }

synchronization::Mutex* Sensor::getExclusionGroupMutex() { return getDriver()->getExclusionGroupMutex(); }

} // namespace zent::drivers
