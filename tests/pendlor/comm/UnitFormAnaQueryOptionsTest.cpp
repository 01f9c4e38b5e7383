// The analyzer query dialog offscreen: its lists and presets, the automatic OK, the query over a
// pty against the simulated B47 (found, silent, port that cannot be opened) and the write-back
// of the choice into the settings.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/support/LogLines.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using pendlor::foundation::TavoIni;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::SensorKind;
using zent::platform::fromUtf8;
using zent::platform::serial::PseudoTerminal;

// The texts keep their order in the list, so a comparison also checks the order of the entries.
std::vector<std::u16string> Items(const QComboBox* box) {
  std::vector<std::u16string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdU16String());
  return items;
}
std::u16string Current(const QComboBox* box) { return box->currentText().toStdU16String(); }

// Settings, two ptys as the machine's COM ports (with their port objects), an element-combination
// list in the application-data folder, and recorded boxes.
class AnaQueryDialog : public ::testing::Test {
protected:
  // Replaces the process-wide state that the dialog works with: command line, data folder,
  // settings, port lists and wait scale. The data folder and the scale are saved here for TearDown
  // to put back; the rest is emptied there.
  void SetUp() override {
    pendlor::foundation::SetCmdLineParams({});
    savedDataDir = pendlor::foundation::ApplDataDDir;
    pendlor::foundation::ApplDataDDir = fromUtf8(folder.path.string()) + u"/";
    WriteCycleTabList();
    TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    // The UTP case of the protocol test expects this rate as its only choice.
    TavoIni->PresetUTPBaudRate = 38400;
    TavoIni->ComChrTimeFactor = 1.0f;
    TavoIni->InterrogateCAN = false;
    TavoIni->ComInterrogationWithIBIS = false;
    TavoIni->ComInterrogationWithJ1708 = false;
    TavoIni->UseBluetoothComTunnel = false;
    savedScale = ComFixedWaitScale;
    // Most tests query a line on which nobody answers; the small factor keeps such queries short.
    ComFixedWaitScale = 0.05;
    UsePorts({fromUtf8(pty1.slavePath()), fromUtf8(pty2.slavePath())});
    pendlor::foundation::CreateLogWindow(u"Log", false, u"");
    // Marks where this test's part of the log begins, so that log() does not return lines from
    // before.
    firstLogLine = pendlor::foundation::FormZentLog()->Log().Lines().size();
  }
  // The dialog has to go first: its destructor writes the choice into TavoIni, which must still
  // exist then, and it may refer to port objects that ComPortList holds.
  void TearDown() override {
    dialog.reset();
    ComPortList.Clear();
    ComPortNames.Clear();
    pendlor::foundation::CloseLogWindow();
    ComFixedWaitScale = savedScale;
    TavoIni.reset();
    pendlor::analyzer::TavoCycleTabList.reset();
    pendlor::foundation::ApplDataDDir = savedDataDir;
    pendlor::foundation::SetCmdLineParams({});
  }

  // Without this list in the data folder the dialog shows an error box when it is made, which
  // would upset the tests that count the boxes. The text is written plainly and then encoded into
  // the .tuc file. A failed ASSERT leaves only this helper, while SetUp goes on.
  void WriteCycleTabList() {
    const std::string plain = folder / "list.tut";
    std::ofstream(plain, std::ios::binary) << "[Heading]\r\nVersion=1\r\n[sensor.LUMO4]\r\nSInfoByte=30\r\n";
    int32_t errorNo = 0;
    ASSERT_TRUE(pendlor::analyzer::EncodeTextFile(fromUtf8(plain), fromUtf8(folder / "TAVO-B47-Windows.tuc"), errorNo));
  }

  // Rebuilds both lists from nothing: the names are entered first, as RegisterB47ComPorts takes
  // its ports from them. port1 and port2 stay empty for names not given, so a test with a single
  // port must not use port2.
  void UsePorts(const std::vector<std::u16string>& names) {
    ComPortList.Clear();
    ComPortNames.Clear();
    for (const auto& name : names) ComPortNames.Add(name);
    RegisterB47ComPorts();
    port1 = names.empty() ? std::u16string() : names[0];
    port2 = names.size() < 2 ? std::u16string() : names[1];
  }

