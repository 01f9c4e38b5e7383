/*
 * Drives a TTavo5Sys through activation, driver startup, loss reporting and deactivation, and
 * checks it by return values, log lines, error boxes and recorded driver calls. Tests of driver
 * behaviour activate the system first, because startup and polling work on the drivers that
 * activation registers. The log keeps growing within a test, so checks look at its last line,
 * search it, or compare only the part added since a remembered size. Settings in TavoIni, the call
 * table and the wait hooks live outside the system object, so tests set them just before the call
 * that reads them.
 */
#include "pendlor/sensorbridge/UnitTavo5Cl.h"

#include <QComboBox>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"

// The driver registry is one per process: ctest runs each of these tests in a process of its
// own, so that each activation starts from an empty registry.

namespace bridgetest {
namespace {

using Tavo5SysTest = BridgeTest;

// Empty text passes too, so the caller checks the length first.
bool isUpperHex(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

// The lines from "Vantel activation" on, each found in this order.
void expectLinesInOrder(const std::vector<std::u16string>& log, const std::vector<std::u16string>& wanted) {
  // The search resumes at the line just matched, so other lines may lie between two wanted ones,
  // and one entry satisfies the same line wanted twice in a row. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  auto at = log.begin();
  for (const auto& line : wanted) {
    at = std::find(at, log.end(), line);
    ASSERT_NE(at, log.end()) << zent::platform::toUtf8(line);
  }
}

TEST_F(Tavo5SysTest, DefaultSetRunsUdpBesideNolfAndRegistersCan) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  ASSERT_TRUE(sys.Activate(false)) << logText();
  EXPECT_TRUE(sys.Activated());
  expectLinesInOrder(log(), {u"Vantel activation", u"UseDefaultDriversWithoutOptions=true",
                             u"ToCheckForLoadableDrivers=false", u"PreferNolf=false", u"ActivateCan=false",
                             u"Vantel activated successfully"});
  // Without the Nolf helper its driver does not run; UDP does, CAN is only registered.
  EXPECT_FALSE(sys.NolfDriverIsActive());
  EXPECT_TRUE(sys.UdpDriverIsActive());
  ASSERT_NE(sys.DriverCAN(), nullptr);
  EXPECT_FALSE(sys.CanDriverIsActive());
  EXPECT_EQ(sys.GetDefaultEthernetDriver(), sadUDP);
  EXPECT_TRUE(boxes.errors.empty());

  // One line per driver: prefix, name, version, handle in 8 hexadecimal digits, active flag.
  ASSERT_FALSE(sys.DriverInfoList().empty());
  // Held in one vector so that the iterator from find_if and lines.end() belong to the same
  // container.
  const auto lines = log();
  for (const auto& info : sys.DriverInfoList()) {
    const std::u16string head = info.UrlPrefix + u": " + info.Name + u", " + info.Version + u", ";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::u16string& l) { return l.starts_with(head); });
    ASSERT_NE(line, lines.end()) << zent::platform::toUtf8(head);
    const std::u16string rest = line->substr(head.size());
    // 8 digits of the handle plus the 3 characters of ", 1" or ", 0" make 11. The substr calls
    // below rely on this length.
    ASSERT_EQ(rest.size(), 11u);
    EXPECT_TRUE(isUpperHex(rest.substr(0, 8)));
    EXPECT_EQ(rest.substr(8), info.Active ? u", 1" : u", 0");
  }
}

TEST_F(Tavo5SysTest, OwnDriversEndAtTheNolfStartWithoutItsHelper) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  EXPECT_FALSE(sys.Activate(false, false, false, false));
  EXPECT_FALSE(sys.Activated());
  ASSERT_FALSE(log().empty());
  // The reason follows this prefix. Its wording is left open, but it must not be empty, and the
  // error box has to repeat it after a blank line.
  const std::u16string failed = u"Vantel activation failed: ";
  EXPECT_TRUE(log().back().starts_with(failed) && log().back().size() > failed.size()) << logText();
  EXPECT_FALSE(logHas(u"Vantel activated successfully"));
  EXPECT_FALSE(logHas(u"PreferNolf=false")); // the steps after the failure did not run
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"Vantel activation failed.\r\n\r\n" + log().back().substr(failed.size()));
  // Nothing to take down.
  sys.Deactivate();
  EXPECT_FALSE(logHas(u"Vantel deactivation"));
}

