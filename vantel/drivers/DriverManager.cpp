/*
 * Keeps one driver per URL prefix and turns sensor URLs, scans and start or stop requests into
 * calls on the driver found there. Drivers enter through registerDriver, loadDriver or the
 * activation of the defaults, and URL-based calls reach them through getDriverFor, which throws
 * for an unknown prefix. The maps share registryMutex; some methods call getDriverFor while they
 * hold it, so that mutex has to be recursive. A prefix enters and leaves drivers and
 * dynamicDrivers together, while pluginDrivers alone decides whether unloadDriver deletes a
 * driver.
 */
#include "vantel/drivers/DriverManager.h"

#include <filesystem>

#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/can/CanDriver.h"
#include "vantel/drivers/nolf/NolfDriver.h"
#include "vantel/drivers/udp/UdpDriver.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/SharedLib.h"
#include "vantel/runtime/SharedLibManager.h"

namespace zent::drivers {

using exceptions::Exception;
using sharedlibs::SharedLib;
using sharedlibs::SharedLibManager;
using synchronization::Lock;
using synchronization::Mutex;

const std::string DriverManager::urlSeparator = "://";
// Four characters without a terminating null, so this must not be used as a C string.
const char DriverManager::magicNumber[4] = {'Z', 'E', 'N', 'T'};

namespace {

const char* const nolfPrefix = "nolf";
const char* const udpPrefix = "udp";
const char* const canPrefix = "can";

// The library's own default drivers: made on first need, destroyed when the library is unloaded.
template <typename Transport>
Driver* libraryDriver() {
  // There is one instance per Transport type, so repeated calls return the same pointer.
  static Transport driver;
  return &driver;
}

// Undoes an enable of getSensorFor; the failure that made it necessary is the one reported.
void disableQuietly(Driver& driver, const std::string& address) {
  try {
    driver.disableAddress(address, false, false);
  } catch (...) {
  }
}

} // namespace

DriverManager::DriverManager() = default;

DriverManager::~DriverManager() = default;

DriverManager* DriverManager::getInstance() {
  // Held by a pointer that is never deleted, so the manager still exists while drivers of static
  // storage are destroyed at exit.
  static DriverManager* const instance = new DriverManager();
  return instance;
}

// Registration.

void DriverManager::registerDriver(Driver& driver, bool startup) {
  Lock lock(registryMutex);
  const std::string prefix = driver.getUrlPrefix();
  // Both clashes throw before anything is changed; the two messages tell a repeated registration
  // from a prefix that another driver holds.
  if (auto known = drivers.find(prefix); known != drivers.end()) {
    if (known->second == &driver) throw Exception(0, "Driver already registered");
    throw Exception(0, "Driver handles the already registered URL prefix " + prefix);
  }
  drivers[prefix] = &driver;
  dynamicDrivers[prefix] = false;
  // Runs with registryMutex held and after the entries are made: if the start throws, the driver
  // stays registered.
  if (startup) driver.startupDriver();
}

void DriverManager::unregisterDriver(Driver& driver, bool shutdown) {
  {
    Lock lock(registryMutex);
    const std::string prefix = driver.getUrlPrefix();
    // An unknown prefix already throws inside getDriverFor; this comparison catches a second
    // driver object with the same prefix, which must not remove the registered one.
    if (getDriverFor(prefix) != &driver) throw Exception(0, "Driver matches by mnemonic, but the instance is different");
    drivers.erase(prefix);
    dynamicDrivers.erase(prefix);
  }
  // The lock's scope has ended, so a slow stop does not hold up other users of the registry.
  if (shutdown) driver.shutdownDriver();
}

// The lock is kept through the stop and the delete. A plug-in driver that unregisterDriver has
// already removed is still in pluginDrivers, so it is stopped and deleted here all the same.
void DriverManager::unloadDriver(Driver& driver) {
  Lock lock(registryMutex);
  const std::string prefix = driver.getUrlPrefix();
  // Another driver that holds the prefix stays registered.
  if (auto known = drivers.find(prefix); known != drivers.end() && known->second == &driver) {
    drivers.erase(known);
    dynamicDrivers.erase(prefix);
  }
  // A driver whose stop failed may still have threads that use it: its error goes to the caller
  // and the driver is kept, so that a later unloadDriver can try again.
  driver.shutdownDriver();
  // Only a plug-in driver is ours to delete: a default driver has static storage and a driver
  // that the caller registered belongs to the caller.
  if (pluginDrivers.erase(&driver) != 0) delete &driver;
}

// Plug-in drivers.

bool DriverManager::isDriver(const SharedLib& library, CreateInstanceFunction& createInstance) {
  void* magic = library.getSymbolAddr("getMagicNumber", false);
  void* create = library.getSymbolAddr("createInstance", false);
  // Both exports must be present; createInstance is left unchanged when the result is false.
  if (magic == nullptr || create == nullptr) return false;
  (void)reinterpret_cast<MagicNumberFunction>(magic)();
  createInstance = reinterpret_cast<CreateInstanceFunction>(create);
  return true;
}

Driver* DriverManager::loadDriver(const std::string& library, bool startup) {
  SharedLibManager& libraries = SharedLibManager::getInstance();
  bool alreadyLoaded = false;
  SharedLib* lib = libraries.loadLibrary(library, alreadyLoaded);
  // An already loaded library may have a driver in use, so it is refused without being unloaded.
  if (alreadyLoaded) throw Exception(0, library + " has already been loaded");
  CreateInstanceFunction createInstance = nullptr;
  if (!isDriver(*lib, createInstance)) {
    libraries.unloadLibrary(*lib);
    throw Exception(0, library + " does not conform to the zent driver interface");
  }

  // Until release below, the unique_ptr deletes the new driver on any throw, such as the one for a
  // prefix that is taken. The instance is made before registryMutex is locked.
  std::unique_ptr<Driver> driver(createInstance());
  if (!driver) {
    // A plug-in that makes no driver is no driver library either.
    libraries.unloadLibrary(*lib);
    throw Exception(0, library + " does not conform to the zent driver interface");
  }
  Lock lock(registryMutex);
  const std::string prefix = driver->getUrlPrefix();
  if (drivers.count(prefix) != 0) {
    throw Exception(0, "Driver from " + library + " handles the already registered URL prefix " + prefix);
  }
  // Ownership passes to the registry here; the entry in pluginDrivers is what later lets
  // unloadDriver delete the object.
  Driver* loaded = driver.release();
  drivers[prefix] = loaded;
  dynamicDrivers[prefix] = true;
  pluginDrivers.insert(loaded);
  // A failed start throws to the caller but leaves the driver registered and owned by the
  // registry.
  if (startup) loaded->startupDriver();
  return loaded;
}

std::vector<Driver*> DriverManager::loadDrivers(const std::string& directory, bool recursive, bool startup) {
  // The paths are gathered before the first library is loaded. An unreadable directory throws from
  // here, outside the try block below, and so reaches the caller.
  std::vector<std::filesystem::path> entries;
  if (recursive) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) entries.push_back(entry.path());
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) entries.push_back(entry.path());
  }
  std::vector<Driver*> loaded;
  for (const auto& path : entries) {
    // The text may stand anywhere in the path, so "libx.dylib.1" is tried as well as "libx.dylib".
    if (path.string().find(".dylib") == std::string::npos) continue;
    try {
      loaded.push_back(loadDriver(path.string(), startup));
    } catch (const Exception&) {
      // Not a driver, or one whose prefix is taken: the others still load.
    }
  }
  return loaded;
}

