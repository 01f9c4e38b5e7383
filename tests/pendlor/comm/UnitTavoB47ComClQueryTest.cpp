/*
 * Runs the port's B47 queries against a simulated analyzer over a pseudo-terminal, and checks both
 * the results handed back to the caller and the requests that reached the analyzer. Each test gets
 * its own terminal, analyzer and port; the port is opened before the analyzer starts. Memory tests
 * switch the port to UTP themselves, device queries do their own switching, and start-up tests
 * first reopen the port at 1200 baud with the analyzer waiting in IBIS or J1708. The wait scale
 * and TavoIni are globals shared by all tests, so set-up writes their values anew and tear-down
 * restores the scale.
 */
#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoIBIS.h"
#include "pendlor/comm/UnitTavoJ1708.h"
#include "pendlor/comm/UnitZentJ1708.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::Faults;
using zent::analyzersim::SensorKind;
using zent::platform::serial::PseudoTerminal;

// Keeps the captions in order, so a test can look at the last one after the query has returned.
struct RecordingLabel : IB47QueryLabel {
  void SetCaption(const std::u16string& text) override { captions.push_back(text); }
  std::vector<std::u16string> captions;
};
// Position gives back the last value set, so code that advances the bar from its current position
// works as on a real one. Values are not clamped to max, so an overshoot would show in the final
// position.
struct RecordingBar : IB47QueryProgressBar {
  int Position() const override { return position; }
  void SetPosition(int p) override {
    position = p;
    positions.push_back(p);
  }
  int Max() const override { return max; }
  void SetMax(int m) override { max = m; }
  int position = 0, max = 100;
  std::vector<int> positions;
};

// Address 9 is a second address of the same analyzer, not a second device; the test of a repeated
// query depends on it.
B47Fixture TwoFAFixture(B47Kind kind) {
  B47Fixture fixture = B47Fixture::standard(kind, 2, SensorKind::Lumo4);
  fixture.alsoAnswersAt = {9};
  return fixture;
}

// A B47 port on the slave of a pty, the simulated analyzer on its master, talking UTP.
class B47Queries : public ::testing::TestWithParam<B47Kind> {
protected:
  // The scale is saved before it is cut to a twentieth. TavoIni is created only once but its two
  // values are set every time, because one test changes the baud rate to 57600 and would otherwise
  // affect the tests after it.
  void SetUp() override {
    savedScale = ComFixedWaitScale;
    ComFixedWaitScale = 0.05;
    if (!pendlor::foundation::TavoIni) pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    pendlor::foundation::TavoIni->PresetUTPBaudRate = 38400;
    pendlor::foundation::TavoIni->ComChrTimeFactor = 1.0f;
    int32_t errorNo = 0;
    ASSERT_TRUE(port.ComOpen(B47UTPComParamSet(), errorNo));
    analyzer.start();
  }
  // The scale must be put back here because tests may also raise it, up to 5.
  void TearDown() override {
    analyzer.stop();
    int32_t errorNo = 0;
    port.ComClose(errorNo);
    ComFixedWaitScale = savedScale;
  }
  // Uses the same 38400 baud that SetUp presets. Tests of B47GetDeviceInfo don't call this, since
  // that query takes the address and protocol and switches by itself.
  void StartUTP(uint8_t addr = 1) {
    int32_t errorNo = 0;
    ASSERT_TRUE(port.B47SwitchToTavoProt("", 38400, addr, errorNo));
  }
  // An empty payload reads the runlevel and a one-byte payload sets it. The sequence "", 4, 5
  // therefore means read, lower to 4, set back to 5.
  std::vector<std::string> RunlevelPayloads() const {
    std::vector<std::string> payloads;
    for (const auto& r : analyzer.requests())
      if (r.frame.letter == 'U') payloads.push_back(r.frame.payload);
    return payloads;
  }

  double savedScale = 1.0;
  // Must stay ahead of analyzer and port: members are constructed in declaration order, and both
  // of these are built from the terminal.
  PseudoTerminal pty;
  B47Analyzer analyzer{pty, TwoFAFixture(GetParam())};
  TTavoB47ComPort port{zent::platform::fromUtf8(pty.slavePath())};
  zent::testing::RecordingBoxes boxes;
};

