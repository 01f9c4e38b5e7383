/*
 * Drives the search for CAN sensors behind a B47C analyzer, and the change of their addresses,
 * against a simulated analyzer on a pseudo terminal. The fixture starts the simulator on the
 * master side and hands the slave path to the port object under test. Each test sets up the
 * sensors, makes the calls and compares the results with the sensor list, the requests the
 * simulator recorded, its sensor state, the recorded message boxes and the log. The simulator's
 * state is read and changed under its lock. The fixture also alters process-wide settings, so
 * set-up and tear-down belong together.
 */
#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/pendlor/comm/PatientAnswerWaits.h"
#include "tests/support/LogLines.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using pendlor::analyzer::TTavoDeviceHeader;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::CanSensor;
using zent::analyzersim::SensorKind;
using zent::platform::serial::PseudoTerminal;

// A B47C on the master side of a pty with CAN sensors behind its relay, the port on the slave.
class B47CanSensors : public ::testing::Test {
protected:
  void SetUp() override {
    savedScale = ComFixedWaitScale;
    // Process-wide, so TearDown puts the saved value back; otherwise the shortened waits would
    // carry over into later tests of the same program.
    ComFixedWaitScale = 0.05;
    // Made when none exists yet and not released in TearDown, so a later test may find this one.
    // That is why the fields used here are set again each time.
    if (!pendlor::foundation::TavoIni) pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    pendlor::foundation::TavoIni->PresetUTPBaudRate = 38400;
    pendlor::foundation::TavoIni->ComChrTimeFactor = 1.0f;
    pendlor::foundation::CreateLogWindow(u"Log", false, zent::platform::fromUtf8(logFolder.path.string()));
    // Taken after the log window is made, so that Log() begins with the first line a test causes
    // and log[0] can be compared exactly.
    firstLogLine = pendlor::foundation::FormZentLog()->Log().Lines().size();
    ana.SetB47FirmwParamProgDate("Mar 07 2014");
    ana.SetB47ConfBaudrate(38400);
    analyzer.start();
  }
  void TearDown() override {
    analyzer.stop();
    // The list does not own the objects the search made.
    for (int i = 0; i < list.Count(); ++i) delete list.Objects(i);
    // The loop above leaves dangling pointers in the list, so the entries are dropped at once. An
    // entry with a null object is no problem there, since deleting a null pointer does nothing.
    list.Clear();
    pendlor::foundation::CloseLogWindow();
    ComFixedWaitScale = savedScale;
  }

  // Call it before a search. It replaces the whole sensor set, and the order given here is the
  // index that Sensor() takes.
  void SetSensors(std::vector<CanSensor> sensors) {
    analyzer.withLock([&] { analyzer.state().canSensors = std::move(sensors); });
  }
  // Hands out a copy made under the lock, so a test can compare fields without holding it. The
  // index is checked by at(), which throws when it is out of range.
  CanSensor Sensor(size_t i) {
    CanSensor s;
    analyzer.withLock([&] { s = analyzer.state().canSensors.at(i); });
    return s;
  }
  int Restarts() {
    int n = 0;
    analyzer.withLock([&] { n = analyzer.state().restarts; });
    return n;
  }
  std::vector<std::u16string> Log() const { return zent::testing::LogLinesFrom(firstLogLine); }
  double savedScale = 1.0;
  zent::testing::PatientAnswerWaits patient;
  zent::testing::TempFolder logFolder{"b47-can-log"};
  size_t firstLogLine = 0;
  zent::testing::RecordingBoxes boxes;
  // The order of these members matters: the analyzer and the port are built from the pty, and ana
  // from port.Port(). C++ initialises members in the order of declaration and destroys them in
  // reverse, so the pty outlives its users.
  PseudoTerminal pty;
  B47Analyzer analyzer{pty, B47Fixture::standard(B47Kind::C, 2, SensorKind::CSeries)};
  TTavoB47ComPort port{zent::platform::fromUtf8(pty.slavePath())};
  TTavoAnaCom ana{TTavoDeviceHeader{2, 0, 1, 1, port.Port(), {}, {}}};
  TTavoSenB47CanDevNoList list;
};

