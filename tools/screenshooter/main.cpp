// Opens every window of the program offscreen, against simulated sensors run as a process of
// their own, and writes one PNG file per window and state into the folder given; then prints the
// folder and the files. A fixture for people who want to look at the windows, not a program
// feature.
//   screenshooter FOLDER SENSORSIM [NET]      (NET: the hosts' first three bytes, 127.0.0 by default)
// The program's settings and data live in FOLDER/work (XDG_DATA_HOME and HOME point there).
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitZentCAN.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormAbout.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTable.h"
#include "pendlor/windows/UnitFormTavoSplashWin.h"
#include "pendlor/windows/UnitFormTavoSplashWinTavoTessel.h"
#include "pendlor/windows/UnitFormTestRideModeSelection.h"
#include "platform/process/Utf16.h"
#include "tests/support/LogLines.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/ScriptedModalRunner.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/SimulatedAnalyzers.h"
#include "tests/support/TextFit.h"
#include "tests/support/WidgetGrab.h"
#include "tests/support/WindowMessagePump.h"
#include "tools/analyzersim/B47Image.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::foundation;
using namespace pendlor::windows;
namespace fs = std::filesystem;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

// The three simulated sensor systems, one UDP host each (NET.2 to NET.4): the run command's two
// function areas, seven function areas, and three areas of which two share an address.
std::string TwoAreas, SevenAreas, DuplicateAreas;

void AddSensor(std::vector<std::string>& options, int utp, long serial, int area) {
  options.insert(options.end(), {"--sensor", std::to_string(utp) + ":" + std::to_string(serial), "--function-area",
                                 std::to_string(area) + ":" + std::to_string(area), "--categories", "1,2"});
}

std::vector<std::string> SimulatorOptions() {
  std::vector<std::string> options;
  // The first host is the one SensorsimHost names; the others follow as options.
  AddSensor(options, 1, 11000001, 1);
  AddSensor(options, 2, 11000002, 1);
  AddSensor(options, 3, 11000003, 2);
  options.insert(options.end(), {"--group", "1,2", "--udp", SevenAreas});
  for (int utp = 1; utp <= 8; ++utp) AddSensor(options, utp, 22000000 + utp, utp == 1 ? 1 : utp - 1);
  options.insert(options.end(), {"--group", "1,2", "--udp", DuplicateAreas});
  for (int utp = 1; utp <= 3; ++utp) AddSensor(options, utp, 33000000 + utp, utp == 1 ? 1 : 2);
  return options;
}

std::string RideIni(const std::string& address) {
  return "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nShowIntro=0\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\n"
         "InterrogateUDP=1\r\nInterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
         "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
         address + "/32\r\n";
}

