// Whole test rides of the main window with an analyzer: over "CANusb" against the simulated
// CAN-TAVO analyzer and sensors on the test's private virtual bus, from the query to the signal
// files read back.

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QEventLoop>
#include <QStatusBar>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "pendlor/analyzer/UnitTavoB47Windows.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"
#include "pendlor/comm/UnitZentComPortManager.h"
#include "pendlor/comm/UnitZentCAN.h"
#include "pendlor/windows/ProtocolRows.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixReader.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/SimulatedAnalyzers.h"
#include "tests/support/WindowMessagePump.h"
#include "tools/analyzersim/B47Analyzer.h"
#include "tools/analyzersim/B47Image.h"
#include "platform/serial/PseudoTerminal.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace windowstest {
namespace {

namespace sim = zent::analyzersim::can;
using Clock = std::chrono::steady_clock;
using zent::testing::ProcessEventsUntil;

sim::SensorSetup SensorAt(uint32_t address, uint8_t faAddress, uint8_t noInFA) {
  return zent::testing::CanSensorAt(address, faAddress, noInFA);
}

// A sensor streaming 8-bit frames; with a status element (address 128) as its third element,
// it reports the door.
sim::SensorSetup EightBitSensorAt(uint32_t address, uint8_t faAddress, uint8_t noInFA, bool withStatus) {
  sim::SensorSetup s = SensorAt(address, faAddress, noInFA);
  if (withStatus) s.elements = {1, 2, 128};
  s.signalTypes = {9};
  return s;
}

// CPU seconds of the calling thread (the GUI thread here).
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The GUI thread's share of one core during a second of its own event loop (which sleeps when
// idle, unlike the tests' polling loops).
double GuiLoadPercentOverOneSecond() {
  QEventLoop loop;
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  const double cpu = ThreadCpuSeconds();
  const auto wall = Clock::now();
  loop.exec();
  return 100.0 * (ThreadCpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - wall).count();
}

// The files below root that hold any of the texts, as written or as the COM log shows bytes
// (upper-case hex pairs separated by blanks).
std::vector<std::string> FilesHolding(const std::filesystem::path& root, const std::vector<std::string>& texts) {
  std::vector<std::string> needles;
  for (const std::string& text : texts) {
    needles.push_back(text);
    std::string hex;
    for (const unsigned char c : text) {
      static const char digits[] = "0123456789ABCDEF";
      if (!hex.empty()) hex += ' ';
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    needles.push_back(hex);
  }
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const std::string& needle : needles)
      if (bytes.find(needle) != std::string::npos) found.push_back(entry.path().string() + ": " + needle);
  }
  return found;
}