// Relayed message types: CT mode 17, service mode 15, device request 0, select 104, read 100,
// write 98, reset 16.
uint32_t TypeOf(const std::string& payload) {
  // The identifier comes low byte first and needs at least four bytes of payload. Each byte
  // becomes unsigned before it is widened, since a signed char of 0x80 or more would fill the
  // upper bits with ones. The last one is widened to 32 bits before the shift to keep it out of
  // the sign bit of an int.
  const uint32_t id = static_cast<uint8_t>(payload[0]) | static_cast<uint8_t>(payload[1]) << 8 |
                      static_cast<uint8_t>(payload[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(payload[3])) << 24;
  // The shift binds tighter than the mask, so this takes bits 22 to 28. Payload bytes 00 00 40 04
  // give 0x04400000, and shifted by 22 that is 17.
  return id >> 22 & 0x7F;
}

// Keeps the order of sending but skips frames with other letters, so positions in the result count
// relayed messages and don't match positions in requests().
std::vector<uint32_t> Types(const B47Analyzer& analyzer) {
  std::vector<uint32_t> types;
  for (const auto& r : analyzer.requests())
    if (r.frame.letter == 'A') types.push_back(TypeOf(r.frame.payload));
  return types;
}

bool Has(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

TEST_F(B47CanSensors, ASearchTakesTheSensorsInServiceModeAndSortsThemByDeviceNumber) {
  // The higher address comes first on purpose: the list must then be turned round to be in device
  // number order.
  SetSensors({CanSensor::make(0x20022, 0, "PHYSONLY"), CanSensor::make(0x20021, 3, "LOGICAL3")});
  ASSERT_TRUE(port.FindCanSensorsConnectedToB47C(&ana, 2, &list, nullptr, nullptr));
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.Sorted());
  // The device number follows the low part of the address: 0x21 is 33 and 0x22 is 34.
  EXPECT_EQ(list[0], u"08_00033");
  EXPECT_EQ(list[1], u"08_00034");
  // The logical address read from the sensor replaces the one searched; a sensor without one
  // keeps its physical address. PhysAddr is the address searched.
  ASSERT_NE(list.Objects(0), nullptr);
  EXPECT_EQ(list.Objects(0)->Addr(), 3u);
  EXPECT_EQ(list.Objects(0)->PhysAddr(), 0x20021u);
  EXPECT_EQ(list.Objects(0)->SenDevNoStr(), "LOGICAL3");
  EXPECT_EQ(list.Objects(1)->Addr(), 0x20022u);
  EXPECT_EQ(list.Objects(1)->PhysAddr(), 0x20022u);

  // Relay on, service mode, search, ..., reset, relay off; the analyzer restarted; port closed.
  const auto types = Types(analyzer);
  // Guards the indexes below; with fewer than two entries, size() - 2 would wrap round to a huge
  // value.
  ASSERT_GE(types.size(), 5u);
  EXPECT_EQ(types[0], 17u);
  EXPECT_EQ(types[1], 15u);
  EXPECT_EQ(types[2], 0u);
  EXPECT_EQ(types[types.size() - 2], 16u);
  EXPECT_EQ(types.back(), 17u);
  // These indexes follow SetSensors, not the sorted list: sensor 0 here is the one listed second.
  EXPECT_EQ(Sensor(0).resets, 1);
  EXPECT_EQ(Sensor(1).resets, 1);
  EXPECT_EQ(Restarts(), 1);
  EXPECT_FALSE(port.Connected());
  EXPECT_FALSE(port.COMOccupiedByOtherTask());
  EXPECT_EQ(port.InvolvedTavoAnaCom(), nullptr);

  const auto log = Log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], u"Search for up to 2 TAVO Sensors using TAVO-A v5.0 messages");
  EXPECT_EQ(log[1], u"Search for TAVO Sensors connected to " + pendlor::foundation::AnsiToText(ana.DevDesc().Str()));
  EXPECT_TRUE(zent::testing::LogHasLine(log, u"2 TAVO Sensors connected:"));
  EXPECT_TRUE(zent::testing::LogHasLine(log, u"08_00033, 0x03, " + list.Objects(0)->SenInfo()));
  EXPECT_TRUE(zent::testing::LogHasLine(log, u"08_00034, 0x20022, " + list.Objects(1)->SenInfo()));
}

TEST_F(B47CanSensors, TwoSensorsWithOneDeviceNumberAreFoundTwiceAndTheListStaysUnsorted) {
  // The first and third share the physical address 0x20022 but not the logical one, so the clash
  // is found by the device number, not by the address in use.
  SetSensors({CanSensor::make(0x20022, 5, "A"), CanSensor::make(0x20021, 0, "B"), CanSensor::make(0x20022, 6, "C")});
  EXPECT_FALSE(port.FindCanSensorsConnectedToB47C(&ana, 3, &list, nullptr, nullptr));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"TAVO Sensor device number 08_00034 found twice.");
  EXPECT_FALSE(list.Sorted());
  // The call fails, yet the list keeps what was found, in the order of the search: 34, 33, 34.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], u"08_00034");
  EXPECT_EQ(list[1], u"08_00033");
  EXPECT_EQ(list[2], u"08_00034");
  EXPECT_TRUE(zent::testing::LogHasLine(Log(), u"TAVO Sensor device number 08_00034 found twice."));
  EXPECT_EQ(Restarts(), 1);
}

TEST_F(B47CanSensors, AFailingSearchStillResetsTheSensorsEndsTheRelayAndSwitchesBack) {
  // A device whose address has bit 18 set.
  SetSensors({CanSensor::make(0x20021, 3, "GOOD"), CanSensor::make(0x40001, 0, "BAD")});
  EXPECT_FALSE(port.FindCanSensorsConnectedToB47C(&ana, 2, &list, nullptr, nullptr));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"40D");
  const auto types = Types(analyzer);
  ASSERT_GE(types.size(), 5u);
  EXPECT_EQ(types[types.size() - 2], 16u);
  EXPECT_EQ(types.back(), 17u);
  // No select went out, so the search failed before a sensor was picked for reading. The reset and
  // the relay switch-off checked above still followed.
  EXPECT_FALSE(Has(types, 104));
  EXPECT_EQ(Sensor(0).resets, 1);
  EXPECT_EQ(Restarts(), 1);
  EXPECT_FALSE(port.Connected());
  EXPECT_TRUE(zent::testing::LogHasLine(Log(), u"40D"));
}