TEST_F(Tavo5SysTest, DeactivatingTheDefaultSetOnlyStopsItsDrivers) {
  TTavo5Sys sys(rideOutcome, false, false, false, true);
  ASSERT_TRUE(sys.Activate(false));
  // The handles are fetched before deactivation, since DriverUDP() gives null afterwards and the
  // registry could no longer be asked about them.
  zent_Driver* udp = sys.DriverUDP();
  zent_Driver* can = sys.DriverCAN();
  // UDP and CAN are expected in any case, the Nolf driver only where it came up on this machine.
  const int running = sys.DriverNOLF() != nullptr ? 3 : 2;
  // Recording starts after activation, so the shutdown count holds only calls made by Deactivate.
  recordDriverCalls();
  sys.Deactivate();
  EXPECT_TRUE(logHas(u"Vantel deactivation"));
  EXPECT_FALSE(sys.Activated());
  EXPECT_EQ(sys.DriverUDP(), nullptr);
  EXPECT_EQ(std::count(driverCalls.begin(), driverCalls.end(), "shutdown"), running);
  zent_DriverManager* manager = sys.DriverManager();
  // Deactivation shuts the drivers down but leaves them registered, so their handles stay valid
  // while UDP is no longer active.
  EXPECT_TRUE(drivers_DriverManager_isValid(manager, udp));
  EXPECT_TRUE(drivers_DriverManager_isValid(manager, can));
  EXPECT_FALSE(drivers_Driver_isActive(udp));
  // A second deactivation finds nothing to do.
  driverCalls.clear();
  sys.Deactivate();
  EXPECT_TRUE(driverCalls.empty());
}

TEST_F(Tavo5SysTest, MissingSerialPluginIsLoggedAndActivationGoesOn) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  EXPECT_TRUE(sys.Activate(true, true, false, false));
  EXPECT_TRUE(logHas(u"ToCheckForLoadableDrivers=true"));
  EXPECT_TRUE(logHas(u"Vantel driver load from file " + ExeDDir + u"SerialDriver1.dll: Failed")) << logText();
  EXPECT_EQ(sys.DriverSerial(), nullptr);
  EXPECT_TRUE(logHas(u"Vantel activated successfully"));
}

TEST_F(Tavo5SysTest, StartupOfAnUnknownTypeFails) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  ASSERT_TRUE(sys.Activate(false));
  EXPECT_FALSE(sys.StartupSelectedDriver(sadUnknown, {}, {}, {}, 254));
  EXPECT_EQ(sys.Driver(), nullptr);
  EXPECT_EQ(sys.VantelDriverType(), sadUnknown);
  // The log line and the box share their text, except that the box adds a full stop.
  EXPECT_EQ(log().back(), u"Startup of selected Vantel driver \"unknown\" failed");
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{u"Startup of selected Vantel driver \"unknown\" failed."});
}

TEST_F(Tavo5SysTest, SenderAddressGoesToTheDriverUnlessItIsTheDefault) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  ASSERT_TRUE(sys.Activate(false));
  recordDriverCalls();
  // The two "true" values appear as the two Suppress entries in the driver name of the last log
  // line.
  const TVantelUdpDriverOptions udp{u"", u"true", u"true", u""};
  struct Case {
    uint8_t sender;
    std::vector<std::string> senderCalls;
  } cases[] = {{252, {}}, {0, {}}, {254, {"udp sender 254"}}};
  for (const auto& c : cases) {
    // The same system is started again for each case, so calls from the case before must be
    // dropped.
    driverCalls.clear();
    ASSERT_TRUE(sys.StartupSelectedDriver(sadUDP, udp, {}, {}, c.sender)) << logText();
    std::vector<std::string> senderCalls;
    std::copy_if(driverCalls.begin(), driverCalls.end(), std::back_inserter(senderCalls),
                 [](const std::string& call) { return call.find("sender") != std::string::npos; });
    EXPECT_EQ(senderCalls, c.senderCalls) << int(c.sender);
    EXPECT_EQ(sys.Driver(), sys.DriverUDP());
    EXPECT_EQ(sys.DriverMnemonic(), u"UDP");
  }
  EXPECT_EQ(log().back(),
            u"Startup of selected Vantel driver \"Ethernet, UDP (SuppressLocalSubnetBroadcasts, SuppressGlobalBroadcast)\" successful");
  EXPECT_TRUE(boxes.errors.empty());
}

