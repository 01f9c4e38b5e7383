// The door and counter requests and their containers through the C functions, against an
// in-memory simulated sensor with doors and counts.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/capi/CapiSensor.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "vantel/capi/LiveDataHandles.h"
#include "vantel/lumo600/Lumo600.h"

using zent::capi::handleOf;
using zent::capi::objectOf;
using zent::sensorsim::Fault;
using zent::testing::InMemorySimulatedSensor;

namespace {

// Each test that talks to a sensor makes its own. The base class is constructed before the members
// below, so `setup` already exists when `sim` binds to it and the handlers are added.
struct Sensor : zent::testing::CapiSensor<InMemorySimulatedSensor> {
  // The simulated sensor answers from a thread of its own: the time-out only bounds a lost reply.
  Sensor() { real().setUtpTimeout(20000); }

  // Has to stay above `counter` and `doors`: members are initialised in order of declaration, and
  // both of those read `sim`.
  InMemorySimulatedSensor& sim = setup;
  // State shared with the handlers, which work while the simulator answers. The tests therefore
  // hold `counter->mutex` whenever they read or fill it.
  std::shared_ptr<zent::sensorsim::CounterState> counter = zent::sensorsim::addCounterHandlers(sim.simulated);
  std::shared_ptr<zent::sensorsim::DoorSensorState> doors = zent::sensorsim::addDoorHandlers(sim.simulated);
};

// Used inside EXPECT_TRUE, not through EXPECT_EQ: an operator in this unnamed namespace is not
// found by argument-dependent lookup from within gtest's own templates.
bool operator==(const lumo600_CategoryCounts& a, const lumo600_CategoryCounts& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CapiDoorCounter, CountListsCarryTheirEntriesInOrderAndAReusedListOnlyTheNewReply) {
  Sensor s;
  zent_CountList* list = lumo600_CounterController_CountList_new();
  // The first fields run 3, 1, 2, so a list that sorted its entries would be noticed. 0x0102 and
  // 0x0304 have unequal bytes and would show a swap; 0 and 0xFFFF are the ends of the 16-bit
  // range.
  const lumo600_CategoryCounts sent[] = {{3, 0x0102, 0x0304}, {1, 5, 6}, {2, 0, 0xFFFF}};
  for (const auto& entry : sent) lumo600_CounterController_CountList_push_back(list, &entry);
  EXPECT_EQ(lumo600_CounterController_CountList_size(list), 3);
  ASSERT_EQ(lumo600_CounterController_setCountResults(s.object, 1, 'T', 2, list), SENSOR_OK);
  {
    // On the wire in the order they were appended, byte for byte.
    std::lock_guard<std::mutex> guard(s.counter->mutex);
    // The simulator files the counts under the first two arguments of the request, here 1 and 'T'.
    const auto& wire = s.counter->counts[{1, 'T'}];
    // Must stop the test on failure, because the loop below uses the size of `wire` to index the
    // three elements of `sent`.
    ASSERT_EQ(wire.size(), 3u);
    // Compares the first 5 bytes instead of sizeof, so whatever might follow them in either struct
    // has no influence.
    for (size_t i = 0; i < wire.size(); ++i) EXPECT_EQ(std::memcmp(&wire[i], &sent[i], 5), 0) << i;
    // Stored under 'B', with values that were never sent, so the next reply cannot be an echo of
    // the 'T' entries. The lock ends with this block, before the next request needs the
    // simulator's thread again.
    s.counter->counts[{1, 'B'}] = {{9, 10, 11}};
  }
  // The list still holds the three entries; the reply replaces them.
  ASSERT_EQ(lumo600_CounterController_getCountResults(s.object, 1, 'B', true, 255, list), SENSOR_OK);
  // Appending the reply to the old entries would give 3 + 1 = 4.
  ASSERT_EQ(lumo600_CounterController_CountList_size(list), 1);
  EXPECT_TRUE(lumo600_CounterController_CountList_at(list, 0) == (lumo600_CategoryCounts{9, 10, 11}));
  lumo600_CounterController_CountList_delete(list);
}

TEST(CapiDoorCounter, StatusSetsAreOrderedAndResetGivesOneNotificationPerCode) {
  Sensor s;
  {
    std::lock_guard<std::mutex> guard(s.counter->mutex);
    // Deliberately unsorted: the set has to hand them out as 0x05, 0x30, 0x81.
    s.counter->statuses = {0x30, 0x05, 0x81};
    s.counter->functionAreas = {{1, 0}, {0x0203, 7}};
  }
  zent_SensorStatusSet* set = lumo600_CounterController_SensorStatusSet_new();
  // A code that the sensor does not report. If it survived the request, the size would be 4
  // instead of 3.
  lumo600_CounterController_SensorStatusSet_insert(set, 0x77);
  ASSERT_EQ(lumo600_CounterController_getSensorStatuses(s.object, set), SENSOR_OK);
  ASSERT_EQ(lumo600_CounterController_SensorStatusSet_size(set), 3) << "emptied before it is filled";
  EXPECT_EQ(lumo600_CounterController_SensorStatusSet_at(set, 0), 0x05);
  EXPECT_EQ(lumo600_CounterController_SensorStatusSet_at(set, 2), 0x81);
  // 0x30 is already in the set, so inserting it again changes nothing and the size stays 3.
  lumo600_CounterController_SensorStatusSet_insert(set, 0x30);
  EXPECT_EQ(lumo600_CounterController_SensorStatusSet_size(set), 3);

  zent_SensorStatusNotificationList* notifications = lumo600_CounterController_SensorStatusNotificationList_new();
  // The set is the input here: its three codes are the ones to reset, and the reply fills
  // `notifications`.
  ASSERT_EQ(lumo600_CounterController_resetSensorStatuses(s.object, set, notifications), SENSOR_OK);
  ASSERT_EQ(lumo600_CounterController_SensorStatusNotificationList_size(notifications), 3);
  // Ascending, as the set holds them, not in the order in which the simulator was given them.
  const uint8_t codes[] = {0x05, 0x30, 0x81};
  for (int i = 0; i < 3; ++i) {
    // 0xEE is neither the expected notification 1 nor one of the codes, so a `get` that wrote
    // nothing would fail both checks.
    lumo600_SensorStatusNotification n{0xEE, 0xEE};
    lumo600_CounterController_SensorStatusNotificationList_get(notifications, i, &n);
    EXPECT_EQ(n.notification, 1) << i;
    EXPECT_EQ(n.sensorStatus, codes[i]) << i;
    // The value form packs both fields into one integer, with the code above the low byte and the
    // notification in it. Code 0x05 with notification 1 gives 0x0501, and 0x81 gives 0x8101.
    EXPECT_EQ(lumo600_CounterController_SensorStatusNotificationList_at(notifications, i), uint32_t(codes[i]) << 8 | 1) << i;
  }

  zent_FunctionAreaStatusList* areas = lumo600_CounterController_FunctionAreaStatusList_new();
  // Put into the list before the request; if it were kept, the list would end with three entries
  // instead of two.
  const lumo600_FunctionAreaStatus stale{9, 9};
  lumo600_CounterController_FunctionAreaStatusList_push_back(areas, &stale);
  ASSERT_EQ(lumo600_CounterController_getFunctionAreaStatuses(s.object, areas), SENSOR_OK);
  ASSERT_EQ(lumo600_CounterController_FunctionAreaStatusList_size(areas), 2);
  const lumo600_FunctionAreaStatus second = lumo600_CounterController_FunctionAreaStatusList_at(areas, 1);
  EXPECT_EQ(second.functionArea, 0x0203);
  EXPECT_EQ(second.status, 7);

  lumo600_CounterController_FunctionAreaStatusList_delete(areas);
  lumo600_CounterController_SensorStatusNotificationList_delete(notifications);
  lumo600_CounterController_SensorStatusSet_delete(set);
}

TEST(CapiDoorCounter, DoorStateAndCategoriesCrossAsTheSensorHasThem) {
  Sensor s;
  // The two leaves get different values, so an exchange of left and right on the way out or back
  // would show. 255 is the largest value the byte can carry.
  ASSERT_EQ(lumo600_DoorController_setDoorState(s.object, 2, 3, 100, 255), SENSOR_OK);
  uint8_t left = 0, right = 0;
  ASSERT_EQ(lumo600_DoorController_getDoorState(s.object, 2, 3, &left, &right), SENSOR_OK);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 255);
  {
    std::lock_guard<std::mutex> guard(s.counter->mutex);
    // 0x0102 reveals swapped bytes and 0xFFFF a parameter cut to eight bits. Checking parameters 0
    // and 2 also shows that the elements keep their positions.
    zent::utp::_category category{4, 2, {0x0102, 3, 0xFFFF, 0}};
    s.counter->categories = {category};
  }
  zent_CategoryList* categories = lumo600_CounterController_CategoryList_new();
  ASSERT_EQ(lumo600_CounterController_getCountCategories(s.object, 1, categories), SENSOR_OK);
  ASSERT_EQ(lumo600_CounterController_CategoryList_size(categories), 1);
  const lumo600_Category c = lumo600_CounterController_CategoryList_at(categories, 0);
  EXPECT_EQ(c.categoryId, 4);
  EXPECT_EQ(c.categoryType, 2);
  EXPECT_EQ(c.parameters[0], 0x0102);
  EXPECT_EQ(c.parameters[2], 0xFFFF);
  lumo600_CounterController_CategoryList_delete(categories);
}

