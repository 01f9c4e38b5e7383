/*
 * Loads real plug-in libraries through the process-wide driver registry and checks what is
 * registered, what stays loaded and which error text comes back. The tests copy built libraries
 * into a temporary folder under chosen names and load them from there; TearDown unloads the
 * drivers still registered. The second argument of loadDriver, like the third of loadDrivers,
 * decides whether a new driver is started. The registry outlives a test, so a driver left behind
 * would occupy its prefix in the next one.
 */
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FailureText.h"
#include "tests/support/TempFolder.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/runtime/SharedLib.h"
#include "vantel/runtime/SharedLibManager.h"

using zent::drivers::Driver;
using zent::testing::TempFolder;
using zent::drivers::DriverManager;
using zent::sharedlibs::SharedLibManager;
using zent::testing::failureOf;

namespace {

// Each test loads its own copies of the plug-ins, as the loader keeps a library loaded for
// the process once a driver came from it.
class DriverManagerPluginTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (Driver* driver : registry.getKnownDrivers()) registry.unloadDriver(*driver);
  }

  // Copies the built plug-in to name in the test's folder and returns the copy's path.
  std::string plugin(const std::string& built, const std::string& name) {
    const std::filesystem::path target = folder.path / name;
    // The name may contain folders, as in top/sub/deep.dylib. copy_file throws when the target
    // exists, so a test can use a name only once.
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::string(ZENT_PLUGIN_DIR) + "/lib" + built + ".so", target);
    return target.string();
  }

  static bool isLoaded(const std::string& path) {
    // Compares normalised library names, so path has to be the full path that plugin returned.
    const auto libraries = SharedLibManager::getInstance().getLoadedLibraries();
    return std::any_of(libraries.begin(), libraries.end(),
                       [&](const zent::sharedlibs::SharedLib* lib) { return lib->getNormLibName() == path; });
  }

  static std::set<std::string> prefixesOf(const std::vector<Driver*>& drivers) {
    std::set<std::string> prefixes;
    for (Driver* driver : drivers) prefixes.insert(driver->getUrlPrefix());
    return prefixes;
  }

  TempFolder folder{"zent-plugins-"};
  DriverManager& registry = *DriverManager::getInstance();
};

} // namespace

TEST_F(DriverManagerPluginTest, LoadsAPluginDriverAndUnloadsIt) {
  const std::string path = plugin("zentplugin", "good.dylib");
  Driver* driver = registry.loadDriver(path, true);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->getUrlPrefix(), "plug");
  EXPECT_EQ(driver->getVersion(), "2.0");
  EXPECT_TRUE(driver->isActive());
  EXPECT_EQ(registry.getDriverFor("plug"), driver);
  EXPECT_TRUE(registry.isDynamic(*driver));

  // The plug-in reaches the same registry as the program: one in the process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only for a library that is already loaded. The handle is closed
  // again below, yet the function pointer stays valid because the library itself remains loaded.
  ASSERT_NE(handle, nullptr);
  auto pluginRegistry = reinterpret_cast<DriverManager* (*)()>(::dlsym(handle, "pluginRegistry"));
  ::dlclose(handle);
  ASSERT_NE(pluginRegistry, nullptr);
  EXPECT_EQ(pluginRegistry(), &registry);
  // Both sides must get the same mutex object, or the plug-in and the program would not exclude
  // each other.
  EXPECT_EQ(driver->getExclusionGroupMutex(), registry.getExclusionGroupMutex(*driver));

  registry.unloadDriver(*driver);
  EXPECT_FALSE(registry.isMnemonicKnown("plug"));
  EXPECT_TRUE(isLoaded(path));
}

TEST_F(DriverManagerPluginTest, ADriverWhoseStopFailsIsUnregisteredButKept) {
  const std::string path = plugin("zentplugin_failingstop", "stuck.so");
  Driver* driver = registry.loadDriver(path, true);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  // Reads a counter inside the library. It can be called even after the driver is deleted, as the
  // library stays loaded.
  auto destroyedDrivers = reinterpret_cast<int (*)()>(::dlsym(handle, "destroyedDrivers"));
  ::dlclose(handle);
  ASSERT_NE(destroyedDrivers, nullptr);

  // The failure reaches the caller, yet the prefix is gone afterwards and can be taken by another
  // driver.
  EXPECT_EQ(failureOf([&] { registry.unloadDriver(*driver); }), "the transport did not stop");
  EXPECT_FALSE(registry.isMnemonicKnown("stuck"));
  EXPECT_EQ(destroyedDrivers(), 0);
  // The driver was not deleted, so the pointer is still good. The test needs it for the second
  // attempt, as the prefix no longer leads to the driver.
  EXPECT_TRUE(driver->isActive());

  // A later attempt that stops it deletes it.
  registry.unloadDriver(*driver);
  EXPECT_EQ(destroyedDrivers(), 1);
}