  TFormAnaQueryOptions& Make(bool offerCan = true, const std::u16string& autoParams = u"") {
    // The new dialog is complete before the assignment destroys the old one, whose destructor then
    // writes its choice into TavoIni. A test whose next dialog shall preset from that choice must
    // therefore call dialog.reset() before Make, as the write-back test does.
    dialog = std::make_unique<TFormAnaQueryOptions>(nullptr, offerCan, true, autoParams, false, false);
    return *dialog;
  }

  std::vector<std::u16string> log() const { return zent::testing::LogLinesFrom(firstLogLine); }

  zent::testing::TempFolder folder{"anaquery"};
  // Real terminals whose other ends stay silent unless a test starts a B47Analyzer on one of them.
  PseudoTerminal pty1, pty2;
  std::u16string port1, port2;
  std::u16string savedDataDir;
  double savedScale = 1.0;
  size_t firstLogLine = 0;
  // Catches the message boxes, so that no test waits for a click and each can compare the texts.
  zent::testing::RecordingBoxes boxes;
  std::unique_ptr<TFormAnaQueryOptions> dialog;
};

TEST_F(AnaQueryDialog, TheProtocolSetsTheAddressRangeAndTheRate) {
  struct Case {
    std::u16string protocol;
    uint8_t lastAddress;
    std::u16string rate;
    bool rateEnabled;
  };
  // lastAddress is both the highest address and the length of the list, as the addresses start at
  // 1. An empty rate stands for the protocols that leave the choice of the rate to the operator,
  // so no particular one is expected.
  const Case cases[] = {{u"J1708", 3, u"9600 bps", false},
                        {u"UTP", 239, u"38400 bps", false},
                        {u"IBIS", 63, u"", true},
                        {u"IBIS 8N1", 63, u"", true}};
  TFormAnaQueryOptions& d = Make();
  ASSERT_TRUE(d.SetPortName(port1));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocol.begin(), c.protocol.end()));
    ASSERT_TRUE(d.SetProtocolName(c.protocol));
    EXPECT_EQ(d.ComboBoxAddress->count(), c.lastAddress);
    EXPECT_EQ(d.ComboBoxAddress->itemText(d.ComboBoxAddress->count() - 1).toInt(), c.lastAddress);
    // One above the range, such as 240 for UTP, has to be refused before the highest address
    // itself is accepted.
    EXPECT_EQ(d.SetTavoAddress(c.lastAddress + 1), false);
    EXPECT_TRUE(d.SetTavoAddress(c.lastAddress));
    EXPECT_EQ(d.SelectedTavoAddress(), c.lastAddress);
    if (!c.rate.empty()) {
      EXPECT_EQ(Current(d.ComboBoxBaudRate), c.rate);
    }
    EXPECT_EQ(d.ComboBoxBaudRate->isEnabled(), c.rateEnabled);
    EXPECT_TRUE(d.ComboBoxAddress->isEnabled());
  }
  // J1708 after UTP's 239: an address outside 1..3 falls back to the first.
  ASSERT_TRUE(d.SetProtocolName(u"UTP"));
  ASSERT_TRUE(d.SetTavoAddress(200));
  ASSERT_TRUE(d.SetProtocolName(u"J1708"));
  EXPECT_EQ(Current(d.ComboBoxAddress), u"1");
  // An unknown name is refused and leaves the protocol as it was.
  EXPECT_FALSE(d.SetProtocolName(u"Modbus"));
  EXPECT_EQ(Current(d.ComboBoxProtocol), u"J1708");
}

