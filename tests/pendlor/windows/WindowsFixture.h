#pragma once

// What the window tests share: the program's values and data folders in a folder of their own
// (XDG_DATA_HOME and HOME point there), private folders for the Nolf helper's pipes and the
// virtual CAN bus, the settings made from a given file and command line, recorded boxes and
// scripted modal runs, the log window, and a recorded end of the application.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormTavoSplashWin.h"
#include "pendlor/windows/UnitFormTestRideModeSelection.h"
#include "platform/process/Utf16.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogLines.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/ScriptedModalRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowMessagePump.h"

namespace windowstest {

// Before the test environment makes the application.
inline const bool offscreenPlatform = setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;

using namespace pendlor::foundation;
using namespace pendlor::windows;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

// The settings of a ride against simulated sensors on one loopback address: the sensor library
// with its UDP driver only, both broadcasts suppressed, the scan sent to that host.
inline std::string UdpRideIni(const std::string& address) {
  return "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n"
         "InterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
         "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
         address + "/32\r\n";
}

// One row of a table of a window's event handlers: the event as a person (or the clock) makes it
// on the control, and the effect the handler must have, waited for.
struct HandlerRow {
  const char* handler;
  const char* control;
  const char* event;
  std::function<void()> act;
  std::function<bool()> effect;
};

// A row whose effect never came ends the table: the later rows act on what it was to bring about.
inline void RunRows(const std::vector<HandlerRow>& rows) {
  for (const HandlerRow& row : rows) {
    row.act();
    ASSERT_TRUE(zent::testing::ProcessEventsUntil(row.effect, 20000))
        << row.handler << " from " << row.control << ", " << row.event;
  }
}

// A left click, in the middle of the widget unless a point is given.
inline void Click(QWidget* widget, QPoint at = QPoint()) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }

class WindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("ZENT_PIPE_DIR", pipes.path.c_str(), 1);
    setenv("ZENT_CAN_BUS_DIR", buses.path.c_str(), 1);
    setenv("ZENT_CAN_BUS", "windows", 1);
    std::filesystem::create_directories(folder.path / "data");
    std::filesystem::create_directories(folder.path / "home" / "Documents");
    InitializeUnitZentSystem();
    saved = {ExeDDir, ExeName};
    ExeDDir = ApplDataDDir = dir();
    UserDocsDDir = dir() + u"docs/";
    std::filesystem::create_directories(folder.path / "docs");
    ExeName = u"Pendlor";
    writeCycleTabList();
    pendlor::comm::ComPortNames.Clear();
    TFormTestRideModeSelection::ComPortCountOverride() = -1;
    TFormMain::ApplicationTerminator() = [this] { ++terminations; };
    TFormMain::CreationProbe() = nullptr;
    ProgramClosing = false;
    pendlor::sensorbridge::ResetVantelCalls();
  }
  void TearDown() override {
    TFormMain::ApplicationTerminator() = nullptr;
    TFormMain::CreationProbe() = nullptr;
    TFormTestRideModeSelection::ComPortCountOverride() = -1;
    CloseSplashWindows();
    CloseLogWindow();
    TavoIni.reset();
    FinalizeUnitZentSystem();
    ExeDDir = saved[0];
    ExeName = saved[1];
    for (const char* name : {"XDG_DATA_HOME", "HOME", "ZENT_PIPE_DIR", "ZENT_CAN_BUS_DIR", "ZENT_CAN_BUS"}) unsetenv(name);
    ProgramClosing = false;
  }

  // The element-combination list that the analyzer query dialog reads at the window's creation,
  // coded as the program keeps it.
  void writeCycleTabList(const std::string& text = "[Heading]\r\nVersion=1\r\n[sensor.LUMO4]\r\nSInfoByte=30\r\n") {
    const auto plain = folder.path / "list-plain.tut";
    std::ofstream(plain, std::ios::binary) << text;
    int32_t errorNo = 0;
    ASSERT_TRUE(pendlor::analyzer::EncodeTextFile(fromUtf8(plain.string()), dir() + u"TAVO-B47-Windows.tuc", errorNo));
    std::filesystem::remove(plain);
  }

  // The test's folder with a trailing "/".
  std::u16string dir() const { return fromUtf8(folder.path.string()) + u"/"; }

  // The command line, then the settings from the file given (none when empty). The settings
  // are not written back unless a test installs a procedure.
  void makeSettings(std::vector<std::u16string> params = {}, const std::string& iniBytes = "") {
    SetCmdLineParams(std::move(params));
    if (!iniBytes.empty()) std::ofstream(folder / "Pendlor.ini", std::ios::binary) << iniBytes;
    TavoIni = std::make_unique<TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    CreateLogWindow(u"Log window of Pendlor", false, u"");
    firstLogLine = FormZentLog()->Log().Lines().size();
  }

  // The window in the run mode that the command line asks for; for an automatic run the boxes
  // are unattended from here to the test's end, as `main` keeps them.
  std::unique_ptr<TFormMain> makeForm() {
    const TRunMode runMode = RunModeFromCmdLine();
    if (runMode == TRunMode::Attended) unattended.reset();
    else if (!unattended) unattended = std::make_unique<TUnattendedBoxes>(&AddLogLine);
    auto form = std::make_unique<TFormMain>(runMode);
    if (TavoIni) TavoIni->TavoIniFileWriteProc = nullptr;
    return form;
  }

  // The window on the ride settings of the address (UdpRideIni), activated past the time balance
  // and the mode notice.
  std::unique_ptr<TFormMain> makeUdpRideForm(const std::string& address, std::vector<std::u16string> params) {
    makeSettings(std::move(params), UdpRideIni(address));
    auto form = makeForm();
    modal.Answer(mrOk); // time balance
    modal.Answer(mrNo); // the mode notice
    form->FormActivate();
    return form;
  }

  // The same window once its scan at the activation has found sensors. The program's scan
  // listens a fixed 250 ms, which a simulator on a loaded machine may miss: the window is made
  // again, within the generous bound, until its scan found some.
  std::unique_ptr<TFormMain> makeScannedUdpRideForm(const std::string& address, const std::vector<std::u16string>& params) {
    const auto end = std::chrono::steady_clock::now() + zent::testing::generousDeadline;
    for (;;) {
      auto form = makeUdpRideForm(address, params);
      const std::u16string last = lastSensorCountLine();
      if ((!last.empty() && last != NoSensorCounted) || std::chrono::steady_clock::now() >= end) return form;
    }
  }

  // The ride's start scans for the sensors as the window's making does, listening a fixed time;
  // on a loaded machine the simulator can answer after it and the start finds none. The test
  // starts again then, as the person at the window would (the start asks for the metadata only
  // after the scan found the system, so a scripted answer waits for the start that gets there).
  void startRideUntilItsScanFindsTheSensors(TFormMain& form) {
    const auto end = std::chrono::steady_clock::now() + zent::testing::generousDeadline;
    for (;;) {
      form.ActionStartTestRide->trigger();
      if (form.TestRideStartSuccessful() || lastSensorCountLine() != NoSensorCounted ||
          std::chrono::steady_clock::now() >= end)
        return;
    }
  }
  // The log's last count of sensors a scan found (empty: no scan yet).
  static constexpr std::u16string_view NoSensorCounted = zent::testing::NoSensorCounted;
  std::u16string lastSensorCountLine() const { return zent::testing::LastSensorCountLine(log()); }

  std::vector<std::u16string> log() const { return zent::testing::LogLinesFrom(firstLogLine); }
  bool logHas(const std::u16string& line) const { return zent::testing::LogHasLine(log(), line); }
  bool logStarts(const std::u16string& start) const {
    for (const auto& line : log())
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
  // A cell of a door's protocol row, "<none>" when the row does not exist.
  static std::u16string protocolCell(TFormMain& form, int faNo, int row, int col) {
    pendlor::windows::TProtocolRow* r = form.Rows().GetProtocolRowPtr(faNo, row);
    return r == nullptr ? u"<none>" : (*r)[static_cast<size_t>(col)];
  }
  std::string logText() const { return zent::testing::LogLinesText(log()); }

  void writeFile(const std::string& relPath, const std::string& bytes = "x") {
    const auto path = folder.path / relPath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The outcome of a ride the test runs without the main window.
  pendlor::foundation::TRideOutcome rideOutcome;
  zent::testing::TempFolder folder{"windows"};
  zent::testing::TempFolder pipes{"windows-pipes"};
  zent::testing::TempFolder buses{"windows-can"};
  zent::testing::RecordingBoxes boxes;
  std::unique_ptr<TUnattendedBoxes> unattended;
  zent::testing::ScriptedModalRunner modal;
  std::vector<std::u16string> saved;
  size_t firstLogLine = 0;
  int terminations = 0;
};

} // namespace windowstest
