/*
 * Drives the main window through its public calls and checks what it leaves behind: its own state,
 * the shared settings in TavoIni, the log, the recorded dialogs and Pendlor.ini on disk. A test
 * first builds the settings with makeSettings, since the window reads and even changes them while
 * it is created. Creation probes and scripted dialog answers must likewise be in place before the
 * call that uses them. Most work on screen happens in the first FormActivate, so the dialog tests
 * call it explicitly. Tests of stored values close the window first and then read the ini file
 * afresh.
 */
#include "pendlor/windows/UnitFormMain.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/windows/UnitFormTestRideModeSelection.h"
#include "tests/pendlor/windows/WindowsFixture.h"

namespace windowstest {
namespace {

using FormMainTest = WindowsTest;

// Callers pass 254 because that address survives creation with this generation, while 253 would be
// turned into 252.
std::string tesselIni(int ownAddr) {
  return "[TAVO]\r\nTAVOTessel=1\r\n[Com interface interrogation]\r\nComOwnTAVOAddr=" + std::to_string(ownAddr) + "\r\n";
}

TEST_F(FormMainTest, PcAddressFollowsTheGeneration) {
  struct Case {
    bool tessel;
    int iniAddr;
    int expected;
  } cases[] = {{false, 253, 254}, {true, 253, 252}, {true, 254, 254}};
  // The switches are read before the sensor system is made: a creation that stops there keeps
  // the library out of this test.
  TFormMain::CreationProbe() = [] { throw std::runtime_error("stop before the sensor system"); };
  // The probe is set once and serves all three rounds. Its exception does not escape makeForm, so
  // the window can still be questioned afterwards.
  for (const Case& c : cases) {
    makeSettings({}, std::string(c.tessel ? "[TAVO]\r\nTAVOTessel=1\r\n" : "") +
                         "[Com interface interrogation]\r\nComOwnTAVOAddr=" + std::to_string(c.iniAddr) + "\r\n");
    // Shows that loading keeps the raw value, so the change checked after makeForm comes from the
    // window's creation. For example, 253 is still 253 here and then becomes 254 without Tessel or
    // 252 with it.
    ASSERT_EQ(TavoIni->ComOwnTAVOAddr, c.iniAddr);
    auto form = makeForm();
    EXPECT_EQ(TavoIni->ComOwnTAVOAddr, c.expected) << c.tessel << " " << c.iniAddr;
    EXPECT_EQ(form->UtpPcAddrUsage(), c.expected == 254);
    // Switching the usage off writes 252 straight into the shared settings, whichever address the
    // case had before.
    form->SetUtpPcAddrUsage(false);
    EXPECT_EQ(TavoIni->ComOwnTAVOAddr, 252);
  }
}

// A count above the cap is not cut down to it but reads as zero: with Tessel 33 gives 0 and 32
// stays 32, without it 9 gives 0 and 8 stays 8. The generation is switched on the living window,
// so the cap must follow TavoIni at the time of use and not a value kept from creation.
TEST_F(FormMainTest, CountsAboveTheCapReadAsZero) {
  struct Case {
    bool tessel;
    uint8_t sensors, fas;
    uint8_t sensorsRead, fasRead;
  } cases[] = {{true, 33, 17, 0, 0}, {false, 9, 5, 0, 0}, {true, 32, 16, 32, 16}, {false, 8, 4, 8, 4}};
  makeSettings();
  auto form = makeForm();
  for (const Case& c : cases) {
    TavoIni->TAVOTessel = c.tessel;
    form->SetSenCount(c.sensors);
    form->SetFACount(c.fas);
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(form->SenCount(), c.sensorsRead) << int(c.sensors);
    EXPECT_EQ(form->FACount(), c.fasRead) << int(c.fas);
  }
  // Six fits the Tessel cap of 16, yet the GUI count stops at 4 and both lookups answer 0 for 5.
  TavoIni->TAVOTessel = true;
  form->SetFACount(6);
  EXPECT_EQ(form->FACountGUI(), 4);
  EXPECT_EQ(form->GetFANo(1), 1);
  EXPECT_EQ(form->GetFANo(5), 0);
  EXPECT_EQ(form->GetFANoGUI(4), 4);
  EXPECT_EQ(form->GetFANoGUI(5), 0);
  EXPECT_EQ(form->GetCraneRunwayTestRefInCount(0), 0);
}

TEST_F(FormMainTest, HistoryShowsRidesWithAProtocolAndRewritesOnlyTheirKeys) {
  writeFile("r1/Protocol.plr");
  writeFile("r2/x.txt");
  writeFile("r3/Protocol.plr");
  const std::string ini = "[Test Rides]\r\n1=" + toUtf8(dir()) + "r1/\r\n2=" + toUtf8(dir()) + "r2/\r\n3=" +
                          toUtf8(dir()) + "r3/\r\n";
  makeSettings({}, ini);
  auto form = makeForm();
  // Row 0 is the fixed entry for a new ride, and r2 has no protocol file, so three stored folders
  // give 1 + 2 rows.
  ASSERT_EQ(form->ListBoxTestRides->count(), 3);
  EXPECT_EQ(form->ListBoxTestRides->item(0)->text(), QStringLiteral("New test ride"));
  EXPECT_EQ(form->ListBoxTestRides->item(1)->text().toStdU16String(), dir() + u"r1/");
  EXPECT_EQ(form->ListBoxTestRides->item(2)->text().toStdU16String(), dir() + u"r3/");
  EXPECT_EQ(form->SelectTestRideHistoryItem(2), 2);
  // Row 7 does not exist, so the selection stays at 2, the row chosen just before.
  EXPECT_EQ(form->SelectTestRideHistoryItem(7), 2);
  // Closing writes the two remaining rides to keys 1 and 2. Key 3 is neither removed nor emptied,
  // so r3 then stands in the file twice.
  form->close();
  EXPECT_TRUE(ProgramClosing);
  TZentIniFile read(dir() + u"Pendlor.ini", false);
  EXPECT_EQ(read.ReadString(u"Test Rides", u"1", u""), dir() + u"r1/");
  EXPECT_EQ(read.ReadString(u"Test Rides", u"2", u""), dir() + u"r3/");
  EXPECT_EQ(read.ReadString(u"Test Rides", u"3", u""), dir() + u"r3/"); // its old value
  EXPECT_TRUE(boxes.shown.empty());
}

// The history holds three rides below the fixed row. Pushing a fourth gives new/ride, r1, r2 and
// drops r3, so the count is 4 before and after. The pushed folder was never given a protocol file,
// so pushing does not ask for one as loading does.
TEST_F(FormMainTest, PushedRideGoesFirstAndTheOldestDrops) {
  for (const char* r : {"r1", "r2", "r3"}) writeFile(std::string(r) + "/Protocol.plr");
  makeSettings({}, "[Test Rides]\r\n1=" + toUtf8(dir()) + "r1/\r\n2=" + toUtf8(dir()) + "r2/\r\n3=" + toUtf8(dir()) + "r3/\r\n");
  auto form = makeForm();
  form->SetUffDDir(dir() + u"new/ride/");
  form->PushTestRideHistory();
  ASSERT_EQ(form->ListBoxTestRides->count(), 4);
  EXPECT_EQ(form->ListBoxTestRides->item(1)->text().toStdU16String(), dir() + u"new/ride/");
  EXPECT_EQ(form->ListBoxTestRides->item(3)->text().toStdU16String(), dir() + u"r2/");
  EXPECT_EQ(form->ListBoxTestRides->currentRow(), 1);
}

TEST_F(FormMainTest, UffDDirNeedsTwoLevelsBelowTheRoot) {
  makeSettings();
  auto form = makeForm();
  // Both values are kept from before the loop because a refused path must change neither of them;
  // otherwise ride folder and root would no longer belong together.
  const std::u16string root = form->UffRootDDir();
  const std::u16string ride = form->UffDDir();
  for (const std::u16string path : {u"/data/", u"/data", u"C:\\Data\\", u"/"}) {
    form->SetUffDDir(path);
    EXPECT_EQ(form->UffDDir(), ride) << toUtf8(path);
    EXPECT_EQ(form->UffRootDDir(), root) << toUtf8(path);
  }
  // The root is the ride folder without its last two levels: dropping ride1 and rides leaves
  // /data/. A path with a single folder, such as C:\Data\, has no second level to drop and is
  // refused.
  form->SetUffDDir(u"/data/rides/ride1/");
  EXPECT_EQ(form->UffDDir(), u"/data/rides/ride1/");
  EXPECT_EQ(form->UffRootDDir(), u"/data/");
  form->SetUffDDir(u"C:\\Data\\Ride\\");
  EXPECT_EQ(form->UffRootDDir(), u"C:\\");
}

TEST_F(FormMainTest, ExceptionInCreationIsLoggedBoxedAndEndsTheProgram) {
  makeSettings();
  TFormMain::CreationProbe() = [] { throw std::runtime_error("no memory left"); };
  auto form = makeForm();
  EXPECT_TRUE(logHas(u"FormMain.FormCreate: no memory left")) << logText();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], u"FormMain.FormCreate: no memory left");
  EXPECT_TRUE(ProgramClosing);
  EXPECT_EQ(terminations, 1);
  // A closing program does not run the first activation.
  form->FormActivate();
  EXPECT_TRUE(modal.shown.empty());
}

