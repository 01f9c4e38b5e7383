#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::drivers {

class Driver;
class Sensor;

// One transport endpoint of a driver, named by its connection key. It owns the sensors
// registered on it and hands each received message to the sensor of its sender.
class VANTEL_API Connection {
public:
  Connection(Driver& driver, const std::string& address);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Waits for deliveries still running on it; sensors still registered are not deleted.
  virtual ~Connection();

  Driver* getDriver() const { return driver; }
  std::string getAddr() const;
  std::string getUrlPrefix() const;
  // The URL prefix, "://" and the connection key.
  std::string getUrl() const;

  virtual Sensor* createSensor(const std::string& address);

  // With a null sensor one is made. From then on the connection owns it. An address that is
  // registered already keeps its sensor, and a sensor handed in for it stays the caller's.
  void registerSensor(const std::string& address, Sensor* sensor);
  // Removes the sensor and deletes it once no delivery to it runs; an unknown address is
  // ignored. A sensor that a sensor object still holds is detached instead and goes with the
  // last of its holders.
  void unregisterSensor(const std::string& address);
  // Removes the sensor and gives it back to the caller once no delivery to it runs.
  void unregisterAddressKeepSensor(const std::string& address);
  Sensor* getSensor(const std::string& address);

  // Hands a received message to the sensor of the full sender address; takes ownership.
  void dispatchMessage(int level, std::string address, const Utp20Message* message);

  // Both hand the message over to the driver.
  void sendMessage(int level, Utp20Message* message);
  void sendBroadcastMessage(int level, Utp20Message* message);

  // This connection's own mutex when the driver allows parallel access, else the driver's.
  synchronization::Mutex* getAccessMutex();
  synchronization::Mutex* getExclusionGroupMutex();

  // Takes address, or its part before "#", as the new key when the driver accepts it with "#1".
  void setAddress(const std::string& address);

private:
  // The driver marks a delivery that has found this connection under its state mutex, so
  // that deleting the connection can wait until the delivery is over.
  friend class Driver;
  void beginDelivery();
  void endDelivery();
  void waitForDeliveries();
  // True while a delivery runs on it.
  bool isDelivering();
  // Takes the sensor out of the map without waiting; null for an unknown address.
  Sensor* takeSensor(const std::string& address);
  // Waits until no delivery to the sensor runs; the caller holds neither the driver's state
  // mutex nor the sensor map, which the sensor's callbacks may take.
  void waitForDeliveriesTo(const Sensor* sensor);
  // Deletes a sensor taken out of the map, or detaches it while a sensor object holds it.
  static void releaseSensor(Sensor* sensor);

  Driver* driver;
  std::string address;
  std::map<std::string, Sensor*> sensors;
  synchronization::Mutex accessMutex;
  mutable synchronization::Mutex sensorMapMutex;

  std::mutex deliveryMutex;
  std::condition_variable deliveriesDone;
  int deliveriesInFlight = 0;
  // The deliveries to each sensor that run outside the sensor map's mutex.
  std::map<const Sensor*, int> sensorDeliveries;
};

} // namespace zent::drivers