// The amplitude cell of a row of the signal display, drawn on black.
QImage SignalBar(TFormMain& form, int row) {
  QImage image(107, 17, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  form.DrawGridSignalDisplayDrawCell(painter, 1, row, QRect(0, 0, 107, 17));
  painter.end();
  return image;
}

using zent::testing::SimulatedCombinations;

// Analyzer 0x100 with FAs 1 and 2 of two sensors each, all on the bus too; FA 2's sensors stream
// 8-bit frames, the first with a status element.
// The ride's protocol and report carry the analyzer's product name, device number and firmware
// and its sensor count, as the analyzer of the query has them.
void ExpectAnalyzerInRideFiles(TFormMain& form) {
  const pendlor::analyzer::TTavoB47* ana = form.FormAnaQueryOptions()->TavoB47();
  ASSERT_NE(ana, nullptr);
  const std::string product = ana->B47ProductName().Str(), devNo = ana->B47DevNoStr().Str(),
                    firmware = ana->B47AdaptFirmwName().Str();
  EXPECT_FALSE(product.empty());
  EXPECT_FALSE(devNo.empty());
  EXPECT_FALSE(firmware.empty());
  ASSERT_GT(form.SenCount(), 0);
  auto read = [](const std::u16string& path) {
    std::ifstream in(toUtf8(path), std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::string protocol = read(form.ProtocolFilePath()), report = read(form.ReportFilePath());
  for (const std::string& line : {"Analyzer Product Name=" + product, "Device Number=" + devNo, "Firmware=" + firmware,
                                  "[Sensors]\r\nCount=" + std::to_string(form.SenCount())})
    EXPECT_NE(protocol.find(line + "\r\n"), std::string::npos) << line << "\n" << protocol;
  for (const std::string& line : {"Analyzer product name;" + product, "Device number;" + devNo, "Firmware;" + firmware})
    EXPECT_NE(report.find(line + "\r\n"), std::string::npos) << line << "\n" << report;
}

class CanRideTest : public WindowsTest {
protected:
  void SetUp() override {
    WindowsTest::SetUp();
    writeCycleTabList(SimulatedCombinations);
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    pendlor::comm::CANDLLName = u"CANUSB.DLL";
  }
  void TearDown() override {
    if (peer) peer->stop();
    form.reset();
    pendlor::comm::CloseCanInterface();
    pendlor::comm::FinalizeUnitTavoCANCl();
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    WindowsTest::TearDown();
  }

  void makeWindow() {
    makeSettings(params);
    TavoIni->CANBaudRate = 500;
    TavoIni->CANWaitingForIniData = zent::testing::CanAnswerWindowMs;
    TavoIni->InterrogateCAN = true;
    pendlor::comm::InitializeUnitTavoCANCl();
    form = makeForm();
    modal.Answer(mrOk); // time balance
    form->FormActivate();
    ASSERT_FALSE(form->UseVantel());
    peer = std::make_unique<sim::BusPeer>("windows", 500000);
    peer->add(&analyzer);
    peer->add(&onBus1);
    peer->add(&onBus2);
    peer->add(&onBus3);
    peer->add(&onBus4);
    peer->start();
  }

  void setCantuVersion(uint8_t version, uint8_t revision) {
    analyzer.image().put8(zent::analyzersim::flash::Kernel1SectorInfo + 16, version);
    analyzer.image().put8(zent::analyzersim::flash::Kernel1SectorInfo + 17, revision);
  }

  // The query dialog's OK at the 500 kbps preset, then the metadata window.
  void answerQueryAndMetadata() {
    modal.Work([this](QDialog& dialog) {
      auto& query = dynamic_cast<pendlor::comm::TFormAnaQueryOptions&>(dialog);
      EXPECT_EQ(query.SelectedPortName(), u"CANusb");
      okAt = Clock::now();
      query.ButtonOkClick();
    });
    modal.Work([this](QDialog& dialog) {
      auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
      metadata.EditLocation->setText(QStringLiteral("Depot"));
      metadata.EditCustomer->setText(QStringLiteral("Lines"));
      metadata.EditVehicleType->setText(QStringLiteral("Tram"));
      metadata.Model().SetUffRootDDir(dir() + u"rides");
      metadata.done(mrOk);
    });
  }

  void injectDoor(uint8_t faAddr, bool open) {
    // Wing positions: 100 is open, 0 closed.
    const char state = open ? '\x64' : '\x00';
    for (const sim::Frame& f :
         sim::splitUtpOverCt(0x100, 'D', 0x10, std::string{static_cast<char>(faAddr), state, state, 0, 0, 0, 0}))
      peer->inject(f);
  }

  std::u16string cell(int faNo, int row, int col) { return protocolCell(*form, faNo, row, col); }

  // A ride started on the analyzer with Cantu 5.93.
  void startRide() {
    makeWindow();
    setCantuVersion(5, 93);
    answerQueryAndMetadata();
    form->ActionStartTestRide->trigger();
    ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  }

  sim::Analyzer analyzer{0x100, {sim::FASetup{1, 500, {SensorAt(0x12340, 1, 1), SensorAt(0x12341, 1, 2)}},
                                 sim::FASetup{2, 500, {EightBitSensorAt(0x12350, 2, 1, true), EightBitSensorAt(0x12351, 2, 2, false)}}}};
  sim::Sensor onBus1{SensorAt(0x12340, 1, 1)};
  sim::Sensor onBus2{SensorAt(0x12341, 1, 2)};
  sim::Sensor onBus3{EightBitSensorAt(0x12350, 2, 1, true)};
  sim::Sensor onBus4{EightBitSensorAt(0x12351, 2, 2, false)};
  // Made once the fixture has chosen the test's bus folder.
  std::unique_ptr<sim::BusPeer> peer;
  std::unique_ptr<TFormMain> form;
  Clock::time_point okAt;
  std::vector<std::u16string> params;
};

TEST_F(CanRideTest, WholeRideFromTheQueryToTheSignalFile) {
  ASSERT_NO_FATAL_FAILURE(startRide());
  ASSERT_TRUE(form->CanMode());
  EXPECT_EQ(form->FACount(), 2);
  EXPECT_EQ(form->FaListIndex(1), 1);
  EXPECT_EQ(form->FaListIndex(2), 2);
  EXPECT_EQ(form->FaListIndex(3), 0);
  ASSERT_NE(form->GetFormTavoFAWinRingBuffer(1), nullptr);
  EXPECT_TRUE(form->ActionStopTestRide->isEnabled());
  EXPECT_EQ(form->FAStatus(1), form->Msgs().GetMsg(13));

  // The door of FA 1 opens: a row with the file name and the opening time.
  onBus1.setSignalValues({1, 2, 3});
  onBus2.setSignalValues({4, 5, 6});
  injectDoor(1, true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) == 1; }, 20000)) << logText();
  const double toFirstDoor = std::chrono::duration<double>(Clock::now() - okAt).count();
  std::printf("CAN ride: %.3f s from the query's OK to the first door opening\n", toFirstDoor);
  EXPECT_EQ(cell(1, 1, 1), form->SignalFileName(1, 1));
  EXPECT_EQ(cell(1, 1, 2).size(), 8u);
  // Cycles of the open door, with their values, into the ring and the file before it closes.
  auto* ring1 = form->GetFormTavoFAWinRingBuffer(1);
  ASSERT_NE(ring1, nullptr);
  const uint32_t atOpening = ring1->CycleNoRingBuffer();
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return ring1->CycleNoRingBuffer() >= atOpening + 3 && ring1->Values()[0] == 1 && ring1->Values()[5] == 6;
  })) << logText();
  injectDoor(1, false);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !cell(1, 1, 3).empty(); }, 20000)) << logText();
  // On CAN the result is awaited at once; count frame 127 brings it.
  EXPECT_EQ(form->ResultRowNo(1), 1);
  peer->inject(sim::Frame{127, 0, 0x100, {0, 1, 0, 0x12, 0, 0x07}});
  ASSERT_TRUE(ProcessEventsUntil([&] { return cell(1, 1, 5) == u"12"; }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, 6), u"7");
  EXPECT_EQ(form->ResultRowNo(1), 0);

  std::printf("CAN ride: GUI thread load %.1f %% of one core while the sensors stream\n", GuiLoadPercentOverOneSecond());

  // The door panel of FA 1 shows its combination and address; F9 shows the signal display, whose
  // bars are the window's newest values over full scale 4095 (not a LUMO4 combination).
  EXPECT_EQ(form->LabelEC[0]->text().toStdU16String(), form->Msgs().GetMsg(17) + u"Two heads");
  EXPECT_EQ(form->LabelFA[0]->text().toStdU16String(), form->Msgs().GetMsg(18) + u"1");
  EXPECT_TRUE(form->TimerSignalDisplay->isActive());
  EXPECT_EQ(form->TimerSignalDisplay->interval(), 50);
  ASSERT_TRUE(form->CheckBoxSignalDisplay->isEnabled());
  QTest::keyClick(form->StringGridCount, Qt::Key_F9);
  EXPECT_TRUE(form->PanelSignalDisplay->isVisibleTo(form.get()));
  onBus1.setSignalValues({4095, 2048, 0});
  onBus2.setSignalValues({0, 0, 4095});
  auto* win = form->GetFormTavoFAWinRingBuffer(1);
  ASSERT_NE(win, nullptr);
  ASSERT_TRUE(ProcessEventsUntil([&] { return win->Values()[5] == 4095 && win->Values()[1] == 2048; }, 20000));
  // Rows count the view indexes down from the last: row 1 is element 6 (index 5), row 5 element 2.
  const QColor base = form->palette().color(QPalette::Base);
  const QImage full = SignalBar(*form, 1), half = SignalBar(*form, 5), none = SignalBar(*form, 4);
  EXPECT_NE(QColor(full.pixel(105, 8)), base) << "4095 fills the column";
  EXPECT_EQ(QColor(full.pixel(105, 1)), QColor(Qt::black)) << "2 pixels above and below stay";
  EXPECT_NE(QColor(half.pixel(50, 8)), base);
  EXPECT_EQ(QColor(half.pixel(56, 8)), base) << "2048 of 4095 fills 53 of 107 pixels";
  EXPECT_EQ(QColor(none.pixel(1, 8)), base);
  // The stop closes the interface.
  form->ActionStopTestRide->trigger();
  EXPECT_FALSE(pendlor::comm::CanInterfaceActive());
  EXPECT_EQ(form->GetFormTavoFAWinRingBuffer(1), nullptr);
  EXPECT_EQ(form->FAStatus(1), form->Msgs().GetMsg(16));
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());

  // The signal file of the opening, read back.
  const std::filesystem::path file = toUtf8(form->UffDDir()) + toUtf8(cell(1, 1, 1));
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  const auto signal = zent::platform::korvix::ReadSignalFile(file.string());
  ASSERT_TRUE(signal.has_value());
  EXPECT_EQ(signal->location.rfind("Depot", 0), 0u) << signal->location;
  ASSERT_GT(signal->metadata.size(), size_t{KORVIX_MD_CYCLE_TIME + 3});
  EXPECT_EQ(signal->metadata[KORVIX_MD_FA_ADDRESS], 1);
  uint32_t cycleTime = 0;
  std::memcpy(&cycleTime, &signal->metadata[KORVIX_MD_CYCLE_TIME], 4);
  EXPECT_EQ(cycleTime, 6u * 83) << "the header's acquisition interval of 500 ms over 6 elements, times 6";
  EXPECT_FALSE(signal->cycles.empty());
  bool sawValues = false;
  for (const auto& c : signal->cycles)
    if (c.values.size() >= 6 && c.values[0] == 1 && c.values[5] == 6) sawValues = true;
  EXPECT_TRUE(sawValues) << signal->cycles.size() << " cycles";
  EXPECT_FALSE(signal->doorChanges.empty());
  EXPECT_TRUE(std::filesystem::exists(toUtf8(form->ProtocolFilePath())));
}

