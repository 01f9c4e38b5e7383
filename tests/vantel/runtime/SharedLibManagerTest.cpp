/*
 * Exercises loading shared objects under Windows-style names, looking up their symbols and
 * unloading them again. The fixture's tests share one manager, so its registry is emptied before
 * and after each of them to keep one test's libraries out of the next. The registry is only half
 * of what is checked: moduleIsLoaded asks the dynamic loader directly whether the module has
 * really left the process.
 */
#include "vantel/runtime/SharedLibManager.h"

#include <dlfcn.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "vantel/runtime/Exception.h"

using zent::exceptions::Exception;
using zent::sharedlibs::SharedLib;
using zent::sharedlibs::SharedLibManager;

namespace {

// /proc/self/exe links to the running binary, so the test library is found beside it whatever the
// working directory is.
std::string testFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string testLibraryPath() { return testFolder() + "/libzenttestlib.so"; }

bool moduleIsLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only for a module that is already in the process, but that handle
  // counts as a reference. Without the dlclose the probe itself would keep the module loaded.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

template <typename Function>
Function symbol(const SharedLib& lib, const std::string& name) {
  // Passing true turns a missing symbol into an exception, so the tests do not call a null
  // pointer. The cast is unchecked: the caller must name the function's real signature.
  return reinterpret_cast<Function>(lib.getSymbolAddr(name, true));
}

std::string failureText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    return e.getMessage();
  }
  return "no exception";
}

class SharedLibManagerTest : public ::testing::Test {
protected:
  void SetUp() override { manager.unloadLibraries(); }
  void TearDown() override { manager.unloadLibraries(); }
  SharedLibManager& manager = SharedLibManager::getInstance();
};

} // namespace

TEST(SharedLibManagerNames, MapsWindowsNamesToSharedObjects) {
  // A bare name is lower-cased, loses .dll and gains lib and .so, while a name with a folder only
  // has its backslashes turned. CanUsb.Dll becomes libcanusb.so, but plugins\Drv.dll keeps its
  // case and extension.
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"X.DLL", "libx.so"},
      {"x", "libx.so"},
      {"CanUsb.Dll", "libcanusb.so"},
      {"advapi32", "libadvapi32.so"},
      {"libfoo.so.1", "libfoo.so.1"},
      {"/opt/zent/X.DLL", "/opt/zent/X.DLL"},
      {"plugins\\Drv.dll", "plugins/Drv.dll"},
  };
  for (const auto& c : cases) EXPECT_EQ(SharedLibManager::mapLibraryName(c.name), c.file) << c.name;
}

TEST_F(SharedLibManagerTest, LoadsANameOnce) {
  // Starts as the opposite of the expected result, to show that the call writes it.
  bool alreadyLoaded = true;
  SharedLib* first = manager.loadLibrary("zenttestlib", alreadyLoaded);
  EXPECT_FALSE(alreadyLoaded);
  SharedLib* second = manager.loadLibrary("zenttestlib", alreadyLoaded);
  EXPECT_TRUE(alreadyLoaded);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->getNormLibName(), "zenttestlib");
  EXPECT_EQ(&first->getLibManager(), &manager);
  EXPECT_TRUE(manager.isValid(*first));
  EXPECT_EQ(manager.getLoadedLibraries(), std::list<SharedLib*>{first});
}

TEST_F(SharedLibManagerTest, EveryNameOfOneModuleGivesTheFirstLoadedObject) {
  const std::vector<std::string> names = {"zenttestlib", "ZENTTESTLIB.DLL", "ZentTestLib.dll", testLibraryPath(),
                                          testFolder() + "\\libzenttestlib.so"};
  for (const auto& firstName : names) {
    bool alreadyLoaded = true;
    SharedLib* first = manager.loadLibrary(firstName, alreadyLoaded);
    EXPECT_FALSE(alreadyLoaded) << firstName;
    for (const auto& other : names) {
      EXPECT_EQ(manager.loadLibrary(other, alreadyLoaded), first) << firstName << " then " << other;
      EXPECT_TRUE(alreadyLoaded);
    }
    EXPECT_EQ(first->getNormLibName(), firstName) << "the caller's name is kept";
    EXPECT_EQ(manager.getLoadedLibraries().size(), 1u) << "other names of the same module are not registered";
    // Six loads were made by now, one before the inner loop and five in it, yet one unload must
    // free the module.
    manager.unloadLibrary(*first);
    EXPECT_FALSE(moduleIsLoaded(testLibraryPath())) << "no reference is left behind by the other names";
  }
}