TEST_F(B47CanSensors, NewAddressesGoOnlyWhereTheyDifferAndTheSensorsAreResetEitherWay) {
  // Set up in device number order this time, so that index i means the same sensor in the sorted
  // list and in the simulator, as the last loop needs.
  SetSensors({CanSensor::make(0x20021, 3, "LOGICAL3"), CanSensor::make(0x20022, 0, "PHYSONLY")});
  ASSERT_TRUE(port.FindCanSensorsConnectedToB47C(&ana, 2, &list, nullptr, nullptr));
  ASSERT_EQ(list.Count(), 2);
  // Counts requests of all letters, because it is used as an index into the unfiltered requests().
  const size_t searched = analyzer.requestCount();
  // The new address equals the present one, so there is nothing to write.
  for (int i = 0; i < 2; ++i) list.Objects(i)->SetNewAddr(list.Objects(i)->Addr());
  ASSERT_TRUE(port.ChangeAddrsOfCanSensorsConnectedToB47C(&ana, &list, nullptr, nullptr));
  const auto all = analyzer.requests();
  std::vector<uint32_t> types;
  for (size_t i = searched; i < all.size(); ++i)
    if (all[i].frame.letter == 'A') types.push_back(TypeOf(all[i].frame.payload));
  // Relay on, service mode, reset, relay off: no select, read or write in between.
  EXPECT_EQ(types, (std::vector<uint32_t>{17, 15, 16, 17}));
  // One reset from the search and one from the change that wrote nothing.
  EXPECT_EQ(Sensor(0).resets, 2);
  EXPECT_EQ(Restarts(), 2);
  EXPECT_TRUE(boxes.errors.empty());

  // Now both get new logical addresses; the sensors take them with a valid checksum.
  list.Objects(0)->SetNewAddr(7);
  list.Objects(1)->SetNewAddr(8);
  ASSERT_TRUE(port.ChangeAddrsOfCanSensorsConnectedToB47C(&ana, &list, nullptr, nullptr)) << zent::testing::LogLinesText(Log());
  EXPECT_TRUE(Has(Types(analyzer), 98));
  for (size_t i = 0; i < 2; ++i) {
    // Byte 41 takes the logical address, 7 for the first sensor and 8 for the second. The checksum
    // must be renewed with it, which the next line checks.
    EXPECT_EQ(Sensor(i).eeprom[41], 7 + i);
    EXPECT_TRUE(Sensor(i).checksumValid()) << i;
    EXPECT_EQ(Sensor(i).addr(), 7 + i);
    // The third reset, after the search and the change without differences.
    EXPECT_EQ(Sensor(i).resets, 3);
  }
  EXPECT_EQ(Restarts(), 3);
  const auto log = Log();
  EXPECT_TRUE(zent::testing::LogHasLine(log, u"Change TAVO Sensors addresses using TAVO-A v5.0 messages"));
  EXPECT_TRUE(zent::testing::LogHasLine(log, u"Change addresses of TAVO Sensors connected to " +
                                                 pendlor::foundation::AnsiToText(ana.DevDesc().Str())));
}

TEST_F(B47CanSensors, WithoutAnAnalyzerObjectNeitherPortNorListIsTouched) {
  // An entry with a null object and the sorted flag set, so that a cleared, refilled or unsorted
  // list would show.
  list.AddObject(u"kept", nullptr);
  list.SetSorted(true);
  EXPECT_FALSE(port.FindCanSensorsConnectedToB47C(nullptr, 2, &list, nullptr, nullptr));
  EXPECT_FALSE(port.ChangeAddrsOfCanSensorsConnectedToB47C(nullptr, &list, nullptr, nullptr));
  EXPECT_EQ(boxes.errors, (std::vector<std::u16string>{u"TAVO Analyzer object not assigned.", u"TAVO Analyzer object not assigned."}));
  EXPECT_TRUE(list.Sorted());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], u"kept");
  EXPECT_FALSE(port.Connected());
  // Counts frames of all letters, so not even a query outside the relay was sent.
  EXPECT_EQ(analyzer.requestCount(), 0u);
  EXPECT_TRUE(zent::testing::LogHasLine(Log(), u"kept, TAVO Sensor assign object invalid"));
  // Without a list the analyzer is reached but nothing is searched.
  EXPECT_FALSE(port.FindCanSensorsConnectedToB47C(&ana, 2, nullptr, nullptr, nullptr));
  // The text is an error number here. The earlier two boxes stay in the record, hence back().
  EXPECT_EQ(boxes.errors.back(), u"10303");
  EXPECT_TRUE(zent::testing::LogHasLine(Log(), u"No TAVO Sensors found"));
  EXPECT_FALSE(Has(Types(analyzer), 0));
}

} // namespace