using B47MemoryQueries = B47Queries;

TEST_P(B47MemoryQueries, ReadsInBlocksOf185AndWritesInBlocksWithTheRemainderLast) {
  StartUTP();
  std::string bytes;
  uint32_t memAddr = 0, respTimeMs = 0, attemptNo = 0;
  uint8_t memByteCnt = 0;
  int32_t errorNo = 0;
  // 400 bytes split into 185 + 185 + 30.
  ASSERT_TRUE(port.B47ReadMemoryMulti(0x4100, 400, 1000, 3, bytes, memAddr, memByteCnt, respTimeMs, attemptNo, errorNo));
  EXPECT_EQ(bytes, analyzer.readImage(0x4100, 400));
  // After a read, address and count describe the last block: it starts 370 bytes in and holds 30
  // bytes.
  EXPECT_EQ(memAddr, 0x4100u + 370);
  EXPECT_EQ(memByteCnt, 30);
  std::vector<std::pair<uint32_t, int>> blocks;
  // The payload holds the address low byte first and the byte count at index 4. The second block,
  // 0x41B9, arrives as B9 41. The casts to uint8_t keep a byte such as B9 from becoming negative
  // where char is signed. Two address bytes are enough here because the addresses stay below
  // 0x10000.
  for (const auto& r : analyzer.requests())
    if (r.frame.letter == 'M')
      blocks.emplace_back(uint8_t(r.frame.payload[0]) | uint8_t(r.frame.payload[1]) << 8, uint8_t(r.frame.payload[4]));
  EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, int>>{{0x4100, 185}, {0x4100 + 185, 185}, {0x4100 + 370, 30}}));

  std::string area(100, '\0');
  // The bytes run from 1 to 100 without repeats, so a swapped or shifted block would show when the
  // image is compared.
  for (size_t i = 0; i < area.size(); ++i) area[i] = static_cast<char>(i + 1);
  uint32_t blockAddr = 0, blockLen = 0;
  // The end address is inclusive: 0x80063 - 0x80000 + 1 = 100 bytes, which must match the length
  // of area.
  ASSERT_TRUE(port.B47WriteMemoryArea({0x80000, 0x80063, pendlor::analyzer::ipmtSRAM}, area, 32, 1000, 3, blockAddr, blockLen,
                                      respTimeMs, attemptNo, errorNo));
  // A write payload has 5 bytes besides its data, so a full block of 32 arrives as 37 bytes and
  // the remainder of 4 as 9.
  std::vector<size_t> written;
  for (const auto& r : analyzer.requests())
    if (r.frame.letter == 'P') written.push_back(r.frame.payload.size() - 5);
  EXPECT_EQ(written, (std::vector<size_t>{32, 32, 32, 4}));
  EXPECT_EQ(analyzer.readImage(0x80000, 100), area);
  // After a write the address is one past the last byte, 0x80000 + 100, unlike the read, which
  // leaves the start of its last block.
  EXPECT_EQ(blockAddr, 0x80064u);
}

TEST_P(B47MemoryQueries, TheSRAMDownloadWritesEachSRAMAreaThenStartsTheProgram) {
  StartUTP();
  pendlor::analyzer::TZentMem mem;
  int32_t errorNo = 0;
  // With blocks of 32, 70 bytes give 32 + 32 + 6 and 40 bytes give 32 + 8.
  const std::string first(70, '\x11'), second(40, '\x22');
  ASSERT_TRUE(mem.CreateAndWriteMemArea({0x80000, 0x80045, pendlor::analyzer::ipmtSRAM}, first, errorNo));
  // The ROM area is added between the two SRAM areas, so the download has to skip it and still go
  // on to the next one.
  ASSERT_TRUE(mem.CreateAndWriteMemArea({0x4000, 0x4027, pendlor::analyzer::ipmtROM}, std::string(40, '\x33'), errorNo));
  ASSERT_TRUE(mem.CreateAndWriteMemArea({0x81000, 0x81027, pendlor::analyzer::ipmtSRAM}, second, errorNo));
  RecordingBar bar;
  EXPECT_TRUE(port.TavoB47MemSRAMDownloadedAndStarted(mem, 32, &bar, errorNo));
  EXPECT_EQ(analyzer.readImage(0x80000, 70), first);
  EXPECT_EQ(analyzer.readImage(0x81000, 40), second);
  std::string letters;
  for (const auto& r : analyzer.requests()) letters += r.frame.letter;
  // Three and two blocks of the SRAM areas, none of the ROM area, then the start at 0x8F000.
  EXPECT_EQ(letters, "PPPPPR");
  // 00 F0 08 00 is 0x0008F000 with the low byte first. The explicit length of 4 is needed because
  // the literal begins with a zero byte, which would otherwise end the string at once.
  EXPECT_NE(analyzer.requests().back().frame.payload.find(std::string("\x00\xF0\x08\x00", 4)), std::string::npos);
  // The bar counts the two SRAM areas, not the five blocks.
  EXPECT_EQ(bar.position, 2);
}