TEST_F(SharedLibManagerTest, AFailedLoadNamesTheLibraryAndRegistersNothing) {
  EXPECT_EQ(failureText([&] { manager.loadLibrary("Missing.DLL"); }), "Error loading Missing.DLL");
  EXPECT_EQ(failureText([&] { manager.loadLibrary("/nowhere/libzenttestlib.so"); }),
            "Error loading /nowhere/libzenttestlib.so");
  // The loader would hand out the main program for an empty name.
  EXPECT_EQ(failureText([&] { manager.loadLibrary(""); }), "Error loading ");
  EXPECT_TRUE(manager.getLoadedLibraries().empty());
}

TEST_F(SharedLibManagerTest, LooksUpPlainAndDecoratedSymbols) {
  SharedLib& lib = *manager.loadLibrary("zenttestlib");
  EXPECT_EQ(symbol<int (*)()>(lib, "zentTestAnswer")(), 42);
  // The leading underscore and the @ with the argument bytes, here 8 for two 4-byte ints, are
  // stdcall decoration; the lookup also finds the function under its plain name.
  EXPECT_EQ(symbol<int (*)(int, int)>(lib, "_zentTestSum@8")(2, 3), 5);
  EXPECT_EQ(lib.getSymbolAddr("_zentTestAnswer@0", false), lib.getSymbolAddr("zentTestAnswer", false));

  EXPECT_EQ(lib.getSymbolAddr("zentMissing", false), nullptr);
  EXPECT_FALSE(lib.hasSymbol("zentMissing"));
  EXPECT_TRUE(lib.hasSymbol("zentTestAnswer"));
  EXPECT_EQ(failureText([&] { lib.getSymbolAddr("zentMissing", true); }), "Symbol zentMissing does not exist in library");
  EXPECT_EQ(failureText([&] { lib.getSymbolAddr("_zentMissing@4", true); }),
            "Symbol _zentMissing@4 does not exist in library");

  SharedLib& other = *manager.loadLibrary("zentnosymbols");
  EXPECT_FALSE(other.hasSymbol("zentTestAnswer"));
  EXPECT_TRUE(other.hasSymbol("zentSomethingElse"));
}

TEST_F(SharedLibManagerTest, UnloadFreesTheModuleAndALaterLoadStartsAfresh) {
  bool alreadyLoaded = true;
  SharedLib* lib = manager.loadLibrary("zenttestlib", alreadyLoaded);
  // This pointer leads into the module, so it must not be called after the unload below. The fresh
  // lookup after the second load returns 1 instead of 3 because the counter went away with the
  // module.
  auto count = symbol<int (*)()>(*lib, "zentTestCount");
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count(), 2);
  manager.unloadLibrary(*lib);
  EXPECT_TRUE(manager.getLoadedLibraries().empty());
  EXPECT_FALSE(moduleIsLoaded(testLibraryPath()));

  lib = manager.loadLibrary("zenttestlib", alreadyLoaded);
  EXPECT_FALSE(alreadyLoaded);
  EXPECT_EQ(symbol<int (*)()>(*lib, "zentTestCount")(), 1);
}

TEST_F(SharedLibManagerTest, UnloadLibrariesEmptiesTheRegistryInNameOrder) {
  // Loaded in reverse name order, so the list {a, b} cannot be mere load order.
  SharedLib* b = manager.loadLibrary("zenttestlib");
  SharedLib* a = manager.loadLibrary("zentnosymbols");
  EXPECT_EQ(manager.getLoadedLibraries(), (std::list<SharedLib*>{a, b}));
  EXPECT_TRUE(*a != *b);
  EXPECT_TRUE(*a == *a);
  manager.unloadLibraries();
  EXPECT_TRUE(manager.getLoadedLibraries().empty());
  EXPECT_FALSE(moduleIsLoaded(testLibraryPath()));
}