TEST_F(AnaQueryDialog, CanRefillsTheListsWhileAnotherComPortKeepsThem) {
  TFormAnaQueryOptions& d = Make();
  // The CAN adapter follows the COM ports because Make offers it by default; index 2 below relies
  // on this order.
  EXPECT_EQ(Items(d.ComboBoxPort), (std::vector<std::u16string>{port1, port2, u"CANusb"}));
  ASSERT_TRUE(d.SetPortName(port1));
  ASSERT_TRUE(d.SetProtocolName(u"IBIS"));
  ASSERT_TRUE(d.SetBaudRate(19200));
  ASSERT_TRUE(d.SetTavoAddress(7));
  // The operator picks the other COM port: nothing else changes.
  d.ComboBoxPort->setCurrentIndex(1);
  // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test sends
  // the signal itself.
  emit d.ComboBoxPort->activated(1);
  EXPECT_EQ(d.SelectedPortName(), port2);
  EXPECT_EQ(Current(d.ComboBoxProtocol), u"IBIS");
  EXPECT_EQ(Current(d.ComboBoxBaudRate), u"19200 bps");
  EXPECT_EQ(d.SelectedBaudRate(), 19200);
  EXPECT_EQ(Current(d.ComboBoxAddress), u"7");
  // Then the CAN adapter.
  d.ComboBoxPort->setCurrentIndex(2);
  emit d.ComboBoxPort->activated(2);
  EXPECT_TRUE(d.CanPortSelected());
  EXPECT_EQ(Items(d.ComboBoxProtocol), (std::vector<std::u16string>{u"CAN-TAVO"}));
  EXPECT_FALSE(d.ComboBoxProtocol->isEnabled());
  EXPECT_EQ(Items(d.ComboBoxBaudRate), (std::vector<std::u16string>{u"500 kbps", u"1000 kbps"}));
  EXPECT_TRUE(d.ComboBoxBaudRate->isEnabled());
  // CAN-TAVO has no device address to choose: the list is emptied, and SelectedTavoAddress gives
  // 0, which is no valid address on the COM side.
  EXPECT_EQ(d.ComboBoxAddress->count(), 0);
  EXPECT_FALSE(d.ComboBoxAddress->isEnabled());
  EXPECT_FALSE(d.LabelAddress->isEnabled());
  EXPECT_EQ(d.SelectedTavoAddress(), 0);
  ASSERT_TRUE(d.SetBaudRate(1000));
  // The number is returned as shown, without its unit: 1000 means kbps for CAN, while the 19200
  // above means bps.
  EXPECT_EQ(d.SelectedBaudRate(), 1000);
  // And back to COM: the lists are those of a COM port again, from their first entries.
  ASSERT_TRUE(d.SetPortName(port1));
  EXPECT_EQ(Items(d.ComboBoxProtocol).size(), 4u);
  // IBIS is the first entry, which the refilled list selects.
  EXPECT_EQ(Current(d.ComboBoxProtocol), u"IBIS");
  EXPECT_EQ(Items(d.ComboBoxBaudRate),
            (std::vector<std::u16string>{u"1200 bps", u"9600 bps", u"19200 bps", u"38400 bps", u"57600 bps"}));
}

TEST_F(AnaQueryDialog, SwitchAWithProtocol4PresetsJ1708AndPressesOk100MsAfterActivation) {
  // The parameter after /A holds port, address, rate and a letter for the protocol, separated by
  // commas; J stands for J1708 and U for UTP.
  pendlor::foundation::SetCmdLineParams({u"/A", port2 + u",2,9600,J"});
  TFormAnaQueryOptions& d = Make();
  EXPECT_EQ(d.SelectedPortName(), port2);
  EXPECT_EQ(Current(d.ComboBoxProtocol), u"J1708");
  EXPECT_EQ(Current(d.ComboBoxBaudRate), u"9600 bps");
  EXPECT_EQ(d.SelectedTavoAddress(), 2);
  EXPECT_TRUE(d.ButtonOk->isEnabled());
  EXPECT_TRUE(d.AutoQuery());
  // Making the dialog only notes the wish for a query. The timer is started on activation, so it
  // cannot press OK before the dialog is up.
  EXPECT_FALSE(d.TimerAutoMode->isActive());
  d.FormActivate();
  ASSERT_TRUE(d.TimerAutoMode->isActive());
  EXPECT_EQ(d.TimerAutoMode->interval(), 100);
  // The tick presses OK: a query of the silent line.
  d.TimerAutoModeTimer();
  // The flag is cleared and the timer stopped, so the automatic query runs once and the dialog
  // then waits for the operator.
  EXPECT_FALSE(d.AutoQuery());
  EXPECT_FALSE(d.TimerAutoMode->isActive());
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"No TAVO Analyzer found.");
  EXPECT_TRUE(zent::testing::LogHasLine(log(), u"No TAVO Analyzer found"));
  // The dialog is usable again.
  EXPECT_TRUE(d.ButtonOk->isEnabled());
  EXPECT_TRUE(d.ButtonCancel->isEnabled());
  EXPECT_TRUE(d.ComboBoxPort->isEnabled());
  // Enabling the controls again must not free the rate: J1708 fixes it at 9600 bps.
  EXPECT_FALSE(d.ComboBoxBaudRate->isEnabled());
  // The dialog is never shown here, so isVisible would be false in any case. isVisibleTo tells
  // whether the label would appear along with its dialog.
  EXPECT_FALSE(d.LabelAction->isVisibleTo(&d));
  // A query without a find does not accept the dialog; it stays open for another try.
  EXPECT_EQ(d.result(), 0);
}