bool DriverManager::isDynamic(Driver& driver) {
  Lock lock(registryMutex);
  const std::string prefix = driver.getUrlPrefix();
  // The flag is stored by prefix, so it only answers for this driver if this very object holds the
  // prefix.
  if (getDriverFor(prefix) != &driver) throw Exception(0, "Driver matches by mnemonic, but the instance is different");
  auto flag = dynamicDrivers.find(prefix);
  return flag != dynamicDrivers.end() && flag->second;
}

// Default drivers. Each step swallows its failure; a failed step counts as not activated.

bool DriverManager::createAndActivateDefaultDrivers(bool alsoUdp, bool canRegisterOnly) {
  // A registered driver of the prefix is started in place of the library's own.
  auto activate = [this](const char* prefix, Driver* (*libraryOwn)(), bool start) {
    try {
      // Asking first avoids the exception that registerDriver throws for a known prefix, and lets
      // a second activation start what an earlier one only registered.
      if (isMnemonicKnown(prefix)) {
        if (!start) return false;
        getDriverFor(prefix)->startupDriver();
        return true;
      }
      Driver* driver = libraryOwn();
      // Registered without a start, so that with start false the driver can be looked up by its
      // prefix but stays stopped.
      registerDriver(*driver, false);
      if (!start) return false;
      driver->startupDriver();
      return true;
    } catch (...) {
      return false;
    }
  };

  const bool nolfActive = activate(nolfPrefix, libraryDriver<nolf::NolfDriver>, true);
  // With Nolf active and alsoUdp false, the && stops before activate, so the UDP driver is neither
  // made nor registered. With Nolf failed, UDP is tried whatever alsoUdp says.
  const bool udpActive = (!nolfActive || alsoUdp) && activate(udpPrefix, libraryDriver<udp::UdpDriver>, true);
  const bool canActive = activate(canPrefix, libraryDriver<can::CanDriver>, !canRegisterOnly);
  // A CAN driver that was only registered counts as inactive: with canRegisterOnly set and both
  // Nolf and UDP failed, this throws although CAN is in the registry.
  if (!nolfActive && !udpActive && !canActive) throw Exception(0, "None of the default drivers could be activated");
  return canActive;
}

