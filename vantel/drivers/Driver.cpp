/*
 * Keeps a transport's options and enabled addresses under one stateMutex and carries a received
 * message to the connection that serves its sender. Addresses that agree up to "#" share one
 * connection, made when the first is enabled and deleted with the last unless the caller keeps it.
 * Methods call each other with stateMutex held, so that mutex has to be re-entrant. A delivery is
 * marked under it but runs without it, and disabling an address unlinks it under the mutex and
 * waits outside. Grouping is separate and works on values read live from the sensor objects.
 */
#include "vantel/drivers/Driver.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vantel/drivers/Connection.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/SensorGroup.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"

namespace zent::drivers {

using exceptions::Exception;
using synchronization::Lock;

namespace {

// Without a "#", find gives npos and the whole address is the key; "host#3" and "host#7" both give
// "host".
std::string connectionKeyOf(const std::string& address) { return address.substr(0, address.find('#')); }

// The configuration parameters that grouping reads: group id and parameter id.
constexpr uint16_t communicationGroup = 0x0500;
constexpr uint16_t ownUtpAddrParameter = 0x0400;
constexpr uint16_t gatewayUtpAddrParameter = 0x0402;
constexpr uint16_t sensorMacParameterBase = 0x0300;
constexpr uint16_t functionAreaGroup = 0x0700;
constexpr uint16_t doorGroup = 0x0800;
constexpr uint16_t functionAreaDoorGroup = 0x0900;
constexpr uint16_t assignment1FaIndexParameter = 0x0100;
constexpr uint16_t assignment1DoorIndexParameter = 0x0101;
constexpr uint8_t firstGroupedUtpAddress = 1;
constexpr uint8_t lastGroupedUtpAddress = 8;

// A live read on the stack level into value, which keeps its preset when the read fails. The
// read goes through a buffer of the largest payload, so no reply can write past value.
template <size_t N>
std::array<uint8_t, N> readLive(lumo600::Lumo600& sensor, uint16_t groupId, uint16_t parameterId,
                                std::array<uint8_t, N> preset) {
  // N must not exceed the capacity, since both copies move N bytes. The call's result and length
  // are dropped, so a caller cannot tell a preset from a value that was read.
  std::vector<char> scratch(Utp20Message::capacity);
  std::memcpy(scratch.data(), preset.data(), N);
  uint16_t length = 0;
  (void)sensor.getConfigurationParameter(groupId, parameterId, scratch.data(), static_cast<uint16_t>(scratch.size()),
                                         length, true);
  std::memcpy(preset.data(), scratch.data(), N);
  return preset;
}

uint16_t readLiveWord(lumo600::Lumo600& sensor, uint16_t groupId, uint16_t parameterId) {
  const auto bytes = readLive<2>(sensor, groupId, parameterId, {0, 0});
  // The low byte comes first: bytes 0x34 and 0x12 give 0x1234. A failed read gives 0.
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Two sensors get the same key when they share a URL prefix and report the same gateway MAC
// address. The gateway's number selects the parameter that holds its MAC, so gateway 2 is read
// from 0x0302. The text after the prefix is a colon and six two-digit hex bytes joined by dashes.
std::string groupKeyOf(lumo600::Lumo600& sensor) {
  const uint8_t gateway = readLive<1>(sensor, communicationGroup, gatewayUtpAddrParameter, {1})[0];
  const auto mac = readLive<6>(sensor, communicationGroup, static_cast<uint16_t>(sensorMacParameterBase + gateway), {});
  char text[32];
  std::snprintf(text, sizeof text, ":%2.2x-%2.2x-%2.2x-%2.2x-%2.2x-%2.2x", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return sensor.getSensor()->getUrlPrefix() + text;
}

// The connection that this thread is delivering a message to, if any.
thread_local const Connection* deliveringTo = nullptr;

// Ends the delivery mark on a connection however the delivery ends.
class DeliveryMark {
public:
  // beginDelivery must have run already, as this object only ends the mark. The previous value is
  // kept in outer, so that a delivery started inside another one on the same thread puts it back
  // when it ends.
  DeliveryMark(Connection* connection, void (Connection::*end)())
      : connection(connection), end(end), outer(deliveringTo) {
    deliveringTo = connection;
  }
  DeliveryMark(const DeliveryMark&) = delete;
  DeliveryMark& operator=(const DeliveryMark&) = delete;
  ~DeliveryMark() {
    // This comes first because a waiting thread may delete the connection as soon as the end call
    // has run.
    deliveringTo = outer;
    (connection->*end)();
  }

private:
  Connection* connection;
  void (Connection::*end)();
  const Connection* outer;
};

} // namespace

Driver::Driver(const std::string& name, const std::string& urlPrefix, const std::string& version,
               const std::string& addressPattern)
    : name(name), urlPrefix(urlPrefix), version(version), addressPattern(addressPattern, boost::regex::perl) {}

Driver::~Driver() {
  // The connections and sensors still held go as if every address had been disabled, but
  // for a connection that a receive thread left stuck in a callback is still in.
  try {
    // getActiveAddresses returns a copy, so disableAddress can erase entries during the loop. A
    // connection that is still delivering is skipped, since disabling its address could wait for a
    // callback that does not return.
    for (const auto& address : getActiveAddresses()) {
      Connection* connection = getInternalConnection(address);
      if (connection != nullptr && !connection->isDelivering()) disableAddress(address, false, false);
    }
  } catch (const Exception&) {
    // Deleted from a delivery to one of its own addresses: what that delivery holds stays.
  }
  DriverManager::getInstance()->forgetDriver(*this);
}

Connection* Driver::createConnection(const std::string& connectionKey) { return new Connection(*this, connectionKey); }

std::string Driver::getExclusionGroupName() const { return urlPrefix; }

std::list<std::string> Driver::performAddressScan(void* /*context*/, FoundCallback /*callback*/) const { return {}; }

void Driver::startupDriver() {}

void Driver::shutdownDriver() {}

void Driver::sendMessage(int /*level*/, const std::string& /*connectionKey*/, const Utp20Message* /*message*/) const {}

void Driver::sendBroadcastMessage(int /*level*/, const Utp20Message* /*message*/) const {}

// With true, a connection hands out its own access mutex; an override that returns false makes its
// connections share the driver's.
bool Driver::supportsParallelAccess() const { return true; }

bool Driver::isActive() const {
  Lock lock(stateMutex);
  return active;
}

void Driver::setActive() {
  Lock lock(stateMutex);
  active = true;
}

void Driver::setInactive() {
  Lock lock(stateMutex);
  active = false;
}

synchronization::Mutex* Driver::getExclusionGroupMutex() { return DriverManager::getInstance()->getExclusionGroupMutex(*this); }

void Driver::setDebugListener(DebugListener listener, void* userData) { debugListener.set(listener, userData); }

void Driver::clearDebugListener() { debugListener.clear(); }

// Options. Every check comes before the first change, so a failing call changes nothing.

void Driver::registerOption(const std::string& option, const std::string& defaultValue, OptionValidator* validator) {
  Lock lock(stateMutex);
  if (validators.count(option) != 0) {
    throw Exception(0, option + " has already been used in a former option registration of driver " + name);
  }
  // Both maps are filled together, so a name that passes checkOptionName also has an entry in
  // defaults. The default is not validated here, and a null validator accepts any value.
  validators[option] = validator;
  defaults[option] = defaultValue;
}

bool Driver::supportsOption(const std::string& option) const {
  Lock lock(stateMutex);
  return validators.count(option) != 0;
}

void Driver::checkOptionName(std::string option) const {
  Lock lock(stateMutex);
  if (!supportsOption(option)) throw Exception(0, "Option " + option + " is not supported by driver " + name);
}

bool Driver::isOptionValid(const std::string& option, const std::string& value) const {
  Lock lock(stateMutex);
  auto found = validators.find(option);
  // An unknown option counts as valid here, which is why checkOption tests the name first.
  return found == validators.end() || found->second == nullptr || found->second->validate(value);
}

void Driver::checkOption(const std::string& option, const std::string& value) const {
  Lock lock(stateMutex);
  checkOptionName(option);
  if (!isOptionValid(option, value)) {
    throw Exception(0, value + " is not a valid value for option " + option + " of driver " + name);
  }
}

void Driver::setOption(const std::string& option, const std::string& value) {
  Lock lock(stateMutex);
  checkOption(option, value);
  values[option] = value;
}

void Driver::setOptionDefault(const std::string& option) {
  Lock lock(stateMutex);
  checkOptionName(option);
  // The default is stored like a value set by hand: it has to pass validation, and isOptionSet
  // reports true afterwards.
  setOption(option, defaults.at(option));
}

void Driver::unsetOption(const std::string& option) {
  Lock lock(stateMutex);
  values.erase(option);
}

bool Driver::isOptionSet(const std::string& option) const {
  Lock lock(stateMutex);
  checkOptionName(option);
  return values.count(option) != 0;
}

std::string Driver::getOption(const std::string& option, const std::string& fallback) const {
  Lock lock(stateMutex);
  // The fallback serves only a registered option without a value; an unknown name still throws
  // from isOptionSet.
  return isOptionSet(option) ? values.at(option) : fallback;
}

std::string Driver::getOption(const std::string& option, bool useDefault) const {
  Lock lock(stateMutex);
  if (isOptionSet(option)) return values.at(option);
  if (!useDefault) throw Exception(0, "Option " + option + " has not been set");
  return defaults.at(option);
}

std::set<std::string> Driver::getOptionNames(bool onlySet) const {
  Lock lock(stateMutex);
  std::set<std::string> names;
  for (const auto& [option, validator] : validators) {
    if (!onlySet || values.count(option) != 0) names.insert(option);
  }
  return names;
}

// Addresses, connections and sensors.

bool Driver::isAddressValid(const std::string& address) const { return boost::regex_match(address, addressPattern); }

void Driver::ensureValidAddress(const std::string& address) const {
  if (!isAddressValid(address)) throw Exception(0, address + " is not a valid address for use with driver " + name);
}

bool Driver::isAddressEnabled(const std::string& address) const {
  Lock lock(stateMutex);
  // A malformed address throws instead of counting as not enabled; enableAddress and
  // disableAddress rely on this check.
  ensureValidAddress(address);
  return enabledAddresses.count(address) != 0;
}

void Driver::enableAddress(const std::string& address, Sensor* sensor) {
  Lock lock(stateMutex);
  // A sensor passed for an address that is already enabled is not taken over and stays with the
  // caller.
  if (isAddressEnabled(address)) return;
  const std::string key = connectionKeyOf(address);
  auto known = connections.find(key);
  Connection* connection = known != connections.end() ? known->second : createConnection(key);
  try {
    connection->registerSensor(address, sensor);
  } catch (...) {
    // Only a connection made by this call is deleted; one that serves other addresses stays. The
    // driver's maps are written after registration has succeeded, so a failed one leaves them as
    // they were.
    if (known == connections.end()) delete connection;
    throw;
  }
  connections[key] = connection;
  enabledAddresses[address] = connection;
}

void Driver::enableAddresses(const std::list<std::string>& addresses) {
  Lock lock(stateMutex);
  // All addresses are checked before the first is enabled, so one malformed entry means that none
  // is enabled. A duplicate in the list has no effect on its second turn.
  for (const auto& address : addresses) ensureValidAddress(address);
  for (const auto& address : addresses) enableAddress(address, nullptr);
}

void Driver::disableAddress(const std::string& address, bool keepSensor, bool keepConnection) {
  Connection* connection = nullptr;
  Sensor* sensor = nullptr;
  bool lastAddress = false;
  {
    Lock lock(stateMutex);
    if (!isAddressEnabled(address)) return;
    connection = enabledAddresses.at(address);
    // The release would wait for the very delivery that asks for it.
    if (connection == deliveringTo) {
      throw Exception(0, "Address " + address + " can not be disabled while a message is delivered to it");
    }
    // Counted before the erase, so 1 means that this address is the last one. With two addresses
    // enabled on the connection, served is 2 and the connection stays in the map.
    size_t served = 0;
    for (const auto& [enabled, server] : enabledAddresses) served += server == connection ? 1 : 0;
    sensor = connection->takeSensor(address);
    // dispatchMessage looks addresses up under the same mutex, so no new delivery to this one can
    // begin until it is enabled again.
    enabledAddresses.erase(address);
    lastAddress = served == 1;
    if (lastAddress) {
      // Looked up by value: setAddress may have given the connection another key meanwhile.
      for (auto entry = connections.begin(); entry != connections.end(); ++entry) {
        if (entry->second == connection) {
          connections.erase(entry);
          break;
        }
      }
    }
  }
  // Outside the state mutex: a delivery still running may call this driver from its callback.
  if (sensor != nullptr) {
    // The wait also applies when the caller keeps the sensor, which is thus handed over with no
    // delivery running on it.
    connection->waitForDeliveriesTo(sensor);
    if (!keepSensor) Connection::releaseSensor(sensor);
  }
  if (lastAddress && !keepConnection) {
    // A receive thread that found the connection before it left the map may still be in it.
    connection->waitForDeliveries();
    delete connection;
  }
}

void Driver::disableAddresses(const std::list<std::string>& addresses) {
  {
    // The mutex is dropped before the loop: disableAddress waits for callbacks, and one that needs
    // this driver's state would block if the mutex were still held here.
    Lock lock(stateMutex);
    for (const auto& address : addresses) ensureValidAddress(address);
  }
  for (const auto& address : addresses) disableAddress(address, false, false);
}

void Driver::disableAllAddresses() { disableAddresses(getActiveAddresses()); }

std::list<std::string> Driver::getActiveAddresses() const {
  Lock lock(stateMutex);
  std::list<std::string> addresses;
  for (const auto& [address, connection] : enabledAddresses) addresses.push_back(address);
  return addresses;
}

Connection* Driver::getInternalConnection(const std::string& address) const {
  Lock lock(stateMutex);
  auto found = enabledAddresses.find(address);
  return found != enabledAddresses.end() ? found->second : nullptr;
}

Connection* Driver::getConnection(const std::string& address) const {
  Lock lock(stateMutex);
  Connection* connection = getInternalConnection(address);
  if (connection == nullptr) throw Exception(0, "Address " + address + " is currently not enabled");
  return connection;
}

Sensor* Driver::getSensor(const std::string& address) const {
  Lock lock(stateMutex);
  // Holding stateMutex over both lookups keeps disableAddress from unlinking and deleting the
  // connection in between.
  return getConnection(address)->getSensor(address);
}

void Driver::notifyDebugListener(int level, const std::string& address, const Utp20Message* message) const {
  debugListener.call(level, address, message);
}

void Driver::dispatchMessage(int level, const std::string& address, const Utp20Message* message) {
  // The listener runs first, while the message still exists, and so also sees messages from
  // senders that are not enabled.
  notifyDebugListener(level, address, message);
  Connection* connection = nullptr;
  {
    Lock lock(stateMutex);
    connection = getInternalConnection(address);
    // Lookup and mark happen under one lock. Otherwise disableAddress could unlink the connection,
    // see no delivery and delete it before the mark is set.
    if (connection != nullptr) connection->beginDelivery();
  }
  if (connection == nullptr) {
    delete message;
    return;
  }
  DeliveryMark mark(connection, &Connection::endDelivery);
  try {
    connection->dispatchMessage(level, address, message);
  } catch (const Exception&) {
    // A failed delivery must not end the receive thread.
  }
}

// Grouping.

std::list<lumo600::SensorGroup*> Driver::groupSensors(std::list<lumo600::Lumo600*> sensors) {
  struct Member {
    lumo600::Lumo600* sensor;
    uint8_t ownUtpAddress;
    std::string key;
  };
  // The own address first, then the gateway and its MAC address, as the sensor reports them.
  std::vector<Member> members;
  for (lumo600::Lumo600* sensor : sensors) {
    const uint8_t own = readLive<1>(*sensor, communicationGroup, ownUtpAddrParameter, {1})[0];
    members.push_back({sensor, own, groupKeyOf(*sensor)});
  }

  std::map<std::string, std::unique_ptr<lumo600::SensorGroup>> groups;
  uint16_t groupCounter = 0;
  // Walking the own addresses upward gives a group its sensors in that order, whatever the order
  // of the input: sensors with addresses 3 and 1 are added as 1, then 3. A sensor whose address
  // lies outside 1 to 8 joins no group.
  for (uint8_t n = firstGroupedUtpAddress; n <= lastGroupedUtpAddress; ++n) {
    for (const Member& member : members) {
      if (member.ownUtpAddress != n) continue;
      lumo600::Lumo600& sensor = *member.sensor;
      const uint16_t faIndex = readLiveWord(sensor, functionAreaDoorGroup, assignment1FaIndexParameter);
      const uint16_t doorIndex = readLiveWord(sensor, functionAreaDoorGroup, assignment1DoorIndexParameter);
      // The index read above becomes the high byte of the parameter id: index 2 gives 0x0200. The
      // cast keeps the low 16 bits.
      const uint16_t functionArea = readLiveWord(sensor, functionAreaGroup, static_cast<uint16_t>(faIndex << 8));
      const uint16_t door = readLiveWord(sensor, doorGroup, static_cast<uint16_t>(doorIndex << 8));
      auto& group = groups[member.key];
      // The first sensor of a key creates the group and gives it its function area and door. Group
      // numbers follow this order of creation, not the order of the sorted result.
      if (!group) group = std::make_unique<lumo600::SensorGroup>(groupCounter++, "", "", "", functionArea, door);
      group->addSensor(member.sensor);
    }
  }

  std::list<lumo600::SensorGroup*> result;
  // Up to here the unique_ptrs free the groups if a read throws; release passes them on to the
  // caller.
  for (auto& [key, group] : groups) result.push_back(group.release());
  result.sort(groupSortFunction);
  return result;
}

bool groupSortFunction(lumo600::SensorGroup* a, lumo600::SensorGroup* b) {
  // This compares text, so "host10" sorts before "host9". A group needs a master sensor to be
  // compared.
  return a->getMasterSensor()->getSensor()->getAddr() < b->getMasterSensor()->getSensor()->getAddr();
}

} // namespace zent::drivers
