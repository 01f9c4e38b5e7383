// The driver registry, the drivers, their address lists and the sensor grouping.

#include "vantel/capi/Handles.h"
#include "vantel/drivers/can/CanDriver.h"
#include "vantel/drivers/nolf/NolfDriver.h"
#include "vantel/drivers/serial/SerialDriver.h"
#include "vantel/drivers/udp/UdpDriver.h"

using namespace zent;
using namespace zent::drivers;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::Lumo600;
using lumo600::SensorGroup;

namespace {
// Library-owned results: built at load, destroyed at unload, overwritten by each call.
std::vector<Driver*> knownDrivers;
// Frees only its own nodes: the groups are the caller's.
std::list<SensorGroup*> sensorGroups;

// The sender address of one transport; a driver of another transport is left alone.
template <class Transport>
void setSenderAddressOf(zent_Driver* driver, uint8_t address) {
  // The handle type is the same for every transport, so the compiler cannot stop a caller from
  // passing, say, a CAN driver to the UDP setter. The cast decides at run time: it yields null for
  // such a driver and the setter is skipped.
  run([address](Driver& d) { if (auto* t = dynamic_cast<Transport*>(&d)) t->setSenderAddress(address); }, driver);
}

// The caller owns the new driver and ends it with one of the driver delete functions.
template <class Transport>
zent_Driver* newDriver() {
  // The cast to Driver comes before handleOf because every later call takes the handle back as a
  // Driver. A base class may lie at a different address than the whole object, so a handle made
  // from the Transport pointer could point to the wrong place.
  return capi::guarded<zent_Driver*>(nullptr, [] { return handleOf(static_cast<Driver*>(new Transport())); });
}
} // namespace

// The registry is the library's single instance. It has no delete function here, and the handle is
// not the caller's to release.
zent_DriverManager* drivers_DriverManager_getInstance(void) {
  return capi::guarded<zent_DriverManager*>(nullptr, [] { return handleOf(DriverManager::getInstance()); });
}

// unloadDriver is the counterpart for a driver obtained here, as opposed to one created with a
// transport's new function.
zent_Driver* drivers_DriverManager_loadDriver(zent_DriverManager* registry, const zent_string* library, bool startup) {
  return call<zent_Driver*>(nullptr, [startup](DriverManager& m, const std::string& l) { return handleOf(m.loadDriver(l, startup)); }, registry, library);
}

void drivers_DriverManager_unloadDriver(zent_DriverManager* registry, zent_Driver* driver) {
  run([](DriverManager& m, Driver& d) { m.unloadDriver(d); }, registry, driver);
}

// The driver is handed over by reference, so the registry works with the very object behind the
// handle, not with a duplicate.
void drivers_DriverManager_registerDriver(zent_DriverManager* registry, zent_Driver* driver, bool startup) {
  run([startup](DriverManager& m, Driver& d) { m.registerDriver(d, startup); }, registry, driver);
}

void drivers_DriverManager_unregisterDriver(zent_DriverManager* registry, zent_Driver* driver, bool shutdown) {
  run([shutdown](DriverManager& m, Driver& d) { m.unregisterDriver(d, shutdown); }, registry, driver);
}

// false is also the fallback, so a false answer covers both a driver the registry does not accept
// and a call that could not be carried out.
bool drivers_DriverManager_isValid(zent_DriverManager* registry, const zent_Driver* driver) {
  return call(false, [](DriverManager& m, const Driver& d) { return m.isValid(d); }, registry, driver);
}

bool drivers_DriverManager_isMnemonicKnown(zent_DriverManager* registry, const zent_string* prefix) {
  return call(false, [](DriverManager& m, const std::string& p) { return m.isMnemonicKnown(p); }, registry, prefix);
}

zent_Driver* drivers_DriverManager_getDriverFor(zent_DriverManager* registry, const zent_string* prefix) {
  return call<zent_Driver*>(nullptr, [](DriverManager& m, const std::string& p) { return handleOf(m.getDriverFor(p)); }, registry, prefix);
}

zent_Sensor* drivers_DriverManager_getSensorFor(zent_DriverManager* registry, const zent_string* url) {
  return call<zent_Sensor*>(nullptr, [](DriverManager& m, const std::string& u) { return handleOf(m.getSensorFor(u)); }, registry, url);
}

bool drivers_DriverManager_createAndActivateDefaultDrivers(zent_DriverManager* registry, bool alsoUdp, bool canRegisterOnly) {
  return call(false, [=](DriverManager& m) { return m.createAndActivateDefaultDrivers(alsoUdp, canRegisterOnly); }, registry);
}