TEST_F(DriverManagerPluginTest, TheMagicNumberIsNotLookedAt) {
  Driver* driver = registry.loadDriver(plugin("zentplugin_wrongmagic", "odd.so"), false);
  // The library registers under its prefix like the others, so the magic number cannot be relied
  // on to keep one out.
  EXPECT_EQ(driver->getUrlPrefix(), "odd");
  EXPECT_FALSE(driver->isActive());
}

TEST_F(DriverManagerPluginTest, RefusesLibrariesThatAreNoDrivers) {
  struct Case {
    const char* built;
    const char* name;
  } cases[] = {
      {"zentplugin_nocreate", "nocreate.so"},
      {"zentplugin_nullinstance", "null.so"},
  };
  for (const auto& c : cases) {
    const std::string path = plugin(c.built, c.name);
    // Both libraries give the same text, so a caller cannot tell the two causes apart by it.
    EXPECT_EQ(failureOf([&] { registry.loadDriver(path, true); }), path + " does not conform to the zent driver interface");
    // A library that yields no driver is unloaded again, unlike one whose driver was created and
    // then refused, as in TheSameLibraryLoadsOnce.
    EXPECT_FALSE(isLoaded(path)) << path;
  }
  EXPECT_TRUE(registry.getKnownDrivers().empty());

  const std::string missing = folder / "missing.so";
  EXPECT_EQ(failureOf([&] { registry.loadDriver(missing, true); }), "Error loading " + missing);
}

TEST_F(DriverManagerPluginTest, TheSameLibraryLoadsOnce) {
  const std::string path = plugin("zentplugin", "good.so");
  Driver* first = registry.loadDriver(path, false);
  // The text names the path and not the prefix: the second load is refused for the library itself,
  // and the first driver stays registered.
  EXPECT_EQ(failureOf([&] { registry.loadDriver(path, false); }), path + " has already been loaded");
  EXPECT_EQ(registry.getDriverFor("plug"), first);

  // A second file of the same driver is loaded, but its driver finds the prefix taken.
  const std::string copy = plugin("zentplugin", "copy.so");
  EXPECT_EQ(failureOf([&] { registry.loadDriver(copy, false); }),
            "Driver from " + copy + " handles the already registered URL prefix plug");
  EXPECT_EQ(registry.getDriverFor("plug"), first);
  EXPECT_TRUE(isLoaded(copy));
}

TEST_F(DriverManagerPluginTest, LoadsEveryDylibOfADirectory) {
  // One file for each case: good.dylib.dll is loaded, skipped.dll is passed over for its name,
  // nodriver.dylib.dll is refused without an exception, and deep.dylib lies below the top folder.
  plugin("zentplugin", "top/good.dylib.dll");
  plugin("zentplugin_wrongmagic", "top/skipped.dll");
  const std::string noDriver = plugin("zentplugin_nocreate", "top/nodriver.dylib.dll");
  plugin("zentplugin_wrongmagic", "top/sub/deep.dylib");

  // The second argument asks for the walk into subfolders. The result lists only drivers that this
  // call has loaded.
  std::vector<Driver*> loaded = registry.loadDrivers(folder / "top", false, true);
  EXPECT_EQ(prefixesOf(loaded), (std::set<std::string>{"plug"}));
  EXPECT_TRUE(loaded.front()->isActive());
  EXPECT_FALSE(isLoaded(noDriver));
  EXPECT_FALSE(registry.isMnemonicKnown("odd"));

  // The walk into the tree finds the deeper one; those loaded before are skipped.
  loaded = registry.loadDrivers(folder / "top", true, false);
  EXPECT_EQ(prefixesOf(loaded), (std::set<std::string>{"odd"}));
  EXPECT_FALSE(loaded.front()->isActive());

  // A folder that does not exist throws, while an unsuitable library inside an existing one is
  // passed over.
  EXPECT_THROW(registry.loadDrivers(folder / "absent", false, false), std::filesystem::filesystem_error);
}