std::string SizeText(const QSize& size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

void Settle(int ms = 50) { zent::testing::ProcessEventsUntil([] { return false; }, ms); }

class Screenshots {
public:
  explicit Screenshots(fs::path folder) : fFolder(std::move(folder)) {}

  // The widget shown and drawn, its texts checked at its size and at its minimum size; a widget
  // shown only for the picture is hidden again.
  void Shot(QWidget& widget, const std::string& name) {
    const bool wasVisible = widget.isVisible();
    widget.show();
    Settle();
    const fs::path path = fFolder / (name + ".png");
    if (zent::testing::GrabWidgetToPng(widget, path.string())) {
      files.push_back(path.filename().string() + "  " + SizeText(widget.size()) + ", minimum " +
                      SizeText(widget.minimumSize().isEmpty() ? widget.size() : widget.minimumSize()));
    } else {
      failures.push_back(name);
    }
    CheckTexts(widget, name);
    // A window without a minimum has only the size it opens with.
    const QSize opened = widget.size();
    if (!widget.minimumSize().isEmpty() && widget.minimumSize() != opened) {
      widget.resize(widget.minimumSize());
      Settle();
      CheckTexts(widget, name + " at its minimum size " + SizeText(widget.size()));
      widget.resize(opened);
      Settle();
    }
    if (!wasVisible) widget.hide();
  }
  void CheckTexts(QWidget& widget, const std::string& name) {
    const std::vector<std::string> problems = zent::testing::TextFitProblems(widget, name);
    for (const std::string& problem : problems) std::fprintf(stderr, "screenshots: text cut: %s\n", problem.c_str());
    if (!problems.empty()) failures.push_back(name + ": a text is cut");
  }
  void Missing(const std::string& name, const std::string& why) {
    failures.push_back(name);
    std::fprintf(stderr, "screenshots: %s: %s\n", name.c_str(), why.c_str());
  }

  std::vector<std::string> files, failures;

private:
  fs::path fFolder;
};

class Session {
public:
  Session(fs::path folder, const std::string& sensorsim) : shots(folder), fWork(folder / "work") {
    fs::remove_all(fWork);
    fs::create_directories(fWork / "home" / "Documents");
    setenv("XDG_DATA_HOME", fWork.c_str(), 1);
    setenv("HOME", (fWork / "home").c_str(), 1);
    // The analyzer ride's virtual CAN bus lies in the work folder.
    fs::create_directories(fWork / "can");
    fs::permissions(fWork / "can", fs::perms::owner_all);
    setenv("ZENT_CAN_BUS_DIR", (fWork / "can").c_str(), 1);
    setenv("ZENT_CAN_BUS", "screenshots", 1);
    InitializeUnitZentSystem();
    ExeDDir = ApplDataDDir = fromUtf8(fWork.string()) + u"/";
    UserDocsDDir = ApplDataDDir + u"rides/";
    ExeName = u"Pendlor";
    pendlor::comm::ComPortNames.Clear();
    TFormTestRideModeSelection::ComPortCountOverride() = 0;
    // Fourteen sensors on three hosts take some seconds to come up on a loaded machine.
    fSim = std::make_unique<zent::testing::SensorsimHost>(sensorsim, TwoAreas, std::vector<zent::testing::SensorsimHost::Sensor>{},
                                                          zent::testing::SensorsimHost::startBoundMs, SimulatorOptions());
  }
  ~Session() {
    form.reset();
    CloseProcessWin();
    CloseSplashWindows();
    CloseLogWindow();
    TavoIni.reset();
    if (fSim) fSim->stop();
    FinalizeUnitZentSystem();
  }

  // The settings of the sensor system at the address, then a window made and activated.
  void OpenWindow(const std::string& address, std::vector<std::u16string> params, bool answerNotices = true,
                  const std::string& ini = {}) {
    form.reset();
    CloseLogWindow();
    SetCmdLineParams(std::move(params));
    std::ofstream(fWork / "Pendlor.ini", std::ios::binary) << (ini.empty() ? RideIni(address) : ini);
    TavoIni = std::make_unique<TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    CreateLogWindow(u"Log window of Pendlor", false, u"");
    form = std::make_unique<TFormMain>(TRunMode::Attended);
    TavoIni->TavoIniFileWriteProc = nullptr;
    if (answerNotices) {
      modal.Answer(mrOk); // the time notice
      modal.Answer(mrNo); // the mode notice
    }
    form->show();
    form->FormActivate();
    Settle();
  }
  // A dialog of the window, drawn before it is answered.
  void ShootDialog(const std::string& name, int result, std::function<void(QDialog&)> work = nullptr) {
    modal.steps.push_back([this, name, result, work = std::move(work)](QDialog& dialog) {
      if (work) work(dialog);
      shots.Shot(dialog, name);
      return result;
    });
  }
  // The metadata window filled in and confirmed; drawn first when a name is given.
  void AnswerMetadata(const std::string& shotName = {}) {
    modal.Work([this, shotName](QDialog& dialog) {
      auto* found = dynamic_cast<TFormMetadata*>(&dialog);
      if (found == nullptr) {
        shots.Missing("metadata", "not the metadata window: " + dialog.objectName().toStdString());
        return;
      }
      TFormMetadata& metadata = *found;
      metadata.EditLocation->setText(QStringLiteral("Ringstrasse"));
      metadata.EditCustomer->setText(QStringLiteral("City Lines"));
      metadata.EditVehicleType->setText(QStringLiteral("Bus"));
      metadata.Model().SetUffRootDDir(UserDocsDDir);
      if (!shotName.empty()) shots.Shot(metadata, shotName);
      metadata.done(mrOk);
    });
  }
  // The start scans for the sensors, listening a fixed time; on a loaded machine the simulator
  // may answer after it and the start finds none. It is started again then, up to three times
  // (the metadata window's answer waits for the start that gets that far).
  bool TriggerStart() {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const size_t before = FormZentLog() ? FormZentLog()->Log().Lines().size() : 0;
      form->ActionStartTestRide->trigger();
      Settle();
      if (form->TestRideStartSuccessful() ||
          zent::testing::LastSensorCountLine(zent::testing::LogLinesFrom(before)) != zent::testing::NoSensorCounted)
        break;
      std::fprintf(stderr, "screenshots: the start's scan found no sensor: started again\n");
    }
    return form->TestRideStartSuccessful();
  }
  bool StartRide(const std::string& metadataShot = {}) {
    AnswerMetadata(metadataShot);
    return TriggerStart();
  }
  bool Wait(const std::function<bool()>& condition, int ms = 15000) {
    return zent::testing::ProcessEventsUntil(condition, ms);
  }
  std::u16string Cell(int faNo, int row, int col) {
    TProtocolRow* r = form->Rows().GetProtocolRowPtr(faNo, row);
    return r == nullptr ? u"" : (*r)[static_cast<size_t>(col)];
  }
  void Key(int key) {
    const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    form->FormKeyDown(event);
    Settle();
  }
  zent::testing::SensorsimHost& Sim() { return *fSim; }
  const fs::path& Work() const { return fWork; }

  zent::testing::RecordingBoxes boxes;
  zent::testing::ScriptedModalRunner modal;
  Screenshots shots;
  std::unique_ptr<TFormMain> form;

private:
  fs::path fWork;
  std::unique_ptr<zent::testing::SensorsimHost> fSim;
};

