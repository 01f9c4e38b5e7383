/*
 * Checks the text parameters of a ComponentGroup: their defaults, the lock that guards them and
 * their truncation. A setter reports the full array size whether or not the write took effect, so
 * the tests read the value back to see what was stored.
 */
#include "vantel/configuration/ComponentGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

template <size_t N>
std::string text(const signed char (&bytes)[N]) {
  // strnlen stops at N, so an array without a terminating zero is not read past its end.
  return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), N));
}

TEST(ComponentGroupTest, NamesAndSerialsAreDroppedWhileImmanentDataIsLocked) {
  testing::RegisteredGroup<ComponentGroup> registered;
  ComponentGroup& group = registered.group;
  // The eight bytes not listed are zero and terminate the text.
  signed char serial[16] = {'1', '2', '_', '3', '4', '5', '6', '7'};
  EXPECT_EQ(group.setSensorSerial(serial), 16);
  signed char read[16];
  EXPECT_EQ(group.getSensorSerial(read), 16);
  EXPECT_EQ(text(read), "00_00000");

  registered.configuration.unlockImmanentData();
  EXPECT_EQ(group.setSensorSerial(serial), 16);
  group.getSensorSerial(read);
  EXPECT_EQ(text(read), "12_34567");
  // A text that fills the array loses its last byte to the terminating zero.
  std::memset(serial, 'x', sizeof serial);
  group.setSensorSerial(serial);
  group.getSensorSerial(read);
  EXPECT_EQ(text(read), std::string(15, 'x'));
  EXPECT_EQ(read[15], 0);

  // The revisions are not immanent data.
  registered.configuration.lockImmanentData();
  // Takes effect although the lock is on again, unlike the serial above.
  EXPECT_EQ(group.setSensorRevision(3), 1);
  EXPECT_EQ(group.getSensorRevision(), 3);
}

TEST(ComponentGroupTest, DefaultTexts) {
  testing::RegisteredGroup<ComponentGroup> registered;
  signed char longName[64];
  registered.group.getSensorNameLong(longName);
  EXPECT_EQ(text(longName), "LUMO600");
  signed char shortName[32];
  registered.group.getSensorNameShort(shortName);
  EXPECT_EQ(text(shortName), "");
  signed char lower[32];
  registered.group.getLowerAssemblyNameLong(lower);
  EXPECT_EQ(text(lower), "Lower Assembly Group");
}

} // namespace
} // namespace zent::configuration
