/*
 * Checks the Windows-style library calls on shared objects: first the pure name mappings for files
 * and entry points, then real loading, lookup and release, which rely on those mappings. The
 * loading test needs the built libraries in place, one beside the test binary and one in the
 * folder SOFTING_LIBRARIES.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace zent::platform::dynlib;

TEST(DynamicLibrary, NamesMapToLibraryFiles) {
  // A bare name loses .dll in any letter case, is lowercased and gets lib and .so around it. A
  // name with a folder keeps its spelling except that backslashes turn into slashes, and ".dll"
  // alone has no stem to map.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"CANUSB.DLL", "libcanusb.so"}, {"canusb.dll", "libcanusb.so"}, {"CanUsb.Dll", "libcanusb.so"},
      {"canusb", "libcanusb.so"},     {"libcanusb.so", "libcanusb.so"}, {"/opt/x/CANUSB.DLL", "/opt/x/CANUSB.DLL"},
      {"lib\\CANUSB.DLL", "lib/CANUSB.DLL"}, {".dll", ".dll"},
  };
  for (const auto& c : cases) EXPECT_EQ(LibraryFileName(c.name), c.file) << c.name;
}

TEST(DynamicLibrary, DecoratedNamesLoseTheirDecoration) {
  // The decoration goes only when it is complete: a leading underscore, a name that is not empty,
  // then @ and digits up to the end.
  const struct {
    const char* name;
    const char* plain;
  } cases[] = {
      {"_CANPC_read_ac@4", "CANPC_read_ac"}, {"_INIPC_close_board@0", "INIPC_close_board"}, {"_F@8", "F"},
      {"CANPC_read_ac", "CANPC_read_ac"},    {"_F@", "_F@"},   {"_@8", "_@8"},   {"F@8", "F@8"}, {"_F@8x", "_F@8x"},
  };
  for (const auto& c : cases) EXPECT_EQ(UndecoratedName(c.name), c.plain) << c.name;
}

TEST(DynamicLibrary, LoadsBesideTheBinaryByPathAndResolvesDecoratedNames) {
  LibraryHandle beside = LoadLibrary("CANPCI.DLL");
  ASSERT_NE(beside, nullptr) << LastLoadError();
  EXPECT_NE(GetProcAddress(beside, "_CANPC_read_ac@4"), nullptr);
  EXPECT_EQ(GetProcAddress(beside, "_CANPC_no_such_entry@4"), nullptr);
  EXPECT_TRUE(FreeLibrary(beside));

  // Not beside the binary and not on the search path.
  EXPECT_EQ(LoadLibrary("CANUSB.DLL"), nullptr);
  EXPECT_FALSE(LastLoadError().empty());
  LibraryHandle byPath = LoadLibrary(std::string(SOFTING_LIBRARIES) + "/libcanusb.so");
  ASSERT_NE(byPath, nullptr) << LastLoadError();
  // The successful load must clear the error text that the failed one above left behind.
  EXPECT_TRUE(LastLoadError().empty());
  EXPECT_NE(GetProcAddress(byPath, "_INIPC_initialize_board@4"), nullptr);
  EXPECT_TRUE(FreeLibrary(byPath));

  // Empty names and null handles give a plain failure result.
  EXPECT_EQ(LoadLibrary(""), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "F"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

} // namespace