bool DriverManager::shutdownAllDrivers(bool ignoreErrors) {
  Lock lock(registryMutex);
  bool allStopped = true;
  for (const auto& [prefix, driver] : drivers) {
    // Inactive drivers are skipped and do not affect the result. Stopped drivers stay registered.
    if (!driver->isActive()) continue;
    try {
      driver->shutdownDriver();
    } catch (...) {
      // Leaves the loop at once, so drivers with later prefixes are not stopped by this call.
      if (!ignoreErrors) throw;
      allStopped = false;
    }
  }
  return allStopped;
}

// Lookup.

Driver* DriverManager::getDriverFor(const std::string& prefix) {
  Lock lock(registryMutex);
  auto known = drivers.find(prefix);
  if (known == drivers.end()) throw Exception(0, "No driver registered for prefix " + prefix);
  // The lock ends with this call and does not protect the driver afterwards; the caller must see
  // to it that the driver is not unloaded while the pointer is in use.
  return known->second;
}

bool DriverManager::isMnemonicKnown(const std::string& prefix) const {
  Lock lock(registryMutex);
  return drivers.count(prefix) != 0;
}

bool DriverManager::isValid(const Driver& driver) {
  try {
    // Compares object addresses: a driver whose prefix is held by another object is not valid.
    return getDriverFor(driver.getUrlPrefix()) == &driver;
  } catch (const Exception&) {
    return false;
  }
}

std::vector<Driver*> DriverManager::getKnownDrivers() {
  Lock lock(registryMutex);
  std::vector<Driver*> known;
  // A copy in ascending order of prefix, for example can, nolf, udp; later registrations do not
  // change it.
  for (const auto& [prefix, driver] : drivers) known.push_back(driver);
  return known;
}

// URLs and addresses.