TEST_P(B47MemoryQueries, TheRepetitionRule) {
  StartUTP();
  uint8_t runlevel = 9;
  // The count starts at 7 so that the later check for 0 proves the call writes it even when
  // nothing is sent.
  uint32_t respTimeMs = 0, attemptNo = 7;
  int32_t errorNo = 0;
  // No attempt at all sends nothing and succeeds.
  EXPECT_TRUE(port.B47GetRunlevel(100, 0, runlevel, respTimeMs, attemptNo, errorNo));
  EXPECT_EQ(attemptNo, 0u);
  EXPECT_EQ(analyzer.requestCount(), 0u);
  // Silence is repeated up to the count.
  Faults silent;
  // The analyzer still records requests it leaves unanswered, so the request count can be compared
  // with the attempts.
  silent.noAnswer = true;
  analyzer.setFaults(silent);
  EXPECT_FALSE(port.B47GetRunlevel(100, 3, runlevel, respTimeMs, attemptNo, errorNo));
  EXPECT_EQ(attemptNo, 3u);
  EXPECT_EQ(analyzer.requestCount(), 3u);
  // A request that could not be sent is not repeated.
  port.Close();
  EXPECT_FALSE(port.B47GetRunlevel(100, 3, runlevel, respTimeMs, attemptNo, errorNo));
  EXPECT_EQ(errorNo, ErrB47SendFailed);
  // The failed send itself counts as an attempt, hence 1 and not 0.
  EXPECT_EQ(attemptNo, 1u);
}

using B47DeviceInfoQuery = B47Queries;

TEST_P(B47DeviceInfoQuery, Runlevel5IsLoweredForTheQueryAndSetBack) {
  // The state is changed under the lock because the analyzer's thread is already running.
  analyzer.withLock([&] { analyzer.state().runlevel = 5; });
  RecordingLabel label;
  RecordingBar bar;
  TTavoB47ComPort::TB47DeviceInfo info;
  ASSERT_TRUE(port.B47GetDeviceInfo(1, false, false, false, 0, 0, &label, &bar, info));
  EXPECT_TRUE(info.B47Found);
  // The result reports the level found before the query lowered it to 4.
  EXPECT_EQ(info.Runlevel, 5);
  EXPECT_EQ(RunlevelPayloads(), (std::vector<std::string>{"", "\x04", "\x05"}));
  EXPECT_EQ(info.B47FACnt, 2);
  EXPECT_EQ(info.B47SenCnt, 2);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(boxes.errors.empty());
  // Every area was read and moved the bar; the bar ends at its maximum.
  EXPECT_EQ(bar.max, 27);
  EXPECT_EQ(bar.position, 27);
  ASSERT_FALSE(label.captions.empty());
  // The device number is 21 and 42, with the second part padded to four digits in the caption.
  EXPECT_EQ(label.captions.back(), u"Query of B47 21 0042 finished.");
  // Compared with the byte at offset 26 of the configuration image, the same byte RestartIn writes
  // to choose the protocol id.
  EXPECT_EQ(info.B47Config.Versioned.ComProtId, analyzer.readImage(0x4000 + 26, 1)[0]);
  // A completed query leaves the analyzer registered with the port under its device number.
  EXPECT_TRUE(port.AnaB47Queried({21, 42}));
}

