#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTable.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/WindowMessagePump.h"

// A whole test ride of the main window against the real library and the simulated sensors as a
// process of their own: the start with its scan and installation mode, door and count events,
// the signal files, and the stop with its protocol and report.

namespace windowstest {
namespace {

using zent::testing::ProcessEventsUntil;
using zent::testing::SensorsimHost;

class RideTest : public WindowsTest {
protected:
  void TearDown() override {
    form.reset();
    if (sim) { EXPECT_EQ(sim->stop(), 0); }
    WindowsTest::TearDown();
  }

  // Two function areas: FA 1 of sensors 1 (gateway) and 2, FA 2 of sensor 3; two categories.
  // With areas above 2, each further area is one sensor of its own.
  // Each sensor gets the options of perSensor too.
  void startSimulator(const std::string& address, int areas = 2, const std::vector<std::string>& perSensor = {},
                      std::vector<std::u16string> params = {}) {
    launchSimulator(address, areas, perSensor);
    form = makeScannedUdpRideForm(address, params);
    ASSERT_TRUE(form->UseVantel()) << logText();
  }
  // The simulator alone, for the form that runs already.
  // The function-area addresses and serial numbers start after offset.
  void launchSimulator(const std::string& address, int areas = 2, const std::vector<std::string>& perSensor = {},
                       int offset = 0) {
    std::vector<std::string> options;
    for (int utp = 1; utp <= areas + 1; ++utp) {
      const int area = (utp == 1 ? 1 : utp - 1) + offset;
      options.insert(options.end(), {"--sensor", std::to_string(utp) + ":" + std::to_string(49000000 + offset + utp),
                                     "--function-area", std::to_string(area) + ":" + std::to_string(area),
                                     "--categories", "1,2", "--print-requests", "Y20e"});
      options.insert(options.end(), perSensor.begin(), perSensor.end());
    }
    if (areas >= 1) options.insert(options.end(), {"--group", "1,2"});
    sim = std::make_unique<SensorsimHost>(SENSORSIM_PROGRAM, address, std::vector<SensorsimHost::Sensor>{},
                                          SensorsimHost::startBoundMs, options);
  }

  // The metadata window is filled and confirmed.
  void answerMetadata(const std::u16string& vehicleType = u"Bus") {
    modal.Work([this, vehicleType](QDialog& dialog) {
      auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
      metadata.EditLocation->setText(QStringLiteral("Town"));
      metadata.EditCustomer->setText(QStringLiteral("Lines"));
      metadata.EditVehicleType->setText(QString::fromStdU16String(vehicleType));
      metadata.EditRootDirectory->setText(QString::fromStdU16String(dir() + u"rides"));
      metadata.Model().SetUffRootDDir(dir() + u"rides");
      metadata.done(mrOk);
    });
  }

  // A started ride; the metadata window is answered by the test's own step when asked.
  void startRide(const std::string& address, bool answer = true) {
    startSimulator(address);
    if (answer) answerMetadata();
    startRideUntilItsScanFindsTheSensors(*form);
    ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  }
  void doorEvent(int faNo, bool open) {
    ASSERT_TRUE(zent::testing::PostFromThread(form->MessageTarget(), pendlor::sensorbridge::DoorStatusChangeMessageNo,
                                              static_cast<uintptr_t>(faNo), open ? 1 : 0));
    QCoreApplication::processEvents();
  }
  std::filesystem::path rideDir() const { return std::filesystem::path(toUtf8(form->UffDDir())); }

  std::u16string cell(int faNo, int row, int col) { return protocolCell(*form, faNo, row, col); }
  bool waitFor(const std::function<bool()>& condition, int ms = 5000) { return ProcessEventsUntil(condition, ms); }
  // The door has opened rows times, is closed and has its last result.
  bool ridden(int faNo, int rows) {
    return form->Rows().GetProtocolRowCount(faNo) == rows && !cell(faNo, rows, 3).empty() && form->ResultRowNo(faNo) == 0;
  }

  // The signal file as the library reads it back: sensors, door states, single events, results.
  // Files of ended recordings are finished off the window's thread: they are waited for.
  struct UffContents {
    int sensors = -1;
    uint32_t doorStates = 0, singleEvents = 0, results = 0;
  };
  UffContents readUff(const std::filesystem::path& path) {
    if (form && form->Tavo5Sys()) form->Tavo5Sys()->WaitForSignalFiles();
    UffContents contents;
    zent_UffDecoder* decoder = uff_UffDecoder_new();
    if (uff_UffDecoder_open(decoder, pendlor::sensorbridge::NewVantelString(fromUtf8(path.string())).get())) {
      contents.sensors = uff_UffDecoder_getSensorCount(decoder);
      contents.doorStates = uff_UffDecoder_getDoorStateCount(decoder);
      contents.singleEvents = uff_UffDecoder_getSingleApcEventCount(decoder);
      contents.results = uff_UffDecoder_getTotalApcResultCount(decoder);
    }
    uff_UffDecoder_delete(decoder);
    return contents;
  }

  std::unique_ptr<SensorsimHost> sim;
  std::unique_ptr<TFormMain> form;
};

TEST_F(RideTest, WholeRideOfTwoDoors) {
  startSimulator("127.0.61.1");
  answerMetadata();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Waiting for door opening..."));
  EXPECT_TRUE(form->LabelStatus->styleSheet().contains(QStringLiteral("#00c000"))) << form->LabelStatus->styleSheet().toStdString();
  EXPECT_EQ(form->FACount(), 2);
  EXPECT_TRUE(form->ActionStopTestRide->isEnabled());
  EXPECT_FALSE(form->ActionStartTestRide->isEnabled());
  const std::u16string rideDir = form->UffDDir();
  for (int utp = 1; utp <= 3; ++utp)
    EXPECT_TRUE(sim->waitForLine("sensorsim: request " + std::to_string(utp) + " Y20e", 20000)) << sim->output();

  // FA 1: open, single events, close, the complete result.
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(waitFor([&] { return form->Rows().GetProtocolRowCount(1) == 1; })) << logText();
  EXPECT_EQ(cell(1, 1, 0), u"1");
  EXPECT_EQ(cell(1, 1, 1), u"0100001.uff");
  EXPECT_EQ(cell(1, 1, 2).size(), 8u);
  EXPECT_EQ(cell(1, 1, 4), u"0.0 s");
  // The selected door's label follows its state.
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Door open, waiting for count result..."));
  EXPECT_TRUE(form->LabelStatus->styleSheet().contains(QStringLiteral("#00ff00"))) << form->LabelStatus->styleSheet().toStdString();
  ASSERT_TRUE(sim->command("single 1 1 2 1"));
  ASSERT_TRUE(waitFor([&] { return cell(1, 1, 5) == u"2"; })) << logText();
  EXPECT_EQ(cell(1, 1, 6), u"1");
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(waitFor([&] { return !cell(1, 1, 3).empty(); })) << logText();
  EXPECT_EQ(form->ResultRowNo(1), 1);
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Waiting for door opening..."));
  EXPECT_TRUE(form->LabelStatus->styleSheet().contains(QStringLiteral("#00c000")));
  ASSERT_TRUE(sim->command("result 1 1 3 1"));
  ASSERT_TRUE(sim->command("result 1 2 1 0"));
  ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(1) == 0; })) << logText();
  EXPECT_EQ(cell(1, 1, 5), u"4");
  EXPECT_EQ(cell(1, 1, 6), u"1");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(toUtf8(rideDir)) / "Protocol.plr"));
  const UffContents first = readUff(std::filesystem::path(toUtf8(rideDir)) / "0100001.uff");
  EXPECT_EQ(first.sensors, 2) << logText();
  EXPECT_GE(first.doorStates, 2u);
  EXPECT_GE(first.singleEvents, 1u);
  EXPECT_GE(first.results, 1u);

  // FA 2 by the simulator's script: open, three single events, closed, the two results.
  ASSERT_TRUE(sim->command("ride 3 3 40"));
  ASSERT_TRUE(waitFor([&] { return form->Rows().GetProtocolRowCount(2) == 1 && !cell(2, 1, 3).empty(); }))
      << logText();
  EXPECT_EQ(cell(2, 1, 1), u"0200001.uff");
  ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(2) == 0; })) << logText();
  EXPECT_EQ(cell(2, 1, 5), u"3");
  EXPECT_EQ(cell(2, 1, 6), u"1");
  const UffContents second = readUff(std::filesystem::path(toUtf8(rideDir)) / "0200001.uff");
  EXPECT_EQ(second.sensors, 1) << logText();
  EXPECT_GE(second.doorStates, 2u);
  EXPECT_GE(second.results, 1u);

  // Stop: once only, even when asked twice.
  form->ActionStopTestRide->trigger();
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(form->Stopped());
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Stopped"));
  EXPECT_TRUE(form->LabelStatus->styleSheet().contains(QStringLiteral("#ff0000")));
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
  EXPECT_TRUE(logStarts(u"Door 1: opened event processed at")) << logText();
  EXPECT_TRUE(logStarts(u"Door 1: counting result event 4,1 processed at")) << logText();
  EXPECT_TRUE(logStarts(u"Door 1: current counter state update event 2,1 processed at")) << logText();
  EXPECT_TRUE(logStarts(u"Protocol file and report file were written at ")) << logText();

  // A result after the stop is only logged; the row keeps what it had.
  zent::testing::PostFromThread(form->MessageTarget(), pendlor::sensorbridge::CountResultRecMessageNo, 1, 0);
  ASSERT_TRUE(waitFor([&] { return logStarts(u"Door 1: counting result event not processed at "); }));
  EXPECT_EQ(cell(1, 1, 5), u"4");
}