// The ride records the analyzer and its sensors, so that the same analyzer continues it.
TEST_F(CanRideTest, RideRecordsTheAnalyzerAndIsContinuedOnIt) {
  ASSERT_NO_FATAL_FAILURE(startRide());
  form->ActionStopTestRide->trigger();
  ExpectAnalyzerInRideFiles(*form);
  const TMetadataModel& metadata = form->MetadataForm().Model();
  EXPECT_EQ(metadata.SenCount(), form->SenCount());

  answerQueryAndMetadata();
  form->ListBoxTestRides->setCurrentRow(1);
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText() << toUtf8(boxes.errors.empty() ? u"" : boxes.errors[0]);
  modal.steps.clear(); // a continued ride asks for no metadata
  form->ActionStopTestRide->trigger();
}

// The window owns the CAN interface with the ride's other threads: a window that goes in the
// middle of a CAN ride, with the analyzer streaming into its signal windows, ends the CAN threads
// before its signal windows and its query dialog go, and nothing of the interface outlives it.
TEST_F(CanRideTest, AWindowThatGoesMidRideEndsTheCanThreadsBeforeItsSignalWindows) {
  ASSERT_NO_FATAL_FAILURE(startRide());
  onBus1.setSignalValues({1, 2, 3});
  injectDoor(1, true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) == 1; }, 20000)) << logText();
  auto* ring = form->GetFormTavoFAWinRingBuffer(1);
  ASSERT_NE(ring, nullptr);
  const uint32_t cycles = ring->CycleNoRingBuffer();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ring->CycleNoRingBuffer() >= cycles + 3; })) << "frames are dispatched";
  ASSERT_TRUE(pendlor::comm::CanThreadsRunning());
  form.reset();
  EXPECT_FALSE(pendlor::comm::CanThreadsRunning());
  EXPECT_FALSE(pendlor::comm::CanInterfaceActive());
  EXPECT_EQ(pendlor::comm::CanDispatchRing(), nullptr);
  // A wake-up that was still queued for the window's interface went with it.
  QCoreApplication::processEvents();
}