zent_DriverList* drivers_DriverManager_getKnownDrivers(zent_DriverManager* registry) {
  // The returned handle is the address of the one static vector, so it is the same after each
  // call. If the first call found three drivers and a second finds two, the size read through the
  // first handle is then 2 as well. Calls from several threads must be serialized by the caller,
  // including the reading of the list.
  return call<zent_DriverList*>(nullptr, [](DriverManager& m) { knownDrivers = m.getKnownDrivers(); return handleOf(&knownDrivers); }, registry);
}

int32_t drivers_DriverManager_DriverList_size(const zent_DriverList* list) {
  return call(0, [](const std::vector<Driver*>& l) { return capi::sizeOf(l); }, list);
}

zent_Driver* drivers_DriverManager_DriverList_at(const zent_DriverList* list, int32_t i) {
  // The vector holds pointers, so the handle stands for the driver itself and does not depend on
  // the list being kept. The list may be overwritten while a driver taken from it is still in use.
  return call<zent_Driver*>(nullptr, [i](const std::vector<Driver*>& l) { return handleOf(capi::elementAt(l, i)); }, list);
}

void drivers_Driver_startupDriver(zent_Driver* driver) {
  run([](Driver& d) { d.startupDriver(); }, driver);
}

void drivers_Driver_shutdownDriver(zent_Driver* driver) {
  run([](Driver& d) { d.shutdownDriver(); }, driver);
}

bool drivers_Driver_isActive(const zent_Driver* driver) {
  return call(false, [](const Driver& d) { return d.isActive(); }, driver);
}

// The getter is a template argument, so name, version and URL prefix share one implementation and
// differ only in the member named. The text goes into the string the caller supplies.
zent_string* drivers_Driver_getName(zent_string* r, const zent_Driver* d) { return capi::textResult<&Driver::getName>(r, d); }

zent_string* drivers_Driver_getVersion(zent_string* r, const zent_Driver* d) { return capi::textResult<&Driver::getVersion>(r, d); }

zent_string* drivers_Driver_getUrlPrefix(zent_string* r, const zent_Driver* d) { return capi::textResult<&Driver::getUrlPrefix>(r, d); }

void drivers_Driver_setOption(zent_Driver* driver, const zent_string* name, const zent_string* value) {
  run([](Driver& d, const std::string& n, const std::string& v) { d.setOption(n, v); }, driver, name, value);
}

void drivers_Driver_enableAddress(zent_Driver* driver, const zent_string* address) {
  // The library's second argument is not offered to C callers; it is passed as nullptr for every
  // address.
  run([](Driver& d, const std::string& a) { d.enableAddress(a, nullptr); }, driver, address);
}

void drivers_Driver_disableAddress(zent_Driver* driver, const zent_string* address) {
  // Both flags of the library function are held at false, so a C caller cannot choose the other
  // variants.
  run([](Driver& d, const std::string& a) { d.disableAddress(a, false, false); }, driver, address);
}

void drivers_Driver_enableAddresses(zent_Driver* driver, const zent_AddressList* addresses) {
  run([](Driver& d, const std::list<std::string>& a) { d.enableAddresses(a); }, driver, addresses);
}

void drivers_Driver_disableAddresses(zent_Driver* driver, const zent_AddressList* addresses) {
  run([](Driver& d, const std::list<std::string>& a) { d.disableAddresses(a); }, driver, addresses);
}

void drivers_Driver_disableAllAddresses(zent_Driver* driver) {
  run([](Driver& d) { d.disableAllAddresses(); }, driver);
}

zent_Sensor* drivers_Driver_getSensor(const zent_Driver* driver, const zent_string* address) {
  return call<zent_Sensor*>(nullptr, [](const Driver& d, const std::string& a) { return handleOf(d.getSensor(a)); }, driver, address);
}

// The result list is supplied by the caller, and its handle is returned on success and as the
// fallback alike. The returned pointer therefore says nothing about whether the scan worked.
zent_AddressList* drivers_Driver_performAddressScan(zent_AddressList* result, const zent_Driver* driver) {
  // The scan runs to its end before the assignment, which replaces the old content and does not
  // append to it. If the scan throws, the list still holds what it held before.
  return call(result, [=](std::list<std::string>& r, const Driver& d) { r = d.performAddressScan(nullptr, nullptr); return result; }, result, driver);
}