TEST_F(AnaQueryDialog, APortThatCannotBeOpenedShowsMessage6WithTheHexCode) {
  const std::u16string missing = fromUtf8(folder / "no-such-tty");
  UsePorts({missing});
  TFormAnaQueryOptions& d = Make(false);
  ASSERT_TRUE(d.SetPortName(missing));
  // A listed port is enough for OK; whether it can be opened shows only when the query starts.
  ASSERT_TRUE(d.ButtonOk->isEnabled());
  d.ButtonOkClick();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"Error occured on opening of " + missing + u".\n\rError code: 10401");
  // The log carries the same number as the box, so either can be matched to the other.
  EXPECT_TRUE(zent::testing::LogHasLine(log(), u"Error 10401 occured on opening of " + missing));
  EXPECT_EQ(d.TavoB47(), nullptr);
  EXPECT_TRUE(d.ButtonOk->isEnabled());
}

TEST_F(AnaQueryDialog, OnlyComWithoutAnyPortShowsTheNoComPortBoxAndNoAutoQuery) {
  UsePorts({});
  // An automatic query is asked for on purpose, to show that it does not start when there is no
  // port to query.
  pendlor::foundation::SetCmdLineParams({u"/A", u"COM1,1,38400,U"});
  TFormAnaQueryOptions& d = Make(false);
  EXPECT_EQ(d.ComboBoxPort->count(), 0);
  EXPECT_FALSE(d.ButtonOk->isEnabled());
  EXPECT_TRUE(d.ButtonCancel->isDefault());
  // Both are switched on first, so that the clearing by FormActivate can be seen.
  TavoIni->InterrogateNOLF = TavoIni->InterrogateUDP = true;
  d.FormActivate();
  EXPECT_FALSE(TavoIni->InterrogateNOLF);
  EXPECT_FALSE(TavoIni->InterrogateUDP);
  EXPECT_EQ(boxes.errors, (std::vector<std::u16string>{pendlor::foundation::GetMsgNoComPortInstalled()}));
  // OK is disabled without a port, and so the timer that would press it stays off despite /A.
  EXPECT_FALSE(d.TimerAutoMode->isActive());
  // With COM only, the second explanation asks for the service interface.
  EXPECT_EQ(d.LabelExplanation2->text().toStdU16String(), d.Msgs().GetMsg(0));
  EXPECT_TRUE(d.LabelExplanation3->text().isEmpty());
}