// The simulator rides by itself once installation mode is enabled, no command on its input:
// each gateway (sensors 1 and 3) plays two openings of two single events; sensor 2, not a
// gateway, plays none. Each file holds its opening's events however late the window takes the
// opening, and the file prepared for a third opening that never comes is gone at the stop.
// The exclude list of the data folder keeps its sensors out of the ride; one that cannot be used
// (larger than a settings file may be) is told, and nothing is excluded.
TEST_F(RideTest, ExcludeListOfTheDataFolderKeepsItsSensorsOut) {
  const std::string address = "127.0.61.90";
  std::ofstream(toUtf8(dir() + u"Pendlor_SensorFilterList.txt"), std::ios::binary) << "udp://" << address << "#3\r\n";
  startRide(address);
  EXPECT_TRUE(logHas(u"udp://" + fromUtf8(address) + u"#3, not used")) << logText();
  EXPECT_EQ(form->FACount(), 1) << logText();
  form->ActionStopTestRide->trigger();
  form.reset();
  EXPECT_EQ(sim->stop(), 0);
  sim.reset();

  std::filesystem::resize_file(toUtf8(dir() + u"Pendlor_SensorFilterList.txt"), (16u << 20) + 1);
  boxes.shown.clear();
  form = makeUdpRideForm(address, {});
  const std::u16string told = u"Sensor URL exclude list not used: " + dir() + u"Pendlor_SensorFilterList.txt is larger than 16 MiB";
  EXPECT_EQ(std::count_if(boxes.shown.begin(), boxes.shown.end(), [&](const std::u16string& t) { return t.rfind(told, 0) == 0; }), 1)
      << logText();
}

TEST_F(RideTest, GatewaysRideByThemselvesInInstallationMode) {
  startSimulator("127.0.61.60", 2, {"--ride", "2:2:100:400"});
  answerMetadata();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_TRUE(waitFor([&] { return ridden(1, 2) && ridden(2, 2); }, 10000)) << logText();
  for (int faNo = 1; faNo <= 2; ++faNo) {
    SCOPED_TRACE(faNo);
    for (int row = 1; row <= 2; ++row) {
      const std::string name = "0" + std::to_string(faNo) + "0000" + std::to_string(row) + ".uff";
      EXPECT_EQ(cell(faNo, row, 1), fromUtf8(name));
      // Category 1: 1 in; category 2: 1 in, 1 out.
      EXPECT_EQ(cell(faNo, row, 5), u"2");
      EXPECT_EQ(cell(faNo, row, 6), u"1");
      const UffContents contents = readUff(rideDir() / name);
      EXPECT_EQ(contents.sensors, faNo == 1 ? 2 : 1) << name;
      EXPECT_GE(contents.doorStates, 2u) << name;
      EXPECT_GE(contents.singleEvents, 2u) << name;
    }
  }
  // Two openings of their own only. A third would begin 400 ms after the second's last step; the
  // opening commanded now begins 500 ms from now, and the simulator sends in the order its steps
  // fall due, so that the commanded opening (one boarding) is each door's third row only when no
  // third opening of the ride came before it.
  ASSERT_TRUE(sim->command("ride 1 1 500"));
  ASSERT_TRUE(sim->command("ride 3 1 500"));
  ASSERT_TRUE(waitFor([&] { return ridden(1, 3) && ridden(2, 3); }, 20000)) << logText();
  for (int faNo = 1; faNo <= 2; ++faNo) {
    SCOPED_TRACE(faNo);
    EXPECT_EQ(cell(faNo, 3, 5), u"1");
    EXPECT_EQ(cell(faNo, 3, 6), u"0");
  }
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(form->Stopped());
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 3);
  EXPECT_EQ(form->Rows().GetProtocolRowCount(2), 3);
  for (const char* name : {"0100004.uff", "0200004.uff"}) EXPECT_FALSE(std::filesystem::exists(rideDir() / name)) << name;
}

// A ride of no fixed count goes on opening the door until the stop (the simulator's own test
// shows that the disable ends it).
TEST_F(RideTest, GatewayRidesUntilInstallationModeIsDisabled) {
  startSimulator("127.0.61.61", 1, {"--ride", "0:1:50:600"});
  answerMetadata();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_TRUE(waitFor([&] { return form->Rows().GetProtocolRowCount(1) >= 3 && !cell(1, 3, 3).empty(); }, 10000))
      << logText();
  EXPECT_EQ(cell(1, 3, 1), u"0100003.uff");
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(form->Stopped());
}

// An area left without a file made ahead (as after a failed preparation) has the window start
// the opening's recording itself, as it takes the opening, after the opening began: the file
// misses its start, and the ride says so.
TEST_F(RideTest, ARecordingTheWindowStartsItselfFailsTheRide) {
  startRide("127.0.61.63");
  int32_t errorNo = 0;
  ASSERT_TRUE(form->Tavo5Sys()->StopUffRecording(1, errorNo)) << errorNo;
  ASSERT_EQ(form->RideOutcome().FailureCount(), 0u) << toUtf8(form->RideOutcome().FirstFailure());
  doorEvent(1, true);
  const std::u16string file = form->SignalFilePath(1, 1);
  EXPECT_EQ(cell(1, 1, 1), u"0100001.uff");
  EXPECT_TRUE(form->Tavo5Sys()->UffRecordingRunning(1, file));
  EXPECT_EQ(form->RideOutcome().FirstFailure(), pendlor::sensorbridge::LateSignalFileFailure(file));
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(form->Stopped());
  EXPECT_TRUE(std::filesystem::exists(rideDir() / "0100001.uff"));
}

TEST_F(RideTest, StartRunsOnceWhileItRuns) {
  startSimulator("127.0.61.2");
  int nested = 0;
  modal.Work([&](QDialog& dialog) {
    // A second start (a double click, the automatic timer) while the first asks for metadata.
    form->ActionStartTestRide->setEnabled(true);
    form->ActionStartTestRideExecute();
    ++nested;
    auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
    metadata.Model().SetUffRootDDir(dir() + u"rides");
    metadata.done(mrOk);
  });
  startRideUntilItsScanFindsTheSensors(*form);
  EXPECT_TRUE(form->TestRideStartSuccessful()) << logText();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(std::count(modal.shown.begin(), modal.shown.end(), "FormMetadata"), 1);
}

