/*
 * Keeps the sensors of one endpoint in a map from full address to sensor and routes a received
 * message to the sensor it names, while sends pass straight to the driver. The map and the address
 * share sensorMapMutex; two delivery counts under deliveryMutex tell when a sensor or the
 * connection may go. Where both mutexes are needed, sensorMapMutex is taken first. Removal keeps a
 * fixed order: take the sensor out of the map, wait for its deliveries, then release it.
 */
#include "vantel/drivers/Connection.h"

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"

namespace zent::drivers {

using synchronization::Lock;

Connection::Connection(Driver& driver, const std::string& address) : driver(&driver), address(address) {}

Connection::~Connection() { waitForDeliveries(); }

std::string Connection::getAddr() const {
  Lock lock(sensorMapMutex);
  return address;
}

std::string Connection::getUrlPrefix() const { return driver->getUrlPrefix(); }

std::string Connection::getUrl() const { return DriverManager::getInstance()->makeUrl(getUrlPrefix(), getAddr()); }

Sensor* Connection::createSensor(const std::string& address) { return new Sensor(*this, address); }

void Connection::registerSensor(const std::string& address, Sensor* sensor) {
  Lock lock(sensorMapMutex);
  if (sensors.count(address) != 0) return;
  sensors[address] = sensor != nullptr ? sensor : createSensor(address);
}

Sensor* Connection::takeSensor(const std::string& address) {
  Lock lock(sensorMapMutex);
  auto found = sensors.find(address);
  if (found == sensors.end()) return nullptr;
  Sensor* sensor = found->second;
  sensors.erase(found);
  return sensor;
}

bool Connection::isDelivering() {
  std::lock_guard<std::mutex> guard(deliveryMutex);
  // Both counts matter: the driver raises deliveriesInFlight before a sensor is looked up, while
  // sensorDeliveries also covers a dispatchMessage that did not come through the driver.
  return deliveriesInFlight > 0 || !sensorDeliveries.empty();
}

void Connection::waitForDeliveriesTo(const Sensor* sensor) {
  std::unique_lock<std::mutex> guard(deliveryMutex);
  // dispatchMessage erases an entry that falls to zero, so a missing key means idle. A callback of
  // this sensor must not wait here, as its own delivery would keep the entry in place.
  deliveriesDone.wait(guard, [this, sensor] { return sensorDeliveries.count(sensor) == 0; });
}

void Connection::releaseSensor(Sensor* sensor) {
  if (sensor != nullptr && !sensor->detach()) delete sensor;
}

void Connection::unregisterSensor(const std::string& address) {
  // Once the sensor is out of the map, no new delivery can find it under this address, so the wait
  // below can come to an end.
  Sensor* sensor = takeSensor(address);
  if (sensor == nullptr) return;
  waitForDeliveriesTo(sensor);
  releaseSensor(sensor);
}

void Connection::unregisterAddressKeepSensor(const std::string& address) {
  if (Sensor* sensor = takeSensor(address)) waitForDeliveriesTo(sensor);
}

Sensor* Connection::getSensor(const std::string& address) {
  Lock lock(sensorMapMutex);
  auto found = sensors.find(address);
  if (found == sensors.end()) throw exceptions::Exception(0, "Sensor address is unknown to Connection instance");
  return found->second;
}

void Connection::dispatchMessage(int level, std::string address, const Utp20Message* message) {
  Sensor* sensor = nullptr;
  {
    // The sensor is counted as in delivery before the map lets go of it, so that it is not
    // deleted under the delivery; its callbacks run without the map's mutex, as they may call
    // the driver, which takes its own mutex before this one.
    Lock lock(sensorMapMutex);
    auto found = sensors.find(address);
    if (found != sensors.end()) {
      sensor = found->second;
      std::lock_guard<std::mutex> guard(deliveryMutex);
      ++sensorDeliveries[sensor];
    }
  }
  if (sensor == nullptr) {
    delete message;
    return;
  }
  // A local destructor lowers the count even when a callback throws. With two deliveries running,
  // the first to end brings the count from 2 to 1 and wakes nobody; the second brings it to 0,
  // erases the entry and wakes the waiters.
  struct Done {
    Connection& connection;
    const Sensor* sensor;
    ~Done() {
      std::lock_guard<std::mutex> guard(connection.deliveryMutex);
      auto count = connection.sensorDeliveries.find(sensor);
      if (--count->second == 0) {
        connection.sensorDeliveries.erase(count);
        // Waits for a single sensor and for the whole connection share this condition variable, so
        // all waiters are woken and each checks its own condition.
        connection.deliveriesDone.notify_all();
      }
    }
  } done{*this, sensor};
  sensor->dispatchMessage(level, message);
}

void Connection::sendMessage(int level, Utp20Message* message) { driver->sendMessage(level, getAddr(), message); }

void Connection::sendBroadcastMessage(int level, Utp20Message* message) { driver->sendBroadcastMessage(level, message); }

synchronization::Mutex* Connection::getAccessMutex() {
  return driver->supportsParallelAccess() ? &accessMutex : driver->getAccessMutex();
}

synchronization::Mutex* Connection::getExclusionGroupMutex() { return driver->getExclusionGroupMutex(); }

void Connection::setAddress(const std::string& address) {
  std::string key = address;
  // If the pattern allows one "#" with a digit, "host#3" is first tried as "host#3#1" and fails,
  // is then cut to "host" and passes as "host#1"; the stored key is "host".
  if (!driver->isAddressValid(key + "#1")) {
    key = address.substr(0, address.find('#'));
    if (!driver->isAddressValid(key + "#1")) {
      throw exceptions::Exception(0, "Can not set invalid address " + address);
    }
  }
  Lock lock(sensorMapMutex);
  this->address = key;
}

void Connection::beginDelivery() {
  std::lock_guard<std::mutex> guard(deliveryMutex);
  ++deliveriesInFlight;
}

void Connection::endDelivery() {
  // Notified under the lock: once the waiter sees zero it may free this object at once.
  std::lock_guard<std::mutex> guard(deliveryMutex);
  if (--deliveriesInFlight == 0) deliveriesDone.notify_all();
}

void Connection::waitForDeliveries() {
  std::unique_lock<std::mutex> guard(deliveryMutex);
  deliveriesDone.wait(guard, [this] { return deliveriesInFlight == 0; });
}

} // namespace zent::drivers