void DriverManager::splitUrl(const std::string& url, std::string& prefix, std::string& address) const {
  const auto separator = url.find(urlSeparator);
  if (separator == std::string::npos) throw Exception(0, "Invalid URL - missing separator");
  prefix = url.substr(0, separator);
  address = url.substr(separator + urlSeparator.size());
}

void DriverManager::splitAddress(const std::string& address, std::string& connectionAddress,
                                 std::string& utpAddress) const {
  // Splits at the first '#', so "dev#2" gives "dev" and "2". The second part stays text and is not
  // checked to be a number.
  const auto separator = address.find('#');
  if (separator == std::string::npos) throw Exception(0, "Invalid address - missing UTP separator");
  connectionAddress = address.substr(0, separator);
  utpAddress = address.substr(separator + 1);
}

std::string DriverManager::makeUrl(const std::string& prefix, const std::string& address) const {
  return prefix + urlSeparator + address;
}

bool DriverManager::isUrlValid(const std::string& url) {
  try {
    std::string prefix, address;
    splitUrl(url, prefix, address);
    // A missing separator and an unknown prefix both arrive as Exception and so mean false; other
    // exception types pass through.
    return getDriverFor(prefix)->isAddressValid(address);
  } catch (const Exception&) {
    return false;
  }
}

Sensor* DriverManager::getSensorFor(const std::string& url) {
  std::string prefix, address;
  splitUrl(url, prefix, address);
  Driver* driver = getDriverFor(prefix);
  // Remembered so that a failure undoes only what this call did: an address that was enabled
  // before stays enabled for its other users.
  const bool wasEnabled = driver->isAddressEnabled(address);
  if (!wasEnabled) {
    try {
      driver->enableAddress(address, nullptr);
    } catch (...) {
      // The enable may have taken effect in part before it threw. Since disableQuietly lets
      // nothing out, the throw below passes on the original error.
      disableQuietly(*driver, address);
      throw;
    }
  }
  try {
    return driver->getSensor(address);
  } catch (...) {
    if (!wasEnabled) disableQuietly(*driver, address);
    throw;
  }
}

// Scans.

std::list<std::string> DriverManager::scanDriverDevices(const std::string& prefix, bool enable, void* context,
                                                        Driver::FoundCallback callback) {
  Driver* driver = getDriverFor(prefix);
  // No registry lock is held during this scan, unlike in scanAllDevices. The result holds bare
  // addresses without the prefix.
  std::list<std::string> found = driver->performAddressScan(context, callback);
  if (enable) driver->enableAddresses(found);
  return found;
}

std::list<std::string> DriverManager::scanAllDevices(bool enable) {
  // Held for all the scans, so the map cannot change under the loop; other registry calls from
  // other threads wait until the last driver has finished.
  Lock lock(registryMutex);
  std::list<std::string> urls;
  for (const auto& [prefix, driver] : drivers) {
    if (!driver->isActive()) continue;
    const std::list<std::string> found = driver->performAddressScan(nullptr, nullptr);
    if (enable) driver->enableAddresses(found);
    for (const auto& address : found) urls.push_back(makeUrl(prefix, address));
  }
  return urls;
}

// Exclusion groups.

Mutex* DriverManager::getExclusionGroupMutex(const Driver& driver) {
  Lock lock(registryMutex);
  // A driver is asked for its group name only once; later calls answer from its object address.
  if (auto known = driverGroups.find(&driver); known != driverGroups.end()) return known->second;
  // The lookup creates an empty entry for a new name, which the next line fills. Entries are never
  // erased, so the plain pointers in driverGroups stay valid.
  auto& group = groupMutexes[driver.getExclusionGroupName()];
  if (!group) group = std::make_unique<Mutex>();
  driverGroups[&driver] = group.get();
  return group.get();
}

void DriverManager::forgetDriver(const Driver& driver) {
  Lock lock(registryMutex);
  // Only the driver's link goes; the mutex stays, because other drivers of the group may use it.
  driverGroups.erase(&driver);
}

} // namespace zent::drivers