TEST_F(RideTest, DoorEventsAndRunningCounters) {
  startRide("127.0.61.3");
  auto clock = std::make_unique<zent::testing::FixedClock>(NowDateTime());
  ASSERT_TRUE(form->Rows().GetProtocolRowCount(1) == 0);
  form->SelectDoorPosition(1);

  doorEvent(1, true);
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 1);
  // Posted without a door datum, the opening starts its file as late as the window takes it,
  // which the ride reports; nothing after it adds a failure.
  EXPECT_EQ(form->RideOutcome().FirstFailure(),
            pendlor::sensorbridge::LateSignalFileFailure(form->SignalFilePath(1, 1)));
  const uint64_t failures = form->RideOutcome().FailureCount();
  // While open the period grows with each tick.
  clock->AdvanceMs(1200);
  form->TimerRecordingTimer();
  EXPECT_EQ(cell(1, 1, 4), u"1.2 s");
  EXPECT_EQ(form->GridCell(1, 4), u"1.2 s");
  clock->AdvanceMs(2260);

  // Running counters add the event's sums; past 65535 the row keeps its last values.
  form->CounterUpdateRecMessageHandler(1, 0, 3, 2);
  form->CounterUpdateRecMessageHandler(1, 0, 1, 0);
  EXPECT_EQ(cell(1, 1, 5), u"4");
  EXPECT_EQ(cell(1, 1, 6), u"2");
  form->CounterUpdateRecMessageHandler(1, 0, 65535, 0);
  EXPECT_EQ(cell(1, 1, 5), u"4");
  EXPECT_TRUE(logHas(u"Door 1: current counter state update event 3,2 processed at " + NowTimeStampMs()));

  doorEvent(1, false);
  EXPECT_EQ(cell(1, 1, 4), u"3.5 s");
  EXPECT_EQ(form->ResultRowNo(1), 1);
  // Two "closed" in a row make one closing (a leaf between its ends reads as closed).
  clock->AdvanceMs(1000);
  doorEvent(1, false);
  EXPECT_EQ(cell(1, 1, 4), u"3.5 s");
  EXPECT_EQ(form->ResultRowNo(1), 1);
  EXPECT_EQ(form->RideOutcome().FailureCount(), failures) << toUtf8(form->RideOutcome().FirstFailure());

  // FA numbers outside the ride are only logged, with their parameters' low bytes.
  form->DoorStatusChangeMessageHandler(0, 1);
  form->CountResultRecMessageHandler(17, 0);
  EXPECT_TRUE(logHas(u"Door 0: door state update event not processed at " + NowTimeStampMs() + u", fTavo5Sys = " +
                     pendlor::foundation::LongWordToHex(static_cast<uint32_t>(
                         reinterpret_cast<uintptr_t>(form->Tavo5Sys()) & 0xFFFFFFFFu))))
      << logText();
  // A door still open at the stop: its closed cell stays empty, its period runs to the stop.
  doorEvent(2, true);
  clock->AdvanceMs(2000);
  form->ActionStopTestRide->trigger();
  EXPECT_EQ(cell(2, 1, 3), u"");
  EXPECT_EQ(cell(2, 1, 4), u"2.0 s");
  // Door events after the stop are only logged.
  doorEvent(1, true);
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 1);
  EXPECT_TRUE(logHas(u"Door 1: opened event not processed at " + NowTimeStampMs() +
                     u", ShutDownGoingOn = 0, fStopped = 1"));
}

// The operator tabs to the manual counts of the newest opening, wherever the cursor was.
TEST_F(RideTest, TabAfterADoorOpenedJumpsToTheNewestRow) {
  startRide("127.0.61.20");
  form->SelectDoorPosition(1);
  form->show();
  QTableWidget& grid = *form->StringGridCount;
  doorEvent(1, true);
  doorEvent(1, false);
  ASSERT_EQ(form->Rows().GetProtocolRowCount(1), 1);
  // The first Tab after the opening goes to its row; the next ones move along the row.
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.currentRow(), 0);
  EXPECT_EQ(grid.currentColumn(), 7);
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.currentColumn(), 8);
  // The cursor is in the old row's remarks when the door opens again.
  const QRect remarks = grid.visualRect(grid.model()->index(0, 9));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, remarks.center());
  ASSERT_EQ(grid.currentColumn(), 9);
  doorEvent(1, true);
  ASSERT_EQ(form->Rows().GetProtocolRowCount(1), 2);
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &grid, Qt::Key_Tab);
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.currentColumn(), 7);
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.currentColumn(), 8);
  // The recording timer's ticks show the open door's period growing.
  EXPECT_TRUE(waitFor([&] { return form->GridCell(2, 4) != u"0.0 s" && !form->GridCell(2, 4).empty(); }));
  QTest::mouseClick(form->ButtonStop, Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return form->Stopped() && form->ActionStartTestRide->isEnabled(); }));
}

// The statistics window, opened and set to door 1, keeps door 1 while other doors' results come.
TEST_F(RideTest, StatisticsKeepTheirDoorOverResultsOfOtherDoors) {
  startRide("127.0.61.22");
  TFormStatistics stats(*form);
  FormStatistics = &stats;
  std::vector<uint8_t> selected;
  modal.Work([&](QDialog& dialog) {
    dialog.show();
    QTest::mouseClick(stats.LabelDoor[1], Qt::LeftButton);
    selected.push_back(stats.FANoSelected());
    for (int k = 1; k <= 3; ++k) {
      ASSERT_TRUE(sim->command("ride 3 1 20"));
      ASSERT_TRUE(waitFor([&] { return ridden(2, k); })) << k << logText();
      selected.push_back(stats.FANoSelected());
    }
    dialog.done(mrOk);
  });
  QTest::mouseClick(form->ButtonStatistics, Qt::LeftButton);
  FormStatistics = nullptr;
  EXPECT_EQ(selected, (std::vector<uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(stats.LabelDoor[1]->palette().color(QPalette::WindowText), Qt::white);
  // Recomputed for door 1, which has no row: the results of door 2 are not counted there.
  EXPECT_EQ(stats.LabelSignalFileCount->text(), QStringLiteral("0 door operations"));
}

// An event shows the rows it changed, whatever the door holds already: the grid's other rows are
// left alone, and what was typed below the last row becomes the new row's.
TEST_F(RideTest, AnEventRedrawsOnlyTheRowsItChanges) {
  startRide("127.0.61.80");
  constexpr int earlier = 300;
  for (int k = 1; k <= earlier; ++k) {
    TProtocolRow* row = nullptr;
    ASSERT_TRUE(form->Rows().AddProtocolRow(1, false, nullptr, &row));
    (*row)[0] = fromUtf8(std::to_string(k));
  }
  form->SelectDoorPosition(1);
  form->EnableCountGrid();
  ASSERT_EQ(form->GridCell(earlier, 0), u"300");
  form->SetGridCell(earlier + 1, ManualInCol, u"5");
  form->SetGridCell(earlier + 1, RemarksCol, u"late");
  EXPECT_EQ(form->Rows().PendingRow(1)[ManualInCol], u"5") << "typed cells reach the rows at once";
  // A manual count typed into an earlier row stays through the events.
  form->SetGridCell(7, ManualOutCol, u"2");

  int firstTouched = INT32_MAX;
  QObject::connect(form->StringGridCount->model(), &QAbstractItemModel::dataChanged, form.get(),
                   [&](const QModelIndex& from, const QModelIndex&) { firstTouched = std::min(firstTouched, from.row()); });
  doorEvent(1, true);
  form->CounterUpdateRecMessageHandler(1, 0, 3, 2);
  doorEvent(1, false);
  // Grid row k is the model's row k - 1.
  EXPECT_GE(firstTouched, earlier) << "an event rewrote grid row " << firstTouched + 1;
  ASSERT_EQ(form->Rows().GetProtocolRowCount(1), earlier + 1);
  EXPECT_EQ(form->GridCell(earlier + 1, 0), u"301");
  EXPECT_EQ(form->GridCell(earlier + 1, 5), u"3");
  EXPECT_EQ(cell(1, earlier + 1, ManualInCol), u"5");
  EXPECT_EQ(cell(1, earlier + 1, RemarksCol), u"late");
  EXPECT_EQ(form->GridCell(earlier + 2, ManualInCol), u"");
  EXPECT_EQ(form->Rows().PendingRow(1)[ManualInCol], u"");
  EXPECT_EQ(form->GridRowCount(), earlier + 3);
  EXPECT_TRUE(form->StringGridCountCanEditCell(earlier + 2, ManualInCol));
  EXPECT_FALSE(form->StringGridCountCanEditCell(earlier + 3, ManualInCol));
  EXPECT_EQ(cell(1, 7, ManualOutCol), u"2");
  // Switching doors shows the whole door again.
  form->SelectDoorPosition(2);
  form->SelectDoorPosition(1);
  EXPECT_EQ(form->GridCell(7, ManualOutCol), u"2");
  EXPECT_EQ(form->GridCell(earlier + 1, ManualInCol), u"5");
}

TEST_F(RideTest, StopMoreThanADayAfterTheOpeningEmptiesThePeriod) {
  startRide("127.0.61.4");
  zent::testing::FixedClock clock(NowDateTime());
  doorEvent(1, true);
  clock.AdvanceMs(25.0 * 3600 * 1000);
  form->ActionStopTestRide->trigger();
  EXPECT_EQ(cell(1, 1, 4), u"");
}

TEST_F(RideTest, ResultWithoutStoredCountsStopsTheRide) {
  startRide("127.0.61.5");
  doorEvent(1, true);
  doorEvent(1, false);
  form->CountResultRecMessageHandler(1, 0);
  EXPECT_TRUE(form->Stopped());
  EXPECT_TRUE(logHas(u"Count result invalid")) << logText();
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Stopped"));
  EXPECT_NE(std::find(boxes.errors.begin(), boxes.errors.end(), u"Count result invalid"), boxes.errors.end());
}

TEST_F(RideTest, SignalFileNumbersContinueInTheDirectory) {
  startRide("127.0.61.6");
  std::ofstream(rideDir() / "0200007.uff") << "x";
  form->DetermineSignalFileNumberOffsets();
  doorEvent(2, true);
  EXPECT_EQ(cell(2, 1, 1), u"0200008.uff");
  // A directory gone before a door opens: the recording fails and the ride stops.
  std::filesystem::remove_all(rideDir());
  doorEvent(1, true);
  EXPECT_TRUE(form->Stopped());
  bool logged = false;
  for (const auto& line : log()) logged |= line.rfind(u"Error on processing door open event. Error code: ", 0) == 0;
  EXPECT_TRUE(logged) << logText();
}

// With door-state recording each area records into its first signal file from the start on,
// whatever the openings; the rows name no file.
TEST_F(RideTest, DoorStateRecordingWritesTheFirstFileOfEachArea) {
  startSimulator("127.0.61.62", 2, {"--ride", "1:1:40:400"});
  form->SetDoorStateRecording(true);
  answerMetadata();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_TRUE(waitFor([&] { return ridden(1, 1) && ridden(2, 1); }, 10000)) << logText();
  EXPECT_EQ(cell(1, 1, 1), u"");
  EXPECT_EQ(cell(2, 1, 1), u"");
  form->ActionStopTestRide->trigger();
  ASSERT_TRUE(form->Stopped());
  for (const char* name : {"0100001.uff", "0200001.uff"}) {
    const UffContents contents = readUff(rideDir() / name);
    EXPECT_GE(contents.doorStates, 2u) << name << "\n" << logText();
  }
  EXPECT_FALSE(std::filesystem::exists(rideDir() / "0100002.uff"));
}

TEST_F(RideTest, DirectoryThatCannotBeMadeEndsTheStart) {
  startSimulator("127.0.61.7");
  std::ofstream(folder / "file") << "x";
  modal.Work([this](QDialog& dialog) {
    dynamic_cast<TFormMetadata&>(dialog).Model().SetUffRootDDir(dir() + u"file");
    dialog.done(mrOk);
  });
  const int historyBefore = form->ListBoxTestRides->count();
  form->ActionStartTestRide->trigger();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(form->ListBoxTestRides->count(), historyBefore);
  bool logged = false;
  for (const auto& line : log()) logged |= line.rfind(u"Protocol directory \"", 0) == 0;
  EXPECT_TRUE(logged) << logText();
  // The box: message 22, the directory and message 23, each on a line of its own.
  ASSERT_EQ(boxes.errors.size(), 1u);
  const std::u16string& box = boxes.errors.front();
  EXPECT_EQ(box.rfind(u"Protocol directory \"\r\n" + dir() + u"file", 0), 0u) << toUtf8(box);
  const std::u16string tail = u"\r\n\" could not be created.";
  EXPECT_TRUE(box.size() > tail.size() && box.compare(box.size() - tail.size(), tail.size(), tail) == 0) << toUtf8(box);
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Stopped"));
}

TEST_F(RideTest, CraneRunwayResultsAlternateTheManualCells) {
  startSimulator("127.0.61.9");
  form->SetCraneRunwayTest(true);
  modal.Work([this](QDialog& dialog) {
    auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
    metadata.Model().SetUffRootDDir(dir() + u"rides");
    metadata.LMDCheckBoxSynch->setChecked(false);
    metadata.LMDSpinEditRefInCount[1]->setValue(5);
    metadata.LMDSpinEditRefOutCount[1]->setValue(7);
    metadata.ButtonOkClick();
  });
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  const std::vector<std::pair<std::u16string, std::u16string>> expected{{u"5", u"0"}, {u"0", u"7"}, {u"5", u"0"}};
  for (int k = 1; k <= 3; ++k) {
    // The simulator's answers name the command, so each one differs.
    doorEvent(1, true);
    doorEvent(1, false);
    ASSERT_EQ(form->ResultRowNo(1), k) << logText();
    ASSERT_TRUE(sim->command("result 1 1 " + std::to_string(k) + " 1")) << sim->output();
    ASSERT_TRUE(sim->command("result 1 2 " + std::to_string(k) + " 0")) << sim->output();
    ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(1) == 0; })) << logText();
    EXPECT_EQ(cell(1, k, ManualInCol), expected[static_cast<size_t>(k - 1)].first) << k;
    EXPECT_EQ(cell(1, k, ManualOutCol), expected[static_cast<size_t>(k - 1)].second) << k;
  }
}

