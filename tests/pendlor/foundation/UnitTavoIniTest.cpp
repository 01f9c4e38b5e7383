/*
 * Tests the program settings, which are put together from defaults, the ini file and the command
 * line, and written back when the object is destroyed. The constructor reads its sources at once,
 * so each test sets the globals, the file and the parameters before it makes the object. A table
 * of cases covers reading, with the write-back switched off. Other tests let the destructor write
 * and then examine the file, including failures and a replaced write procedure. The last ones
 * cover helper functions and the filling of a combo box.
 */
#include "pendlor/foundation/UnitTavoIni.h"

#include <QComboBox>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/SavedProgramValues.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

// A program folder and data folder of its own, two COM ports on the PC, and the program's
// globals put back afterwards.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ExeDDir = ApplDataDDir = fromUtf8(folder.path.string()) + u"/";
    // A folder apart from the data folder, so a test can tell which of the two a default was taken
    // from.
    UserDocsDDir = fromUtf8((folder.path / "Docs").string()) + u"/";
    ExeName = u"Pendlor";
    pendlor::comm::ComPortNames.Clear();
    pendlor::comm::ComPortNames.Add(u"COM1");
    pendlor::comm::ComPortNames.Add(u"COM3");
    // Fixed to a point, so that "/CTF1.5" is read alike whatever the system's locale is.
    SetDecimalSeparator(u'.');
    // Filled before a test makes settings; Helpers expects seven entries in this global table.
    FillComBaudRateStrs();
  }

  void writeIni(const std::string& bytes) { std::ofstream(folder / "Pendlor.ini", std::ios::binary) << bytes; }
  std::string iniText() { return zent::testing::readFile(folder / "Pendlor.ini"); }
  // Made without a write-back, so that a test reads without writing.
  std::unique_ptr<TTavoIni> make(const std::vector<std::u16string>& argv) {
    // Has to come before the constructor, which evaluates the switches.
    SetCmdLineParams(argv);
    auto t = std::make_unique<TTavoIni>();
    // The destructor would otherwise write Pendlor.ini, which the next case or check would then
    // find.
    t->TavoIniFileWriteProc = nullptr;
    return t;
  }

  // Declared first and so destroyed last: the folder is still there while the members below are
  // taken down.
  zent::testing::TempFolder folder{"settings"};
  zent::testing::RecordingBoxes boxes;
  // Constructed before SetUp runs, so it can take the program's values before the fixture changes
  // them.
  zent::testing::SavedProgramValues saved;
};

std::vector<std::u16string> items(const TStringList& l) { return l.Items(); }