// The UDP driver's drop count, as each poll reads it.
std::vector<uint64_t> dropCounts;
size_t dropPoll = 0;
// Polls past the end of the script repeat its last value. dropCounts must not be empty, because
// size() - 1 would then wrap around and the index would run past the end.
uint64_t scriptedDrops(const zent_Driver*) { return dropCounts[std::min(dropPoll++, dropCounts.size() - 1)]; }

TEST_F(Tavo5SysTest, DatagramsLostBelowTheLibraryFailTheRideOncePerRunWithTheirCount) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  ASSERT_TRUE(sys.Activate(false)) << logText();
  VantelCalls().udpGetDroppedDatagrams = scriptedDrops;
  // A run lasts while the count rises and ends at the first poll without a rise. In the second
  // case 0, 5, 9, 12 rises and the next 12 ends it, giving 12 - 0 = 12. The third starts from 12:
  // 15, 15 gives 3, then 19, 19 gives 4 and 20, 20 gives 1. In the fourth, 25 is still rising, but
  // the stop ends the run with 25 - 20 = 5. In the last, 2 is below 25, so counting restarts at 0.
  // Reordering the cases changes the expected numbers.
  const struct {
    const char* name;
    std::vector<uint64_t> counts; // one a poll
    bool endRun;                  // the last poll ends the run (the ride's stop)
    std::vector<std::u16string> lines;
  } cases[] = {
      {"nothing lost", {0, 0, 0}, false, {}},
      {"one run over three polls", {0, 5, 9, 12, 12, 12}, false, {u"UDP driver lost 12 datagrams"}},
      {"two runs", {15, 15, 19, 19, 20, 20}, false, {u"UDP driver lost 3 datagrams", u"UDP driver lost 4 datagrams",
                                               u"UDP driver lost 1 datagrams"}},
      {"a run that the stop ends", {20, 25}, true, {u"UDP driver lost 5 datagrams"}},
      // A driver made anew counts from 0 again.
      {"a new driver", {2, 2}, false, {u"UDP driver lost 2 datagrams"}},
  };
  // Each case goes on from the count the one before it ended with.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rideOutcome.Clear();
    // Marks where this case's lines begin. The whole tail is compared, so a poll that logs
    // anything further fails the case.
    const size_t first = log().size();
    dropCounts = c.counts;
    dropPoll = 0;
    for (size_t i = 0; i < c.counts.size(); ++i) sys.ReportDatagramLosses(c.endRun && i + 1 == c.counts.size());
    const std::vector<std::u16string> all = log();
    std::vector<std::u16string> lines(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    EXPECT_EQ(lines, c.lines) << logText();
    EXPECT_EQ(rideOutcome.FailureCount(), c.lines.size());
    if (!c.lines.empty()) EXPECT_EQ(rideOutcome.FirstFailure(), c.lines.front());
  }
}

TEST_F(Tavo5SysTest, NoSensorObjectWithoutADriver) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  // A non-null start value, so that null afterwards can only come from the call. The test compares
  // the pointer and does not follow it.
  zent_Lumo600* lumo600 = reinterpret_cast<zent_Lumo600*>(&sys);
  EXPECT_FALSE(sys.GetLumo600ForURL(u"127.0.48.1#1", lumo600));
  EXPECT_EQ(lumo600, nullptr);
}