TEST_F(RideTest, FunctionAreaCountsAboveTheLimits) {
  struct Case {
    int areas;
    bool crane;
    int expected;
    bool cut;
    bool automatic;
  };
  // (One simulator host answers the scan with at most 8 of its sensors; the cut to 16 has a
  // test of its own with three hosts.)
  const Case cases[] = {{7, false, 7, false, false}, {5, true, 4, true, false}, {7, false, 7, false, true}};
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.areas) + (c.automatic ? " automatic" : ""));
    if (c.automatic) {
      // Automatic mode asks nothing: no notice, no mode dialog, no metadata window.
      launchSimulator("127.0.61." + std::to_string(n++), c.areas);
      makeSettings({u"/auto"}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\n"
                               "InterrogateUDP=1\r\nInterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\n"
                               "IPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                                   sim->address() + "/32\r\n");
      form = makeForm();
      form->FormActivate();
      ASSERT_TRUE(form->AutomaticMode());
    } else {
      startSimulator("127.0.61." + std::to_string(n++), c.areas);
      answerMetadata();
    }
    form->SetCraneRunwayTest(c.crane);
    boxes.shown.clear();
    startRideUntilItsScanFindsTheSensors(*form);
    ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
    EXPECT_EQ(form->FACount(), c.expected) << logText();
    const std::u16string cutText = u"Function area count " + fromUtf8(std::to_string(c.areas)) + u" too large.\r\n\r\n" +
                                   u"Only first " + fromUtf8(std::to_string(c.expected)) +
                                   u" function areas will be used. Others ones are ignored.";
    EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), cutText), c.cut ? 1 : 0) << logText();
    EXPECT_EQ(logText().find("too large.") != std::string::npos, c.cut);
    bool hint = false;
    for (const auto& text : boxes.shown) hint |= text.rfind(u"Function area count is greater than 4", 0) == 0;
    EXPECT_EQ(hint, c.expected > 4 && !c.automatic);
    // In automatic mode the hint, as every box, is only logged.
    EXPECT_EQ(logText().find("Function area count is greater than 4") != std::string::npos, c.expected > 4 && c.automatic)
        << logText();
    form->ActionStopTestRide->trigger();
    form.reset();
    EXPECT_EQ(sim->stop(), 0);
    sim.reset();
    CloseLogWindow();
  }
}

TEST_F(RideTest, PostProcessingAndResumeRefusals) {
  startRide("127.0.61.21");
  doorEvent(1, true);
  doorEvent(1, false);
  ASSERT_TRUE(sim->command("result 1 1 3 1"));
  ASSERT_TRUE(sim->command("result 1 2 0 0"));
  ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(1) == 0; })) << logText();
  form->ActionStopTestRide->trigger();
  const std::u16string first = form->UffDDir();
  // A second ride, so that the first is no longer the one in memory.
  answerMetadata(u"Tram");
  form->ListBoxTestRides->setCurrentRow(0);
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->ActionStopTestRide->trigger();
  ASSERT_NE(form->UffDDir(), first);

  auto resumeFirst = [&] {
    const auto items = form->ListBoxTestRides->findItems(QString::fromStdU16String(first), Qt::MatchExactly);
    ASSERT_FALSE(items.empty());
    form->ListBoxTestRides->setCurrentItem(items.front());
    boxes.errors.clear();
    form->ActionStartTestRide->trigger();
  };
  const std::u16string refused = u"Unable to continue test ride.\r\n\r\n";
  form->SetDoorStateRecording(true);
  resumeFirst();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{refused + u"Door state recording active."}) << logText();
  // Without signal files the ride is a verification counting.
  form->SetUffRecording(false);
  resumeFirst();
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{u"Unable to continue verification counting.\r\n\r\n"
                                                      u"Door state recording active."})
      << logText();
  form->SetUffRecording(true);
  form->SetDoorStateRecording(false);
  form->SetNoScan(true);
  resumeFirst();
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{refused + u"Flag mismatch."}) << logText();
  form->SetNoScan(false);
  // The refused ride is shown again.
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 1);
  form->close();
  form.reset();

  // Offline: an edited manual count, a close answered Yes, then a second close.
  const std::filesystem::path ride = toUtf8(first);
  for (int pass = 1; pass <= 2; ++pass) {
    CloseLogWindow();
    makeSettings({first + u"Protocol.plr"});
    form = makeForm();
    ASSERT_TRUE(form->OfflineMode());
    form->FormActivate();
    ASSERT_EQ(form->Rows().GetProtocolRowCount(1), 1) << logText();
    form->SelectDoorPosition(1);
    form->SetGridCell(1, ManualInCol, fromUtf8(std::to_string(pass + 4)));
    boxes.answers = {true};
    form->close();
    form.reset();
    std::ifstream in(ride / "Protocol.plr", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Last Postprocessing=" + toUtf8(NowDateTimeStamp()).substr(0, 10)), std::string::npos)
        << text.str();
  }
  EXPECT_TRUE(std::filesystem::exists(ride / "Protocol_Original.plr"));
  EXPECT_TRUE(std::filesystem::exists(ride / "Report_Original.csv"));
  int postprocessingBackups = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ride))
    postprocessingBackups += entry.path().filename().string().rfind("Protocol_Postprocessing_", 0) == 0;
  EXPECT_EQ(postprocessingBackups, 1);

  // Back in recording mode, the post-processed ride cannot be continued.
  CloseLogWindow();
  makeSettings();
  form = makeForm();
  modal.Answer(mrOk);
  modal.Answer(mrNo);
  form->FormActivate();
  const auto items = form->ListBoxTestRides->findItems(QString::fromStdU16String(first), Qt::MatchExactly);
  ASSERT_FALSE(items.empty()) << logText();
  form->ListBoxTestRides->setCurrentItem(items.front());
  boxes.errors.clear();
  form->ActionStartTestRide->trigger();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{refused + u"Postprocessing done."}) << logText();
}