// Below 0 the first element; at or above the size a zeroed result in release builds and an
// assertion in debug builds.
TEST(CapiDoorCounter, ContainerWalkBounds) {
  zent_CountList* counts = lumo600_CounterController_CountList_new();
  zent_FunctionAreaStatusList* areas = lumo600_CounterController_FunctionAreaStatusList_new();
  zent_SensorStatusSet* set = lumo600_CounterController_SensorStatusSet_new();
  const lumo600_CategoryCounts entry{9, 10, 11};
  lumo600_CounterController_CountList_push_back(counts, &entry);
  const lumo600_FunctionAreaStatus area{0x0102, 3};
  lumo600_CounterController_FunctionAreaStatusList_push_back(areas, &area);
  lumo600_CounterController_SensorStatusSet_insert(set, 0x40);
  // Inserted after the larger 0x40, so index -1 giving 0x04 proves that "first" means the smallest
  // code and not the earliest insertion.
  lumo600_CounterController_SensorStatusSet_insert(set, 0x04);
  EXPECT_TRUE(lumo600_CounterController_CountList_at(counts, -1) == entry);
  EXPECT_EQ(lumo600_CounterController_FunctionAreaStatusList_at(areas, -5).functionArea, 0x0102);
  EXPECT_EQ(lumo600_CounterController_SensorStatusSet_at(set, -1), 0x04);
  EXPECT_EQ(lumo600_CounterController_SensorStatusSet_at(set, 1), 0x40);
  // In a debug build the statement runs in a child process that must die with "size" in its error
  // output. In a release build it simply runs, and the inner expectation checks the zeroed result.
  // Index 1 is the first one out of range for a list of one.
  EXPECT_DEBUG_DEATH(EXPECT_TRUE(lumo600_CounterController_CountList_at(counts, 1) == (lumo600_CategoryCounts{0, 0, 0})), "size");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_CounterController_FunctionAreaStatusList_at(areas, 1).status, 0), "size");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_CounterController_SensorStatusSet_at(set, 2), 0), "size");
  // With no elements, index 0 already equals the size, so it falls under the upper bound and there
  // is no first element to return.
  zent_SensorStatusNotificationList* empty = lumo600_CounterController_SensorStatusNotificationList_new();
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_CounterController_SensorStatusNotificationList_at(empty, 0), 0u), "size");
  zent_CategoryList* none = lumo600_CounterController_CategoryList_new();
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_CounterController_CategoryList_at(none, 0).categoryId, 0), "size");
  lumo600_CounterController_CategoryList_delete(none);
  lumo600_CounterController_SensorStatusNotificationList_delete(empty);
  lumo600_CounterController_SensorStatusSet_delete(set);
  lumo600_CounterController_FunctionAreaStatusList_delete(areas);
  lumo600_CounterController_CountList_delete(counts);
}