TEST_F(SettingsTest, FileAndCommandLineGiveTheProperties) {
  using V = std::vector<std::u16string>;
  // Each case pairs a file content and switches with a check of the resulting object. Where both
  // sources give a value, the cases show that a valid switch wins and an invalid one leaves the
  // file's value.
  struct Case {
    const char* name;
    std::string ini; // empty: no settings file
    V argv;
    std::function<void(const TTavoIni&)> check;
  } cases[] = {
      {"no file, no switches", "", {}, [&](const TTavoIni& t) {
         EXPECT_FALSE(t.ReadFromIniFile);
         EXPECT_FALSE(t.LanguageSupport);
         EXPECT_EQ(t.LanguageName, u"");
         EXPECT_EQ(t.LanguageLibFilePath, u"");
         EXPECT_EQ(t.CANBaudRate, 500);
         EXPECT_EQ(t.ComOwnTAVOAddr, 254);
         // Tells the default 254 from an address that was given, since the number alone cannot
         // show it.
         EXPECT_FALSE(t.ComOwnTAVOAddrSet);
         EXPECT_EQ(t.ComMinDevAddrInterrogation, 1);
         EXPECT_EQ(t.ComMaxDevAddrInterrogation, 4);
         EXPECT_TRUE(t.InterrogateCom && t.InterrogateCAN && t.InterrogateNOLF && t.InterrogateUDP);
         // Without a list in the file or a switch, the ports found on the PC are used.
         EXPECT_EQ(items(t.InterrogatedComPorts), (V{u"COM1", u"COM3"}));
         EXPECT_EQ(items(t.ComBaudRateStrsInterrogationIBIS), (V{u"1200", u"2400", u"4800", u"9600", u"14400", u"19200", u"38400"}));
         EXPECT_EQ(items(t.ComBaudRateStrsInterrogationTAVO), (V{u"38400"}));
         EXPECT_EQ(t.ComPortCommuTestIBIS, u"COM1");
         EXPECT_EQ(t.ComPortCommuTestTAVO, u"COM1");
         EXPECT_EQ(t.ComBaudRateStrCommuTestIBIS, u"1200");
         EXPECT_EQ(t.LastSignalFolder, UserDocsDDir);
         EXPECT_EQ(t.LastHexFileFolder, UserDocsDDir);
         EXPECT_EQ(t.DefFAWinRange, 2);
         EXPECT_EQ(t.FAGraphicsBackgrColor, 0xDFDFDFu);
         EXPECT_FLOAT_EQ(t.ComChrTimeFactor, 1.0f);
         EXPECT_EQ(t.IPAddressStr, u"0.0.0.0");
         EXPECT_TRUE(t.ShowIntro && t.SuppressLUMO4IdleState && t.ComSwitchToMaxBaudRate);
         EXPECT_EQ(t.PresetUTPBaudRate, 38400);
         EXPECT_FALSE(t.UseBluetoothComTunnel);
       }},
      {"invalid CAN rate in the file", "[CAN interface]\r\nCANBaudRate=300\r\n", {}, [](const TTavoIni& t) {
         EXPECT_TRUE(t.ReadFromIniFile);
         // 300 is no accepted rate, so the default holds. ReadFromIniFile above says only that the
         // file was read, not that its values were taken.
         EXPECT_EQ(t.CANBaudRate, 500);
       }},
      {"CAN rate switch", "[CAN interface]\r\nCANBaudRate=1000\r\n", {u"/CANBAUD250"}, [](const TTavoIni& t) { EXPECT_EQ(t.CANBaudRate, 250); }},
      {"invalid CAN rate switch", "[CAN interface]\r\nCANBaudRate=1000\r\n", {u"/CANBAUD300"}, [](const TTavoIni& t) { EXPECT_EQ(t.CANBaudRate, 1000); }},
      {"Nolf off", "[Device interrogation]\r\nInterrogateNOLF=0\r\n", {}, [](const TTavoIni& t) {
         EXPECT_FALSE(t.InterrogateNOLF);
         EXPECT_TRUE(t.InterrogateCAN);
       }},
      {"address clamps", "[Com interface interrogation]\r\nComMinDevAddrInterrogation=0\r\nComMaxDevAddrInterrogation=300\r\n", {},
       [](const TTavoIni& t) {
         // Device addresses are limited and not replaced by their defaults: 0 is raised to 1, and
         // 300 lowered to 239.
         EXPECT_EQ(t.ComMinDevAddrInterrogation, 1);
         EXPECT_EQ(t.ComMaxDevAddrInterrogation, 239);
       }},
      {"address switches", "", {u"/DMIN5", u"/DMAXx", u"/IMIN7", u"/TAMAX9"}, [](const TTavoIni& t) {
         EXPECT_EQ(t.ComMinDevAddrInterrogation, 5);
         // "/DMAXx" has no number, so the default of 4 stays, while the valid switches beside it
         // still count.
         EXPECT_EQ(t.ComMaxDevAddrInterrogation, 4);
         EXPECT_EQ(t.ComMinAddrCommuTestIBIS, 7);
         EXPECT_EQ(t.ComMaxAddrCommuTestTAVO, 9);
       }},
      {"COM off keeps the list", "", {u"/COM-", u"/COM2"}, [](const TTavoIni& t) {
         EXPECT_FALSE(t.InterrogateCom);
         // Once "/COM-" is given, the list of the later "/COM2" is not taken either.
         EXPECT_EQ(items(t.InterrogatedComPorts), (V{u"COM1", u"COM3"}));
       }},
      {"COM with a list", "", {u"/COM2"}, [](const TTavoIni& t) {
         EXPECT_TRUE(t.InterrogateCom);
         // The list from the switch replaces the default, and COM2 is accepted although the
         // fixture's PC has only COM1 and COM3.
         EXPECT_EQ(items(t.InterrogatedComPorts), (V{u"COM2"}));
         EXPECT_EQ(t.InterrogatedComPort(), u"COM2");
       }},
      {"list keys", "[Com interface interrogation]\r\nInterrogatedComPorts=COM1, 3,,COM4\r\nComBaudRatesInterrogationIBIS=9600,abc,38400\r\n", {},
       [](const TTavoIni& t) {
         // The bare 3 becomes COM3 and spaces are dropped. The empty entry and COM4 do not appear.
         EXPECT_EQ(items(t.InterrogatedComPorts), (V{u"COM1", u"COM3"}));
         // The entry that is no number is left out, and the valid ones keep their order.
         EXPECT_EQ(items(t.ComBaudRateStrsInterrogationIBIS), (V{u"9600", u"38400"}));
       }},
      {"language given", "", {u"/LDeutsch"}, [](const TTavoIni& t) {
         EXPECT_EQ(t.LanguageName, u"DEUTSCH");
         EXPECT_TRUE(t.LanguageSelected);
         EXPECT_TRUE(t.LanguageSupport);
       }},
      {"language path gives its name", "", {u"/L../lang/Italiano"}, [](const TTavoIni& t) { EXPECT_EQ(t.LanguageName, u"ITALIANO"); }},
      {"no language", "[Language]\r\nLanguageFileName=Deutsch\r\n", {u"/L"}, [](const TTavoIni& t) {
         EXPECT_FALSE(t.LanguageSupport);
         EXPECT_EQ(t.LanguageName, u"");
         // "/L" without a name counts as a selection, the selection of no language, and so
         // overrides the name in the file.
         EXPECT_TRUE(t.LanguageSelected);
       }},
      {"/L- is no language", "[Language]\r\nLanguageFileName=Deutsch\r\n", {u"/L-"}, [](const TTavoIni& t) {
         EXPECT_FALSE(t.LanguageSupport);
         EXPECT_EQ(t.LanguageName, u"");
       }},
      {"/LOGGING hides a later language", "[Language]\r\nLanguageFileName=Deutsch\r\n", {u"/LOGGING", u"/LFrancais"},
       [](const TTavoIni& t) {
         EXPECT_TRUE(t.LanguageSupport);
         // "/LOGGING" also begins with "/L" and is met first, so "/LFrancais" is not seen and the
         // name in the file holds. A bare "/L" after it is still found, as the next case shows.
         EXPECT_EQ(t.LanguageName, u"Deutsch");
         EXPECT_FALSE(t.LanguageSelected);
       }},
      {"/LOGGING before /L", "[Language]\r\nLanguageFileName=Deutsch\r\n", {u"/LOGGING", u"/L"},
       [](const TTavoIni& t) { EXPECT_FALSE(t.LanguageSupport); }},
      {"language key switches support on", "[Language]\r\nLanguageFileName=Deutsch\r\n", {}, [](const TTavoIni& t) {
         EXPECT_TRUE(t.LanguageSupport);
         EXPECT_FALSE(t.LanguageSelected);
         // The paths are formed from the folder and the name alone; neither file exists in this
         // test's folder.
         EXPECT_EQ(t.LanguageLibFilePath, ExeDDir + u"LIB_Deutsch.ZLF");
         EXPECT_EQ(t.LanguageApplFilePath, ExeDDir + u"Pendlor_Deutsch.ZLF");
       }},
      {"support off empties the name", "[Language]\r\nLanguageSupport=0\r\nLanguageFileName=Deutsch\r\n", {}, [](const TTavoIni& t) {
         EXPECT_FALSE(t.LanguageSupport);
         // The name is emptied even though its key is present, so an empty name goes together with
         // support switched off.
         EXPECT_EQ(t.LanguageName, u"");
       }},
      {"function-area range", "[FA window]\r\nDefFAWinRange=4\r\n", {}, [](const TTavoIni& t) { EXPECT_EQ(t.DefFAWinRange, 2); }},
      {"function-area range switch", "[FA window]\r\nDefFAWinRange=1\r\n", {u"/FAR3"}, [](const TTavoIni& t) { EXPECT_EQ(t.DefFAWinRange, 3); }},
      {"invalid range switch", "[FA window]\r\nDefFAWinRange=1\r\n", {u"/FAR4"}, [](const TTavoIni& t) { EXPECT_EQ(t.DefFAWinRange, 1); }},
      {"PC address switch", "", {u"/SENDADDR=17"}, [](const TTavoIni& t) {
         EXPECT_EQ(t.ComOwnTAVOAddr, 17);
         EXPECT_TRUE(t.ComOwnTAVOAddrSet);
       }},
      {"PC address usage wins", "", {u"/SENDADDR=17", u"/UTPPCADDRUSAGE"}, [](const TTavoIni& t) {
         EXPECT_EQ(t.ComOwnTAVOAddr, 254);
         // The address is the same as the default, but the flag shows that it was chosen by a
         // switch.
         EXPECT_TRUE(t.ComOwnTAVOAddrSet);
       }},
      {"PC address in the file", "[Com interface interrogation]\r\nComOwnTAVOAddr=20\r\n", {}, [](const TTavoIni& t) {
         EXPECT_EQ(t.ComOwnTAVOAddr, 20);
         EXPECT_TRUE(t.ComOwnTAVOAddrSet);
       }},
      {"invalid IP address", "[Ethernet]\r\nIPAddress=192.168.0.300\r\nIPAddNetworks=10.1.0.0/16\r\n", {}, [](const TTavoIni& t) {
         // 300 is above the 255 that one part of an address can hold, so the whole address is
         // dropped; the networks key beside it is still accepted.
         EXPECT_EQ(t.IPAddressStr, u"0.0.0.0");
         EXPECT_EQ(t.IPAddNetworksStr, u"10.1.0.0/16");
       }},
      {"IP address switches", "[Ethernet]\r\nIPAddress=10.0.0.5\r\n", {u"/IPADDNETWORKS=bad", u"/IPADDRESS=", u"/IPSUPPRESSGLOBALBROADCAST"},
       [](const TTavoIni& t) {
         // An empty switch value replaces the valid address in the file.
         EXPECT_EQ(t.IPAddressStr, u"0.0.0.0");
         EXPECT_EQ(t.IPAddNetworksStr, u"0.0.0.0");
         EXPECT_TRUE(t.IPSuppressGlobalBroadcast);
         EXPECT_FALSE(t.IPSuppressLocalSubnetBroadcasts);
       }},
      {"Bluetooth", "", {u"/BLUETOOTH"}, [](const TTavoIni& t) {
         EXPECT_TRUE(t.UseBluetoothComTunnel);
         // Without a rate the switch leaves the preset at 38400; the next case gives one. A rate
         // of 0 switches the tunnel off.
         EXPECT_EQ(t.PresetUTPBaudRate, 38400);
       }},
      {"Bluetooth with a rate", "", {u"/BLUETOOTH19200"}, [](const TTavoIni& t) {
         EXPECT_TRUE(t.UseBluetoothComTunnel);
         EXPECT_EQ(t.PresetUTPBaudRate, 19200);
       }},
      {"Bluetooth with no rate", "", {u"/BLUETOOTH0"}, [](const TTavoIni& t) { EXPECT_FALSE(t.UseBluetoothComTunnel); }},
      {"folders and library keep their case", "", {u"/SIG/home/Op/Sig Data", u"/CANDLL/opt/Can/libCanUsb.so", u"/IFAFa"},
       [](const TTavoIni& t) {
         EXPECT_EQ(t.LastSignalFolder, u"/home/Op/Sig Data");
         // Switches are compared without regard to case, but a library path must keep its own, as
         // file names can depend on it. A bare name is upper-cased, as the next case shows.
         EXPECT_EQ(t.CANDLL, u"/opt/Can/libCanUsb.so");
         EXPECT_EQ(t.LastFAFileFolder, u"Fa");
         EXPECT_EQ(t.LastS19FileFolder, UserDocsDDir);
       }},
      {"library name upper-cased", "", {u"/CANDLL-", u"/CANDLLcanusb.dll"}, [](const TTavoIni& t) { EXPECT_EQ(t.CANDLL, u"CANUSB.DLL"); }},
      {"empty folder key", "[Folders]\r\nLastSignalFolder=\r\nLastHexFileFolder=/data/Hex\r\n", {}, [](const TTavoIni& t) {
         // An empty key counts as not given, so the documents folder is used.
         EXPECT_EQ(t.LastSignalFolder, UserDocsDDir);
         EXPECT_EQ(t.LastHexFileFolder, u"/data/Hex");
       }},
      {"flags from file and switch", "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nUseingTessaro=1\r\nFAGraphicsBackgrColorIdx=0\r\n",
       {u"/TAVOTessel-", u"/SI-", u"/M+", u"/INST", u"/T", u"/CANEMU", u"/CTF1.5"}, [](const TTavoIni& t) {
         // The switch with a minus overrides the 1 in the file.
         EXPECT_FALSE(t.TAVOTessel);
         // The key in the file is spelled differently from the field; a changed spelling would no
         // longer match files already stored.
         EXPECT_TRUE(t.UsingTessaro);
         // Index 0 is a valid choice and must not be taken for a missing one. The out-of-range
         // index 9 in a later case gives the default colour.
         EXPECT_EQ(t.FAGraphicsBackgrColor, 0u);
         EXPECT_FALSE(t.ShowIntro);
         EXPECT_TRUE(t.StartWithInterrogation);
         EXPECT_TRUE(t.ConductInstallation && t.InServiceMode && t.CANTavoDevEmulationMode);
         EXPECT_FALSE(t.ForceDefUTPBaudrate);
         EXPECT_FLOAT_EQ(t.ComChrTimeFactor, 1.5f);
       }},
      {"colour index out of range", "[GUI]\r\nFAGraphicsBackgrColorIdx=9\r\n", {}, [](const TTavoIni& t) { EXPECT_EQ(t.FAGraphicsBackgrColor, 0xDFDFDFu); }},
      {"baud-rate switches", "[Com communication test IBIS]\r\nComPortCommuTestIBIS= \r\nComBaudRateStrCommuTestIBIS=x\r\n",
       {u"/BAUD9600,19200", u"/IBAUD2400"}, [](const TTavoIni& t) {
         EXPECT_EQ(items(t.ComBaudRateStrsInterrogationIBIS), (V{u"9600", u"19200"}));
         EXPECT_EQ(items(t.ComBaudRateStrsInterrogationTAVO), (V{u"2400"}));
         // A port text of only a space counts as missing and gives the first port.
         EXPECT_EQ(t.ComPortCommuTestIBIS, u"COM1");
         // An invalid rate becomes an empty text here, not the default of 1200 used when the key
         // is absent.
         EXPECT_EQ(t.ComBaudRateStrCommuTestIBIS, u"");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases need the file to be absent, and a file from the case before would change their
    // defaults.
    std::filesystem::remove(folder / "Pendlor.ini");
    if (!c.ini.empty()) writeIni(c.ini);
    // The temporary object lives until the check has returned and then goes without writing.
    c.check(*make(c.argv));
  }
  // Invalid values in the cases above are replaced silently, without a message box.
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SettingsTest, WriteBackStoresOnlyTheOwnKeys) {
  writeIni("; kept\r\n[TAVO]\r\nFoo=bar\r\n[Ethernet]\r\nIPAddress=10.0.0.5\r\n[Other]\r\nX=1\r\n");
  {
    SetCmdLineParams({});
    // Made directly and not with make(), so the write procedure stays in place and the end of the
    // block writes the file.
    TTavoIni t;
    t.CANBaudRate = 250;
    t.InterrogateCAN = false;
    t.IPSuppressGlobalBroadcast = true; // main's key: not the own write-back's
    t.SetInterrogatedComPort(u"COM7");
  }
  const std::string text = iniText();
  // Comments, foreign keys and foreign sections survive, and own keys are written even at their
  // default, such as UseingTessaro=0.
  for (const char* kept : {"; kept\r\n", "Foo=bar\r\n", "IPAddress=10.0.0.5\r\n", "[Other]\r\nX=1\r\n", "CANBaudRate=250\r\n",
                           "InterrogateCAN=0\r\n", "InterrogatedComPorts=COM7\r\n", "UseingTessaro=0\r\n",
                           "ComBaudRatesInterrogationIBIS=1200,2400,4800,9600,14400,19200,38400\r\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  // The broadcast flag was changed above and is still absent, so a change alone does not get a key
  // written. LanguageFileName is absent because no language was selected.
  for (const char* absent : {"IPSuppressGlobalBroadcast", "LanguageFileName", "ComChrTimeFactor", "LanguageSupport", "ShowIntro"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;

  // What was written reads back as it was.
  auto again = make({});
  EXPECT_EQ(again->CANBaudRate, 250);
  EXPECT_FALSE(again->InterrogateCAN);
  // A single port stored by the setter comes back even though the fixture's PC does not have it.
  EXPECT_EQ(again->InterrogatedComPort(), u"COM7");
  EXPECT_EQ(again->ComBaudRateStrsInterrogationIBIS.Count(), 7);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SettingsTest, LanguageStoredOnlyWhenSelected) {
  SetCmdLineParams({u"/Lfrancais"});
  { TTavoIni t; }
  EXPECT_NE(iniText().find("[Language]\r\nLanguageFileName=FRANCAIS\r\n"), std::string::npos);
  auto t = make({});
  // Works although make() cleared the write procedure: a direct call writes by itself, and the
  // procedure matters at destruction.
  t->WriteIniFile();
  EXPECT_TRUE(t->WrittenToIniFile);
}

// An ANSI settings file whose new text has no ANSI form is written as UTF-8 and reads back.
TEST_F(SettingsTest, WriteBackKeepsTextsWithoutAnsiForm) {
  // Without a byte order mark the byte E4 is read as an ANSI character.
  writeIni("[Folders]\r\nLastHexFileFolder=/data/M\xE4rz\r\n");
  const std::u16string folderName = u"/data/\u0421\u0438\u0433\u043D\u0430\u043B";
  {
    SetCmdLineParams({});
    TTavoIni t;
    EXPECT_EQ(t.LastHexFileFolder, u"/data/M\u00E4rz");
    t.LastSignalFolder = folderName;
  }
  // The byte order mark must be written along with the new encoding, or the next start would read
  // the file as ANSI.
  EXPECT_EQ(iniText().rfind("\xEF\xBB\xBF", 0), 0u);
  auto again = make({});
  EXPECT_EQ(again->LastSignalFolder, folderName);
  // The older text has to be converted too: its single byte E4 would not be valid in a UTF-8 file.
  EXPECT_EQ(again->LastHexFileFolder, u"/data/M\u00E4rz");
}

TEST_F(SettingsTest, FailedWriteBackReportsOnce) {
  ApplDataDDir = u"/proc/"; // a folder in which nobody can make files
  SetCmdLineParams({});
  { TTavoIni t; }
  // The write fails inside the destructor, so the error is reported in a box; an exception leaving
  // it would end the program.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_FALSE(boxes.shown[0].empty());

  auto t = make({});
  t->WriteIniFileIfNotWritten();
  // The flag stays false after a failure, so a later call tries again instead of taking the file
  // as stored.
  EXPECT_FALSE(t->WrittenToIniFile);
  // One box from the block above and one from this attempt.
  EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(SettingsTest, ReplacedWriteProcedureRunsInstead) {
  int runs = 0;
  {
    SetCmdLineParams({});
    TTavoIni t;
    // Throws after counting, so the test also shows that the destructor catches what the procedure
    // throws.
    t.TavoIniFileWriteProc = [&] { ++runs; throw std::runtime_error("main window's write failed"); };
  }
  EXPECT_EQ(runs, 1);
  // The failed procedure is not followed by the object's own write.
  EXPECT_FALSE(std::filesystem::exists(folder / "Pendlor.ini"));

  SetCmdLineParams({});
  auto t = std::make_unique<TTavoIni>();
  t->WriteIniFileIfNotWritten();
  ASSERT_TRUE(t->WrittenToIniFile);
  // With the file removed, a second write by the destructor would be visible as a new file.
  std::filesystem::remove(folder / "Pendlor.ini");
  t.reset(); // already written: no second write
  EXPECT_FALSE(std::filesystem::exists(folder / "Pendlor.ini"));
}

TEST_F(SettingsTest, Helpers) {
  auto t = make({});
  // Each row gives the input bits and the expected result; bits outside the mask are cleared.
  // Without suppression 0xF3 under mask 0x0F keeps its low bits as 0x03; with it 0xF1 gives 0x0E,
  // the low bits inverted.
  struct {
    bool suppress, force;
    uint32_t mask, flags, expected;
  } idle[] = {{true, false, 1, 0xFF, 0}, {false, false, 1, 0xFE, 1}, {false, true, 1, 0, 0}, {false, false, 0x0F, 0xF3, 0x03},
              {true, false, 0x0F, 0xF1, 0x0E}};
  for (const auto& c : idle) {
    t->SuppressLUMO4IdleState = c.suppress;
    // The function changes its argument in place, so each row works on a copy.
    uint32_t flags = c.flags;
    t->ApplyLumo4IdleStateSuppression(c.force, c.mask, flags);
    EXPECT_EQ(flags, c.expected) << c.mask << " " << c.flags;
  }

  t->LastSignalFolder = fromUtf8(folder.path.string());
  t->ValidateLastSignalFolder();
  EXPECT_EQ(t->LastSignalFolder, fromUtf8(folder.path.string()));
  t->LastSignalFolder = u"/no/such/folder";
  t->ValidateLastSignalFolder();
  // A folder that no longer exists is replaced by the documents folder, while the existing one
  // above is kept.
  EXPECT_EQ(t->LastSignalFolder, UserDocsDDir);

  t->IPAddressStr = u"203.0.113.77";
  // The expected fallback depends on the machine: its first local address, or zeros when it has
  // none.
  const std::u16string first = LocalIPAddressStrs.Empty() ? u"0.0.0.0" : LocalIPAddressStrs[0];
  EXPECT_EQ(t->GetVantelListenIPAddressStr(), first);
  if (!LocalIPAddressStrs.Empty()) {
    t->IPAddressStr = LocalIPAddressStrs[0] + u"/24";
    // A local address is accepted with its network suffix and returned unchanged, suffix included.
    EXPECT_EQ(t->GetVantelListenIPAddressStr(), t->IPAddressStr);
  }

  t->SetComBaudRateStrInterrogationIBIS(u"");
  // An empty text empties the list; it does not add an entry without text. The getter below must
  // cope with that empty list.
  EXPECT_EQ(t->ComBaudRateStrsInterrogationIBIS.Count(), 0);
  EXPECT_EQ(t->ComBaudRateStrInterrogationIBIS(), u"");

  EXPECT_EQ(ComBaudRateStrs.Count(), 7);
  // The longest rate, such as "38400", has five characters.
  EXPECT_EQ(ComBaudRateStrs.MaxZentComBaudRateStrLen(), 5);
}

TEST_F(SettingsTest, FillComboBoxWithNumbers) {
  QComboBox box;
  box.addItem("old");
  // A range whose start lies above its end gives false, but the old entries are removed all the
  // same.
  EXPECT_FALSE(TTavoIni::FillComboBoxWithNumbers(&box, 5, 4, 5));
  EXPECT_EQ(box.count(), 0);
  ASSERT_TRUE(TTavoIni::FillComboBoxWithNumbers(&box, 1, 4, 3));
  EXPECT_EQ(box.count(), 4);
  EXPECT_EQ(box.currentText(), "3");
  ASSERT_TRUE(TTavoIni::FillComboBoxWithNumbers(&box, 1, 4, 9));
  // The value 9 lies outside 1 to 4, so the first entry is selected.
  EXPECT_EQ(box.currentIndex(), 0);
  ASSERT_TRUE(TTavoIni::FillComboBoxWithNumbers(&box, 0, 255, 255));
  // Both ends are included: 0 to 255 makes 256 entries, and the loop must end although 255 is the
  // largest value of a byte.
  EXPECT_EQ(box.count(), 256);
  EXPECT_EQ(box.currentText(), "255");
}

} // namespace