TEST_F(AnaQueryDialog, TheAutomaticModeFilePresetsTheInterfaceAndItsBadEntriesTheFirstItems) {
  struct Case {
    std::string file;
    bool second;             // the second pty named
    std::u16string protocol; // expected
    std::u16string address;
  };
  // The second file shows how single bad entries are replaced: Modbus is unknown, so IBIS as the
  // first protocol is taken; address 70 exceeds its 63, so 1 is taken; the rate of 19200 is valid
  // and stays. In the third only the port is unknown, which gives the first port but keeps UTP and
  // address 12.
  const Case cases[] = {
      {"Protocol=IBIS 8N1\r\nBaud Rate=19200\r\nDevice Address=9\r\n", true, u"IBIS 8N1", u"9"},
      {"Protocol=Modbus\r\nBaud Rate=19200\r\nDevice Address=70\r\n", true, u"IBIS", u"1"},
      {"Protocol=UTP\r\nDevice Address=12\r\n", false, u"UTP", u"12"},
  };
  for (const Case& c : cases) {
    const std::string path = folder / "AutoParams.ini";
    const std::u16string name = c.second ? port2 : u"/dev/not-listed";
    std::ofstream(path, std::ios::binary) << "[Interface]\r\nPort Name=" << zent::platform::toUtf8(name) << "\r\n" << c.file;
    TFormAnaQueryOptions& d = Make(true, fromUtf8(path));
    EXPECT_TRUE(d.AutomaticMode());
    EXPECT_EQ(d.SelectedPortName(), c.second ? port2 : port1);
    EXPECT_EQ(Current(d.ComboBoxProtocol), c.protocol);
    EXPECT_EQ(Current(d.ComboBoxAddress), c.address);
    // UTP has its rate from the settings, and its file names none.
    if (c.protocol != u"UTP") {
      EXPECT_EQ(d.SelectedBaudRate(), 19200);
    }
    EXPECT_TRUE(zent::testing::LogHasLine(log(), fromUtf8(path) + u" read."));
  }
  // In automatic mode, whose boxes `main` keeps unattended, the boxes are only logged: a missing
  // element-combination list, a port that cannot be opened.
  std::filesystem::remove(folder / "TAVO-B47-Windows.tuc");
  // The path does not exist, so the tick below runs into the opening error without a device being
  // needed.
  UsePorts({fromUtf8(folder / "no-such-tty")});
  std::ofstream(folder / "AutoParams.ini", std::ios::binary) << "[Interface]\r\nProtocol=UTP\r\n";
  // While this object lives it takes the boxes instead of the recorder and passes their texts to
  // the log.
  auto unattended = std::make_unique<pendlor::foundation::TUnattendedBoxes>(&pendlor::foundation::AddLogLine);
  TFormAnaQueryOptions& d = Make(false, fromUtf8(folder / "AutoParams.ini"));
  d.FormActivate();
  ASSERT_TRUE(d.TimerAutoMode->isActive());
  d.TimerAutoModeTimer();
  // The recorder stays empty although the list was missing and the port could not be opened; the
  // last line of this test finds the second message in the log.
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_TRUE(boxes.shown.empty());
  // Outside automatic mode the missing list shows its box.
  dialog.reset();
  // Gives the boxes back to the recorder, which has to happen before the next dialog is made for
  // its box to be counted.
  unattended.reset();
  Make(false);
  // Just the one for the missing list: OK is not pressed, so the bad port is not opened.
  EXPECT_EQ(boxes.errors.size(), 1u);
  // An automatic query over the CAN adapter needs no COM port.
  UsePorts({});
  std::ofstream(folder / "AutoParams.ini", std::ios::binary) << "[Interface]\r\nPort Name=CANusb\r\nBaud Rate=1000\r\n";
  TFormAnaQueryOptions& can = Make(true, fromUtf8(folder / "AutoParams.ini"));
  EXPECT_TRUE(can.CanPortSelected());
  EXPECT_EQ(can.SelectedBaudRate(), 1000);
  can.FormActivate();
  // Unlike the dialog with COM only, this one may start its automatic query with an empty port
  // list.
  EXPECT_TRUE(can.TimerAutoMode->isActive());
  EXPECT_TRUE(zent::testing::LogHasLine(log(), u"Error 10401 occured on opening of " + fromUtf8(folder / "no-such-tty")));
}