void SmallWindows(Session& s) {
  auto* plain = new TFormTavoSplashWin;
  s.shots.Shot(*plain, "splash");
  auto* tessel = new TFormTavoSplashWinTavoTessel;
  s.shots.Shot(*tessel, "splash-tessel");
  auto* offline = new TFormTavoSplashWinTavoTessel;
  offline->AdaptToOfflineMode(UserDocsDDir + u"20261217_093000/Protocol.plr");
  s.shots.Shot(*offline, "splash-offline");
  CloseSplashWindows();
  TFormAbout about;
  s.shots.Shot(about, "about");
  ShowProcessWin(u"Pendlor", u"Querying TAVO TESSEL system", true);
  if (TFormTavoAnaProcessWin* busy = FormTavoAnaProcessWin()) s.shots.Shot(*busy, "busy-window");
  else s.shots.Missing("busy-window", "no busy window");
  CloseProcessWin();
}

// The two-door ride: the notices and the mode selection on the way, a door open with running
// counts, the statistics and the metadata window; its protocol is loaded offline at the end.
std::u16string TwoDoorRide(Session& s) {
  s.ShootDialog("time-notice", mrOk);
  s.ShootDialog("mode-notice", mrYes);
  // The mode selection in both modes; the ride goes on in the test-ride mode.
  s.modal.steps.push_back([&s](QDialog& dialog) {
    auto* selection = dynamic_cast<TFormTestRideModeSelection*>(&dialog);
    if (selection == nullptr) {
      s.shots.Missing("mode-selection-test-ride", "not the mode selection: " + dialog.objectName().toStdString());
      return mrOk;
    }
    s.shots.Shot(*selection, "mode-selection-test-ride");
    selection->RadioButtonVerification->click();
    s.shots.Shot(*selection, "mode-selection-verification");
    selection->RadioButtonTestRide->click();
    return mrOk;
  });
  s.OpenWindow(TwoAreas, {}, false);
  s.shots.Shot(*s.form, "main-idle");
  if (FormZentLog()) s.shots.Shot(*FormZentLog(), "log-window");
  if (!s.StartRide("metadata")) {
    s.shots.Missing("main-ride", "the ride did not start");
    return u"";
  }
  // Door 1 through the simulator's script: it opens, counts one passenger every 400 ms, closes.
  s.Sim().command("ride 1 8 400");
  auto counted = [&] { return StrToIntDef(s.Cell(1, 1, 5), 0) >= 3 && s.Cell(1, 1, 3).empty(); };
  if (s.Wait(counted)) s.shots.Shot(*s.form, "main-ride");
  else s.shots.Missing("main-ride", "door 1 did not count");
  s.Wait([&] { return s.form->ResultRowNo(1) == 0 && !s.Cell(1, 1, 3).empty(); });
  s.Sim().command("ride 3 3 40");
  s.Wait([&] { return s.form->ResultRowNo(2) == 0 && !s.Cell(2, 1, 3).empty(); });
  // The operator's own counts for the statistics.
  s.form->SetGridCell(1, ManualInCol, u"9");
  s.form->SetGridCell(1, ManualOutCol, u"4");

  TFormStatistics statistics(*s.form, s.form.get());
  FormStatistics = &statistics;
  s.form->CalculateStatisticsAndUpdateWindow(0);
  s.shots.Shot(statistics, "statistics-total");
  statistics.PanelDoorClick(1);
  s.shots.Shot(statistics, "statistics-door-1");
  FormStatistics = nullptr;

  s.form->ActionStopTestRide->trigger();
  Settle();
  return s.form->ProtocolFilePath();
}

