/*
 * Represents one sensor on a shared connection: outgoing messages go to the connection, and
 * incoming ones go to the dispatch callback or else wait in the mailbox for receiveMessage. The
 * connection pointer is atomic and becomes null in detach, after which getters answer from saved
 * copies and sends delete their message. Holders counted by hold and letGo keep a detached sensor
 * alive until the last one leaves.
 */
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
  // Queued messages belong to the sensor, and the mailbox does not free them; the zero wait ends
  // each loop once its level is empty.
  for (int level = 0; level < MultiMailBox::levelCount; ++level) {
    while (Utp20Message* message = mailbox.getMessage(level, 0)) delete message;
  }
}

unsigned int Sensor::extractUtpAddress(std::string address) {
  const auto separator = address.find('#');
  // Zero stands for a missing number: "dev#3" gives 3, "dev" gives 0.
  if (separator == std::string::npos) return 0;
  // strtol reads the leading digits as atoi does, without its overflow.
  return static_cast<unsigned int>(std::strtol(address.c_str() + separator + 1, nullptr, 10));
}

Driver* Sensor::getDriver() const {
  // Loaded once into a local, so that a detach between the test and the use cannot turn it into
  // null.
  Connection* current = connection.load();
  return current != nullptr ? current->getDriver() : nullptr;
}

std::string Sensor::getAddr() const {
  Connection* current = connection.load();
  return current != nullptr ? current->getAddr() : detachedAddr;
}

std::string Sensor::getUrlPrefix() const {
  Connection* current = connection.load();
  return current != nullptr ? current->getUrlPrefix() : detachedUrlPrefix;
}

std::string Sensor::getUrl() const {
  Connection* current = connection.load();
  return (current != nullptr ? current->getUrl() : detachedUrl) + "#" + std::to_string(getUtpAddress());
}

void Sensor::setUtpAddress(unsigned int address) {
  Lock lock(getAccessMutex());
  utpAddress.store(address);
}

void Sensor::setConnectionAddress(const std::string& address) {
  // An address without a number after '#' keeps the present UTP address.
  if (const unsigned int utp = extractUtpAddress(address); utp != 0) setUtpAddress(utp);
  if (Connection* current = connection.load()) current->setAddress(address);
}

void Sensor::sendMessage(int level, Utp20Message* message) {
  if (Connection* current = connection.load()) {
    current->sendMessage(level, message);
  } else {
    // The sender has given the message away, so without a connection it is freed here.
    delete message;
  }
}

void Sensor::sendBroadcastMessage(int level, Utp20Message* message) {
  if (Connection* current = connection.load()) {
    current->sendBroadcastMessage(level, message);
  } else {
    delete message;
  }
}

Utp20Message* Sensor::receiveMessage(int level, int ms) { return mailbox.getMessage(level, ms); }

void Sensor::setDispatchCallback(void* userData, DispatchCallback callback) {
  Lock lock(dispatchMutex);
  dispatchUserData = userData;
  dispatchCallback = callback;
}

Sensor::DispatchCallbackKeeper::DispatchCallbackKeeper(Sensor& sensor) : sensor(sensor) {
  // Function and user data are read under one lock, so they belong together; the destructor puts
  // the same pair back.
  Lock lock(sensor.dispatchMutex);
  callback = sensor.dispatchCallback;
  userData = sensor.dispatchUserData;
}

Sensor::DispatchCallbackKeeper::~DispatchCallbackKeeper() { sensor.setDispatchCallback(userData, callback); }

void Sensor::dispatchMessage(int level, const Utp20Message* message) {
  // Queued under the callback's mutex: a message found without a callback is in the mailbox by
  // the time a new callback is set, so the new owner's emptying of the mailbox before a request
  // removes it, and it is never taken as that request's reply.
  Lock lock(dispatchMutex);
  // True from the callback means that it took the message, which is then neither queued nor
  // deleted here.
  if (dispatchCallback != nullptr && dispatchCallback(*this, dispatchUserData, level, message)) return;
  // Never waits: a sensor whose owner does not take its messages must not stall the receiver.
  if (!mailbox.putMessage(level, message)) delete message;
}

synchronization::Mutex* Sensor::getAccessMutex() {
  Connection* current = connection.load();
  return current != nullptr ? current->getAccessMutex() : &detachedAccessMutex;
}

synchronization::Mutex* Sensor::getExclusionGroupMutex() {
  Driver* driver = getDriver();
  return driver != nullptr ? driver->getExclusionGroupMutex() : &detachedAccessMutex;
}

void Sensor::hold() {
  std::lock_guard<std::mutex> guard(holdMutex);
  ++holders;
}

void Sensor::letGo() {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(holdMutex);
    // The count drops in every case; only the last holder of a detached sensor has to delete it.
    last = --holders == 0 && released;
  }
  // Outside the guard's scope, because holdMutex is a member and must be unlocked before the
  // object goes.
  if (last) delete this;
}

bool Sensor::detach() {
  std::lock_guard<std::mutex> guard(holdMutex);
  // Without holders nothing changes, and false leaves the sensor's deletion to the caller.
  if (holders == 0) return false;
  Connection* current = connection.load();
  // The copies are made before the pointer is cleared, since a getter that sees null reads them at
  // once. The sensor must still be attached here.
  detachedAddr = current->getAddr();
  detachedUrlPrefix = current->getUrlPrefix();
  detachedUrl = current->getUrl();
  released = true;
  connection.store(nullptr);
  return true;
}

} // namespace zent::drivers