TEST_F(FormMainTest, FirstActivationWithoutTesselShowsOnlyTheTimeNotice) {
  makeSettings();
  auto form = makeForm();
  EXPECT_TRUE(form->FirstFormActivation());
  form->FormActivate();
  EXPECT_EQ(modal.shown, std::vector<std::string>{"FormTimestamp"});
  EXPECT_EQ(modal.captions[0], u"Time balance");
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
  EXPECT_TRUE(form->ButtonStart->isDefault());
  EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - TAVO 4 - Test Ride (with UFF Recording)")))
      << form->windowTitle().toStdString();
  const std::vector<std::u16string> wanted = {u"TAVOTessel=false",        u"OfflineMode=false",
                                              u"UffRecording=true",       u"UtpPcAddrUsage=true",
                                              u"NoScan=false",            u"FunctionAreaExclusion=false",
                                              u"DoorStateControl=false",  u"DoorStateRecording=false",
                                              u"CraneRunwayTest=false"};
  // The copy in a local keeps the iterators valid. Each search starts at the line found last, so
  // the switches must be logged in this order, though other lines may stand between them.
  auto lines = log();
  auto at = lines.begin();
  for (const auto& line : wanted) {
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << toUtf8(line) << "\n" << logText();
  }
  // Only the first activation does its work.
  form->FormActivate();
  EXPECT_EQ(modal.shown.size(), 1u);
  EXPECT_FALSE(form->ComputerAndUserNamePlr().empty());
  // The OS name ends in the blank of an empty service pack; the protocol's text does not, since
  // the protocol file's reader would drop it.
  ASSERT_FALSE(form->OSVerAndNameStrPlr().empty());
  EXPECT_NE(form->OSVerAndNameStrPlr().back(), u' ');
  EXPECT_EQ(form->OSVerAndNameStrPlr() + u" ", OSVersionStr + u" " + OSName);
}