TEST_F(CanRideTest, StatusElementsOfEightBitFramesOpenAndCloseTheDoorAndCountFramesFillTheRow) {
  // In expert mode without the LUMO4 idle-state suppression the query sets the analyzer's
  // operation flag 0: door states then come with the sensors' status elements.
  params = {u"/" + ExpertModeSwitchLetter};
  makeWindow();
  ASSERT_TRUE(form->ExpertMode());
  TavoIni->SuppressLUMO4IdleState = false;
  setCantuVersion(5, 93);
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_NE(form->GetFormTavoFAWinRingBuffer(2), nullptr);
  onBus3.setSignalValues({11, 12, 0});
  onBus4.setSignalValues({13, 14, 15});
  // Closed status elements stream; the door of FA 2 stays shut until a sensor reports it open:
  // once their cycles are in its ring, there is still no row.
  auto* ring2 = form->GetFormTavoFAWinRingBuffer(2);
  ASSERT_TRUE(ProcessEventsUntil([&] { return ring2->Values()[0] == 11 && ring2->Values()[3] == 13; })) << logText();
  EXPECT_EQ(form->Rows().GetProtocolRowCount(2), 0) << logText();
  onBus3.setStatus(25, true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(2) == 1; }, 20000)) << logText();
  EXPECT_EQ(cell(2, 1, 1), form->SignalFileName(2, 1));
  EXPECT_EQ(cell(2, 1, 3), u"") << "open until the status element says closed";
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 0) << "FA 1's door stays shut";
  // Further open cycles into the ring and the file.
  const uint32_t atOpening = ring2->CycleNoRingBuffer();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ring2->CycleNoRingBuffer() >= atOpening + 3; })) << logText();
  EXPECT_EQ(form->Rows().GetProtocolRowCount(2), 1) << "one opening however many open cycles";
  onBus3.setStatus(25, false);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !cell(2, 1, 3).empty(); }, 20000)) << logText();
  EXPECT_EQ(form->ResultRowNo(2), 1);
  // A count frame of another FA number leaves the row waiting; FA 2's own fills it.
  peer->inject(analyzer.countFrame(3, 9, 9));
  peer->inject(analyzer.countFrame(2, 21, 4));
  ASSERT_TRUE(ProcessEventsUntil([&] { return cell(2, 1, 5) == u"21"; }, 20000)) << logText();
  EXPECT_EQ(cell(2, 1, 6), u"4");
  EXPECT_EQ(form->ResultRowNo(2), 0);
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 0);
  form->ActionStopTestRide->trigger();
  EXPECT_FALSE(pendlor::comm::CanInterfaceActive());

  // The opening's signal file holds the 8-bit values and the door's opening and closing.
  const std::filesystem::path file = toUtf8(form->UffDDir()) + toUtf8(cell(2, 1, 1));
  const auto signal = zent::platform::korvix::ReadSignalFile(file.string());
  ASSERT_TRUE(signal.has_value()) << file;
  EXPECT_EQ(signal->metadata[KORVIX_MD_FA_ADDRESS], 2);
  bool sawValues = false;
  for (const auto& c : signal->cycles)
    if (c.values.size() >= 6 && c.values[0] == 11 && c.values[1] == 12 && c.values[3] == 13 && c.values[5] == 15)
      sawValues = true;
  EXPECT_TRUE(sawValues) << signal->cycles.size() << " cycles";
  EXPECT_GE(signal->doorChanges.size(), 2u);
  // The status element's other cycles carry the sensor's temperature.
  EXPECT_FALSE(signal->temperatures.empty());
}

TEST_F(CanRideTest, AMemoryAnswerWithAFrameLostDoubledOrOutOfOrderEndsTheStart) {
  makeWindow();
  setCantuVersion(5, 93);
  for (const auto kind : {sim::Faults::SplitFault::Drop, sim::Faults::SplitFault::Double, sim::Faults::SplitFault::SwapWithNext}) {
    SCOPED_TRACE(static_cast<int>(kind));
    sim::Faults faults;
    faults.splitAnswer = sim::Faults::SplitAnswerFault{kind, 2, 'M'};
    analyzer.setFaults(faults);
    boxes.errors.clear();
    answerQueryAndMetadata();
    form->ActionStartTestRide->trigger();
    EXPECT_FALSE(form->TestRideStartSuccessful());
    ASSERT_FALSE(boxes.errors.empty()) << logText();
    EXPECT_NE(boxes.errors[0].find(u"Unexpected CAN message "), std::u16string::npos) << toUtf8(boxes.errors[0]);
    modal.steps.clear();
  }
  // The same analyzer answering whole: the ride starts.
  analyzer.setFaults({});
  boxes.errors.clear();
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  EXPECT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->ActionStopTestRide->trigger();
}

TEST_F(CanRideTest, AShortCountResultLeavesTheRowWaitingForAWholeOne) {
  makeWindow();
  setCantuVersion(5, 93);
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  injectDoor(1, true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) == 1; }, 20000)) << logText();
  injectDoor(1, false);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !cell(1, 1, 3).empty(); }, 20000)) << logText();
  sim::Faults shortCounts;
  shortCounts.countFrameLength = 4;
  analyzer.setFaults(shortCounts);
  peer->inject(analyzer.countFrame(1, 12, 7));
  ASSERT_TRUE(ProcessEventsUntil([&] { return logStarts(u"Count result of 4 bytes ignored: "); }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, 5), u"") << "no 0/0 row";
  EXPECT_EQ(form->ResultRowNo(1), 1);
  analyzer.setFaults({});
  peer->inject(analyzer.countFrame(1, 12, 7));
  ASSERT_TRUE(ProcessEventsUntil([&] { return cell(1, 1, 5) == u"12"; }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, 6), u"7");
  form->ActionStopTestRide->trigger();
}

TEST_F(CanRideTest, FirmwareBelowTheMinimaEndsTheStart) {
  struct Case {
    uint8_t version, revision;
    bool started;
    int firstMsg;
  };
  // The simulated FAs' cycle tables are not LUMO4 ones: 5.90 for any analyzer, then 5.93.
  const Case cases[] = {{5, 89, false, 38}, {5, 91, false, 46}, {5, 93, true, 0}};
  makeWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    setCantuVersion(c.version, c.revision);
    boxes.errors.clear();
    answerQueryAndMetadata();
    form->ActionStartTestRide->trigger();
    EXPECT_EQ(form->TestRideStartSuccessful(), c.started) << logText();
    if (!c.started) {
      ASSERT_EQ(boxes.errors.size(), 1u);
      const std::u16string version = IntToStr(c.version) + u"." + IntToStr(c.revision);
      EXPECT_EQ(boxes.errors[0].rfind(form->Msgs().GetMsg(c.firstMsg) + version, 0), 0u) << toUtf8(boxes.errors[0]);
      const auto lines = log();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::u16string& l) {
        return l.rfind(form->Msgs().GetMsg(c.firstMsg) + version, 0) == 0;
      })) << logText();
      modal.steps.clear();
    } else {
      form->ActionStopTestRide->trigger();
    }
  }
}

// The simulated B47S with two FAs on a pty that the program lists as a COM port.
class ComRideTest : public WindowsTest {
protected:
  void SetUp() override {
    WindowsTest::SetUp();
    writeCycleTabList(SimulatedCombinations);
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    savedScale = pendlor::comm::ComFixedWaitScale;
    pendlor::comm::ComFixedWaitScale = 0.05;
  }
  void TearDown() override {
    if (analyzer) analyzer->stop();
    form.reset();
    pendlor::comm::ComPortManager.reset();
    pendlor::comm::ComPortList.Clear();
    pendlor::comm::ComPortNames.Clear();
    pendlor::comm::ComFixedWaitScale = savedScale;
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    WindowsTest::TearDown();
  }