TEST_P(B47DeviceInfoQuery, Runlevel3GivesThePowerCycleAdviceAndTheConfigurationIsStillRead) {
  analyzer.withLock([&] { analyzer.state().runlevel = 3; });
  TTavoB47ComPort::TB47DeviceInfo info;
  ASSERT_TRUE(port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info));
  // The advice goes to the shown boxes, and the query still returns true.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], u"Runlevel 3 is lower than required minimum runlevel 4.\r\n"
                            u"Switch off B47 power, wait 1 second and switch on again.");
  EXPECT_EQ(info.B47Config.Versioned.ComProtId, analyzer.readImage(0x4000 + 26, 1)[0]);
  // No attempt is made to raise the level to 4; the only set request carries 3, the level that was
  // found.
  EXPECT_EQ(RunlevelPayloads(), (std::vector<std::string>{"", "\x03"}));
}

TEST_P(B47DeviceInfoQuery, TheSameAnalyzerAtASecondAddressEndsThatQueryWithoutABox) {
  analyzer.withLock([&] { analyzer.state().runlevel = 4; });
  TTavoB47ComPort::TB47DeviceInfo info;
  ASSERT_TRUE(port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info));
  // Taken after the first query, so the difference counts only what the second one sends.
  const size_t before = analyzer.requestCount();
  EXPECT_FALSE(port.B47GetDeviceInfo(9, false, false, false, 0, 0, nullptr, nullptr, info));
  EXPECT_TRUE(info.B47Found);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(boxes.errors.empty());
  // Only the identification went to the second address.
  EXPECT_EQ(analyzer.requestCount(), before + 1);
}

TEST_P(B47DeviceInfoQuery, AFailedRunlevelReadSendsNoRestart) {
  // An empty list of answers leaves the runlevel request unanswered while the analyzer goes on
  // serving other requests.
  analyzer.setHandler('U', 0x10, [](B47Analyzer&, const zent::analyzersim::UtpFrame&) {
    return std::vector<zent::analyzersim::Answer>{};
  });
  TTavoB47ComPort::TB47DeviceInfo info;
  EXPECT_FALSE(port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info));
  // How often the level is read is left open; what matters is that no request carries a level to
  // set.
  for (const std::string& payload : RunlevelPayloads()) EXPECT_TRUE(payload.empty());
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"Runlevel couldn't be determined !?");
}

TEST_P(B47DeviceInfoQuery, UnsupportedVersionBytesEndTheQuery) {
  // Overwrites one version byte of the configuration image with 9, which the query rejects.
  analyzer.withLock([&] { analyzer.image().write(0x4000 + 1, std::string(1, '\x09')); });
  analyzer.withLock([&] { analyzer.state().runlevel = 4; });
  TTavoB47ComPort::TB47DeviceInfo info;
  EXPECT_FALSE(port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], u"Unsupported configuration data versions");
  // The runlevel was still given back.
  EXPECT_EQ(RunlevelPayloads().back(), "\x04");
}

TEST_P(B47DeviceInfoQuery, WrongSelectionsAndAddressesAreRefusedBeforeSending) {
  TTavoB47ComPort::TB47DeviceInfo info;
  // The second and third arguments select IBIS and J1708. Address 64 is refused with IBIS, 4 with
  // J1708 and 240 with neither; address 1 is accepted in all three modes by other tests.
  EXPECT_FALSE(port.B47GetDeviceInfo(64, true, false, false, 0, 0, nullptr, nullptr, info));
  EXPECT_FALSE(port.B47GetDeviceInfo(4, false, true, false, 0, 0, nullptr, nullptr, info));
  EXPECT_FALSE(port.B47GetDeviceInfo(240, false, false, false, 0, 0, nullptr, nullptr, info));
  // Selecting both protocols at once is refused even with a good address.
  EXPECT_FALSE(port.B47GetDeviceInfo(1, true, true, false, 0, 0, nullptr, nullptr, info));
  // The same IBIS query at address 1 is accepted with the preset 38400, so here the baud rate
  // alone causes the refusal.
  pendlor::foundation::TavoIni->PresetUTPBaudRate = 57600;
  EXPECT_FALSE(port.B47GetDeviceInfo(1, true, false, false, 0, 0, nullptr, nullptr, info));
  EXPECT_EQ(analyzer.requestCount(), 0u);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(boxes.errors.empty());
}