TEST_F(FormMainTest, AutomaticModeShowsNoNoticeAndNoModeDialog) {
  makeSettings({u"/auto", u"/TAVOTessel"});
  // This probe returns, so it does not stop creation as a throwing one would.
  TFormMain::CreationProbe() = [] {};
  auto form = makeForm();
  EXPECT_TRUE(form->AutomaticMode());
  form->FormActivate();
  EXPECT_TRUE(modal.shown.empty());
  // Compares the two switches with each other, as the settings text here names no interface: the
  // one must be the opposite of the other.
  EXPECT_TRUE(form->UseVantel() == !TavoIni->InterrogateCom);
  // Message dialogs are only logged.
  form->ErrorDlg(u"a message dialog");
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_TRUE(logHas(u"a message dialog"));
}

TEST_F(FormMainTest, SettingsAreWrittenBackAfterTheWindowIsGone) {
  makeSettings({}, "[Ethernet]\r\nIPAddress=127.0.0.7\r\n");
  {
    // Built in a block of its own so that the window is destroyed before the settings are. The
    // write-back must therefore work without the window.
    TFormMain form(TRunMode::Attended); // installs its write-back
    form.SetUffDDir(dir() + u"rides/day/ride/");
    form.close();
    EXPECT_TRUE(ProgramClosing);
  }
  EXPECT_EQ(TavoIni->LastSignalFolder, dir() + u"rides/");
  TavoIni.reset(); // the settings' end runs the window's write-back
  TZentIniFile read(dir() + u"Pendlor.ini", false);
  const std::pair<const char16_t*, const char16_t*> keys[] = {
      {u"TAVO", u"TAVOTessel"},
      {u"CAN interface", u"CANBaudRate"},
      {u"Ethernet", u"IPSuppressGlobalBroadcast"},
      {u"Ethernet", u"IPAddNetworks"},
      {u"Device interrogation", u"InterrogateUDP"},
      {u"Com interface interrogation", u"InterrogatedComPorts"},
      {u"Com interface interrogation", u"ComBaudRatesInterrogationTAVO"},
      {u"Com communication test IBIS", u"ComUseIneoFormatIBIS"},
      {u"Folders", u"LastSignalFolder"}};
  for (const auto& [section, key] : keys) EXPECT_TRUE(read.ValueExists(section, key)) << toUtf8(key);
  EXPECT_EQ(read.ReadString(u"Ethernet", u"IPAddress", u""), u"127.0.0.7");
  EXPECT_EQ(read.ReadString(u"Folders", u"LastSignalFolder", u""), dir() + u"rides/");
  // Keys of the settings' own write-back, and the language without a choice, stay out.
  EXPECT_FALSE(read.ValueExists(u"TAVO", u"TAVOB47SOnly"));
  EXPECT_FALSE(read.ValueExists(u"Language", u"LanguageFileName"));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FormMainTest, OfflineClosingBacksUpBothFilesWhenAskedTo) {
  writeFile("ride/Protocol.plr", "protocol");
  writeFile("ride/Report.csv", "report");
  // The refusal has to come first: the round answered with yes leaves the _Original files in the
  // folder, and the check that none exist would then fail.
  for (const bool yes : {false, true}) {
    makeSettings({dir() + u"ride/Protocol.plr"});
    auto form = makeForm();
    ASSERT_TRUE(form->OfflineMode());
    form->FormActivate(); // loads the protocol, which the closing then offers to write
    // Set after the activation, so that the answer is there for the question asked on closing.
    boxes.answers = {yes};
    form->close();
    ASSERT_FALSE(boxes.asked.empty()) << logText();
    EXPECT_EQ(boxes.asked.back(), u"Write protocol file and report file ?");
    EXPECT_EQ(std::filesystem::exists(folder.path / "ride/Protocol_Original.plr"), yes);
    EXPECT_EQ(std::filesystem::exists(folder.path / "ride/Report_Original.csv"), yes);
    EXPECT_TRUE(ProgramClosing);
  }
  std::ifstream copy(folder.path / "ride/Report_Original.csv");
  std::string text;
  std::getline(copy, text);
  EXPECT_EQ(text, "report");
}

