/*
 * Runs a B47 port object against a pseudo terminal: opening with the parameters of each start-up
 * protocol, sending the switch telegram and changing to UTP, asking for the runlevel, and refusing
 * work when no usable analyzer is involved. The fixture holds the terminal and a port on its slave
 * path, while a peer or a simulated analyzer at the other end records or answers what is sent.
 * Line settings are checked both in the parameter set the port reports and in the formats
 * requested from the terminal. The waits, the time factors, the port lists and the ini object are
 * globals, so tests set what they need before using a port.
 */
#include "pendlor/comm/UnitTavoB47ComCl.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoIBIS.h"
#include "pendlor/comm/UnitTavoJ1708.h"
#include "pendlor/comm/UnitZentJ1708.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/pendlor/comm/PatientAnswerWaits.h"
#include "tests/pendlor/comm/PtyPeer.h"
#include "tests/pendlor/comm/RequestedFormats.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/TempFolder.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using pendlor::analyzer::TB47DevNo;
using pendlor::analyzer::TTavoDeviceHeader;
using zent::platform::serial::PseudoTerminal;

// Fixed waits shortened for the tests; production values stay in the code.
class ScaledWaits : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before it is overwritten, so that TearDown can hand the next test the value found
    // here.
    savedScale = ComFixedWaitScale;
    ComFixedWaitScale = 0.05;
    OSComChrTimeFactor = 2.6f;
    // The ini object is created only if there is none yet and then outlives the test. The two
    // values below are therefore written for each test instead of relying on a fresh object.
    if (!pendlor::foundation::TavoIni) pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    pendlor::foundation::TavoIni->ComChrTimeFactor = 1.0f;
    pendlor::foundation::TavoIni->PresetUTPBaudRate = 38400;
  }
  // Puts back the wait scale only; the character time factor and the ini values stay as SetUp
  // wrote them.
  void TearDown() override { ComFixedWaitScale = savedScale; }

  double savedScale = 1.0;
  // Must stand before port, whose initializer asks it for the slave path. Members are destroyed in
  // reverse order, so the port also goes away before its terminal.
  PseudoTerminal pty;
  TTavoB47ComPort port{zent::platform::fromUtf8(pty.slavePath())};
};

using B47ComPortOpening = ScaledWaits;