TEST_F(Tavo5SysTest, CreationSetsTheMessageNumbers) {
  TTavo5Sys sys(rideOutcome, true, false, true, false);
  EXPECT_EQ(sys.DoorStatusChangeMessage(), 0x8103u);
  EXPECT_EQ(sys.CountResultRecMessage(), 0x8104u);
  EXPECT_EQ(sys.CounterUpdateRecMessage(), 0x8105u);
  EXPECT_EQ(sys.ContainerUpdateProgressMessage(), 0x8107u);
  EXPECT_NE(sys.DriverManager(), nullptr);
  EXPECT_FALSE(sys.Activated());
  // 300 is not taken over and the count still reads 0; 3 is accepted.
  sys.SetFACount(300);
  EXPECT_EQ(sys.FACount(), 0);
  sys.SetFACount(3);
  EXPECT_EQ(sys.FACount(), 3);
}

TEST_F(Tavo5SysTest, UnitStartGivesTheTesselAddress) {
  struct Case {
    bool tessel, addressSet;
    int32_t after;
  } cases[] = {{true, false, 252}, {true, true, 254}, {false, false, 254}};
  // The address becomes 252 only if TAVOTessel is on and no address was set explicitly; otherwise
  // 254 stays. The settings are written before InitializeUnitTavo5Cl, which reads them, and each
  // start is paired with its finalize.
  for (const auto& c : cases) {
    TavoIni->TAVOTessel = c.tessel;
    TavoIni->ComOwnTAVOAddrSet = c.addressSet;
    TavoIni->ComOwnTAVOAddr = 254;
    InitializeUnitTavo5Cl();
    EXPECT_EQ(TavoIni->ComOwnTAVOAddr, c.after);
    FinalizeUnitTavo5Cl();
  }
}

TEST_F(Tavo5SysTest, LoadedLibraryGivesTheVersionData) {
  InitializeUnitTavoVantel();
  ASSERT_NE(VantelVersionInfo(), nullptr);
  EXPECT_NE(VantelVersionInfo()->Path().find(u"libVantel1.so"), std::u16string::npos);
  EXPECT_EQ(VantelVersionInfo()->ProductName(), u"Vantel1");
  FinalizeUnitTavoVantel();
  EXPECT_EQ(VantelVersionInfo(), nullptr);
}

TEST_F(Tavo5SysTest, DriverTypeComboBox) {
  // A QComboBox is a widget, so a QApplication must exist before this line runs.
  QComboBox box;
  AddVantelDriverTypeItem(&box, sadUDP);
  AddVantelDriverTypeItem(&box, sadCAN);
  box.addItem("odd", QVariant(7));
  box.addItem("no number", QVariant("x"));
  EXPECT_EQ(box.itemText(0).toStdU16String(), u"Ethernet, UDP");
  struct Case {
    int index;
    bool udp, can;
  } cases[] = {{1, false, true}, {0, true, false}, {2, false, false}, {3, false, false}, {-1, false, false}};
  // Index 2 holds the number 7, index 3 text that is no number, and -1 means no selection; these
  // three leave both flags off. UDP and CAN are not reset between cases, so going from 1 to 0 also
  // shows that the earlier choice is cleared.
  for (const auto& c : cases) {
    // Set to true each time, so that false afterwards proves the call cleared it.
    TavoIni->InterrogateCom = true;
    box.setCurrentIndex(c.index);
    ApplyVantelDriverTypeOfComboBox(&box);
    EXPECT_EQ(TavoIni->InterrogateUDP, c.udp) << c.index;
    EXPECT_EQ(TavoIni->InterrogateCAN, c.can) << c.index;
    EXPECT_FALSE(TavoIni->InterrogateCom);
  }
}

TEST_F(Tavo5SysTest, FixedWaitsAreAskedInProductionLength) {
  std::vector<uint32_t> asked;
  SetVantelWaitObserver([&](uint32_t ms) { asked.push_back(ms); });
  // With 0.01 a wait of 8000 ms scales to 80 ms, yet the observer is still told 8000.
  SetVantelWaitScale(0.01);
  VantelFixedWait(8000);
  EXPECT_EQ(asked, std::vector<uint32_t>{8000});
  EXPECT_EQ(VantelScaledWaitMs(8000), 80u);
  SetVantelWaitScale(1.0);
  // The observer holds a reference to the local vector, so it must be removed before the test
  // returns.
  SetVantelWaitObserver(nullptr);
}

} // namespace
} // namespace bridgetest