// The analyzer waits in IBIS or J1708 after power-on; the port opens with that protocol's set.
class B47StartUpQueries : public B47Queries {
protected:
  // Call this before anything else in a start-up test. The analyzer is stopped while its state and
  // image change, and the port is open at 1200 baud before it starts again. The flags given to
  // ComOpen must match startUp, or the two sides begin in different protocols.
  void RestartIn(zent::analyzersim::StartUpProtocol startUp, uint8_t comProtId, bool useIBIS, bool useJ1708) {
    // The analyzer must read a telegram before the port leaves its start-up protocol.
    ComFixedWaitScale = 0.5;
    analyzer.stop();
    int32_t errorNo = 0;
    port.ComClose(errorNo);
    analyzer.withLock([&] {
      analyzer.state().startUp = startUp;
      analyzer.state().runlevel = 4;
      analyzer.image().put8(0x4000 + 26, comProtId);
    });
    TComParamSet set{};
    std::u16string text;
    ASSERT_TRUE(port.ComOpen(useIBIS, useJ1708, 1200, set, text, errorNo));
    analyzer.start();
  }
  // The fixed waits of a query are windows for the simulated analyzer's thread: it must read the
  // switch telegram and switch within the wait after it, and echo the echo test's bytes within
  // its 40 ms. A loaded machine holds that thread up; a query that is to succeed gives them five
  // times their length.
  static void WindowsForALoadedMachine() { ComFixedWaitScale = 5; }
  // Copied under the lock, since the analyzer's thread may be adding a telegram meanwhile.
  std::vector<std::string> Telegrams() {
    std::vector<std::string> taken;
    analyzer.withLock([&] { taken = analyzer.state().switchTelegrams; });
    return taken;
  }
  bool BackInStartUpProtocol() {
    bool back = false;
    analyzer.withLock([&] { back = analyzer.state().inStartUpProtocol; });
    return back;
  }
  // Gives the last four bytes of an 11-byte 'B' request, if that was the last request. Anything
  // else gives an empty string, so a test fails on its comparison and substr is never asked to
  // start past the end.
  std::string LastSwitchTag() const {
    const auto requests = analyzer.requests();
    if (requests.empty() || requests.back().frame.letter != 'B' || requests.back().frame.payload.size() != 11) return {};
    return requests.back().frame.payload.substr(7);
  }
};

TEST_P(B47StartUpQueries, AnIbisQuerySwitchesByTelegramAndRestoresIbis) {
  RestartIn(zent::analyzersim::StartUpProtocol::IBIS, 2, true, false);
  // Has to follow RestartIn, which sets the scale to 0.5 and would undo it.
  WindowsForALoadedMachine();
  TTavoB47ComPort::TB47DeviceInfo info;
  ASSERT_TRUE(port.B47GetDeviceInfo(1, true, false, false, 0, 0, nullptr, nullptr, info));
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_EQ(info.B47FACnt, 2);
  EXPECT_EQ(Telegrams(), std::vector<std::string>{BuildIbisSwitchTelegram(1)});
  // The tagged switch must be the very last request, because afterwards the analyzer is back in
  // IBIS.
  EXPECT_EQ(LastSwitchTag(), "IBIS");
  EXPECT_TRUE(BackInStartUpProtocol());
}

TEST_P(B47StartUpQueries, AJ1708QueryBehindAnEchoRunsAt9600AndRestoresJ1708) {
  Faults echo;
  // Set before RestartIn so the echo is already there when the query makes its echo test.
  echo.echoEveryByte = true;
  analyzer.setFaults(echo);
  RestartIn(zent::analyzersim::StartUpProtocol::J1708, 3, false, true);
  WindowsForALoadedMachine();
  TTavoB47ComPort::TB47DeviceInfo info;
  ASSERT_TRUE(port.B47GetDeviceInfo(1, false, true, false, 0, 0, nullptr, nullptr, info));
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_EQ(info.B47SenCnt, 2);
  // The J1708 telegram asks for 9600 baud, not the 38400 preset for UTP, and is compared with its
  // check byte included.
  EXPECT_EQ(Telegrams(), std::vector<std::string>{AppendJ1708CheckByte(BuildJ1708SwitchFrame(1, 9600))});
  EXPECT_EQ(LastSwitchTag(), "1708");
  EXPECT_TRUE(BackInStartUpProtocol());
}

