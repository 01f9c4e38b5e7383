// A C++ caller linked against libVantel1.so alone: with no handler stored, the library's
// exceptions pass the C functions unchanged and are caught by type.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "vantel/capi/Vantel1.h"
#include "vantel/runtime/Exception.h"

namespace {

// The buffer is sized from the reported length before the read, and the string keeps its owner:
// nothing is deleted here, so each caller still has to release what it created.
std::string textOf(const zent_string* string) {
  std::string text(static_cast<size_t>(string_length(string)), '\0');
  string_read(string, text.data(), static_cast<int32_t>(text.size()));
  return text;
}

TEST(CapiExceptions, LibraryExceptionReachesCppCallerByType) {
  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  zent_string* prefix = string_new("nosuchdriver");
  // The try block, rather than EXPECT_THROW, lets the test look inside the exception. ADD_FAILURE
  // records a missing exception without leaving the test, so the prefix is still deleted.
  try {
    (void)drivers_DriverManager_getDriverFor(registry, prefix);
    ADD_FAILURE() << "no exception";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getMessage(), "No driver registered for prefix nosuchdriver");
    EXPECT_EQ(e.getCode(), 0);
  }
  string_delete(prefix);
}

TEST(CapiExceptions, NullTextGivesTheStandardLibraryError) {
  EXPECT_THROW((void)string_new(nullptr), std::logic_error);
}

// The handler is a plain function pointer without a context argument, so it reports through
// globals. The -1 differs from the expected code 0, which shows that the handler really ran.
int32_t seenCode = -1;
std::string seenText;
void remember(int32_t code, const zent_string* text) {
  seenCode = code;
  seenText = textOf(text);
}

TEST(CapiExceptions, StoredHandlerTakesTheExceptionInstead) {
  // Setting a handler returns the previous one. The null result proves that none was stored, and
  // resetting to null below makes exceptions reach the caller again, as the last call checks.
  ASSERT_EQ(setZentExceptionHandler(remember), nullptr);
  zent_string* prefix = string_new("none");
  EXPECT_EQ(drivers_DriverManager_getDriverFor(drivers_DriverManager_getInstance(), prefix), nullptr);
  EXPECT_EQ(seenCode, 0);
  EXPECT_EQ(seenText, "No driver registered for prefix none");
  EXPECT_EQ(setZentExceptionHandler(nullptr), remember);
  EXPECT_THROW((void)drivers_DriverManager_getDriverFor(drivers_DriverManager_getInstance(), prefix),
               zent::exceptions::Exception);
  string_delete(prefix);
}

} // namespace

namespace {

// A plug-in named as on the original platform maps to its shared library on the search path.
TEST(CapiPlugins, LoadByPlainNameAndUnload) {
  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  zent_string* name = string_new("ZentPlugin.DLL");
  zent_Driver* driver = drivers_DriverManager_loadDriver(registry, name, false);
  ASSERT_NE(driver, nullptr);
  // The prefix must be fetched while the driver is still loaded. Its text then serves to show that
  // the registry finds the driver before the unload and no longer knows the prefix afterwards.
  zent_string* prefix = drivers_Driver_getUrlPrefix(string_new(""), driver);
  EXPECT_EQ(textOf(prefix), "plug");
  EXPECT_EQ(drivers_DriverManager_getDriverFor(registry, prefix), driver);
  drivers_DriverManager_unloadDriver(registry, driver);
  EXPECT_FALSE(drivers_DriverManager_isMnemonicKnown(registry, prefix));
  string_delete(prefix);
  string_delete(name);

  zent_string* missing = string_new("nosuchplugin.dll");
  try {
    (void)drivers_DriverManager_loadDriver(registry, missing, false);
    ADD_FAILURE() << "no exception";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getMessage(), "Error loading nosuchplugin.dll");
  }
  string_delete(missing);
}

} // namespace