// The metadata window of a crane-runway test (developer mode), on its first page of doors.
void CraneRunwayMetadata(Session& s) {
  s.modal.Answer(mrOk); // the time notice
  s.modal.Answer(mrOk); // the mode selection, shown at once in developer mode
  s.OpenWindow(TwoAreas, {u"/KALMIR", u"/CRANERUNWAYTEST"}, false);
  if (!s.form->CraneRunwayTest()) {
    s.shots.Missing("metadata-crane-runway", "no crane-runway test");
    return;
  }
  // Drawn as the ride's start shows it, with the doors found.
  s.modal.steps.push_back([&s](QDialog& dialog) {
    auto* metadata = dynamic_cast<TFormMetadata*>(&dialog);
    if (metadata == nullptr) return mrCancel;
    metadata->Model().SetUffRootDDir(UserDocsDDir);
    // A door width typed in, so that the edits show the widest values they take.
    metadata->LMDEditDoorWidth[1]->setText(QStringLiteral("1250"));
    s.shots.Shot(*metadata, "metadata-crane-runway");
    return mrOk;
  });
  if (s.TriggerStart()) s.form->ActionStopTestRide->trigger();
}

void SevenDoors(Session& s) {
  s.OpenWindow(SevenAreas, {});
  if (!s.StartRide() || s.form->FACount() != 7) {
    s.shots.Missing("main-page-2", "the ride of seven doors did not start");
    return;
  }
  s.Key(Qt::Key_F5);
  s.shots.Shot(*s.form, "main-page-2");
  s.form->ActionStopTestRide->trigger();
}

void DuplicateSelection(Session& s) {
  s.OpenWindow(DuplicateAreas, {u"/FUNCTIONAREAEXCLUSION"});
  s.ShootDialog("selection-table-duplicate", mrCancel, [](QDialog& dialog) {
    if (auto* table = dynamic_cast<TFormTavo5FASelectionTable*>(&dialog)) {
      table->FormActivate();
      table->resize(900, 260);
    }
  });
  const size_t before = s.shots.files.size();
  s.form->ActionStartTestRide->trigger();
  if (s.shots.files.size() == before) s.shots.Missing("selection-table-duplicate", "no selection table");
}

namespace can = zent::analyzersim::can;