  // The analyzer runs with the state and faults the test gives; then the window, in analyzer mode.
  void makeWindow(bool uffRecording = true, zent::analyzersim::B47Kind kind = zent::analyzersim::B47Kind::S,
                  const std::function<void(zent::analyzersim::B47State&)>& state = {}, zent::analyzersim::Faults faults = {}) {
    analyzer = std::make_unique<zent::analyzersim::B47Analyzer>(
        pty, zent::analyzersim::B47Fixture::standard(kind, 2, zent::analyzersim::SensorKind::Lumo4));
    analyzer->image().put8(zent::analyzersim::flash::Kernel1SectorInfo + 17, cantuRevision);
    analyzer->state().runlevel = 4;
    analyzer->state().cycleIntervalUs = 10000;
    if (state) state(analyzer->state());
    analyzer->setFaults(std::move(faults));
    makeSettings(params);
    TavoIni->ComChrTimeFactor = 1.0f;
    TavoIni->PresetUTPBaudRate = 38400;
    // The port manager reads the command line when it is made, before the ports are.
    if (withPortManager) pendlor::comm::ComPortManager = std::make_unique<pendlor::comm::TZentComPortManager>();
    port = fromUtf8(pty.slavePath());
    pendlor::comm::ComPortNames.Add(port);
    ASSERT_TRUE(pendlor::comm::RegisterB47ComPorts());
    form = makeForm();
    form->SetUffRecording(uffRecording);
    modal.Answer(mrOk); // time balance
    form->FormActivate();
    ASSERT_FALSE(form->UseVantel());
    analyzer->start();
  }

  void answerQueryAndMetadata() {
    modal.Work([this](QDialog& dialog) {
      auto& query = dynamic_cast<pendlor::comm::TFormAnaQueryOptions&>(dialog);
      ASSERT_TRUE(query.SetPortName(port));
      ASSERT_TRUE(query.SetProtocolName(u"UTP"));
      ASSERT_TRUE(query.SetTavoAddress(analyzer->address()));
      okAt = Clock::now();
      query.ButtonOkClick();
    });
    modal.Work([this](QDialog& dialog) {
      auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
      metadata.EditLocation->setText(QStringLiteral("Depot"));
      metadata.EditVehicleType->setText(QStringLiteral("Bus"));
      metadata.Model().SetUffRootDDir(dir() + u"rides");
      metadata.done(mrOk);
    });
  }

  std::u16string cell(int faNo, int row, int col) { return protocolCell(*form, faNo, row, col); }

  double savedScale = 1.0;
  zent::platform::serial::PseudoTerminal pty;
  std::unique_ptr<zent::analyzersim::B47Analyzer> analyzer;
  uint8_t cantuRevision = 91; // of Cantu 5.xx
  std::vector<std::u16string> params;
  bool withPortManager = false;
  std::u16string port;
  std::unique_ptr<TFormMain> form;
  Clock::time_point okAt;
};