// The driver parameter is unnamed because grouping is a static function that needs only the
// sensors.
zent_SensorGroupList* drivers_Driver_groupSensors(const zent_Driver*, const zent_Lumo600List* sensors) {
  // Overwriting the static list drops the pointers of the previous call without releasing the
  // groups. Take the groups out with SensorGroupList_at before grouping again, or their handles
  // are lost.
  return call<zent_SensorGroupList*>(nullptr, [](const std::list<Lumo600*>& s) { sensorGroups = Driver::groupSensors(s); return handleOf(&sensorGroups); }, sensors);
}

int32_t drivers_Driver_SensorGroupList_size(const zent_SensorGroupList* list) {
  return call(0, [](const std::list<SensorGroup*>& l) { return capi::sizeOf(l); }, list);
}

zent_SensorGroup* drivers_Driver_SensorGroupList_at(const zent_SensorGroupList* list, int32_t i) {
  // As with the drivers, the handle stands for the group and not for the list node, so it outlives
  // the next overwrite.
  return call<zent_SensorGroup*>(nullptr, [i](const std::list<SensorGroup*>& l) { return handleOf(capi::elementAt(l, i)); }, list);
}

// Starts empty and is the caller's. There is no push_back here; performAddressScan puts addresses
// in, and enableAddresses or disableAddresses can then take the list.
zent_AddressList* drivers_Driver_AddressList_new(void) {
  return capi::guarded<zent_AddressList*>(nullptr, [] { return handleOf(new std::list<std::string>()); });
}

int32_t drivers_Driver_AddressList_size(const zent_AddressList* list) {
  return call(0, [](const std::list<std::string>& l) { return capi::sizeOf(l); }, list);
}

zent_string* drivers_Driver_AddressList_at(zent_string* result, const zent_AddressList* list, int32_t i) {
  // The result appears twice: r is the string that receives the text, and the captured handle is
  // what goes back to the caller.
  return call(result, [=](std::string& r, const std::list<std::string>& l) { return capi::fill(result, r, capi::elementAt(l, i)); }, result, list);
}

void drivers_Driver_AddressList_delete(zent_AddressList* list) { capi::destroy(list); }

zent_Driver* drivers_udp_UdpDriver_new(void) { return newDriver<udp::UdpDriver>(); }
void drivers_udp_UdpDriver_setSenderAddress(zent_Driver* driver, uint8_t address) { setSenderAddressOf<udp::UdpDriver>(driver, address); }
// A driver of another transport gives 0, which cannot be told from a UDP driver that has dropped
// nothing.
uint64_t drivers_udp_UdpDriver_getDroppedDatagrams(const zent_Driver* driver) {
  // The return type is spelled out so that the lambda yields the same 64-bit type as the fallback,
  // whatever type the conditional below would deduce.
  return call(uint64_t{0}, [](const Driver& d) -> uint64_t {
    const auto* udp = dynamic_cast<const udp::UdpDriver*>(&d);
    // The test comes first because the cast gives null for every driver that is not a UdpDriver.
    return udp != nullptr ? udp->getDroppedDatagrams() : 0;
  }, driver);
}
// The delete functions of all four transports do the same: the handle stands for a Driver, and
// destroy is not told which transport it is. Unregister a registered driver first, so that the
// registry is not left with a reference to it.
void drivers_udp_UdpDriver_delete(zent_Driver* driver) { capi::destroy(driver); }
// CAN is the one transport here without a sender address function.
zent_Driver* drivers_can_CanDriver_new(void) { return newDriver<can::CanDriver>(); }
void drivers_can_CanDriver_delete(zent_Driver* driver) { capi::destroy(driver); }
zent_Driver* drivers_serial_SerialDriver_new(void) { return newDriver<serial::SerialDriver>(); }
void drivers_serial_SerialDriver_setSenderAddress(zent_Driver* driver, uint8_t address) { setSenderAddressOf<serial::SerialDriver>(driver, address); }
void drivers_serial_SerialDriver_delete(zent_Driver* driver) { capi::destroy(driver); }
zent_Driver* drivers_nolf_NolfDriver_new(void) { return newDriver<nolf::NolfDriver>(); }
void drivers_nolf_NolfDriver_setSenderAddress(zent_Driver* driver, uint8_t address) { setSenderAddressOf<nolf::NolfDriver>(driver, address); }
void drivers_nolf_NolfDriver_delete(zent_Driver* driver) { capi::destroy(driver); }