TEST_P(B47StartUpQueries, WithoutTheTelegramAnIbisAnalyzerStaysSilent) {
  RestartIn(zent::analyzersim::StartUpProtocol::IBIS, 2, true, false);
  int32_t errorNo = 0;
  // UTP at 38400 without the telegram: the analyzer does not answer.
  ASSERT_TRUE(port.B47SwitchToTavoProt("", 38400, 1, errorNo));
  TTavoB47ComPort::TB47DeviceInfo info;
  std::u16string errorMsg;
  // Called directly because B47GetDeviceInfo with IBIS selected would send the telegram first.
  EXPECT_FALSE(port.B47DeviceInfoReceived(false, "", 38400, 1, 0, 0, nullptr, nullptr, info, errorMsg));
  EXPECT_FALSE(info.B47Found);
  // Bytes that arrive while the analyzer is in its start-up protocol are not recorded as UTP
  // requests.
  EXPECT_EQ(analyzer.requestCount(), 0u);
}

TEST_P(B47StartUpQueries, TheSwitchBackByResetRestartsTheAnalyzerIntoIbis) {
  RestartIn(zent::analyzersim::StartUpProtocol::IBIS, 2, true, false);
  TTavoAnaCom ana(pendlor::analyzer::TTavoDeviceHeader{2, 0, 1, 1, port.Port(), {}, {}});
  ana.SetB47FirmwParamProgDate("Mar 07 2014");
  ana.SetB47Ibis(true);
  ana.SetB47ConfBaudrate(1200);
  // Registers device 21, 42 at address 1, the address AnaB47SwitchedToUTP is asked about below.
  // Here this stands in for a device query, which would register it too.
  port.AddQueriedAnaB47(pendlor::analyzer::TB47DevNo{21, 42}, 1);
  int32_t errorNo = 0;
  ASSERT_TRUE(port.AssignInvolvedTavoAnaCom(&ana, errorNo));
  uint8_t runlevel = 0;
  ASSERT_TRUE(port.SwitchInvolvedTavoAnaComToTavoProt(runlevel, errorNo));
  EXPECT_EQ(runlevel, 4);
  EXPECT_TRUE(port.AnaB47SwitchedToUTP(1));
  EXPECT_FALSE(BackInStartUpProtocol());

  // Five seconds of start-up keep the restarted analyzer deaf during the checks that follow,
  // including the last switch attempt.
  analyzer.withLock([&] { analyzer.state().startUpMs = 5000; });
  EXPECT_TRUE(port.SwitchInvolvedTavoAnaComToStartUpProtByReset(errorNo));
  int restarts = 0;
  analyzer.withLock([&] { restarts = analyzer.state().restarts; });
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(BackInStartUpProtocol());
  // The reset must also clear the port's own record of the switch, or it would go on treating the
  // analyzer as being in UTP.
  EXPECT_FALSE(port.AnaB47SwitchedToUTP(1));
  // The port's line is back at the 1200 baud given to SetB47ConfBaudrate, with two stop bits.
  EXPECT_EQ(pty.lineSettings().baud, 1200);
  EXPECT_EQ(pty.lineSettings().stopBits, 2);
  // Still starting up: the telegram goes unheard.
  EXPECT_FALSE(port.SwitchInvolvedTavoAnaComToTavoProt(runlevel, errorNo));
  // The single telegram is the one from the first, successful switch.
  EXPECT_EQ(Telegrams().size(), 1u);
}

// The memory and device info suites are aliases of one fixture class, but googletest takes the
// suite name from the macro's text, so each needs its own instantiation. Only the device info
// tests run for both kinds, S and C.
INSTANTIATE_TEST_SUITE_P(B47, B47StartUpQueries, ::testing::Values(B47Kind::S));
INSTANTIATE_TEST_SUITE_P(B47, B47MemoryQueries, ::testing::Values(B47Kind::S));
INSTANTIATE_TEST_SUITE_P(B47, B47DeviceInfoQuery, ::testing::Values(B47Kind::S, B47Kind::C));

} // namespace