TEST_F(ComRideTest, WholeRideWithUffRecording) {
  // The COM layer logs every port operation to its file.
  params = {u"/LOGGING"};
  withPortManager = true;
  // Door 1 opens at the stream's cycle 30 and closes at 80 with 3 in and 2 out.
  makeWindow(true, zent::analyzersim::B47Kind::S, [](zent::analyzersim::B47State& st) {
    st.doorChanges = {{30, 1, 100, 100, 0, 0}, {80, 1, 0, 0, 3, 2}};
  });
  // The modem's credentials in the analyzer's Mirtel block: PIN, user and password.
  ASSERT_TRUE(pendlor::comm::ComPortManager->LoggingEnabled());
  analyzer->withLock([&] {
    analyzer->image().putText(0x5A2C, "PIN4711XYZ", 10);
    analyzer->image().putText(0x5AB6, "mirteluser-secret-0123456789abcd", 32);
    analyzer->image().putText(0x5AD6, "mirtelpass-secret", 16);
  });
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_FALSE(form->CanMode());
  {
    // The query read the credentials along with the configuration.
    const auto& config = form->FormAnaQueryOptions()->TavoAnaCom()->B47ConfigRef();
    const auto* bytes = reinterpret_cast<const char*>(&config);
    EXPECT_EQ(std::string(bytes + pendlor::analyzer::B47MirtelConfigOffset + 46, 10), "PIN4711XYZ");
  }
  EXPECT_EQ(form->FACount(), 2);
  EXPECT_EQ(form->SenCount(), 2);
  EXPECT_EQ(form->FaListIndex(1), 31);
  EXPECT_EQ(form->FaListIndex(2), 30);
  ASSERT_NE(form->GetFormTavoFAWinRingBuffer(1), nullptr);
  // Installation mode at the rate it needs, which the simulator switched to.
  EXPECT_GT(form->FormAnaQueryOptions()->B47InstBaudRate(), 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) == 1; }, 20000)) << logText();
  std::printf("COM ride: %.3f s from the query's OK to the first door opening\n",
              std::chrono::duration<double>(Clock::now() - okAt).count());
  EXPECT_EQ(cell(1, 1, 1), form->SignalFileName(1, 1));
  EXPECT_EQ(cell(1, 1, 2).size(), 8u);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !cell(1, 1, 3).empty(); }, 20000)) << logText();
  // Until the result timer has run, the row awaits a result not yet asked for: a result now is
  // only logged. Door changes come only for FAs 1..4.
  ASSERT_EQ(form->ResultRowNo(1), -1);
  form->CountResultRecMessageHandler(1, 0);
  EXPECT_TRUE(logStarts(u"Door 1: counting result event not processed at ")) << logText();
  form->DoorStatusChangeMessageHandler(5, 1);
  EXPECT_TRUE(logStarts(u"Door 5: door state update event not processed at ")) << logText();
  EXPECT_EQ(form->GetFormTavoFAWinRingBuffer(3), nullptr);
  EXPECT_EQ(form->StatusBar->currentMessage(), QStringLiteral("GetFormTavoFAWinRingBuffer(3) = nil"));
  // The counts are asked for 500 ms after the closing, then they fill the row.
  ASSERT_TRUE(ProcessEventsUntil([&] { return cell(1, 1, 5) == u"3"; }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, 6), u"2");

  std::printf("COM ride: GUI thread load %.1f %% of one core while the cycles stream\n", GuiLoadPercentOverOneSecond());
  // A LUMO4 combination's full scale is 255: element 1 (row 4) at 255 fills the column, element 2
  // (row 3) at 128 half of it, element 4 (row 1) at 4095 no more than the column.
  analyzer->withLock([&] {
    analyzer->state().elementValue = [](uint8_t, size_t element, uint8_t) -> uint16_t {
      return element == 0 ? 255 : element == 1 ? 128 : element == 3 ? 4095 : 0;
    };
  });
  auto* win = form->GetFormTavoFAWinRingBuffer(1);
  ASSERT_NE(win, nullptr);
  ASSERT_TRUE(ProcessEventsUntil([&] { return win->Values()[0] == 255 && win->Values()[1] == 128; }, 20000));
  const QColor base = form->palette().color(QPalette::Base);
  EXPECT_NE(QColor(SignalBar(*form, 4).pixel(105, 8)), base);
  EXPECT_NE(QColor(SignalBar(*form, 3).pixel(50, 8)), base);
  EXPECT_EQ(QColor(SignalBar(*form, 3).pixel(56, 8)), base);
  EXPECT_NE(QColor(SignalBar(*form, 1).pixel(106, 8)), base);
  form->ActionStopTestRide->trigger();
  EXPECT_FALSE(form->FormAnaQueryOptions()->TavoB47ComPort()->Connected());
  EXPECT_EQ(form->GetFormTavoFAWinRingBuffer(1), nullptr);
  EXPECT_EQ(form->FAStatus(1), form->Msgs().GetMsg(16));
  analyzer->withLock([&] {
    EXPECT_FALSE(analyzer->state().stream.running);
    EXPECT_EQ(analyzer->state().runlevel, 4) << "the runlevel before installation mode";
  });
  EXPECT_EQ(form->FormAnaQueryOptions()->B47InstBaudRate(), 0);

  const std::filesystem::path file = toUtf8(form->UffDDir()) + toUtf8(cell(1, 1, 1));
  const auto signal = zent::platform::korvix::ReadSignalFile(file.string());
  ASSERT_TRUE(signal.has_value()) << file;
  ASSERT_GT(signal->metadata.size(), size_t{KORVIX_MD_FA_ADDRESS});
  EXPECT_EQ(signal->metadata[KORVIX_MD_FA_ADDRESS], 1);
  ASSERT_GT(signal->metadata.size(), size_t{KORVIX_MD_CYCLE_TIME + 3});
  uint32_t cycleTime = 0;
  std::memcpy(&cycleTime, &signal->metadata[KORVIX_MD_CYCLE_TIME], 4);
  EXPECT_EQ(cycleTime, 10000u) << "the simulated FA's cycle time";
  // The door opened after the stream's cycle 30 and closed after cycle 80: the file begins with
  // the ring's 30 cycles as pre-data, oldest first and without a gap (each cycle's first value
  // is the stream's cycle number), and the door changes follow them.
  ASSERT_EQ(signal->doorChanges.size(), 2u);
  const auto& opened = signal->doorChanges[0];
  const auto& closed = signal->doorChanges[1];
  EXPECT_EQ(opened.state1, 100);
  EXPECT_EQ(opened.state2, 100);
  EXPECT_EQ(closed.state1, 0);
  EXPECT_EQ(closed.state2, 0);
  EXPECT_EQ(opened.cycleNo, 31u);
  EXPECT_EQ(opened.time, int64_t{30} * cycleTime);
  EXPECT_EQ(closed.cycleNo, opened.cycleNo + 50);
  ASSERT_GT(signal->cycles.size(), size_t{closed.cycleNo});
  size_t preData = 0;
  for (const auto& c : signal->cycles) {
    if (c.cycleNo >= opened.cycleNo) break;
    ++preData;
    ASSERT_EQ(c.cycleNo, preData);
    EXPECT_EQ(c.time, static_cast<int64_t>(preData - 1) * cycleTime);
    ASSERT_FALSE(c.values.empty());
    EXPECT_EQ(c.values[0], preData) << "cycle " << c.cycleNo;
  }
  EXPECT_EQ(preData, 30u);
  // The configuration's blocks go along, the credentials zeroed; no log line shows them.
  const auto mirtel = std::find_if(signal->debugBlocks.begin(), signal->debugBlocks.end(),
                                   [](const auto& b) { return b.name == "MIRTEL_ROM"; });
  ASSERT_NE(mirtel, signal->debugBlocks.end());
  ASSERT_EQ(mirtel->data.size(), 248u);
  for (const auto& [offset, size] : {std::pair{46, 10}, std::pair{184, 32}, std::pair{216, 16}})
    for (int i = offset; i < offset + size; ++i) EXPECT_EQ(mirtel->data[static_cast<size_t>(i)], 0) << i;
  const std::vector<std::string> secrets{"PIN4711XYZ", "mirteluser-secret", "mirtelpass-secret"};
  for (const std::string& secret : secrets) EXPECT_EQ(logText().find(secret), std::string::npos) << secret;
  EXPECT_TRUE(std::filesystem::exists(toUtf8(form->ReportFilePath())));
  // Nor does any file of the ride: the COM log file, the program's log file, the protocol, the
  // report and the signal file.
  pendlor::comm::ComPortManager->FlushLogFile();
  const std::filesystem::path comLog = toUtf8(pendlor::comm::ComPortManager->LogFilePath());
  ASSERT_TRUE(std::filesystem::exists(comLog)) << comLog;
  {
    std::ifstream in(comLog, std::ios::binary);
    const std::string comLogText{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(comLogText.find("COMSendAndRec"), std::string::npos) << "the ride's port operations are in the file";
  }
  FormZentLog()->WriteLogFile();
  ASSERT_TRUE(std::filesystem::exists(toUtf8(FormZentLog()->Log().LogFilePath())));
  EXPECT_EQ(FilesHolding(toUtf8(dir()), secrets), std::vector<std::string>{});
}

