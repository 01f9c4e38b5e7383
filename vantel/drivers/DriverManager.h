#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"

namespace zent::sharedlibs {
class SharedLib;
}

namespace zent::drivers {

class Sensor;

// The process-wide registry of drivers, keyed by URL prefix. It refers to the drivers without
// owning them, except the plug-in drivers that it made itself. It also builds and splits sensor
// URLs, activates the library's default drivers and hands out one mutex per exclusion group.
class VANTEL_API DriverManager {
public:
  // The two functions a plug-in driver library exports with C names.
  using MagicNumberFunction = const char* (*)();
  using CreateInstanceFunction = Driver* (*)();

  static const std::string urlSeparator;
  static const char magicNumber[4];

  DriverManager(const DriverManager&) = delete;
  DriverManager& operator=(const DriverManager&) = delete;
  // Frees the maps; neither shuts down nor deletes a driver or a group mutex.
  virtual ~DriverManager();

  // Made on the first call, never destroyed.
  static DriverManager* getInstance();

  void registerDriver(Driver& driver, bool startup);
  // The caller keeps the driver and deletes it later.
  void unregisterDriver(Driver& driver, bool shutdown);

  // Loads a plug-in library and registers the driver that it makes; the registry owns that
  // driver until unloadDriver.
  Driver* loadDriver(const std::string& library, bool startup);
  // Every entry of the directory whose path contains ".dylib"; entries that fail are skipped.
  std::vector<Driver*> loadDrivers(const std::string& directory, bool recursive, bool startup);
  // Unregisters and shuts down the driver; deletes it only when loadDriver made it. The plug-in
  // library stays loaded.
  void unloadDriver(Driver& driver);
  bool isDriver(const sharedlibs::SharedLib& library, CreateInstanceFunction& createInstance);
  bool isDynamic(Driver& driver);

  // Nolf first, then UDP (only when Nolf failed or alsoUdp is set), then CAN (started unless
  // canRegisterOnly). A registered driver of a prefix takes the place of the library's own.
  // Returns whether the CAN driver was started.
  bool createAndActivateDefaultDrivers(bool alsoUdp, bool canRegisterOnly);
  // False when some shut-down failed; without ignoreErrors the first failure is thrown.
  bool shutdownAllDrivers(bool ignoreErrors);

  Driver* getDriverFor(const std::string& prefix);
  bool isMnemonicKnown(const std::string& prefix) const;
  bool isValid(const Driver& driver);
  std::vector<Driver*> getKnownDrivers();

  void splitUrl(const std::string& url, std::string& prefix, std::string& address) const;
  void splitAddress(const std::string& address, std::string& connectionAddress, std::string& utpAddress) const;
  std::string makeUrl(const std::string& prefix, const std::string& address) const;
  bool isUrlValid(const std::string& url);

  // Enables the address when needed; an address enabled here is disabled again when the
  // sensor cannot be had. The sensor belongs to its connection.
  Sensor* getSensorFor(const std::string& url);

  std::list<std::string> scanDriverDevices(const std::string& prefix, bool enable, void* context,
                                           Driver::FoundCallback callback);
  // URLs of the sensors that the active drivers found.
  std::list<std::string> scanAllDevices(bool enable);

  // One mutex per exclusion group name, made on first request and kept for the process.
  synchronization::Mutex* getExclusionGroupMutex(const Driver& driver);

private:
  friend class Driver;

  DriverManager();
  // A destroyed driver's address may be reused by a driver of another group.
  void forgetDriver(const Driver& driver);

  std::map<std::string, Driver*> drivers;
  std::map<std::string, bool> dynamicDrivers;
  mutable synchronization::Mutex registryMutex;
  std::map<std::string, std::unique_ptr<synchronization::Mutex>> groupMutexes;
  std::map<const Driver*, synchronization::Mutex*> driverGroups;
  // The drivers that loadDriver made; only these are deleted by unloadDriver.
  std::set<Driver*> pluginDrivers;
};

} // namespace zent::drivers