// The port is opened anew for each protocol without a close in between, so ComOpen also has to
// replace the settings of a port that is already open.
TEST_F(B47ComPortOpening, ParameterSetsAndTheirTextsForEachStartUpProtocol) {
  TComParamSet set;
  std::u16string text;
  // Starts at a value that is not success, so the 0 expected below proves that ComOpen wrote it.
  int32_t errorNo = -1;

  ASSERT_TRUE(port.ComOpen(true, false, 1200, set, text, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_EQ(text, u"1200bps, 7E2");
  EXPECT_EQ(port.GetProtNameAndComParamStr(true, false), u"IBIS, 1200bps, 7E2");
  // What the port reports about itself could be right while the line is wrong, so the formats
  // requested on the terminal are read as well. The last entry is the one in force.
  const auto formats = zent::testing::requestedFormats(pty.slavePath());
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.back().dataBits, 7);
  EXPECT_EQ(formats.back().parity, 'E');
  EXPECT_EQ(formats.back().stopBits, 2);
  EXPECT_EQ(formats.back().speed, 1200u);

  // IBIS wins over J1708; J1708 alone runs 8N1 at 9600 and shows no format.
  ASSERT_TRUE(port.ComOpen(true, true, 1200, set, text, errorNo));
  EXPECT_EQ(set.DataBits, dbSeven);
  // The 1200 passed here is the rate for IBIS; J1708 ignores it and comes up at 9600.
  ASSERT_TRUE(port.ComOpen(false, true, 1200, set, text, errorNo));
  EXPECT_EQ(text, u"9600bps");
  EXPECT_EQ(set.DataBits, dbEight);
  EXPECT_EQ(set.ParityBits, prNone);
  EXPECT_EQ(set.StopBits, sbOneStopBit);
  EXPECT_EQ(set.BaudRate, 9600);
  EXPECT_EQ(port.GetProtNameAndComParamStr(false, true), u"J1708, 9600bps");

  // UTP at the preset rate; the B47 character time is the line's times the system factor.
  ASSERT_TRUE(port.ComOpen(false, false, 1200, set, text, errorNo));
  // The rate is the PresetUTPBaudRate from SetUp, again not the 1200 of the call.
  EXPECT_EQ(port.GetProtNameAndComParamStr(false, false), u"UTP, 38400bps");
  EXPECT_EQ(ComCharTimeMs(38400), 11);
  // 11 ms times the factor 2.6 from SetUp is 28.6, of which the whole milliseconds are expected.
  EXPECT_EQ(port.COMChTime(), 28);
  EXPECT_TRUE(port.Connected());

  ASSERT_TRUE(port.ComClose(errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_FALSE(port.Connected());
}

// Three overloads of ComOpen have to report the same error. errorNo goes back to 0 before each
// call, because a value left from the call before would otherwise let the check pass.
TEST_F(B47ComPortOpening, AMissingDeviceGivesTheOpeningError) {
  TTavoB47ComPort missing(u"/dev/zent-no-such-port");
  int32_t errorNo = 0;
  EXPECT_FALSE(missing.ComOpen(B47UTPComParamSet(), errorNo));
  EXPECT_EQ(errorNo, ErrB47Opening);
  EXPECT_TRUE(missing.LastOpeningFailed());
  TComParamSet set;
  std::u16string text;
  errorNo = 0;
  EXPECT_FALSE(missing.ComOpen(false, true, 1200, set, text, errorNo));
  EXPECT_EQ(errorNo, ErrB47Opening);
  errorNo = 0;
  EXPECT_FALSE(missing.ComOpen(B47UTPComParamSet(), TRxCharEvent(), nullptr, errorNo));
  EXPECT_EQ(errorNo, ErrB47Opening);
}

// The port is never opened here; the list of queried analyzers works without a line.
TEST(B47ComAnalyzerList, KeyedByDeviceNumberWithSwitchedFlagsForUTPAddressesOnly) {
  TTavoB47ComPort port(u"/dev/zent-unused");
  const TB47DevNo first{12, 42};
  const TB47DevNo second{12, 43};
  EXPECT_EQ(port.AddQueriedAnaB47(first, 1), 0);
  // The same analyzer at another address is one item with the new address.
  EXPECT_EQ(port.AddQueriedAnaB47(first, 5), 0);
  EXPECT_EQ(port.TavoAnaB47ComCount(), 1);
  // The key is the first number, a space and the second number filled up to four digits, so {12,
  // 42} becomes "12 0042".
  ASSERT_NE(port.TavoAnaB47ComItem("12 0042"), nullptr);
  EXPECT_EQ(port.TavoAnaB47ComItem("12 0042")->fB47TavoAddr, 5);
  port.SetAnaB47SwitchedToUTP(5, true);
  EXPECT_TRUE(port.AnaB47SwitchedToUTP(5));
  // The item moved from address 1 to 5, so nothing is found at 1 any more.
  EXPECT_FALSE(port.AnaB47SwitchedToUTP(1));

  // Items at 0 and 240 exist, but those addresses are never looked up or changed.
  port.AddQueriedAnaB47(second, 240);
  port.AddQueriedAnaB47(TB47DevNo{13, 1}, 0);
  for (uint8_t addr : {uint8_t(0), uint8_t(240)}) {
    port.SetAnaB47SwitchedToUTP(addr, true);
    EXPECT_FALSE(port.AnaB47SwitchedToUTP(addr)) << int(addr);
  }
  // Read from the item itself, because the lookup by address answers false for 240 in any case and
  // would not show whether the flag had been set.
  EXPECT_FALSE(port.TavoAnaB47ComItem("12 0043")->fB47SwitchedToUTP);

  // A search keeps the analyzers it found again and drops the others.
  port.ResetTavoAnaB47ComList();
  // After the reset an analyzer counts as queried only once it is added again. Three items were
  // known before; only second is added again, so the clean-up leaves one.
  EXPECT_FALSE(port.AnaB47Queried(first));
  port.AddQueriedAnaB47(second, 7);
  port.CleanUpTavoAnaB47ComList();
  EXPECT_EQ(port.TavoAnaB47ComCount(), 1);
  EXPECT_TRUE(port.AnaB47Queried(second));
  EXPECT_FALSE(port.AnaB47Queried(first));
}

using B47ProtocolSwitch = ScaledWaits;

TEST_F(B47ProtocolSwitch, TheTelegramGoesOutAndTheLineChangesToUTP) {
  // The second argument decides whether the peer echoes what it receives; here it only records.
  zent::testing::PtyPeer peer(pty, false);
  TComParamSet set;
  std::u16string text;
  int32_t errorNo = 0;
  ASSERT_TRUE(port.ComOpen(true, false, 1200, set, text, errorNo));
  port.AddQueriedAnaB47(TB47DevNo{12, 42}, 3);
  const std::string telegram = BuildIbisSwitchTelegram(3);
  // One call does the whole change: it sends the telegram, sets the line to 8 data bits at the new
  // rate, marks the analyzer at address 3, makes 3 the expected source address and attaches the
  // receiver.
  ASSERT_TRUE(port.B47SwitchToTavoProt(telegram, 19200, 3, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_EQ(port.GetCurrentComParamSet().BaudRate, 19200);
  EXPECT_EQ(port.GetCurrentComParamSet().DataBits, dbEight);
  EXPECT_TRUE(port.AnaB47SwitchedToUTP(3));
  ASSERT_NE(port.Protocol(), nullptr);
  EXPECT_EQ(port.Protocol()->ExpSrcAddr(), 3);
  EXPECT_TRUE(static_cast<bool>(port.OnRxChar));
  // The bytes reach the peer with a delay, so the test waits for the telegram first. The
  // comparison after it then shows that nothing was sent before or behind it.
  EXPECT_TRUE(peer.WaitFor(telegram));
  EXPECT_EQ(peer.Received(), telegram);
  port.ComClose(errorNo);
}

TEST_F(B47ProtocolSwitch, WithoutATelegramOnlyTheReceiverStarts) {
  int32_t errorNo = 0;
  ASSERT_TRUE(port.ComOpen(B47UTPComParamSet(57600), errorNo));
  port.AddQueriedAnaB47(TB47DevNo{12, 42}, 4);
  // With an empty telegram the 19200 has no effect: the line stays at the 57600 it was opened with
  // and the analyzer is not marked. Only the expected source address is taken over.
  ASSERT_TRUE(port.B47SwitchToTavoProt("", 19200, 4, errorNo));
  EXPECT_EQ(port.GetCurrentComParamSet().BaudRate, 57600);
  EXPECT_FALSE(port.AnaB47SwitchedToUTP(4));
  EXPECT_EQ(port.Protocol()->ExpSrcAddr(), 4);
  port.ComClose(errorNo);
}

TEST_F(B47ProtocolSwitch, AFailedSendStillChangesToUTPAndMarksTheAnalyzer) {
  // The port is closed: the telegram cannot go out.
  port.AddQueriedAnaB47(TB47DevNo{12, 42}, 5);
  int32_t errorNo = 0;
  // The frame is built with 2 while the call names 5. The mark checked below sits at 5, so it
  // follows the argument and not the content of the telegram.
  EXPECT_FALSE(port.B47SwitchToTavoProt(AppendJ1708CheckByte(BuildJ1708SwitchFrame(2, 38400)), 38400, 5, errorNo));
  EXPECT_EQ(errorNo, ErrB47SendFailed);
  EXPECT_EQ(port.GetCurrentComParamSet().BaudRate, 38400);
  EXPECT_TRUE(port.AnaB47SwitchedToUTP(5));
  // The one step left out after a failed send is attaching the receiver.
  EXPECT_FALSE(static_cast<bool>(port.OnRxChar));
}

using B47InvolvedAnalyzer = ScaledWaits;

TEST_F(B47InvolvedAnalyzer, AProgrammingDateThatIsNoBuildDateRefusesTheOperations) {
  int32_t errorNo = 0;
  // A null analyzer fails with -1, unlike the later refusals, which give ErrB47NoInvolvedAna.
  EXPECT_FALSE(port.AssignInvolvedTavoAnaCom(nullptr, errorNo));
  EXPECT_EQ(errorNo, -1);

  TTavoAnaCom ana(TTavoDeviceHeader{2, 0, 1, 1, port.Port(), {}, {}});
  EXPECT_FALSE(ana.B47J1708());
  EXPECT_FALSE(ana.UsingCanSensors());
  ana.SetB47FirmwParamProgDate("no date");
  // The assignment itself succeeds although the date cannot be used. A caller has to ask
  // InvolvedTavoAnaComValid as well, since a true result here does not mean that an analyzer is
  // involved.
  ASSERT_TRUE(port.AssignInvolvedTavoAnaCom(&ana, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_FALSE(port.InvolvedTavoAnaComValid());
  EXPECT_EQ(port.InvolvedTavoAnaCom(), nullptr);
  std::u16string text;
  EXPECT_FALSE(port.OpenComForInvolvedTavoAnaCom(text, errorNo));
  EXPECT_EQ(errorNo, ErrB47NoInvolvedAna);
  std::u16string errorMsg;
  // This overload reports through a text, which holds just the error number in digits.
  EXPECT_FALSE(port.OpenComForInvolvedTavoAnaCom(text, errorMsg));
  EXPECT_EQ(errorMsg, u"10303");
  EXPECT_FALSE(port.Connected());

  pendlor::analyzer::TB47FAAddrs addrs{};
  pendlor::analyzer::TB47DoorStatuses doors{};
  pendlor::analyzer::TB47CountDataStatuses counts{};
  pendlor::analyzer::TB47FAStatuses faStatuses{};
  pendlor::analyzer::TB47HCCountValueFAArr values{};
  pendlor::analyzer::TB47SenStatuses senStatuses{};
  uint16_t w = 0;
  uint8_t b = 0;
  // Wrapping the calls in one signature lets a single loop check that each refuses in the same
  // way. The last one assigns the analyzer itself and still fails, because its date is as unusable
  // as before.
  const std::vector<std::function<bool(int32_t&)>> operations = {
      [&](int32_t& e) { return port.SwitchInvolvedTavoAnaComToTavoProt(b, e); },
      [&](int32_t& e) { return port.SwitchInvolvedTavoAnaComToTavoProt(w, w, w, w, w, b, senStatuses, e); },
      [&](int32_t& e) { return port.SwitchInvolvedTavoAnaComToStartUpProt(e); },
      [&](int32_t& e) { return port.SwitchInvolvedTavoAnaComToStartUpProtByReset(e); },
      [&](int32_t& e) { return port.UpdateOperationFlagsOfInvolvedTavoAnaCom(e); },
      [&](int32_t& e) { return port.QueryHCCountResultsFromInvolvedTavoAnaCom(0, 255, b, addrs, doors, counts, faStatuses, values, e); },
      [&](int32_t& e) { return port.ResetHCCountResultsOfInvolvedTavoAnaCom(0, 255, true, e); },
      [&](int32_t& e) { return port.AssignInvolvedTavoAnaComAndSwitchToTavoProt(&ana, e); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    // Cleared for each call, so that the number must come from the operation under test and not
    // from its predecessor.
    errorNo = 0;
    EXPECT_FALSE(operations[i](errorNo)) << i;
    EXPECT_EQ(errorNo, ErrB47NoInvolvedAna) << i;
  }
}

TEST_F(B47InvolvedAnalyzer, AUTPAnalyzerAtItsConfiguredRateIsSwitchedBackWithoutSending) {
  zent::testing::PtyPeer peer(pty, false);
  TTavoAnaCom ana(TTavoDeviceHeader{2, 0, 3, 1, port.Port(), {}, {}});
  // A month name, day and year are accepted, unlike the text in the test above, so this analyzer
  // becomes the involved one.
  ana.SetB47FirmwParamProgDate("Mar 07 2014");
  ana.SetB47ConfBaudrate(57600);
  int32_t errorNo = 0;
  ASSERT_TRUE(port.AssignInvolvedTavoAnaCom(&ana, errorNo));
  ASSERT_TRUE(port.InvolvedTavoAnaComValid());
  // Opened at the very rate the analyzer is configured for. Line and analyzer already agree, so
  // the switch back has nothing to send and still reports success.
  ASSERT_TRUE(port.ComOpen(B47UTPComParamSet(57600), errorNo));
  EXPECT_TRUE(port.SwitchInvolvedTavoAnaComToStartUpProt(errorNo));
  // Gives a telegram sent by mistake time to arrive; without the wait the empty result would prove
  // nothing.
  port.Wait(50);
  EXPECT_EQ(peer.Received(), "");
  port.ComClose(errorNo);
  // Closing the port ends the involvement.
  EXPECT_EQ(port.InvolvedTavoAnaCom(), nullptr);
}

TEST(B47ComDeviceClasses, TheSensorIsVirtualFromItsConstruction) {
  TTavoSenCom sensor(TTavoDeviceHeader{1, 0, 1, 1, u"COM1", {}, {}});
  EXPECT_TRUE(sensor.IsVirtualTavoSenB47());
  TTavoFACom fa(TTavoDeviceHeader{3, 0, 1, 1, u"COM1", {}, {}});
  EXPECT_EQ(fa.FAAddr(), 0);
  EXPECT_EQ(fa.AnaB47Com(), nullptr);
  TTavoAnaCom ana(TTavoDeviceHeader{2, 0, 1, 1, u"COM1", {}, {}});
  // The address of a local object is handed over, so the link cannot carry ownership. ana is
  // declared after fa and is therefore destroyed before it.
  fa.SetAnaB47Com(&ana);
  EXPECT_EQ(fa.AnaB47Com(), &ana);
}

TEST(B47ComPortList, OnePortPerNameAndFalseWithoutPorts) {
  // An empty folder takes the place of both search paths, and the variable is removed below, so
  // the ports of the machine running the test cannot get into the list.
  zent::testing::TempFolder none("noports");
  unsetenv("ZENT_COM_PORTS");
  ComPortNames.GetComPortNamesFromRegistry({none.path.string(), none.path.string()});
  ComPortList.Clear();
  EXPECT_FALSE(RegisterB47ComPorts());
  EXPECT_EQ(ComPortList.Count(), 0);

  PseudoTerminal a, b;
  // The variable takes several paths with a colon between them.
  const std::string env = a.slavePath() + ":" + b.slavePath();
  setenv("ZENT_COM_PORTS", env.c_str(), 1);
  ComPortNames.GetComPortNamesFromRegistry({none.path.string(), none.path.string()});
  // The names were read by the call above, so the variable can go before the ports are registered;
  // registration works from ComPortNames alone.
  unsetenv("ZENT_COM_PORTS");
  EXPECT_TRUE(RegisterB47ComPorts());
  ASSERT_EQ(ComPortList.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* port = dynamic_cast<TTavoB47ComPort*>(ComPortList[i]);
    ASSERT_NE(port, nullptr);
    // A registered port has its protocol object before it is ever opened.
    EXPECT_NE(port->Protocol(), nullptr);
  }
  // The list is ordered by name, and pty numbers may cross a decade ("/dev/pts/9", "/dev/pts/10").
  std::set<std::u16string> ports{ComPortList[0]->Port(), ComPortList[1]->Port()};
  EXPECT_EQ(ports, (std::set<std::u16string>{zent::platform::fromUtf8(a.slavePath()), zent::platform::fromUtf8(b.slavePath())}));
  // Both lists are global. They are emptied while a and b still exist, so no later test finds
  // ports whose terminals are gone.
  ComPortList.Clear();
  ComPortNames.Clear();
}

TEST(B47ComMessages, TheBuiltInTable) {
  InitUnitTavoB47ComClMsgs();
  EXPECT_EQ(TavoB47ComClMsgs.MsgCount(), TavoB47ComClMsgCount);
  // Message 0 also heads the error box that the device tree tests expect, so changing its text
  // affects them too.
  EXPECT_EQ(TavoB47ComClMsg(0), u"Creating TTavoAnaCom object:");
  EXPECT_EQ(TavoB47ComClMsg(6), u" found. Reading B47 configuration...");
  EXPECT_EQ(TavoB47ComClMsg(15), u"TAVO Analyzer object not assigned.");
}

} // namespace

namespace {

using B47SwitchAndRunlevel = ScaledWaits;

// The runlevel request after a switch clears the line's buffers, which takes back any part of
// the telegram that the peer has not read yet, as a UART drops what it has not sent. The
// design's wait after the telegram covers its sending; scaled down, it covered only a peer
// thread that ran at once, which a loaded machine does not promise. The echo test's window is
// one of these waits too: factor gives the peer's echo room to arrive in it.
void TelegramWaitsAtTheirDesignLength(double factor = 1.0) { ComFixedWaitScale = factor; }

TEST_F(B47SwitchAndRunlevel, IbisSendsTheTelegramAt1200In7E2AndClosesThePort) {
  // Needs no undoing, since TearDown restores the scale saved before the test.
  TelegramWaitsAtTheirDesignLength();
  zent::testing::PtyPeer peer(pty, false);
  port.AddQueriedAnaB47(TB47DevNo{12, 42}, 2);
  std::string frame;
  // Starts at neither 0 nor a value the test expects, so the 0 below shows that a failed request
  // clears it.
  uint8_t runlevel = 9;
  int32_t errorNo = -1;
  // Nobody answers the runlevel request.
  EXPECT_FALSE(port.B47SwitchToTavoProtAndGetRunlevel(pendlor::analyzer::b47protIBIS, 1200, 38400, 2, frame, runlevel, errorNo));
  EXPECT_EQ(runlevel, 0);
  EXPECT_FALSE(port.Connected());
  const std::string telegram = BuildIbisSwitchTelegram(2);
  EXPECT_TRUE(peer.WaitFor(telegram)) << peer.Received();
  // The telegram switched the analyzer's flag; the line went to UTP at the asked rate.
  EXPECT_TRUE(port.AnaB47SwitchedToUTP(2));
  const auto formats = zent::testing::requestedFormats(pty.slavePath());
  ASSERT_GE(formats.size(), 2u);
  // The start-up format may stand anywhere in the requests, so all of them are searched; only the
  // last one, the UTP rate, has a fixed place.
  bool saw7E2 = false;
  for (const auto& f : formats) saw7E2 = saw7E2 || (f.dataBits == 7 && f.parity == 'E' && f.stopBits == 2 && f.speed == 1200);
  EXPECT_TRUE(saw7E2);
  EXPECT_EQ(formats.back().speed, 38400u);
}

TEST_F(B47SwitchAndRunlevel, UTPReadsTheRunlevelWithoutATelegram) {
  // The runlevel's answer comes from the simulator's thread.
  const zent::testing::PatientAnswerWaits patient;
  zent::analyzersim::B47Analyzer analyzer(
      pty, zent::analyzersim::B47Fixture::standard(zent::analyzersim::B47Kind::S, 2, zent::analyzersim::SensorKind::Lumo4));
  // Set under the simulator's lock and before it starts, so the first request already finds
  // runlevel 4.
  analyzer.withLock([&] { analyzer.state().runlevel = 4; });
  analyzer.start();
  port.AddQueriedAnaB47(TB47DevNo{21, 42}, 1);
  std::string frame;
  uint8_t runlevel = 0;
  int32_t errorNo = -1;
  // The start-up rate is 0 because UTP needs none. The analyzer at address 1 is marked as switched
  // even though no telegram goes out, unlike with B47SwitchToTavoProt and an empty telegram.
  EXPECT_TRUE(port.B47SwitchToTavoProtAndGetRunlevel(pendlor::analyzer::b47protUTP, 0, 38400, 1, frame, runlevel, errorNo));
  // Stopped before its list of requests is read below.
  analyzer.stop();
  EXPECT_EQ(errorNo, 0);
  EXPECT_EQ(runlevel, 4);
  EXPECT_EQ(frame.substr(0, 4), "TAVO");
  EXPECT_TRUE(port.AnaB47SwitchedToUTP(1));
  EXPECT_FALSE(port.Connected());
  ASSERT_EQ(analyzer.requestCount(), 1u);
  EXPECT_EQ(analyzer.requests()[0].frame.letter, 'U');
}

TEST_F(B47SwitchAndRunlevel, J1708WithAnEchoAsksFor9600AndStaysAt9600) {
  // At 25 times the design length even a slow peer thread gets its echo back within the window; an
  // echo that came late would be taken for none.
  TelegramWaitsAtTheirDesignLength(25.0);
  zent::testing::PtyPeer peer(pty, true);
  std::string frame;
  uint8_t runlevel = 0;
  int32_t errorNo = 0;
  // The result is not checked: the peer echoes but never answers the runlevel request, and only
  // the rate matters here.
  port.B47SwitchToTavoProtAndGetRunlevel(pendlor::analyzer::b47protJ1708, 0, 38400, 1, frame, runlevel, errorNo);
  // 38400 was asked for, but the echo makes the port put 9600 into the frame and stay at that
  // rate.
  const std::string switchFrame = AppendJ1708CheckByte(BuildJ1708SwitchFrame(1, 9600));
  EXPECT_TRUE(peer.WaitFor(switchFrame)) << peer.Received();
  EXPECT_EQ(zent::testing::requestedFormats(pty.slavePath()).back().speed, 9600u);
}

// Counterpart of the test above: the same call, but without an echo the frame carries the 38400
// asked for and the line follows.
TEST_F(B47SwitchAndRunlevel, J1708WithoutAnEchoAsksForTheUTPRate) {
  TelegramWaitsAtTheirDesignLength();
  zent::testing::PtyPeer peer(pty, false);
  std::string frame;
  uint8_t runlevel = 0;
  int32_t errorNo = 0;
  port.B47SwitchToTavoProtAndGetRunlevel(pendlor::analyzer::b47protJ1708, 0, 38400, 1, frame, runlevel, errorNo);
  EXPECT_TRUE(peer.WaitFor(AppendJ1708CheckByte(BuildJ1708SwitchFrame(1, 38400)))) << peer.Received();
  EXPECT_EQ(zent::testing::requestedFormats(pty.slavePath()).back().speed, 38400u);
}

TEST_F(B47SwitchAndRunlevel, AnotherSelectorSendsNoTelegram) {
  zent::testing::PtyPeer peer(pty, false);
  // frame and runlevel start with contents, so the checks show that both are cleared although
  // nothing is sent.
  std::string frame = "x";
  uint8_t runlevel = 7;
  int32_t errorNo = 0;
  EXPECT_FALSE(port.B47SwitchToTavoProtAndGetRunlevel(pendlor::analyzer::b47protCL, 1200, 38400, 1, frame, runlevel, errorNo));
  EXPECT_EQ(frame, "");
  EXPECT_EQ(runlevel, 0);
  // Leaves time for stray bytes before the peer's record is searched for the beginnings of a frame
  // or telegram.
  port.Wait(30);
  EXPECT_EQ(peer.Received().find("TAVO"), std::string::npos);
  EXPECT_EQ(peer.Received().find('\x7F'), std::string::npos);
  EXPECT_FALSE(port.Connected());
}

} // namespace