// A TAVO 4 ride over "CANusb" with the simulated CAN-TAVO analyzer (two function areas of two
// sensors each) on the work folder's virtual bus: door 1 open and its signals shown.
void AnalyzerRide(Session& s) {
  const fs::path plain = s.Work() / "combinations.txt";
  std::ofstream(plain, std::ios::binary) << zent::testing::SimulatedCombinations;
  int32_t errorNo = 0;
  if (!pendlor::analyzer::EncodeTextFile(fromUtf8(plain.string()), ApplDataDDir + u"TAVO-B47-Windows.tuc", errorNo)) {
    s.shots.Missing("main-analyzer-signals", "no element-combination list");
    return;
  }
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  pendlor::comm::CANDLLName = u"CANUSB.DLL";
  pendlor::comm::InitializeUnitTavoCANCl();
  using zent::testing::CanSensorAt;
  const can::SensorSetup setups[] = {CanSensorAt(0x12340, 1, 1), CanSensorAt(0x12341, 1, 2), CanSensorAt(0x12350, 2, 1),
                                     CanSensorAt(0x12351, 2, 2)};
  can::Analyzer analyzer{0x100, {can::FASetup{1, 500, {setups[0], setups[1]}}, can::FASetup{2, 500, {setups[2], setups[3]}}}};
  // The analyzer's CANTU firmware 5.93, which the ride needs at least.
  analyzer.image().put8(zent::analyzersim::flash::Kernel1SectorInfo + 16, 5);
  analyzer.image().put8(zent::analyzersim::flash::Kernel1SectorInfo + 17, 93);
  can::Sensor sensors[] = {can::Sensor{setups[0]}, can::Sensor{setups[1]}, can::Sensor{setups[2]}, can::Sensor{setups[3]}};
  s.modal.Answer(mrOk); // the time notice
  s.OpenWindow({}, {}, false,
               "[TAVO]\r\nTAVOTessel=0\r\n[GUI]\r\nShowIntro=0\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\n"
               "InterrogateUDP=0\r\nInterrogateCAN=1\r\nInterrogateCom=0\r\n");
  TavoIni->CANBaudRate = 500;
  TavoIni->CANWaitingForIniData = zent::testing::CanAnswerWindowMs;
  TavoIni->InterrogateCAN = true;
  can::BusPeer peer("screenshots", 500000);
  peer.add(&analyzer);
  for (can::Sensor& sensor : sensors) peer.add(&sensor);
  peer.start();
  s.modal.Work([](QDialog& dialog) {
    if (auto* query = dynamic_cast<pendlor::comm::TFormAnaQueryOptions*>(&dialog)) query->ButtonOkClick();
    else dialog.done(mrCancel);
  });
  s.AnswerMetadata();
  s.form->ActionStartTestRide->trigger();
  Settle();
  if (!s.form->TestRideStartSuccessful()) {
    s.shots.Missing("main-analyzer-signals", "the analyzer ride did not start");
  } else {
    sensors[0].setSignalValues({4095, 2048, 1024});
    sensors[1].setSignalValues({512, 3000, 200});
    // Door 1 opens: wing positions 100.
    for (const can::Frame& frame : can::splitUtpOverCt(0x100, 'D', 0x10, std::string{1, '\x64', '\x64', 0, 0, 0, 0}))
      peer.inject(frame);
    s.Wait([&] { return s.form->Rows().GetProtocolRowCount(1) == 1; }, 5000);
    s.Key(Qt::Key_F9);
    Settle(600); // cycles into the signal window
    if (s.form->PanelSignalDisplay->isVisible()) s.shots.Shot(*s.form, "main-analyzer-signals");
    else s.shots.Missing("main-analyzer-signals", "no signal display");
    s.form->ActionStopTestRide->trigger();
  }
  peer.stop();
  s.form.reset(); // its CAN interface with it
  pendlor::comm::FinalizeUnitTavoCANCl();
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
}

void Offline(Session& s, const std::u16string& protocol) {
  if (protocol.empty()) {
    s.shots.Missing("main-offline", "no ride to load");
    return;
  }
  s.OpenWindow(TwoAreas, {protocol}, false);
  s.shots.Shot(*s.form, "main-offline");
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: screenshooter FOLDER SENSORSIM [NET]\n");
    return 2;
  }
  const std::string net = argc == 4 ? argv[3] : "127.0.0";
  TwoAreas = net + ".2";
  SevenAreas = net + ".3";
  DuplicateAreas = net + ".4";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const fs::path folder = fs::absolute(argv[1]);
  fs::create_directories(folder);
  std::vector<std::string> files, failures;
  try {
    Session session(folder, argv[2]);
    SetCmdLineParams({});
    TavoIni = std::make_unique<TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    CreateLogWindow(u"Log window of Pendlor", false, u"");
    SmallWindows(session);
    const std::u16string protocol = TwoDoorRide(session);
    CraneRunwayMetadata(session);
    SevenDoors(session);
    DuplicateSelection(session);
    AnalyzerRide(session);
    Offline(session, protocol);
    files = session.shots.files;
    failures = session.shots.failures;
    for (const auto& shown : session.modal.shown) std::fprintf(stderr, "screenshots: dialog %s\n", shown.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screenshots: %s\n", e.what());
    failures.push_back(e.what());
  }
  std::printf("%s\n", folder.string().c_str());
  for (const auto& file : files) std::printf("  %s\n", file.c_str());
  for (const auto& failure : failures) std::fprintf(stderr, "screenshots: failed: %s\n", failure.c_str());
  return failures.empty() ? 0 : 1;
}