TEST_F(RideTest, WithoutAGatewaySensorNoFunctionAreaIsFound) {
  // Every sensor names another one as its gateway.
  startSimulator("127.0.61.30", 0, {"--sensor-data", "GatewayAddr=2"});
  modal.Answer(mrOk);
  form->ActionStartTestRide->trigger();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_TRUE(logHas(u"No function area found")) << logText();
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{u"No TAVO Function Area found."});
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Stopped"));
}

TEST_F(RideTest, ArbitraryMessagesMakeRowsOnlyForTheRidesDoors) {
  startRide("127.0.61.8");
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const uint32_t messages[] = {pendlor::sensorbridge::DoorStatusChangeMessageNo,
                               pendlor::sensorbridge::CountResultRecMessageNo,
                               pendlor::sensorbridge::CounterUpdateRecMessageNo};
  for (int i = 0; i < 300 && !form->Stopped(); ++i) {
    const uint32_t message = messages[next() % 3];
    const uintptr_t wParam = (next() & 1) ? next() : next() % 4;
    const intptr_t lParam = static_cast<intptr_t>((next() & 1) ? next() : next() % 2);
    if (message == pendlor::sensorbridge::CounterUpdateRecMessageNo)
      form->MessageTarget().PostCounterUpdate(message, wParam, lParam, static_cast<int32_t>(next() % 70000),
                                              static_cast<int32_t>(next() % 5));
    else
      form->MessageTarget().PostWindowMessage(message, wParam, lParam);
    QCoreApplication::processEvents();
  }
  for (int fa = 3; fa <= 16; ++fa) EXPECT_EQ(form->Rows().GetProtocolRowCount(fa), 0) << fa;
}

// ---- Starts that do not start, and the stored ride's files ------------------------------------

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// The names of a folder's files that start with the prefix.
std::vector<std::string> NamesStarting(const std::map<std::string, std::string>& files, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files)
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  return names;
}

void ReplaceLine(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

class StoredRideTest : public RideTest {
protected:
  // A new run of the program whose history holds the folders given.
  void programRun(const std::vector<std::filesystem::path>& history, std::vector<std::u16string> params = {}) {
    form.reset();
    CloseLogWindow();
    std::string ini = UdpRideIni(address) + "[Test Rides]\r\n";
    for (size_t k = 0; k < history.size(); ++k) ini += std::to_string(k + 1) + "=" + history[k].string() + "/\r\n";
    makeSettings(std::move(params), ini);
    form = makeForm();
    if (!form->OfflineMode()) {
      modal.Answer(mrOk);
      modal.Answer(mrNo);
    }
    form->FormActivate();
  }
  void startFromHistory(int row) {
    form->ListBoxTestRides->setCurrentRow(row);
    boxes.errors.clear();
    startRideUntilItsScanFindsTheSensors(*form);
  }
  // The ride's first door opening of FA 1 and of FA 2, each with its result.
  void rideBothDoors() {
    for (const auto& [fa, utp] : {std::pair{1, 1}, std::pair{2, 3}}) {
      doorEvent(fa, true);
      doorEvent(fa, false);
      ASSERT_TRUE(sim->command("result " + std::to_string(utp) + " 1 3 1"));
      ASSERT_TRUE(sim->command("result " + std::to_string(utp) + " 2 0 0"));
      ASSERT_TRUE(waitFor([&, fa = fa] { return ridden(fa, 1); })) << logText();
    }
  }

  // The ride's folder, without the trailing "/".
  std::filesystem::path rideFolder() const { return std::filesystem::path(toUtf8(form->UffDDir())).parent_path(); }

  // Each test a host of its own, so that the tests can run side by side.
  std::string address = "127.0.61.70";
};

// A stored ride, post-processed, cut or hand-edited, selected and started: whatever the start
// refuses, the closing leaves the ride's files byte for byte unless the loaded rows were edited
// or ridden on, and then copies them first under a name the log gives.
TEST_F(StoredRideTest, StartsThatDidNotStartLeaveTheStoredRideAlone) {
  startRide(address);
  rideBothDoors();
  form->ActionStopTestRide->trigger();
  const std::filesystem::path recorded = rideFolder();
  form->close();
  const auto pristine = FolderFiles(recorded);
  ASSERT_EQ(pristine.count("Protocol.plr"), 1u);
  ASSERT_EQ(pristine.count("Report.csv"), 1u);
  const std::string stamp = "01.03.2024 10:00:00";
  const std::u16string refused = u"Unable to continue test ride.\r\n\r\n";

  struct Case {
    const char* name;
    std::function<void(std::string&)> edit; // of the stored protocol
    std::u16string refusal;                 // the first error box; empty: the ride resumes and is stopped
    bool typed;                             // a manual count typed into the loaded rows before the closing
    const char16_t* logStart;               // a line of the log
  };
  const Case cases[] = {
      {"post-processed", [&](std::string& p) { ReplaceLine(p, "Last Postprocessing=\r\n", "Last Postprocessing=" + stamp + "\r\n"); },
       refused + u"Postprocessing done.", false, u"Protocol file and report file were left as they are"},
      {"post-processed, then edited",
       [&](std::string& p) { ReplaceLine(p, "Last Postprocessing=\r\n", "Last Postprocessing=" + stamp + "\r\n"); },
       refused + u"Postprocessing done.", true, u"Backup \""},
      // Without FA 2's section its sensor belongs to no door: another sensor system.
      {"cut before FA 2", [](std::string& p) { p.resize(p.find("[FA 2]")); },
       u"Test ride cannot be continued because other TAVO TESSEL system is connected to PC.", false,
       u"Protocol file and report file were left as they are"},
      // Door 2's rows are lost to the rows in memory, but not to the copy.
      {"cut before door 2's events", [](std::string& p) { p.resize(p.find("[Event 1 at Door 2]")); }, u"", false,
       u"Backup \""},
      {"flags hand-edited", [](std::string& p) { ReplaceLine(p, "No sensor scan=0", "No sensor scan=1"); },
       refused + u"Flag mismatch.", false, u"Protocol file and report file were left as they are"},
      {"unreadable", [](std::string& p) { ReplaceLine(p, "[Sensors]\r\nCount=3", "[Sensors]\r\nCount=300"); },
       u"TFormMain.LoadProtocol: Range check error", false, u"TFormMain.LoadProtocol: Range check error"},
      {"resumed", [](std::string&) {}, u"", false, u"Backup \""},
  };
  int caseNo = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path ride = folder.path / ("stored" + std::to_string(++caseNo));
    std::filesystem::create_directories(ride);
    auto stored = pristine;
    c.edit(stored["Protocol.plr"]);
    for (const auto& [name, bytes] : stored) std::ofstream(ride / name, std::ios::binary) << bytes;

    // Twice, each in a run of its own: a refusal stays a refusal.
    for (int run = 1; run <= (c.refusal.empty() || c.typed ? 1 : 2); ++run) {
      programRun({ride});
      ASSERT_EQ(form->ListBoxTestRides->count(), 2) << logText();
      startFromHistory(1);
      if (c.refusal.empty()) {
        ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
        form->ActionStopTestRide->trigger();
      } else {
        EXPECT_FALSE(form->TestRideStartSuccessful());
        ASSERT_FALSE(boxes.errors.empty()) << logText();
        EXPECT_EQ(boxes.errors.front(), c.refusal) << logText();
      }
      if (run == 1 && !c.typed) form->close();
    }
    if (c.typed) {
      form->SelectDoorPosition(1);
      form->SetGridCell(1, ManualInCol, u"9");
    }
    form->close();
    EXPECT_TRUE(logStarts(c.logStart)) << logText();
    const auto after = FolderFiles(ride);
    if (c.refusal.empty() || c.typed) {
      // Both files copied, then rewritten.
      const std::string reason = c.typed ? "_Edited_" : "_Resumed_";
      const auto protocolCopies = NamesStarting(after, "Protocol" + reason);
      const auto reportCopies = NamesStarting(after, "Report" + reason);
      ASSERT_EQ(protocolCopies.size(), 1u);
      ASSERT_EQ(reportCopies.size(), 1u);
      EXPECT_EQ(after.at(protocolCopies[0]), stored.at("Protocol.plr"));
      EXPECT_EQ(after.at(reportCopies[0]), stored.at("Report.csv"));
      EXPECT_TRUE(logHas(u"Backup \"" + fromUtf8((ride / protocolCopies[0]).string()) + u"\" made of \"" +
                         fromUtf8((ride / "Protocol.plr").string()) + u"\""))
          << logText();
      EXPECT_NE(after.at("Protocol.plr"), stored.at("Protocol.plr"));
      if (c.typed) {
        EXPECT_NE(after.at("Protocol.plr").find("Manual In=9\r\n"), std::string::npos);
        // Still marked post-processed.
        EXPECT_NE(after.at("Protocol.plr").find("Last Postprocessing=" + stamp + "\r\n"), std::string::npos);
      }
    } else {
      EXPECT_EQ(after, stored) << "the closing left every file as it was";
    }
  }

  // Offline, a protocol that cannot be read is not offered for writing.
  const std::filesystem::path unreadable = folder.path / "stored6";
  const auto before = FolderFiles(unreadable);
  programRun({}, {fromUtf8((unreadable / "Protocol.plr").string())});
  ASSERT_TRUE(form->OfflineMode());
  boxes.asked.clear();
  boxes.answers = {true};
  form->close();
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_TRUE(logHas(u"Protocol file and report file were not written: the protocol could not be read.")) << logText();
  EXPECT_EQ(FolderFiles(unreadable), before);
}