// ---- With the Tessel generation: the library's default drivers ------------------------------

TEST_F(FormMainTest, TesselCreationActivatesTheDefaultDrivers) {
  makeSettings({}, tesselIni(254));
  auto form = makeForm();
  ASSERT_NE(form->Tavo5Sys(), nullptr);
  EXPECT_TRUE(form->Tavo5Sys()->Activated()) << logText();
  EXPECT_TRUE(logHas(u"Vantel activation")) << logText();
  EXPECT_TRUE(logHas(u"ActivateCan=false"));
  EXPECT_TRUE(logHas(u"Vantel activated successfully"));
  EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - TAVO TESSEL")));
  EXPECT_EQ(form->Tavo5Sys()->DestinationWindowHandle(), &form->MessageTarget());
}

TEST_F(FormMainTest, ModeNoticeLinkOpensTheSelection) {
  makeSettings({}, tesselIni(254));
  auto form = makeForm();
  // The dialogs open inside FormActivate, so answers are queued beforehand and in the order of
  // appearance. The third dialog gets work instead of a plain answer, because a mode has to be
  // picked in it.
  modal.Answer(mrOk);  // time balance
  modal.Answer(mrYes); // the link of the mode notice
  modal.Work([](QDialog& dialog) {
    // The cast to a reference throws if another dialog receives this work, so a wrong order cannot
    // pass unnoticed.
    auto& selection = dynamic_cast<TFormTestRideModeSelection&>(dialog);
    selection.RadioGroupTestRideModeClick(1);
    selection.done(mrOk);
  });
  form->FormActivate();
  EXPECT_EQ(modal.shown, (std::vector<std::string>{"FormTimestamp", "FormTestRideMode", "FormTestRideModeSelection"}));
  EXPECT_EQ(modal.captions[1], u"Test ride mode");
  EXPECT_EQ(modal.captions[2], u"Selection of test ride mode");
  EXPECT_FALSE(form->UffRecording());
  EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - Verification Counting (without UFF Recording)")));
  EXPECT_TRUE(logHas(u"UffRecording=false"));
}

TEST_F(FormMainTest, ModeNoticeOkKeepsTheDefaultEthernetDriver) {
  makeSettings({}, tesselIni(254));
  auto form = makeForm();
  modal.Answer(mrOk);
  // With mrNo the selection does not open, and the settings keep UDP on and Com off, which goes
  // with UseVantel being true.
  modal.Answer(mrNo);
  form->FormActivate();
  EXPECT_EQ(modal.shown, (std::vector<std::string>{"FormTimestamp", "FormTestRideMode"}));
  EXPECT_TRUE(TavoIni->InterrogateUDP);
  EXPECT_FALSE(TavoIni->InterrogateCom);
  EXPECT_TRUE(form->UseVantel());
}

// The one switch turns on both developer and expert mode. The time notice still comes first; only
// the mode notice between it and the selection is left out.
TEST_F(FormMainTest, DeveloperModeOpensTheSelectionDirectly) {
  makeSettings({u"/KALMIR"}, tesselIni(254));
  auto form = makeForm();
  EXPECT_TRUE(form->DeveloperMode());
  EXPECT_TRUE(form->ExpertMode());
  form->FormActivate();
  EXPECT_EQ(modal.shown, (std::vector<std::string>{"FormTimestamp", "FormTestRideModeSelection"}));
}

} // namespace
} // namespace windowstest