TEST_F(AnaQueryDialog, TheChoiceIsWrittenBackOnDestruction) {
  // Both flags start out opposite to what the choice of a COM port must leave behind.
  TavoIni->InterrogateCom = false;
  TavoIni->InterrogateCAN = true;
  TFormAnaQueryOptions& d = Make();
  ASSERT_TRUE(d.SetPortName(port2));
  ASSERT_TRUE(d.SetProtocolName(u"IBIS 8N1"));
  ASSERT_TRUE(d.SetBaudRate(19200));
  ASSERT_TRUE(d.SetTavoAddress(7));
  // Destroying the dialog is what writes the choice; until then the checks below would see the old
  // settings.
  dialog.reset();
  EXPECT_TRUE(TavoIni->InterrogateCom);
  EXPECT_FALSE(TavoIni->InterrogateCAN);
  EXPECT_EQ(TavoIni->InterrogatedComPort(), port2);
  EXPECT_TRUE(TavoIni->ComInterrogationWithIBIS);
  // IBIS 8N1 is stored as two flags: the one for IBIS and this one for its format. Plain IBIS and
  // IBIS 8N1 differ only in the second.
  EXPECT_TRUE(TavoIni->ComUseIneoFormatIBIS);
  EXPECT_FALSE(TavoIni->ComInterrogationWithJ1708);
  EXPECT_EQ(TavoIni->ComBaudRateStrInterrogationIBIS(), u"19200");
  // The settings hold a range of addresses; one chosen address becomes a range with equal ends.
  EXPECT_EQ(TavoIni->ComMinDevAddrInterrogation, 7);
  EXPECT_EQ(TavoIni->ComMaxDevAddrInterrogation, 7);

  // The next dialog presets from them; then CAN is chosen, and with the reset flag only the
  // COM flag is cleared.
  TFormAnaQueryOptions& again = Make();
  EXPECT_EQ(again.SelectedPortName(), port2);
  EXPECT_EQ(Current(again.ComboBoxProtocol), u"IBIS 8N1");
  EXPECT_EQ(Current(again.ComboBoxBaudRate), u"19200 bps");
  EXPECT_EQ(Current(again.ComboBoxAddress), u"7");
  ASSERT_TRUE(again.SetPortName(u"CANusb"));
  ASSERT_TRUE(again.SetBaudRate(1000));
  again.SetToResetComAndCanInterrogationFlags(true);
  dialog.reset();
  EXPECT_FALSE(TavoIni->InterrogateCom);
  // CAN was chosen, yet its flag stays off as well: with the reset asked for, the choice sets
  // neither flag. The rate is stored all the same.
  EXPECT_FALSE(TavoIni->InterrogateCAN);
  EXPECT_EQ(TavoIni->CANBaudRate, 1000);
  // Choosing CAN leaves the stored COM port alone, so a later dialog can still preset it.
  EXPECT_EQ(TavoIni->InterrogatedComPort(), port2);
}

TEST_F(AnaQueryDialog, AQueryOfTheSimulatedB47SEndsWithOkAndKeepsItsDevices) {
  // The sensors are of the LUMO4 kind, which the list written by SetUp contains.
  B47Analyzer analyzer{pty1, B47Fixture::standard(B47Kind::S, 2, SensorKind::Lumo4)};
  // The analyzer has to answer already when OK is pressed, as ButtonOkClick returns only after the
  // whole query. For the same reason it can be stopped directly afterwards.
  analyzer.start();
  TFormAnaQueryOptions& d = Make();
  ASSERT_TRUE(d.SetPortName(port1));
  ASSERT_TRUE(d.SetProtocolName(u"UTP"));
  ASSERT_TRUE(d.SetTavoAddress(analyzer.address()));
  d.ButtonOkClick();
  analyzer.stop();
  EXPECT_TRUE(boxes.errors.empty()) << (boxes.errors.empty() ? "" : std::string(boxes.errors[0].begin(), boxes.errors[0].end()));
  // 1 is QDialog::Accepted: a find closes the dialog with OK.
  EXPECT_EQ(d.result(), 1);
  ASSERT_NE(d.TavoAnaCom(), nullptr);
  EXPECT_EQ(d.TavoB47(), d.TavoAnaCom());
  EXPECT_EQ(d.TavoAnaCom()->AnaFACount(), 2);
  EXPECT_EQ(d.TavoB47ComPort(), ComPortList.GetZentComPortByNameAndClass(port1, ZentComPortClassOf<TTavoB47ComPort>()));
  // The analyzer, its two FAs and its sensors, counted and keyed by their addresses.
  EXPECT_GE(d.DeviceListCount(), 3);
  EXPECT_EQ(d.DeviceCount(), d.DeviceListCount());
  EXPECT_EQ(d.DeviceListKey(0), pendlor::analyzer::ThreeBytesToHexStr(d.TavoAnaCom()->DevHeader().DevAddr));
  // The port is closed and its usage cleared after the query, which leaves it free for the next
  // user although the found devices are kept.
  EXPECT_FALSE(d.TavoB47ComPort()->Connected());
  EXPECT_TRUE(d.TavoB47ComPort()->Usage().empty());
  // The next query frees them first: a port without analyzer leaves none.
  d.ButtonOkClick();
  EXPECT_EQ(d.TavoAnaCom(), nullptr);
  EXPECT_EQ(d.DeviceListCount(), 0);
}