// A B47C records its sensors' texts and function areas; the ride is continued on the same analyzer
// and refused on another.
TEST_F(ComRideTest, RideRecordsTheAnalyzerAndItsSensorsAndIsContinuedOnIt) {
  params = {u"/KALMIR"};
  cantuRevision = 93;
  makeWindow(true, zent::analyzersim::B47Kind::C);
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->ActionStopTestRide->trigger();
  ExpectAnalyzerInRideFiles(*form);
  const TMetadataModel& metadata = form->MetadataForm().Model();
  ASSERT_EQ(metadata.SenCount(), 2);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(metadata.GetSenFANo(n), n);
    EXPECT_EQ(metadata.GetSenInfo(n), u"LUMO4, 21-00" + IntToStr(n) + u", V2.01") << n;
  }
  EXPECT_EQ(form->MetadataForm().MemoSensors->toPlainText(), QStringLiteral("LUMO4, 21-001, V2.01\nLUMO4, 21-002, V2.01\n"));

  answerQueryAndMetadata();
  form->ListBoxTestRides->setCurrentRow(1);
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText() << toUtf8(boxes.errors.empty() ? u"" : boxes.errors[0]);
  modal.steps.clear();
  form->ActionStopTestRide->trigger();

  // Another firmware in the same analyzer is another analyzer.
  analyzer->withLock([&] { analyzer->image().putText(zent::analyzersim::flash::FirmwareName, "B47SIM_OTHER", 60); });
  answerQueryAndMetadata();
  form->ListBoxTestRides->setCurrentRow(1);
  boxes.errors.clear();
  form->ActionStartTestRide->trigger();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{form->Msgs().GetMsg(81)}) << logText();
  modal.steps.clear();
}

// The program asks for an opening's counts 500 ms after its closing, on the stream's next
// one-second tick: the answer may come 1.5 s after the closing, and a result that comes after
// the next closing belongs to no row. The simulated doors are as far apart as a vehicle's
// stops, with room for a loaded machine's late timers.
constexpr uint64_t DoorPeriodCycles = 400; // of 10 ms
constexpr int ThreeOpeningsMs = 60000;

TEST_F(ComRideTest, EachDoorOpeningsRowHoldsTheCountsOfThatOpening) {
  // Door 1 opens every 4 s for 20 cycles; each closing counts 3 in and 2 out. The analyzer's
  // count result is that of the last opening, so no row shows a running total.
  makeWindow(true, zent::analyzersim::B47Kind::S,
             [](zent::analyzersim::B47State& st) { st.doorCycles = {{1, DoorPeriodCycles, 20, 3, 2}}; });
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) >= 3 && cell(1, 3, 5) != u""; },
                                 ThreeOpeningsMs))
      << logText();
  form->ActionStopTestRide->trigger();
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(cell(1, row, 5), u"3");
    EXPECT_EQ(cell(1, row, 6), u"2");
  }
  EXPECT_TRUE(boxes.errors.empty()) << toUtf8(boxes.errors.empty() ? u"" : boxes.errors[0]);
}

TEST_F(ComRideTest, FaultsOfTheLineBetweenFramesGiveNoRowOfTheirOwn) {
  using LineFault = zent::analyzersim::B47State::LineFault;
  // Door 1 opens every 4 s for 20 cycles; each closing counts 3 in and 2 out. Door 2 stays
  // shut. The faults follow every 7th cycle, so some come right after a door frame.
  const struct {
    const char* what;
    LineFault kind;
  } cases[] = {{"noise", LineFault::Noise},
               {"a bad check byte", LineFault::BadCheckByte},
               {"a frame for another PC", LineFault::OtherAddress}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (analyzer) analyzer->stop();
    form.reset();
    pendlor::comm::ComPortList.Clear();
    pendlor::comm::ComPortNames.Clear();
    makeWindow(true, zent::analyzersim::B47Kind::S, [&](zent::analyzersim::B47State& st) {
      st.doorCycles = {{1, DoorPeriodCycles, 20, 3, 2}};
      st.lineFaults = {{c.kind, 7}};
    });
    answerQueryAndMetadata();
    form->ActionStartTestRide->trigger();
    ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) >= 3 && cell(1, 3, 5) != u""; },
                                   ThreeOpeningsMs))
        << logText();
    form->ActionStopTestRide->trigger();
    EXPECT_EQ(form->Rows().GetProtocolRowCount(2), 0) << "door 2 never opened";
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(cell(1, row, 5), u"3");
      EXPECT_EQ(cell(1, row, 6), u"2");
      EXPECT_TRUE(std::filesystem::exists(toUtf8(form->UffDDir()) + toUtf8(cell(1, row, 1))));
    }
    EXPECT_FALSE(logStarts(u"Door 2: opened")) << logText();
    EXPECT_TRUE(boxes.errors.empty()) << toUtf8(boxes.errors.empty() ? u"" : boxes.errors[0]);
    modal.steps.clear();
  }
}