// A stored ride resumed whose report cannot be copied (a folder in its place): the stored files
// are not rewritten, and the ride fails with the copy's text, which names the file, at every
// rewrite that was not made.
TEST_F(StoredRideTest, AFailedBackupFailsTheRideAndKeepsTheStoredFiles) {
  address = "127.0.61.72";
  startRide(address);
  form->ActionStopTestRide->trigger();
  const std::filesystem::path ride = rideFolder();
  form->close();
  std::filesystem::remove(ride / "Report.csv");
  std::filesystem::create_directory(ride / "Report.csv");
  const std::string stored = FolderFiles(ride).at("Protocol.plr");
  programRun({ride});
  startFromHistory(1);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(form->RideOutcome().Failed());
  const std::u16string failure = form->RideOutcome().FirstFailure();
  EXPECT_NE(failure.find(fromUtf8((ride / "Report.csv").string()) + u" to "), std::u16string::npos) << toUtf8(failure);
  ASSERT_FALSE(boxes.errors.empty()) << logText();
  EXPECT_EQ(boxes.errors.back(), failure);
  EXPECT_TRUE(logHas(failure)) << logText();
  form->close();
  EXPECT_EQ(form->RideOutcome().FailureCount(), 2u) << "the closing's rewrite failed the same way";
  EXPECT_EQ(FolderFiles(ride).at("Protocol.plr"), stored);
}

// A new ride after a refused one records the flags and texts of this run, and can be continued;
// a ride of this run continued after another was refused rides on its own rows.
TEST_F(StoredRideTest, NewRideAfterARefusedOneTakesTheCurrentFlagsAndItsOwnRows) {
  address = "127.0.61.71";
  startRide(address);
  form->ActionStopTestRide->trigger();
  const std::filesystem::path edited = rideFolder();
  form->close();
  {
    auto files = FolderFiles(edited);
    std::string& protocol = files["Protocol.plr"];
    ReplaceLine(protocol, "No sensor scan=0", "No sensor scan=1");
    ReplaceLine(protocol, "Command Line=", "Command Line=edited ");
    std::ofstream(edited / "Protocol.plr", std::ios::binary) << protocol;
  }
  programRun({edited});
  startFromHistory(1);
  ASSERT_EQ(boxes.errors, std::vector<std::u16string>{u"Unable to continue test ride.\r\n\r\nFlag mismatch."}) << logText();

  answerMetadata(u"Tram");
  startFromHistory(0);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->ActionStopTestRide->trigger();
  const std::filesystem::path fresh = rideFolder();
  ASSERT_NE(fresh, edited);
  const std::string protocol = FolderFiles(fresh).at("Protocol.plr");
  EXPECT_NE(protocol.find("No sensor scan=0\r\n"), std::string::npos);
  EXPECT_EQ(protocol.find("Command Line=edited"), std::string::npos);

  // The refused ride again (now item 2), then the new one (item 1): the rows of the refused ride
  // stay out of the new ride's folder.
  ASSERT_EQ(form->ListBoxTestRides->item(2)->text().toStdU16String(), fromUtf8(edited.string()) + u"/");
  startFromHistory(2);
  EXPECT_FALSE(form->TestRideStartSuccessful());
  startFromHistory(1);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->ActionStopTestRide->trigger();
  const std::string resumed = FolderFiles(fresh).at("Protocol.plr");
  EXPECT_NE(resumed.find("Vehicle Type=Tram\r\n"), std::string::npos) << resumed;
  EXPECT_NE(resumed.find("No sensor scan=0\r\n"), std::string::npos);
  EXPECT_NE(FolderFiles(edited).at("Protocol.plr").find("No sensor scan=1"), std::string::npos);
}

} // namespace
} // namespace windowstest

namespace windowstest {
namespace {

// With excluded function areas the selection comes first: Cancel ends the start before any
// search, OK rides with the ticked areas only.
TEST_F(RideTest, FunctionAreaExclusionRidesTheSelectedAreasOnly) {
  startSimulator("127.0.61.40", 3, {}, {u"/FUNCTIONAREAEXCLUSION"});
  int tables = 0;
  modal.Work([&tables](QDialog& dialog) {
    auto& table = dynamic_cast<TFormTavo5FASelectionTable&>(dialog);
    ++tables;
    table.done(mrCancel);
  });
  form->ActionStartTestRide->trigger();
  EXPECT_EQ(tables, 1);
  EXPECT_FALSE(form->TestRideStartSuccessful()) << logText();
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());

  modal.Work([&tables](QDialog& dialog) {
    auto& table = dynamic_cast<TFormTavo5FASelectionTable&>(dialog);
    ++tables;
    table.FormActivate();
    ASSERT_EQ(table.SensorGroupCount(), 3);
    for (int group = 0; group < 3; ++group) table.SetGroupTicked(group, group != 1);
    table.ButtonOkClick();
  });
  answerMetadata();
  form->ActionStartTestRide->trigger();
  EXPECT_EQ(tables, 2);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  EXPECT_EQ(form->FACount(), 2) << logText();
  form->ActionStopTestRide->trigger();
}

// A ride continued on another sensor system is refused; no new ride directory is made.
TEST_F(RideTest, ResumeOnAnotherSensorSystemIsRefused) {
  startRide("127.0.61.41");
  form->ActionStopTestRide->trigger();
  const std::u16string ride = form->UffDDir();
  auto rideCount = [&] {
    const auto rides = std::filesystem::directory_iterator(std::filesystem::path(toUtf8(dir() + u"rides")));
    return std::distance(begin(rides), end(rides));
  };
  const auto ridesBefore = rideCount();
  EXPECT_EQ(sim->stop(), 0);
  launchSimulator("127.0.61.41", 3);
  ASSERT_EQ(form->ListBoxTestRides->item(1)->text().toStdU16String(), ride);
  form->ListBoxTestRides->setCurrentRow(1);
  boxes.errors.clear();
  form->ActionStartTestRide->trigger();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(boxes.errors,
            std::vector<std::u16string>{u"Test ride cannot be continued because other TAVO TESSEL system is connected to PC."})
      << logText();
  EXPECT_TRUE(logHas(u"Test ride cannot be continued because other TAVO TESSEL system is connected to PC."));
  EXPECT_EQ(form->UffDDir(), ride);
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
  EXPECT_EQ(rideCount(), ridesBefore);
}

// Three simulator hosts make 18 function areas, found through the include list (the scan of a
// network does not reach hosts on the loopback addresses); the ride takes the first 16.
TEST_F(RideTest, MoreThanSixteenFunctionAreasAreCut) {
  std::vector<std::unique_ptr<SensorsimHost>> hosts;
  for (int n = 49; n <= 51; ++n) {
    launchSimulator("127.0.61." + std::to_string(n), 6, {}, (n - 49) * 6);
    hosts.push_back(std::move(sim));
  }
  std::filesystem::create_directories(toUtf8(dir() + u"docs"));
  {
    std::ofstream list(toUtf8(dir() + u"docs/Tavo5SensorIncludeList.txt"), std::ios::binary);
    for (int n = 49; n <= 51; ++n)
      for (int utp = 1; utp <= 7; ++utp) list << "udp://127.0.61." << n << "#" << utp << "\r\n";
  }
  makeSettings({u"/NOSCAN"}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n"
                   "InterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
                   "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.61.48/29\r\n");
  form = makeForm();
  modal.Answer(mrOk);
  modal.Answer(mrNo);
  form->FormActivate();
  answerMetadata();
  boxes.shown.clear();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  EXPECT_EQ(form->FACount(), 16) << logText();
  const std::u16string cutText = u"Function area count 18 too large.\r\n\r\nOnly first 16 function areas will be used. "
                                 u"Others ones are ignored.";
  EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), cutText), 1) << logText();
  form->ActionStopTestRide->trigger();
  form.reset();
  for (auto& host : hosts) EXPECT_EQ(host->stop(), 0);
}

