#include "vantel/drivers/SensorShepherd.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantel/drivers/Connection.h"
#include "vantel/drivers/Driver.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"

namespace zent {

using drivers::Driver;
using drivers::DriverManager;
using exceptions::Exception;

namespace {

// The configuration parameter "sensorserial": a text of at most 16 characters.
constexpr uint16_t componentGroup = 0x0100;
constexpr uint16_t sensorSerialParameter = 0x0002;
constexpr size_t maxSerialLength = 16;

// Empty when the sensor gives none. The reply goes into a buffer of the largest payload, so a
// reply longer than a serial number cannot write past it.
std::string readSerial(lumo600::Lumo600Base& sensor) {
  std::vector<char> buffer(Utp20Message::capacity, 0);
  uint16_t length = 0;
  if (sensor.getConfigurationParameter(componentGroup, sensorSerialParameter, buffer.data(),
                                       static_cast<uint16_t>(buffer.size()), length, true) != lumo600::SENSOR_OK) {
    return {};
  }
  return std::string(buffer.data(), strnlen(buffer.data(), maxSerialLength));
}

struct Transports {
  Driver* udp;
  Driver* can;
  Driver* nolf;
};

Transports transportsOf(DriverManager& registry) {
  Driver* udp = registry.getDriverFor("udp");
  Driver* can = registry.getDriverFor("can");
  Driver* nolf = registry.isMnemonicKnown("nolf") ? registry.getDriverFor("nolf") : nullptr;
  return {udp, can, nolf};
}

// The sensor's full address: connection key, "#" and UTP address.
std::string addressOf(const drivers::Sensor& sensor) {
  return sensor.getAddr() + "#" + std::to_string(sensor.getUtpAddress());
}

bool servesAnyAddress(const Driver& driver, const drivers::Connection* connection) {
  for (const std::string& address : driver.getActiveAddresses()) {
    if (driver.getInternalConnection(address) == connection) return true;
  }
  return false;
}

} // namespace

SensorShepherd::SensorShepherd() = default;

SensorShepherd::~SensorShepherd() = default;

void SensorShepherd::fillSerialLookupCurrent(Lumo600List& list) {
  currentSerials.clear();
  udpSerials.clear();
  canSerials.clear();
  nolfSerials.clear();
  const Transports transports = transportsOf(*DriverManager::getInstance());

  for (lumo600::Lumo600* sensor : list) {
    const std::string serial = readSerial(*sensor);
    if (serial.empty()) continue;
    sensors[serial] = sensor;
    currentSerials.insert(serial);
    // The transport is the first driver that takes the sensor's connection address.
    const std::string probe = sensor->getSensor()->getAddr() + "#1";
    if (transports.udp->isAddressValid(probe)) {
      udpSerials.insert(serial);
    } else if (transports.can->isAddressValid(probe)) {
      canSerials.insert(serial);
    } else if (transports.nolf != nullptr && transports.nolf->isAddressValid(probe)) {
      nolfSerials.insert(serial);
    }
  }
}

int SensorShepherd::updateSensorConnectionsViaBroadcast() {
  DriverManager& registry = *DriverManager::getInstance();
  const Transports transports = transportsOf(registry);
  std::vector<Driver*> scanned;
  if (!udpSerials.empty()) scanned.push_back(transports.udp);
  if (!canSerials.empty()) scanned.push_back(transports.can);
  if (transports.nolf != nullptr && !nolfSerials.empty()) scanned.push_back(transports.nolf);

  missingSerials = currentSerials;
  int found = 0;
  if (scanned.empty() || missingSerials.empty()) return 0;

  for (Driver* driver : scanned) {
    if (missingSerials.empty()) break;
    for (const std::string& address : driver->performAddressScan(nullptr, nullptr)) {
      drivers::Sensor& answering = *registry.getSensorFor(registry.makeUrl(driver->getUrlPrefix(), address));

      // A temporary sensor object asks for the serial number; whoever served the Sensor before
      // gets its callback back.
      drivers::Sensor::DispatchCallback callback = nullptr;
      void* userData = nullptr;
      {
        synchronization::Lock lock(answering.dispatchMutex);
        callback = answering.dispatchCallback;
        userData = answering.dispatchUserData;
      }
      std::string serial;
      try {
        lumo600::Lumo600 temporary(answering);
        serial = readSerial(temporary);
      } catch (...) {
        answering.setDispatchCallback(userData, callback);
        throw;
      }
      answering.setDispatchCallback(userData, callback);

      if (serial.empty() || missingSerials.count(serial) == 0) continue;
      auto recorded = sensors.find(serial);
      if (recorded == sensors.end()) continue;
      lumo600::Lumo600& sensorObject = *recorded->second;
      drivers::Sensor& sensor = *sensorObject.getSensor();
      const std::string oldAddress = addressOf(sensor);

      // A sensor that answers on another transport cannot be moved by this driver; that is
      // found out before anything changes.
      if (oldAddress != address && (sensor.getDriver() != driver || !driver->isAddressValid(oldAddress))) {
        throw Exception(0, oldAddress + " is not a valid address for use with driver " + driver->getName());
      }
      ++found;
      missingSerials.erase(serial);
      if (oldAddress == address) continue;

      std::string connectionAddress, utpText;
      registry.splitAddress(address, connectionAddress, utpText);
      const auto utpAddress = static_cast<unsigned int>(std::strtol(utpText.c_str(), nullptr, 10));
      if (utpAddress != sensor.getUtpAddress()) sensorObject.setUtpAddress(static_cast<uint8_t>(utpAddress));
      drivers::Connection* oldConnection = driver->getInternalConnection(oldAddress);
      driver->disableAddress(address, false, false);
      driver->disableAddress(oldAddress, true, true);
      driver->enableAddress(address, &sensor);
      sensor.setConnection(*driver->getConnection(address));
      sensor.setUtpAddress(utpAddress);
      // The old connection was kept only while the Sensor still used it; once it serves no
      // address it can no longer be reached and is freed.
      if (oldConnection != nullptr && !servesAnyAddress(*driver, oldConnection)) delete oldConnection;
    }
  }
  return found;
}

lumo600::Lumo600* SensorShepherd::getSensorInstanceFromSerial(const std::string& serial) const {
  auto found = sensors.find(serial);
  return found != sensors.end() ? found->second : nullptr;
}

} // namespace zent