TEST_F(AnaQueryDialog, TheCanSensorOperationsNeedAnAnalyzerWithCanSensors) {
  // A text that no call would produce, so the emptying of the line on failure can be seen.
  std::u16string line = u"x";
  TFormAnaQueryOptions& d = Make();
  EXPECT_FALSE(d.SearchCanSensors()) << "no query yet";
  EXPECT_FALSE(d.DetermineUniqueCanSenAddrs(lsaatAllLogical, true, line));
  EXPECT_TRUE(line.empty());
  // A B47C queried over its service interface has its sensors on CAN.
  B47Analyzer analyzer{pty1, B47Fixture::standard(B47Kind::C, 2, SensorKind::Lumo4)};
  analyzer.start();
  ASSERT_TRUE(d.SetPortName(port1));
  ASSERT_TRUE(d.SetProtocolName(u"UTP"));
  d.ButtonOkClick();
  analyzer.stop();
  ASSERT_NE(d.TavoAnaCom(), nullptr);
  // Condition for the calls below: a found analyzer alone would not do, its sensors must be on
  // CAN.
  ASSERT_TRUE(d.TavoAnaCom()->UsingCanSensors());
  const std::pair<TLogicalSenAddrAdaptType, std::u16string> methods[] = {
      {lsaatMinimumChange, u"method Minimum Change"},
      {lsaatAllLogical, u"method All Logical"},
      {lsaatAllPhysical, u"method All Physical"},
      {static_cast<TLogicalSenAddrAdaptType>(7), u"unknown method"}};
  for (const auto& [method, text] : methods) {
    // The value 7 belongs to none of the named methods; it changes the text to "unknown method",
    // but the call still returns true.
    ASSERT_TRUE(d.DetermineUniqueCanSenAddrs(method, true, line));
    EXPECT_EQ(line, u"Making TAVO Sensor addresses unique using " + text);
    EXPECT_TRUE(zent::testing::LogHasLine(log(), line));
  }
  EXPECT_TRUE(d.DetermineUniqueCanSenAddrs(lsaatAllLogical, false, line));
  // The external clearing procedure replaces the freeing of the list's objects.
  int cleared = 0;
  d.AssignClearExtTavoSenB47CanDevNoListProc([&] { ++cleared; });
  d.TavoSenB47CanDevNoList().AddObject(u"kept", nullptr);
  d.ClearTavoSenB47CanDevNoList();
  EXPECT_EQ(cleared, 1);
  // The procedure above only counts its calls and removes nothing, so the entry must have been
  // taken out by the dialog itself.
  EXPECT_EQ(d.TavoSenB47CanDevNoList().Count(), 0);
  // The lambda refers to the local variable cleared, while the dialog lives on until TearDown.
  // Left assigned, it could be called when that variable is gone.
  d.UnassignClearExtTavoSenB47CanDevNoListProc();
}

} // namespace
