/*
 * Checks configurations in memory, without any flash. Groups are registered into a configuration,
 * which then owns them, finds them by id, name or index and gives them the access handler through
 * which values are read and written. Copies must bring their own groups and handler, or a write to
 * one would show in the other. The last tests cover that handler: which access types fit a
 * parameter, and how immanent values are protected until the configuration is unlocked.
 */
#include "vantel/configuration/BaseConfiguration.h"

#include <gtest/gtest.h>

#include "tests/support/ConfigurationFixtures.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/InMemoryParameterAccessHandler.h"

namespace zent::configuration {
namespace {

using PG = ParameterGroup;

// Counts live groups, so a test sees which ones a configuration destroyed.
struct CountedGroup : PG {
  static inline int alive = 0;
  CountedGroup(unsigned short id, const std::string& name) : PG(id, name) { ++alive; }
  ~CountedGroup() override { --alive; }
};

TEST(BaseConfigurationGroups, LookupsByIdNameAndIndex) {
  InMemoryConfiguration configuration;
  // The ids are registered out of order on purpose. The index lookups below expect ascending ids,
  // so index 0 gives 0x0500 and index 2 gives 0x0A00.
  configuration.registerGroup(std::make_unique<PG>(0x0A00, "counting"));
  configuration.registerGroup(std::make_unique<PG>(0x0500, "communication"));
  auto door = std::make_unique<PG>(0x0600, "door");
  door->registerParameter(1, "a", PG::UBYTE, 1, PG::UPDATE_TYPE_2, 0, 0, 4);
  door->registerParameter(2, "b", PG::UBYTE, 1, PG::UPDATE_TYPE_2, 0, 0, 4);
  // The pointer is taken before the move empties door. It stays valid because the configuration
  // keeps this very object, as the lookup by name confirms.
  PG* doorGroup = door.get();
  configuration.registerGroup(std::move(door));

  EXPECT_EQ(configuration.getGroupCount(), 3);
  EXPECT_EQ(configuration.getGroupId(0), 0x0500);
  EXPECT_EQ(configuration.getGroupId(2), 0x0A00);
  // 0xFFFF stands for "no such group", both for an index past the end and for an unknown name.
  EXPECT_EQ(configuration.getGroupId(3), 0xFFFF);
  EXPECT_EQ(configuration.getGroupId("door"), 0x0600);
  EXPECT_EQ(configuration.getGroupId("none"), 0xFFFF);
  EXPECT_EQ(configuration.getParameterGroup("none"), nullptr);
  EXPECT_EQ(configuration.getParameterGroup(0x0700), nullptr);
  EXPECT_EQ(configuration.getWritableParameterGroup("door"), doorGroup);
  EXPECT_EQ(configuration.getGroupName(0x0A00), "counting");
  EXPECT_EQ(configuration.getGroupName(0x0700), "");
  EXPECT_EQ(configuration.getTotalParamCount(), 2u);
  EXPECT_EQ(doorGroup->getConfiguration(), &configuration);
  EXPECT_EQ(doorGroup->getUbyteValue("a"), 4) << "registering prepares the group";
  // getGroupIds receives no length, so the array needs room for as many ids as getGroupCount
  // reports, here three.
  unsigned short ids[3];
  configuration.getGroupIds(ids);
  EXPECT_EQ(ids[1], 0x0600);
}

TEST(BaseConfigurationGroups, RegisteringAnIdAgainReplacesTheGroup) {
  {
    InMemoryConfiguration configuration;
    auto* first = new CountedGroup(7, "first");
    configuration.registerGroup(first);
    // Registering the stored object again must not count as a replacement, or it would be
    // destroyed while still in use. A different object with the same id does destroy the first
    // one, so the count stays at 1.
    configuration.registerGroup(first);
    EXPECT_EQ(CountedGroup::alive, 1) << "the same object is kept";
    auto* second = new CountedGroup(7, "second");
    configuration.registerGroup(second);
    EXPECT_EQ(CountedGroup::alive, 1);
    EXPECT_EQ(configuration.getParameterGroup(7), second);
    EXPECT_EQ(configuration.getParameterGroup("first"), second) << "old names lead to the id";
    // A null group is ignored and leaves the count alone.
    configuration.registerGroup(static_cast<PG*>(nullptr));
    EXPECT_EQ(configuration.getGroupCount(), 1);
    configuration.clear();
    EXPECT_EQ(CountedGroup::alive, 0);
    EXPECT_EQ(configuration.getGroupId("second"), 0xFFFF);
    // This group is left registered so that the end of the block tests the destructor, after clear
    // has already been tested.
    configuration.registerGroup(new CountedGroup(8, "third"));
  }
  EXPECT_EQ(CountedGroup::alive, 0) << "the destructor destroys the groups";
}

TEST(BaseConfigurationCopy, CopiesAreEqualAndIndependent) {
  InMemoryConfiguration source;
  testing::addEveryTypeGroups(source);
  // Group 1 is immanent, so without the unlock the new value would be dropped and the copy would
  // be compared on defaults alone.
  source.unlockImmanentData();
  source.getWritableParameterGroup(1)->setUshortValue("p2", 0x4321);
  source.lockImmanentData();

  InMemoryConfiguration copy(source);
  EXPECT_TRUE(copy == source);
  // A copy has a handler of its own, of the same kind, and its groups point to the copy. The write
  // to p3 below therefore changes the copy and leaves 3 in the source.
  EXPECT_NE(copy.getParameterAccessHandler(), source.getParameterAccessHandler());
  EXPECT_NE(dynamic_cast<InMemoryParameterAccessHandler*>(copy.getParameterAccessHandler()), nullptr);
  EXPECT_EQ(copy.getParameterGroup(1)->getUshortValue("p2"), 0x4321);
  EXPECT_EQ(copy.getParameterGroup(2)->getConfiguration(), &copy);

  copy.getWritableParameterGroup(2)->setSshortValue("p3", -77);
  EXPECT_TRUE(copy != source);
  EXPECT_EQ(source.getParameterGroup(2)->getSshortValue("p3"), 3);

  InMemoryConfiguration assigned;
  // The target begins unlocked and with a group the source lacks. After the assignment both are
  // gone, so it replaces the whole state instead of merging.
  assigned.unlockImmanentData();
  assigned.registerGroup(std::make_unique<PG>(9, "gone"));
  assigned = copy;
  EXPECT_TRUE(assigned == copy);
  EXPECT_FALSE(assigned.isImmanentDataOverwriteAllowed()) << "the flag comes along";
  EXPECT_EQ(assigned.getParameterGroup(9), nullptr);

  InMemoryConfiguration& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned == copy) << "assigning a configuration to itself keeps it";
  EXPECT_EQ(assigned.getGroupCount(), 3);