// Sixteen areas whose sensors all fall silent during the ride (they answer nothing and send
// nothing): the stop's two forms and the window's closing ask each sensor once to end
// installation mode, all at once, so that the end does not grow with the silent sensors.
TEST_F(RideTest, SilentSensorsAreAskedOnceToEndInstallationMode) {
  struct Host {
    std::string address;
    int areas;
    std::unique_ptr<SensorsimHost> sim;
  } hosts[] = {{"127.0.61.52", 7, nullptr}, {"127.0.61.53", 7, nullptr}, {"127.0.61.54", 2, nullptr}};
  std::filesystem::create_directories(toUtf8(dir() + u"docs"));
  std::ofstream list(toUtf8(dir() + u"docs/Tavo5SensorIncludeList.txt"), std::ios::binary);
  int offset = 0;
  for (Host& host : hosts) {
    launchSimulator(host.address, host.areas, {"--print-requests", "Y20d"}, offset);
    host.sim = std::move(sim);
    offset += host.areas;
    for (int utp = 1; utp <= host.areas + 1; ++utp) list << "udp://" << host.address << "#" << utp << "\r\n";
  }
  list.close();
  makeSettings({u"/NOSCAN"}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n"
                   "InterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
                   "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.61.52/32\r\n");
  form = makeForm();
  modal.Answer(mrOk);
  form->FormActivate();
  answerMetadata();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_EQ(form->FACount(), 16) << logText();

  const auto disablings = [](const Host& host, int utp) {
    const std::string line = "sensorsim: request " + std::to_string(utp) + " Y20d";
    const std::string& out = host.sim->output();
    int n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + line.size())) ++n;
    return n;
  };
  std::map<std::string, int> before;
  for (Host& host : hosts) {
    for (int utp = 1; utp <= host.areas + 1; ++utp) {
      before[host.sim->sensorAddress(utp)] = disablings(host, utp);
      ASSERT_TRUE(host.sim->command("fault " + std::to_string(utp) + " all:restart:600000")) << host.sim->output();
    }
  }
  form->ActionStopTestRide->trigger();
  form.reset();
  for (Host& host : hosts) {
    // Each request had its time-out before the window went: the lines are there or never come.
    for (int utp = 1; utp <= host.areas + 1; ++utp)
      (void)host.sim->waitForLine("sensorsim: request " + std::to_string(utp) + " Y20d", 10000);
    ASSERT_TRUE(host.sim->command("fault 1 all:none"));
    for (int utp = 1; utp <= host.areas + 1; ++utp) {
      SCOPED_TRACE(host.sim->sensorAddress(utp));
      EXPECT_EQ(disablings(host, utp) - before[host.sim->sensorAddress(utp)], 1) << host.sim->output();
    }
    EXPECT_EQ(host.sim->stop(), 0);
  }
}

// A sensor that falls silent mid-ride and answers again is named in the log once each way, with
// its URL and the time, however many re-triggers it leaves unanswered; the ride does not fail.
TEST_F(RideTest, ASensorFallenSilentAndBackIsLoggedOnceEachWay) {
  startRide("127.0.61.95");
  const std::string url = "udp://" + sim->sensorAddress(3);
  const std::string silent = "installation mode: sensor " + url + " did not answer its re-trigger at ";
  const std::string back = "installation mode: sensor " + url + " answers again at ";
  const auto lines = [](const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(start) != std::string::npos) found.push_back(line);
    }
    return found;
  };
  ASSERT_TRUE(sim->command("fault 3 all:silent")) << sim->output();
  ASSERT_TRUE(waitFor([&] { return !lines(logText(), silent).empty(); }, 60000)) << logText();
  // Every request printed after the fault's answer goes unanswered: two re-triggers' three tries
  // each, and the next one's first, so that a second re-trigger has gone unanswered too.
  const std::string request = "sensorsim: request 3 Y20e";
  size_t from = sim->output().find("fault 3 all:silent: ok");
  for (int tries = 0; tries < 7; ++tries) {
    ASSERT_TRUE(sim->waitForLine(request, 60000, from)) << sim->output();
    from = sim->output().find(request, from) + request.size();
  }
  ASSERT_TRUE(sim->command("fault 3 all:none")) << sim->output();
  ASSERT_TRUE(waitFor([&] { return !lines(logText(), back).empty(); }, 60000)) << logText();
  const std::filesystem::path ride = rideDir();
  form->ActionStopTestRide->trigger();
  EXPECT_EQ(form->RideOutcome().FailureCount(), 0u) << toUtf8(form->RideOutcome().FirstFailure());
  form.reset();

  // The log window and the ride's log file: each line once, the silence first, each with its time.
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(ride))
    if (entry.path().extension() == ".log") file += zent::testing::readFile(entry.path());
  for (const std::string& text : {logText(), file}) {
    const auto fell = lines(text, silent);
    const auto answered = lines(text, back);
    ASSERT_EQ(fell.size(), 1u) << text;
    ASSERT_EQ(answered.size(), 1u) << text;
    EXPECT_LT(text.find(silent), text.find(back));
    const std::regex stamped(".* at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} UTC");
    EXPECT_TRUE(std::regex_match(fell.front(), stamped)) << fell.front();
    EXPECT_TRUE(std::regex_match(answered.front(), stamped)) << answered.front();
  }
}

} // namespace
} // namespace windowstest

