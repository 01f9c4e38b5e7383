/*
 * Drives a ride system whose function areas hold null sensor pointers, so that each outcome comes
 * from the system's own bookkeeping and checks. Every test builds its own system and registers its
 * areas with their category numbers. Counts then go in category by category and come out as a
 * taken result or as running sums. Operations that would need a sensor are followed only as far as
 * their return value and error number, which show the check that stopped them.
 */
#include "pendlor/sensorbridge/UnitTavo5Cl.h"

#include <gtest/gtest.h>

#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/pendlor/sensorbridge/RideFixture.h"

// The count store and the operations' checks that need no sensor: function areas without
// sensor objects, no driver.

namespace bridgetest {
namespace {

using pendlor::foundation::TTavo5CountData;
using pendlor::foundation::TTavo5CountDataCat;

using Tavo5SysCountsTest = BridgeTest;

TEST_F(Tavo5SysCountsTest, CompleteResultIsAnnouncedOnceAndTakenOnce) {
  RideSys sys(rideOutcome, false, false, false, false);
  sys.AddFunctionArea(1, 1, {1, 2}, {nullptr});
  // Starts as true so that the first store has to clear it: category 2 is still missing then.
  bool all = true;
  EXPECT_TRUE(sys.StoreCountDataCatResult(1, {1, 3, 4}, all));
  EXPECT_FALSE(all);
  // A value again for the same category overwrites the first.
  EXPECT_TRUE(sys.StoreCountDataCatResult(1, {1, 5, 6}, all));
  EXPECT_FALSE(all);
  EXPECT_TRUE(sys.StoreCountDataCatResult(1, {2, 7, 8}, all));
  EXPECT_TRUE(all);

  TTavo5CountData res;
  uint32_t boarding = 0, alighting = 0;
  EXPECT_TRUE(sys.GetCountResInstMode(1, res, boarding, alighting));
  EXPECT_EQ(res.CountDataCatCnt, 2);
  EXPECT_EQ(static_cast<int>(res.CountDataCatList[1].Boarding), 5);
  EXPECT_EQ(static_cast<int>(res.CountDataCatList[2].Alighting), 8);
  // The sums run over the categories' last values: 5 + 7 = 12 boarding and 6 + 8 = 14 alighting.
  // The overwritten 3 and 4 do not count.
  EXPECT_EQ(boarding, 12u);
  EXPECT_EQ(alighting, 14u);
  // Taking the result empties it. The second call fails and also resets the caller's sums and
  // validity flags, so the old 12 and 14 cannot be read as a new result.
  EXPECT_FALSE(sys.GetCountResInstMode(1, res, boarding, alighting));
  EXPECT_EQ(boarding, 0u);
  EXPECT_EQ(alighting, 0u);
  EXPECT_FALSE(res.CountDataCatValList[1]);
}

TEST_F(Tavo5SysCountsTest, StoresRefuseUnknownAreasAndCategories) {
  RideSys sys(rideOutcome, false, false, false, false);
  sys.AddFunctionArea(1, 1, {1, 2}, {nullptr});
  bool all = true;
  const TTavo5CountDataCat unknown{9, 1, 1};
  EXPECT_FALSE(sys.StoreCountDataCatResult(1, unknown, all));
  // A refused store still writes the flag, which was true before the call.
  EXPECT_FALSE(all);
  EXPECT_FALSE(sys.StoreCountDataCatSingle(1, unknown));
  EXPECT_FALSE(sys.StoreCountDataCatCurrent(1, unknown));
  // Areas are numbered from 1, so 0 and 2 are the numbers just below and just above the only area.
  for (uint8_t faNo : {0, 2}) {
    EXPECT_FALSE(sys.StoreCountDataCatResult(faNo, {1, 1, 1}, all));
    EXPECT_FALSE(sys.StoreCountDataCatSingle(faNo, {1, 1, 1}));
    EXPECT_EQ(sys.GetCurrentBoardingSum(faNo), 0u);
    EXPECT_EQ(sys.GetCurrentAlightingSum(faNo), 0u);
    TTavo5CountData res;
    // Both start at 1 so that a sum of 0 proves the failed call wrote them.
    uint32_t b = 1, a = 1;
    EXPECT_FALSE(sys.GetCountResInstMode(faNo, res, b, a));
    EXPECT_EQ(b + a, 0u);
  }
}

TEST_F(Tavo5SysCountsTest, SingleEventReplacesTheCurrentData) {
  RideSys sys(rideOutcome, false, false, false, false);
  sys.AddFunctionArea(1, 1, {1, 2}, {nullptr});
  // Category 2 brings one alighting. The event for category 1 below drops it, leaving 2 boarding
  // and 0 alighting and not 2 and 1.
  EXPECT_TRUE(sys.StoreCountDataCatSingle(1, {2, 0, 1}));
  EXPECT_EQ(sys.GetCurrentBoardingSum(1), 0u);
  EXPECT_EQ(sys.GetCurrentAlightingSum(1), 1u);
  EXPECT_TRUE(sys.StoreCountDataCatSingle(1, {1, 2, 0}));
  EXPECT_EQ(sys.GetCurrentBoardingSum(1), 2u);
  EXPECT_EQ(sys.GetCurrentAlightingSum(1), 0u);
  // The current form adds to the data there.
  EXPECT_TRUE(sys.StoreCountDataCatCurrent(1, {2, 0, 3}));
  EXPECT_EQ(sys.GetCurrentAlightingSum(1), 3u);
}

TEST_F(Tavo5SysCountsTest, StoredCountRecordsMustMatchTheAreasCategories) {
  RideSys sys(rideOutcome, false, false, false, false);
  sys.AddFunctionArea(1, 1, {1, 2, 3}, {nullptr});
  TTavo5CountData data;
  pendlor::foundation::InitTavo5CountDataValid(categoriesOf({1, 2, 3}), data);
  data.CountDataCatList[2].Boarding = 4;
  // A value no case expects, so the 0 below must come from the call.
  uint8_t position = 9;
  EXPECT_TRUE(sys.StoreTotalCounterStates(1, data, position));
  EXPECT_EQ(position, 0);
  // Total takes an index from 0, while the store calls take the area number from 1: area 1 is at
  // index 0.
  EXPECT_EQ(static_cast<int>(sys.Total(0).CountDataCatList[2].Boarding), 4);

  struct Case {
    std::vector<uint8_t> ids;
    uint8_t position;
  } cases[] = {{{1, 3, 2}, 2}, {{2, 1, 3}, 1}, {{1, 2}, 0}, {{1, 2, 3, 4}, 0}};
  // The position is the 1-based place of the first category that differs: 1, 3, 2 against 1, 2, 3
  // gives 2. A record with another number of categories gives 0, as a match does, so only the
  // return value tells these two apart.
  for (const Case& c : cases) {
    pendlor::foundation::InitTavo5CountDataValid(categoriesOf(c.ids), data);
    EXPECT_FALSE(sys.StoreCountResults(1, data, position));
    EXPECT_EQ(position, c.position);
  }
  EXPECT_FALSE(sys.StoreCountResults(2, data, position));
}

TEST_F(Tavo5SysCountsTest, OperationsWithoutAreasOrSensors) {
  RideSys sys(rideOutcome, false, false, false, false);
  int32_t errorNo = -1;
  // With no function area at all.
  EXPECT_FALSE(sys.EnableInstMode(errorNo));
  // The two forms disagree when there is no area: the one without an error number succeeds, the
  // one with it fails.
  EXPECT_TRUE(sys.DisableInstMode());
  EXPECT_FALSE(sys.DisableInstMode(errorNo));
  // With no door to move, the call succeeds and sets the error number from -1 to 0.
  EXPECT_TRUE(sys.SetAllDoorStatesToOpen(errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_TRUE(sys.SetAllDoorStatesToClosed(errorNo));
  EXPECT_FALSE(sys.ResetCountResults(errorNo));

  // An area whose gateway has no sensor object.
  sys.AddFunctionArea(1, 1, {1}, {nullptr});
  struct Case {
    const char* name;
    std::function<bool(uint8_t, int32_t&)> run;
  } cases[] = {
      {"SetDoorState", [&](uint8_t fa, int32_t& e) { return sys.SetDoorState(fa, 0, 0, e); }},
      {"GetDoorState", [&](uint8_t fa, int32_t& e) { uint8_t l, r; return sys.GetDoorState(fa, l, r, e); }},
      {"GetFAStatuses", [&](uint8_t fa, int32_t& e) { pendlor::foundation::TTavo5FAStatuses s; return sys.GetFAStatuses(fa, s, e); }},
      {"GetSenStatuses", [&](uint8_t fa, int32_t& e) { pendlor::foundation::TTavo5SenStatuses s; return sys.GetSenStatuses(fa, 1, s, e); }},
      {"GetCountResults", [&](uint8_t fa, int32_t& e) { TTavo5CountData d; return sys.GetCountResults(fa, d, e); }},
      {"ResetCountData", [&](uint8_t fa, int32_t& e) { return sys.ResetCountData(fa, 'B', e); }},
      {"SetCountData", [&](uint8_t fa, int32_t& e) { return sys.SetCountData(fa, 'B', 1, TTavo5CountData{}, e); }},
      {"EnableInstMode", [&](uint8_t fa, int32_t& e) { return sys.EnableInstMode(fa, e); }},
  };
  // Each operation reports the same two errors: 1422 for area 2, which was never added, and 1413
  // for area 1, which exists but has no sensor object.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errorNo = 0;
    EXPECT_FALSE(c.run(2, errorNo));
    EXPECT_EQ(errorNo, 1422);
    EXPECT_FALSE(c.run(1, errorNo));
    EXPECT_EQ(errorNo, 1413);
  }
  EXPECT_FALSE(sys.SetAllDoorStatesToOpen());
  // The form without an error number leaves its error in this list. It holds a single entry, so
  // the calls above, which returned theirs to the caller, added nothing.
  EXPECT_EQ(sys.ErrorNos(), (std::vector<int32_t>{1413}));
  // Recording needs a path first; a second path does not replace the first.
  EXPECT_FALSE(sys.StartUffRecording(1, errorNo));
  EXPECT_EQ(errorNo, 1423);
  sys.SetSignalFilePath(1, u"first.uff");
  sys.SetSignalFilePath(1, u"second.uff");
  sys.SetSignalFilePath(2, u"none.uff");
  EXPECT_EQ(sys.SignalFilePath(0), u"first.uff");
  // The same call gave 1423 before the path was set. Now it gets past that check and fails at the
  // missing sensor, so the path is checked first.
  EXPECT_FALSE(sys.StartUffRecording(1, errorNo));
  EXPECT_EQ(errorNo, 1413);
  // Ending installation mode of a sensorless gateway still stops what there is.
  EXPECT_FALSE(sys.DisableInstMode(1, errorNo));
  EXPECT_EQ(errorNo, 1413);
}

} // namespace
} // namespace bridgetest