TEST_F(ComRideTest, AStreamThatStopsWhileTheDoorIsOpenCutsTheOpening) {
  // Door 1 opens at cycle 30; the stream stops after cycle 60, the door still open.
  makeWindow(true, zent::analyzersim::B47Kind::S, [](zent::analyzersim::B47State& st) {
    st.doorChanges = {{30, 1, 100, 100, 0, 0}, {200, 1, 0, 0, 3, 2}};
    st.haltAtCycle = 60;
  });
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  form->RideOutcome().Clear();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) == 1; }, 20000)) << logText();
  // The one-second watch finds the stream stopped: the row ends with the opening cut.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !cell(1, 1, 3).empty(); }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, pendlor::windows::RemarksCol), u"Opening cut: the signal stream stopped");
  EXPECT_TRUE(form->RideOutcome().Failed());
  EXPECT_EQ(form->RideOutcome().FirstFailure(), u"Door 1: signal stream stopped while the door was open; the opening is cut");
  EXPECT_TRUE(logStarts(u"Door 1: signal stream stopped, signal file closed after ")) << logText();
  // Before the ride's stop the file is there, readable, with the cycles up to the stop.
  const std::filesystem::path file = toUtf8(form->UffDDir()) + toUtf8(cell(1, 1, 1));
  const auto signal = zent::platform::korvix::ReadSignalFile(file.string());
  ASSERT_TRUE(signal.has_value()) << file;
  ASSERT_FALSE(signal->cycles.empty());
  EXPECT_EQ(signal->cycles.back().values[0], 60) << "the last cycle streamed";
  ASSERT_EQ(signal->doorChanges.size(), 2u) << "opened, and closed at the cut";
  EXPECT_EQ(signal->doorChanges[1].state1, 0);
  // Repeated watches change nothing more: two more ticks of the port's watch, each counted here
  // after the watch's own look (connected first), and what the first one posted handled before
  // the second.
  int ticks = 0;
  QTimer& watch = form->FormAnaQueryOptions()->TavoB47ComPort()->TimerCOMRecTimeOut();
  const QMetaObject::Connection counting = QObject::connect(&watch, &QTimer::timeout, [&] { ++ticks; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return ticks >= 2; }, 20000)) << logText();
  QObject::disconnect(counting);
  EXPECT_EQ(form->RideOutcome().FailureCount(), 1u);
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 1);
  form->ActionStopTestRide->trigger();
}

TEST_F(ComRideTest, WithoutUffRecordingTheDoorStateScanPollsAndTheCountsArrive) {
  makeWindow(false);
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  EXPECT_TRUE(form->TimerRecording->isActive());
  analyzer->withLock([&] { analyzer->state().doors[1] = {100, 100, false}; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Rows().GetProtocolRowCount(1) == 1; }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, 1), u"") << "no signal file without UFF recording";
  analyzer->withLock([&] {
    analyzer->state().doors[1] = {0, 0, true};
    analyzer->state().counts[1] = {4, 1};
  });
  ASSERT_TRUE(ProcessEventsUntil([&] { return cell(1, 1, 5) == u"4"; }, 20000)) << logText();
  EXPECT_EQ(cell(1, 1, 6), u"1");
  // The polls: door requests every tick, then after the closing one door-and-count and one
  // count request.
  size_t doorPolls = 0, countPolls = 0;
  for (const auto& r : analyzer->requests()) {
    if (r.frame.letter == 'D') ++doorPolls;
    if (r.frame.letter == 'C') ++countPolls;
  }
  EXPECT_GT(doorPolls, 3u);
  EXPECT_GE(countPolls, 1u);
  form->ActionStopTestRide->trigger();
  EXPECT_FALSE(form->FormAnaQueryOptions()->TavoB47ComPort()->Connected());
  EXPECT_TRUE(boxes.errors.empty()) << toUtf8(boxes.errors.empty() ? u"" : boxes.errors[0]);
}

TEST_F(ComRideTest, AnEchoingLineAndAB47CWithUffRecordingAreRefused) {
  struct Case {
    zent::analyzersim::B47Kind kind;
    bool echo;
    int firstMsg, secondMsg;
  };
  const Case cases[] = {{zent::analyzersim::B47Kind::S, true, 24, 25}, {zent::analyzersim::B47Kind::C, false, 31, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstMsg);
    zent::analyzersim::Faults faults;
    faults.echoEveryByte = c.echo;
    if (analyzer) analyzer->stop();
    form.reset();
    pendlor::comm::ComPortList.Clear();
    pendlor::comm::ComPortNames.Clear();
    // The echo test's window is one of the fixed waits: at 5 % it is 2 ms, which an echo from the
    // simulator's thread misses on a loaded machine. The echoing case gives it a second (the
    // other waits grow with it: the case takes about 20 s). The B47C case keeps the program's own
    // waits: at 5 % its query's answer waits were missed on a loaded machine ("No TAVO Analyzer
    // found.").
    pendlor::comm::ComFixedWaitScale = c.echo ? 25.0 : 1.0;
    makeWindow(true, c.kind, {}, faults);
    answerQueryAndMetadata();
    boxes.errors.clear();
    form->ActionStartTestRide->trigger();
    EXPECT_FALSE(form->TestRideStartSuccessful());
    EXPECT_EQ(boxes.errors, (std::vector<std::u16string>{form->Msgs().GetMsg(c.firstMsg) + u"\r\n" + form->Msgs().GetMsg(c.secondMsg)}));
    EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
    modal.steps.clear();
  }
}

TEST_F(ComRideTest, InDeveloperModeAB47CNeedsCantu593AndThenRidesWithUffRecording) {
  params = {u"/KALMIR"};
  makeWindow(true, zent::analyzersim::B47Kind::C, [](zent::analyzersim::B47State& st) {
    st.doorChanges = {{30, 1, 100, 100, 0, 0}, {60, 1, 0, 0, 1, 0}};
  });
  ASSERT_TRUE(form->DeveloperMode());
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0].rfind(form->Msgs().GetMsg(26) + u"5.91" + form->Msgs().GetMsg(27), 0), 0u) << toUtf8(boxes.errors[0]);
  modal.steps.clear();

  analyzer->stop();
  form.reset();
  pendlor::comm::ComPortList.Clear();
  pendlor::comm::ComPortNames.Clear();
  cantuRevision = 93;
  makeWindow(true, zent::analyzersim::B47Kind::C, [](zent::analyzersim::B47State& st) {
    st.doorChanges = {{30, 1, 100, 100, 0, 0}, {60, 1, 0, 0, 1, 0}};
  });
  answerQueryAndMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  ASSERT_TRUE(ProcessEventsUntil([&] { return cell(1, 1, 5) == u"1"; }, 20000)) << logText();
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(std::filesystem::exists(toUtf8(form->UffDDir()) + toUtf8(cell(1, 1, 1))));
}

} // namespace
} // namespace windowstest