namespace windowstest {
namespace {

// Rides by themselves against the simulator over a disordered wire: door messages late behind
// their results, lost, sensors that do not answer the data-source listing, short door cycles
// one after the other. Each gateway (FA 1 of sensors 1 and 2, FA 2 of sensor 3) rides openings
// of four single events, the categories 1 and 2 in turn, so that each complete result is 2 in
// and 0 out in category 1 and 2 in, 2 out in category 2. Every row holds its own opening's
// result, every row's signal file holds that whole result, and the ride fails exactly when a
// result was lost.
struct WireCase {
  const char* name;
  const char* address;
  std::vector<std::string> perSensor;
  int openings;
  // The rows each door makes, and a part of the ride's failure (null: the ride is OK).
  int rows;
  const char* failure;
  // Each opening asked for on the simulator's input once the one before has its row's
  // result, instead of the gateways riding by themselves from installation mode on.
  bool oneByOne = false;
  // One by one: after this opening every sensor restarts (a short silence, then its pictures
  // count from 1 again) before the next opening is asked for.
  int restartAfter = 0;
  // The window's thread takes nothing from the ride's start until the bridge records the file of
  // this opening (or a later one) at both doors, as on a machine that holds it up for several
  // door cycles.
  int stallOpenings = 0;
  // The row whose closing and result the wire lost (0: none): it keeps the running counts of
  // its single events, no valid category and no closing, and its file no total.
  int lostRow = 0;
  // The row whose file also holds the two totals of the result that had no row: the window,
  // held up, stopped nothing at that row's result, so the file recorded on until the next opening.
  int alsoHoldsTheLostResult = 0;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// The closed pause of the rows of many short cycles. A sanitizer build makes each signal file
// many times slower on the one thread that makes them all; at 300 ms on a loaded machine it fell
// more than the file made ahead behind, and later files began after their openings (which the
// ride reports). The rows are about many cycles each stopped at its result, not about that speed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::string ShortCyclePauseMs = "1500";
#else
const std::string ShortCyclePauseMs = "300";
#endif

const WireCase WireCases[] = {
    {"Clean", "127.0.63.1", {"--ride", "3:4:40:300"}, 3, 3, nullptr},
    // Door messages 500 ms late, one step every 200 ms: each result comes before its closing.
    {"ResultBeforeItsClosing", "127.0.63.2", {"--ride", "3:4:200:1000", "--fault", "D30*:late:500"}, 3, 3, nullptr},
    // The first closing is lost: its result ends the opening, and the next opening is one.
    {"ClosingLost", "127.0.63.3", {"--ride", "3:4:40:300", "--fault", "D30*:lose:2"}, 3, 3, nullptr},
    // The second opening is lost: its result has no row and is a loss of the ride.
    {"OpeningLost", "127.0.63.4", {"--ride", "3:4:40:300", "--fault", "D30*:lose:3"}, 3, 2, "lost: no row of its opening"},
    // The same with the window held up until the bridge records the third opening's file: the
    // result without a row, taken late, must not end that file, which is the next row's.
    {"OpeningLostWindowBehind", "127.0.63.15", {"--ride", "3:4:40:300", "--fault", "D30*:lose:3"}, 3, 2,
     "lost: no row of its opening", false, 0, 2, 0, 1},
    // Many short door cycles, each recorder stopped right at its result.
    {"ShortCyclesManyTimes", "127.0.63.5", {"--ride", "40:4:10:" + ShortCyclePauseMs}, 40, 40, nullptr},
    // The gateway never answers the listing of its data sources: after the first time the
    // files are made without waiting for it, and short cycles right after a result have theirs.
    {"ListingUnansweredShortCycles", "127.0.63.6", {"--fault", "Y21l:silent"}, 8, 8, nullptr, true},
    // Every door change twice: the second opening and closing change nothing.
    {"DoorChangesDoubled", "127.0.63.7", {"--ride", "3:4:40:300", "--fault", "D30*:repeat:1"}, 3, 3, nullptr},
    // Every door change once more 350 ms later: an opening's copy comes after its result, a
    // closing's copy while the next opening counts.
    {"DoorChangesDoubledAndLate", "127.0.63.8", {"--ride", "3:4:40:300", "--fault", "D30*:echo:350"}, 3, 3, nullptr},
    // Every count message twice, single events and totals: each is counted and recorded once.
    {"CountResultsDoubled", "127.0.63.9", {"--ride", "3:4:40:300", "--fault", "C60*:repeat:1"}, 3, 3, nullptr},
    // Every count message once more 350 ms later, behind the next door change.
    {"CountResultsDoubledAndLate", "127.0.63.11", {"--ride", "3:4:40:300", "--fault", "C60*:echo:350"}, 3, 3, nullptr},
    // The sensors restart after the second opening: the later openings' pictures are lower
    // than those before and are new changes all the same.
    {"SensorRestartMidRide", "127.0.63.10", {}, 4, 4, nullptr, true, 2},
    // The window's thread held up for six door cycles: each opening's file still holds its own.
    {"WindowHeldUpForSeveralCycles", "127.0.63.12", {"--ride", "10:4:10:" + ShortCyclePauseMs}, 10, 10, nullptr, false, 0, 7},
    // The gateway never answers the listing, so the ride's first file takes the listing's
    // time-out, and the first opening comes well within it after installation mode is enabled:
    // the first files are made before the enabling, and each opening has its file whole.
    {"FirstFilesSlowFirstOpeningAtOnce", "127.0.63.13", {"--ride", "3:4:40:300", "--fault", "Y21l:silent"}, 3, 3, nullptr},
    // The second opening's closing and both totals of its result are lost: the third opening
    // comes while the door is open and is a row of its own; the second row is a loss.
    {"ClosingAndResultLost", "127.0.63.14", {"--ride", "4:4:40:300", "--fault", "D30*:lose:4", "--fault", "C60*:lose:11:2"},
     4, 4, "closing and counting result of row 2 lost", false, 0, 0, 2},
};

class WireRideTest : public RideTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireRideTest, EveryResultInItsOwnRowAndFile) {
  const WireCase& c = GetParam();
  startSimulator(c.address, 2, c.perSensor, {u"/COUNTCATEGORYRESOLUTION"});
  answerMetadata();
  startRideUntilItsScanFindsTheSensors(*form);
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  if (c.stallOpenings > 0) {
    const auto recordsFrom = [&](int faNo, int opening) {
      for (int n = opening; n <= c.openings; ++n)
        if (form->Tavo5Sys()->UffRecordingRunning(static_cast<uint8_t>(faNo), form->SignalFilePath(faNo, n))) return true;
      return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(recordsFrom(1, c.stallOpenings) && recordsFrom(2, c.stallOpenings)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(recordsFrom(1, c.stallOpenings) && recordsFrom(2, c.stallOpenings)) << logText();
    // The window is behind by several cycles.
    ASSERT_LT(form->Rows().GetProtocolRowCount(1), std::max(1, c.stallOpenings - 2));
  }
  for (int opening = 1; c.oneByOne && opening <= c.openings; ++opening) {
    // A step every 300 ms: the whole cycle is shorter than the listing's time-out.
    ASSERT_TRUE(sim->command("ride 1 4 300"));
    ASSERT_TRUE(sim->command("ride 3 4 300"));
    ASSERT_TRUE(waitFor([&] { return ridden(1, opening) && ridden(2, opening); }, 20000)) << opening << logText();
    // Silent for less than the next ride's first step is away, so that step is sent.
    for (int utp = 1; opening == c.restartAfter && utp <= 3; ++utp) {
      ASSERT_TRUE(sim->command("fault " + std::to_string(utp) + " all:restart:200")) << sim->output();
    }
  }
  // Each door has made its rows, and the last one has its result.
  ASSERT_TRUE(waitFor([&] { return ridden(1, c.rows) && ridden(2, c.rows); }, 150000))
      << form->Rows().GetProtocolRowCount(1) << " " << form->Rows().GetProtocolRowCount(2) << logText();
  // The openings that made no row: their results are in, or lost, before the stop.
  if (c.rows < c.openings) {
    ASSERT_TRUE(waitFor([&] { return form->RideOutcome().FailureCount() >= 2; }, 20000)) << logText();
  }
  form->ActionStopTestRide->trigger();
  ASSERT_TRUE(form->Stopped());
  for (int faNo = 1; faNo <= 2; ++faNo) {
    SCOPED_TRACE(faNo);
    EXPECT_EQ(form->Rows().GetProtocolRowCount(faNo), c.rows);
    for (int row = 1; row <= c.rows; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(cell(faNo, row, 5), u"4");
      EXPECT_EQ(cell(faNo, row, 6), u"2");
      const TProtocolExtRow* ext = form->Rows().GetProtocolExtRowPtr(faNo, row);
      ASSERT_NE(ext, nullptr);
      const std::string name = toUtf8(cell(faNo, row, 1));
      if (row == c.lostRow) {
        EXPECT_EQ(cell(faNo, row, 3), u"");
        for (int k = 1; k <= ext->CountRes.CountDataCatCnt && k <= 10; ++k) EXPECT_FALSE(ext->CountRes.CountDataCatValList[k]) << k;
        // Ended all the same: the file is whole, with its opening's events and no total.
        const UffContents contents = readUff(rideDir() / name);
        EXPECT_EQ(contents.sensors, faNo == 1 ? 2 : 1) << name;
        EXPECT_EQ(contents.singleEvents, 4u) << name;
        EXPECT_EQ(contents.results, 0u) << name;
        continue;
      }
      ASSERT_EQ(ext->CountRes.CountDataCatCnt, 2);
      EXPECT_EQ(static_cast<int>(ext->CountRes.CountDataCatList[1].Boarding), 2);
      EXPECT_EQ(static_cast<int>(ext->CountRes.CountDataCatList[1].Alighting), 0);
      EXPECT_EQ(static_cast<int>(ext->CountRes.CountDataCatList[2].Boarding), 2);
      EXPECT_EQ(static_cast<int>(ext->CountRes.CountDataCatList[2].Alighting), 2);
      // The file holds the opening's whole result: one total of each category.
      const UffContents contents = readUff(rideDir() / name);
      EXPECT_EQ(contents.sensors, faNo == 1 ? 2 : 1) << name;
      EXPECT_EQ(contents.results, row == c.alsoHoldsTheLostResult ? 4u : 2u) << name;
    }
  }
  if (c.failure == nullptr) {
    EXPECT_EQ(toUtf8(form->RideOutcome().FirstFailure()), "") << logText();
  } else {
    EXPECT_NE(toUtf8(form->RideOutcome().FirstFailure()).find(c.failure), std::string::npos) << toUtf8(form->RideOutcome().FirstFailure());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WireRideTest, ::testing::ValuesIn(WireCases),
                         [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace windowstest