// Every request with no reply and with a reply of the right kind but a wrong payload; the
// containers are left empty and the door leaves unchanged.
TEST(CapiDoorCounter, ResultCodesOfMissingAndWrongReplies) {
  // A named object, so that it lasts until the end of the test and covers both requests of each
  // case; a temporary would be gone after this statement.
  zent::testing::AutomaticRetriesOff noRetries;
  // Made anew for each request, so nothing left by one can decide the check after the next. It
  // owns its handles and deletes them at the end, so it is passed by reference: a copy would
  // delete them twice.
  struct Containers {
    zent_SensorStatusSet* set = lumo600_CounterController_SensorStatusSet_new();
    zent_SensorStatusNotificationList* notifications = lumo600_CounterController_SensorStatusNotificationList_new();
    zent_FunctionAreaStatusList* areas = lumo600_CounterController_FunctionAreaStatusList_new();
    zent_CountList* counts = lumo600_CounterController_CountList_new();
    zent_CategoryList* categories = lumo600_CounterController_CategoryList_new();
    // 42 marks the values as untouched; the getDoorState case expects to find it in both after a
    // failure.
    uint8_t left = 42, right = 42;
    // The count list and the set start with one element each, so finding them empty later proves
    // that the request cleared them. The 5 is also the code that the resetSensorStatuses cases ask
    // to reset.
    Containers() {
      const lumo600_CategoryCounts entry{1, 2, 3};
      lumo600_CounterController_CountList_push_back(counts, &entry);
      lumo600_CounterController_SensorStatusSet_insert(set, 5);
    }
    ~Containers() {
      lumo600_CounterController_SensorStatusSet_delete(set);
      lumo600_CounterController_SensorStatusNotificationList_delete(notifications);
      lumo600_CounterController_FunctionAreaStatusList_delete(areas);
      lumo600_CounterController_CountList_delete(counts);
      lumo600_CounterController_CategoryList_delete(categories);
    }
  };
  struct Case {
    const char* name;
    // The first three select the request whose reply is disturbed; `answer` is the command letter
    // that the substituted reply carries, so that it passes as the right kind.
    uint8_t type, version, command, answer;
    std::function<SENSOR_RESULT(zent_Lumo600*, Containers&)> request;
    SENSOR_RESULT wrongReply;
    // Checked after both failures. It just returns true for requests that have no output to
    // inspect.
    std::function<bool(Containers&)> leftAlone;
    std::vector<uint8_t> payload = {};  // of the wrong reply
  };
  // Builds the check from a size function and a pointer to a member of Containers. The inner
  // lambda captures both by value, so it stays usable after the outer one has returned.
  const auto nothingIn = [](auto size, auto member) { return [=](Containers& c) { return size(c.*member) == 0; }; };
  // An empty payload gives SENSOR_UNEXPECTED_REPLY for the door requests and resetCounts, but
  // SENSOR_ERROR for those that pass a container. resetSensorStatuses appears twice: its second
  // row sends a payload naming code 0x99 where 5 was asked for, and that yields
  // SENSOR_UNEXPECTED_REPLY instead.
  const Case cases[] = {
      {"setDoorState", 'D', 0x30, 's', 'S', [](zent_Lumo600* s, Containers&) { return lumo600_DoorController_setDoorState(s, 1, 1, 0, 0); }, SENSOR_UNEXPECTED_REPLY, [](Containers&) { return true; }},
      {"getDoorState", 'D', 0x30, 'g', 'G', [](zent_Lumo600* s, Containers& c) { return lumo600_DoorController_getDoorState(s, 1, 1, &c.left, &c.right); }, SENSOR_UNEXPECTED_REPLY, [](Containers& c) { return c.left == 42 && c.right == 42; }},
      {"resetCounts", 'C', 0x60, 'r', 'R', [](zent_Lumo600* s, Containers&) { return lumo600_CounterController_resetCounts(s, 1, 'B'); }, SENSOR_UNEXPECTED_REPLY, [](Containers&) { return true; }},
      {"getSensorStatuses", 'S', 0x30, 'g', 'G', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_getSensorStatuses(s, c.set); }, SENSOR_ERROR, nothingIn(lumo600_CounterController_SensorStatusSet_size, &Containers::set)},
      {"resetSensorStatuses", 'S', 0x30, 'r', 'R', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_resetSensorStatuses(s, c.set, c.notifications); }, SENSOR_ERROR, nothingIn(lumo600_CounterController_SensorStatusNotificationList_size, &Containers::notifications)},
      {"resetSensorStatuses of another code", 'S', 0x30, 'r', 'R', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_resetSensorStatuses(s, c.set, c.notifications); }, SENSOR_UNEXPECTED_REPLY, nothingIn(lumo600_CounterController_SensorStatusNotificationList_size, &Containers::notifications), {1, 1, 0x99}},
      {"getFunctionAreaStatuses", 'S', 0x31, 'g', 'G', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_getFunctionAreaStatuses(s, c.areas); }, SENSOR_ERROR, nothingIn(lumo600_CounterController_FunctionAreaStatusList_size, &Containers::areas)},
      {"getCountResults", 'C', 0x60, 'g', 'G', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_getCountResults(s, 1, 'B', false, 255, c.counts); }, SENSOR_ERROR, nothingIn(lumo600_CounterController_CountList_size, &Containers::counts)},
      {"setCountResults", 'C', 0x60, 's', 'S', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_setCountResults(s, 1, 'T', 0, c.counts); }, SENSOR_ERROR, [](Containers&) { return true; }},
      {"getCountCategories", 'C', 0x60, 'c', 'C', [](zent_Lumo600* s, Containers& c) { return lumo600_CounterController_getCountCategories(s, 1, c.categories); }, SENSOR_ERROR, nothingIn(lumo600_CounterController_CategoryList_size, &Containers::categories)},
  };
  for (const Case& c : cases) {
    {
      Sensor s;
      Containers containers;
      // Set before the request is made and only for this type, version and command. The fault goes
      // away with this Sensor at the end of the block.
      s.sim.simulated.setFault(c.type, c.version, c.command, Fault{Fault::Kind::NoReply});
      // Nothing comes, however long the request waits.
      s.real().setUtpTimeout(200);
      EXPECT_EQ(c.request(s.object, containers), SENSOR_NO_REPLY) << c.name;
      EXPECT_TRUE(c.leftAlone(containers)) << c.name << " without reply";
    }
    // A new sensor without the NoReply fault and with the long time-out again: a reply does come
    // this time, and the short wait could turn a late one into SENSOR_NO_REPLY.
    Sensor s;
    Containers containers;
    s.sim.simulated.setFault(c.type, c.version, c.command, Fault::replacing(c.type, c.version, c.answer, c.payload));
    // Has to run before the check below, which looks at what the request did to `containers`.
    EXPECT_EQ(c.request(s.object, containers), c.wrongReply) << c.name;
    EXPECT_TRUE(c.leftAlone(containers)) << c.name << " with a wrong reply";
  }
}

} // namespace