  InMemoryConfiguration fewer;
  fewer.registerGroup(std::make_unique<PG>(0, "identity"));
  EXPECT_TRUE(fewer != source);
}

TEST(InMemoryAccess, AccessTypesMustFit) {
  InMemoryConfiguration configuration;
  configuration.registerGroup(testing::makeEveryTypeGroup(2, PG::UPDATE_TYPE_2));
  const PG* group = configuration.getParameterGroup(2);
  const AbstractParameterAccessHandler* handler = configuration.getParameterAccessHandler();
  // The marker 0xAA shows whether a refused read touches the buffer. The return value is the
  // number of bytes delivered: 0 for a type that doesn't fit, an unknown id or a null group, and
  // 12 for the string at 0x40.
  unsigned char buffer[16] = {0xAA};
  EXPECT_EQ(handler->getArray(group, 0x10, buffer, PG::USHORT), 0);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(handler->getArray(group, 0x10, buffer, PG::ANY), 1);
  EXPECT_EQ(handler->getArray(group, 0x10, buffer, PG::UBYTE), 1);
  EXPECT_EQ(handler->getArray(group, 0x40, buffer, PG::STRING), 12);
  EXPECT_EQ(handler->getArray(group, 0x40, buffer, PG::SBYTE_ARRAY), 12);
  EXPECT_EQ(handler->getArray(group, 0x1C, buffer, PG::STRING), 3) << "every signed-byte array fits STRING";
  EXPECT_EQ(handler->getArray(group, 0x99, buffer, PG::ANY), 0);
  EXPECT_EQ(handler->getArray(nullptr, 0x10, buffer, PG::ANY), 0);
}

TEST(InMemoryAccess, ImmanentWritesLookSuccessfulWhileLocked) {
  InMemoryConfiguration configuration;
  testing::addEveryTypeGroups(configuration);
  PG* factory = configuration.getWritableParameterGroup(1);
  ASSERT_EQ(factory->getUlongValue("p4"), 4u);

  // A locked write still returns the 4 bytes of a stored one, so the return value can't tell the
  // two apart. getLastWriteOutcome does, and reading the value back shows the old 4.
  EXPECT_EQ(factory->setUlongValue("p4", 99), 4);
  EXPECT_EQ(factory->getLastWriteOutcome(), PG::WRITE_DROPPED_IMMANENT);
  EXPECT_EQ(factory->getUlongValue("p4"), 4u);

  configuration.unlockImmanentData();
  EXPECT_EQ(factory->setUlongValue("p4", 99), 4);
  EXPECT_EQ(factory->getLastWriteOutcome(), PG::WRITE_STORED);
  EXPECT_EQ(factory->getUlongValue("p4"), 99u);

  configuration.lockImmanentData();
  EXPECT_EQ(factory->setUlongValue("p4", 5), 4);
  EXPECT_EQ(factory->getUlongValue("p4"), 99u);
  // A reset obeys the same permission as a write: while locked it leaves 99 in place, and after
  // the unlock it brings back the default 4.
  configuration.reset();
  EXPECT_EQ(factory->getUlongValue("p4"), 99u) << "a locked reset keeps immanent values";
  configuration.unlockImmanentData();
  configuration.reset();
  EXPECT_EQ(factory->getUlongValue("p4"), 4u);
}

} // namespace
} // namespace zent::configuration
