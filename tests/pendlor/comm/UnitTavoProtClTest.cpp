/*
 * The protocol client runs here against a simulated analyzer at the other end of a pseudo
 * terminal, so requests and answers pass through a real port object and the event loop. A test
 * sets the analyzer's faults or state, calls the client and then checks the result, the error
 * number and, where it matters, the requests the analyzer saw. The tests go from single exchanges
 * through senders that do not wait and queries that do, up to the continuous stream of
 * installation mode. Callbacks run while a call is still waiting, which several tests depend on.
 */
#include "pendlor/comm/UnitTavoProtCl.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QTimer>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoProtRead.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/WindowMessagePump.h"
#include "tools/analyzersim/B47Analyzer.h"
#include "tests/pendlor/comm/UtpOnPty.h"

namespace {

using namespace pendlor::comm;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::SensorKind;
using zent::platform::serial::PseudoTerminal;

// An answered request waits as long as a loaded machine needs, and ends with its answer; one that
// gets no answer it takes ends soon.
constexpr uint32_t answerWaitMs = 20000;
constexpr uint32_t shortWaitMs = 150;

using zent::testing::UtpOnPty;
using zent::testing::utp8N1;

TEST_F(UtpOnPty, VersionAndDeviceInformationAreExchangedAndDecoded) {
  TTavoMsgDataSet answer;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t errorNo = -1;
  // The call returns the message undecoded; checking version and payload is left to the Read
  // functions.
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  EXPECT_EQ(errorNo, 0);
  std::string version;
  ASSERT_TRUE(ReadVersionPayload(answer.Ver, answer.PayLoad, version));
  EXPECT_EQ(version, "<TAVO-B47 V5.91>");

  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildB47DevInfoRequestMsg(0x10).Str(), answerWaitMs, answer, errorNo));
  pendlor::analyzer::TB47ProductName name;
  pendlor::analyzer::TB47FAApplCodes codes{};
  pendlor::analyzer::TB47FAAddrs addrs{};
  uint8_t faCnt = 0;
  uint32_t value = 0;
  pendlor::analyzer::TB47DevNo devNo;
  bool nameValid = false;
  ASSERT_TRUE(ReadB47DevInfoPayload(answer.Ver, answer.PayLoad, name, codes, addrs, faCnt, value, devNo, nameValid));
  EXPECT_EQ(name, "TAVO-B47S");
  EXPECT_TRUE(nameValid);
  EXPECT_EQ(faCnt, 3);
  // The lists are in the order of the answer, so index 2 is the third FA, here with address 3.
  EXPECT_EQ(addrs[2], 3);
  EXPECT_EQ(codes[2], 'C');
  EXPECT_EQ(devNo.B47SerialNoOfYear, 42);

  // Both requests went to the analyzer's address from the PC's.
  const auto seen = analyzer.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].frame.letter, 'I');
  EXPECT_EQ(seen[1].frame.des, 1);
  EXPECT_EQ(seen[1].frame.src, 254);
}

TEST_F(UtpOnPty, NoAnswerTimesOutAndAClosedPortRefuses) {
  // A whole Faults value is passed each time, with the fields not named at their defaults, so
  // faults do not add up from call to call.
  analyzer.setFaults({.noAnswer = true});
  TTavoMsgDataSet answer;
  int32_t errorNo = 0;
  EXPECT_FALSE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), shortWaitMs, answer, errorNo));
  EXPECT_EQ(errorNo, 1034);

  // With the port closed nothing can be sent, and the error differs from that of a missing answer.
  // The sender that does not wait reports the same number.
  port->Close();
  EXPECT_FALSE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), shortWaitMs, answer, errorNo));
  EXPECT_EQ(errorNo, 0x9400);
  EXPECT_FALSE(protocol->VersionRequestSended(0x20, errorNo));
  EXPECT_EQ(errorNo, 0x9400);
}

TEST_F(UtpOnPty, AnswersBehindNoiseSplitOrEchoedAreDelivered) {
  const struct {
    const char* name;
    zent::analyzersim::Faults faults;
  } cases[] = {
      {"noise before the frame", {.noiseBefore = "\x01xy"}},
      {"split over two writes", {.splitWrites = true}},
      {"local echo first", {.localEcho = true}},
      {"two answers in one write", {.twoFramesInOneWrite = true, .twoAnswers = true}},
  };
  // The cases share one connection, so what one leaves in the receiver is there for the next.
  for (const auto& c : cases) {
    analyzer.setFaults(c.faults);
    TTavoMsgDataSet answer;
    int32_t errorNo = -1;
    ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildB47DevInfoRequestMsg(0x11).Str(), answerWaitMs, answer, errorNo))
        << c.name;
    EXPECT_EQ(answer.DK, 'I') << c.name;
    EXPECT_EQ(answer.Ver, 0x11) << c.name;
    EXPECT_EQ(answer.PayLoad.size(), 46u) << c.name;
  }
  // The echo came in an earlier case than the last one; the flag stays set once an echo has been
  // seen.
  EXPECT_TRUE(protocol->FirstLocalEchoDetected());

  // The error handler reads the receiver's code and text: here the stray characters.
  std::u16string reported;
  // The text is copied inside the handler, where it still belongs to the error; the valid answer
  // follows in the same exchange.
  protocol->fTavoErrEvalProc = [&] { reported = protocol->LastRecMsg(); };
  analyzer.setFaults({.noiseBefore = "\x01xy"});
  TTavoMsgDataSet answer;
  int32_t errorNo = -1;
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  EXPECT_EQ(reported, u"\x01xy");
}

TEST_F(UtpOnPty, AnswersFromAnotherAddressOrLateAreNotTaken) {
  analyzer.setFaults({.sourceAddress = 9});
  TTavoMsgDataSet answer;
  int32_t errorNo = 0;
  // The answer does come in, but from address 9 instead of 1, so the wait ends as if there had
  // been none.
  EXPECT_FALSE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), shortWaitMs, answer, errorNo));
  EXPECT_EQ(errorNo, 1034);
  // With any device expected, the address-9 answer is taken and the request carries 255.
  protocol->SetExpSrcAddr(255);
  EXPECT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  EXPECT_EQ(analyzer.requests().back().frame.des, 255);
  // Back to the one expected address, so that lateness is the only reason for the next failure.
  protocol->SetExpSrcAddr(1);
  // Late by far more than the wait, so that a loaded machine does not bring it within.
  analyzer.setFaults({.lateMs = 2000});
  EXPECT_FALSE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), shortWaitMs, answer, errorNo));
  EXPECT_EQ(errorNo, 1034);
}

TEST_F(UtpOnPty, MemoryReadsComeFromTheImageAndFaultyAnswersArriveAsSent) {
  TTavoMsgDataSet answer;
  int32_t errorNo = -1;
  // The device-immanent data's product name, 32 bytes at 0x3F02.
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildReadMemoryMsg(0x3F02, 32).Str(), answerWaitMs, answer, errorNo));
  uint8_t count = 0;
  std::string bytes;
  uint32_t start = 0;
  ASSERT_TRUE(ReadMemoryPayload(answer.Ver, answer.PayLoad, count, bytes, start));
  EXPECT_EQ(start, 0x3F02u);
  // The name is shorter than the 32 bytes read and ends at the first NUL, so only the part before
  // it is compared.
  EXPECT_EQ(bytes.substr(0, bytes.find('\0')), "TAVO-B47S");

  // A NAK and a wrong version reach the caller as they came; judging them is the dispatcher's.
  analyzer.setFaults({.nakErrNo = 3});
  // True means only that an answer came. The refusal has to be read from its payload: the refused
  // letter V and error number 3.
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  uint8_t errNo = 0, rVer = 0;
  char rDK = 0;
  TTavoPayload err;
  ASSERT_TRUE(ReadErrorMsgPayload(answer.Ver, answer.PayLoad, errNo, err, rVer, rDK));
  EXPECT_EQ(rDK, 'V');
  EXPECT_EQ(errNo, 3);
  analyzer.setFaults({.wrongVersion = true});
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  EXPECT_EQ(answer.Ver, 0x21);
}

TEST_F(UtpOnPty, TheReceiveTimerComesBackAndPacingFollowsTheLineSpeed) {
  // A timer that ran when the characters came runs again after the pass.
  port->TimerCOMRecTimeOut().setSingleShot(true);
  // 60 seconds is longer than the longest wait of 20, so the timer cannot run out by itself and
  // still being active means that it was put back.
  port->TimerCOMRecTimeOut().start(60000);
  TTavoMsgDataSet answer;
  int32_t errorNo = -1;
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  EXPECT_TRUE(port->TimerCOMRecTimeOut().isActive());
  port->TimerCOMRecTimeOut().stop();

  // At 1200 baud the 27 bytes of the version answer take 225 ms.
  port->ComChangeParams({dbEight, prNone, sbOneStopBit, 1200});
  analyzer.setPacing(true);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(protocol->TavoFrameSendedAndRespReceived(BuildVersionRequestMsg(0x20).Str(), answerWaitMs, answer, errorNo));
  // One start bit, eight data bits and one stop bit make 10 bits a character: 27 * 10 / 1200 gives
  // the 225 ms. The limit is set a little lower to leave room for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  const auto seen = analyzer.requests();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_LE(seen[seen.size() - 2].at, seen.back().at);
}

TEST_F(UtpOnPty, SendersPutTheirRequestsOnTheLine) {
  int32_t errorNo = -1;
  EXPECT_TRUE(protocol->SetOperationFlagsCmdSended(0x102, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_TRUE(protocol->CustomProtSetCmdSended("TAVO", utp8N1, errorNo));
  // The speed comes low byte first: 00 96 00 00 is 0x9600, or 38400 baud. Then follow 8 data bits,
  // N for no parity and 1 stop bit, seven bytes in all.
  EXPECT_EQ(protocol->ProtSwitchConfirmPayload(), std::string("\x00\x96\x00\x00\x08N\x01", 7));
  EXPECT_FALSE(protocol->CustomProtSetCmdSended("IBIS", {dbEight, prEven, sbOneStopBit, 9600}, errorNo));
  EXPECT_EQ(errorNo, 1040);
  EXPECT_FALSE(protocol->CycleTableSetCmdSended(1, 1, std::string{'\x10', '\0'}, 16, 100, errorNo));
  EXPECT_EQ(errorNo, -1);
  EXPECT_TRUE(protocol->CommuTestFrameSended(errorNo));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (analyzer.requestCount() < 3 && std::chrono::steady_clock::now() < until) pendlor::foundation::DelayWithMessages(5);
  const auto seen = analyzer.requests();
  // Five calls but three requests: the two refused ones never reached the line.
  ASSERT_EQ(seen.size(), 3u);
  // 0x102 as four bytes, low byte first.
  EXPECT_EQ(seen[0].frame.payload, std::string("\x02\x01\x00\x00", 4));
  EXPECT_EQ(seen[1].frame.letter, 'B');
  EXPECT_EQ(seen[2].frame.payload, "E\xFF" + std::string(10, '\0'));
}

// ---- Synchronous queries ----

TEST_F(UtpOnPty, QueriesTakeOnlyTheAnswerThatFits) {
  uint32_t respTimeMs = 0;
  int32_t errorNo = 0;
  pendlor::foundation::TDoorStatus door{};
  EXPECT_TRUE(protocol->QueryDoorStatus(3, answerWaitMs, door, respTimeMs, errorNo));

  // Answered for FA 4: the answer arrives but does not fit.
  analyzer.setFaults({.alterAnswer = [](zent::analyzersim::Answer& a) {
    // The first byte of a door answer is the FA. The message stays well formed and is decoded, but
    // it is not the answer the query waits for.
    if (!a.payload.empty()) a.payload[0] = 4;
  }});
  EXPECT_FALSE(protocol->QueryDoorStatus(3, shortWaitMs, door, respTimeMs, errorNo));
  EXPECT_EQ(errorNo, 1034);
  // It comes in, within the wait or (on a loaded machine) after it.
  EXPECT_TRUE(zent::testing::ProcessEventsUntil([&] { return protocol->fDoorAndCountDataStatusesReceived; }));

  // 16 bytes asked for at 0x100, answered from 0x110.
  analyzer.setFaults({.alterAnswer = [](zent::analyzersim::Answer& a) { a.payload[0] = 0x10; }});
  std::string bytes;
  EXPECT_FALSE(protocol->ReadMemory(0x100, 16, shortWaitMs, bytes, respTimeMs, errorNo));
  EXPECT_EQ(errorNo, 1034);
  // Bytes from the wrong place must not reach the caller, even though they were received.
  EXPECT_TRUE(bytes.empty());
  analyzer.setFaults({});
  EXPECT_TRUE(protocol->ReadMemory(0x100, 16, answerWaitMs, bytes, respTimeMs, errorNo));
  EXPECT_EQ(bytes, analyzer.readImage(0x100, 16));
}

TEST_F(UtpOnPty, MissingOrRefusedAnswersGiveTheirTimeOutCodes) {
  uint32_t respTimeMs = 0;
  int32_t errorNo = 0;
  analyzer.setFaults({.noAnswer = true});
  EXPECT_FALSE(protocol->WriteMemory(0x4000, "ab", shortWaitMs, respTimeMs, errorNo));
  EXPECT_EQ(errorNo, 1033);
  // The full wait has to pass; 20 ms are allowed for the coarseness of timers, so at least 130 of
  // 150.
  EXPECT_GE(respTimeMs, shortWaitMs - 20);
  std::string bytes;
  EXPECT_FALSE(protocol->ReadMemory(0x100, 4, shortWaitMs, bytes, respTimeMs, errorNo));
  EXPECT_EQ(errorNo, 1034);

  // A restart is not answered, so it is not waited for.
  uint8_t actRunlevel = 9;
  errorNo = -1;
  EXPECT_TRUE(protocol->SetRunlevel(0, answerWaitMs, actRunlevel, respTimeMs, errorNo));
  EXPECT_EQ(respTimeMs, 0u);
  EXPECT_EQ(actRunlevel, 9);
  EXPECT_EQ(errorNo, 0);

  // A refusal of the write does not end the wait.
  analyzer.setFaults({.nakErrNo = 2});
  EXPECT_FALSE(protocol->WriteMemory(0x4000, "ab", shortWaitMs, respTimeMs, errorNo));
  EXPECT_EQ(errorNo, 1033);
  EXPECT_GE(respTimeMs, shortWaitMs - 20);
  // The refusal was received and decoded, but the wait looks only for the confirmation, so it
  // still ends with the time-out code.
  EXPECT_TRUE(protocol->fErrorMsgReceived);

  analyzer.setFaults({});
  EXPECT_TRUE(protocol->WriteMemory(0x4000, "ab", answerWaitMs, respTimeMs, errorNo));
  EXPECT_EQ(analyzer.readImage(0x4000, 2), "ab");
  uint8_t runlevel = 0;
  EXPECT_TRUE(protocol->SetRunlevel(4, answerWaitMs, runlevel, respTimeMs, errorNo));
  EXPECT_EQ(runlevel, 4);
}

TEST_F(UtpOnPty, AProtocolSwitchMovesBothEndsToTheNewSpeed) {
  uint32_t respTimeMs = 0;
  int32_t errorNo = 0;
  const TComParamSet fast{dbEight, prNone, sbOneStopBit, 115200};
  ASSERT_TRUE(protocol->SwitchToCustomProt("TAVO", fast, answerWaitMs, respTimeMs, errorNo));
  uint32_t switchedBaud = 0;
  // The analyzer's state is reached under its lock; the value is copied out and compared
  // afterwards.
  analyzer.withLock([&] { switchedBaud = analyzer.state().switchedBaud; });
  EXPECT_EQ(switchedBaud, 115200u);
  EXPECT_EQ(pty.lineSettings().baud, 115200);
  analyzer.setPacing(true);
  std::string version;
  // An answer at this point needs both ends at the same speed, which the two settings checked
  // above do not prove by themselves.
  EXPECT_TRUE(protocol->QueryVersion(0x20, answerWaitMs, version, respTimeMs, errorNo));
  EXPECT_EQ(version, "<TAVO-B47 V5.91>");
  EXPECT_FALSE(protocol->SwitchToCustomProt("IBIS", {dbEight, prEven, sbOneStopBit, 9600}, answerWaitMs, respTimeMs, errorNo));
  EXPECT_EQ(errorNo, 1040);
}

TEST_F(UtpOnPty, TimersAndFurtherAnswersRunInsideAWait) {
  // A late answer, while a timer fires and a handler sends the next request from the receive
  // event: both answers come in within the one wait.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  int versions = 0;
  protocol->fHandleVersionProc = [&](const std::string&) { ++versions; };
  protocol->fSendQueryMsgProc = [&] {
    int32_t e = 0;
    if (versions == 0) protocol->VersionRequestSended(0x21, e);
  };
  // With a tick every 10 ms, an answer delayed by 100 ms leaves room for several ticks during the
  // wait.
  analyzer.setFaults({.lateMs = 100});
  uint32_t flags = 0, respTimeMs = 0;
  int32_t errorNo = 0;
  protocol->fSendQueryMsgProc = [&] {
    int32_t e = 0;
    // The version is asked for only after the flags have come in and only while none has arrived.
    // The version handler runs before this one, so its answer does not set off another request and
    // the chain ends after one.
    if (versions == 0 && protocol->fOperationFlagsReceived) protocol->VersionRequestSended(0x21, e);
  };
  ASSERT_TRUE(protocol->GetOperationFlags(answerWaitMs, flags, respTimeMs, errorNo));
  // The flags may be returned before the version answer is in, so the events are processed until
  // both conditions hold.
  EXPECT_TRUE(zent::testing::ProcessEventsUntil([&] { return versions >= 1 && ticks > 3; }));
  EXPECT_EQ(versions, 1);
}

// ---- Installation mode on the line ----

TEST_F(UtpOnPty, TheInstallationModeStreamsCyclesWithGaps) {
  analyzer.withLock([&] {
    // Number 12 is left out on purpose, which makes the third cycle arrive with a gap of 2.
    analyzer.state().cycleNumbers = {10, 11, 13};
    analyzer.state().cycleElements = 4;
  });
  std::vector<uint32_t> gaps;
  size_t zeroBytes = 0;
  protocol->fSignValuesMsgValidProc = [&](uint8_t, uint8_t, uint32_t gap, const std::string& v) {
    gaps.push_back(gap);
    // The position of the first nonzero byte equals the number of zero bytes in front: one missing
    // cycle of 4 elements at 2 bytes each, so 8.
    if (gap == 2) zeroBytes = v.find_first_not_of('\0');
  };
  int32_t errorNo = -1;
  ASSERT_TRUE(protocol->StartInstModeSended(false, 2, 4, 0, 0, nullptr, errorNo));
  EXPECT_TRUE(protocol->InstModeActive());
  // The cycles arrive through the event loop, so it has to run; the loop gives up after about a
  // second if fewer than three come.
  for (int i = 0; i < 100 && gaps.size() < 3; ++i) pendlor::foundation::DelayWithMessages(10);
  EXPECT_EQ(gaps, (std::vector<uint32_t>{1, 1, 2}));
  EXPECT_EQ(zeroBytes, 8u);
  // The missing cycle is counted too: 1 + 1 + 2.
  EXPECT_EQ(protocol->fInstModeCycleCnt, 4u);

  // Door states on request, then the stop; the normal receiver is back.
  analyzer.withLock([&] { analyzer.state().doors[2] = {100, 100, false}; });
  ASSERT_TRUE(protocol->DoorStatusRequestSended(2, errorNo));
  // Cycles may still be streaming in between and set codes of their own, so the loop watches for
  // the code of the door answer.
  for (int i = 0; i < 100 && protocol->LastRecCode() != 1; ++i) pendlor::foundation::DelayWithMessages(10);
  EXPECT_EQ(protocol->LastRecCode(), 1);
  ASSERT_TRUE(protocol->StopInstModeSended(errorNo));
  EXPECT_FALSE(protocol->InstModeActive());
  // The stop is the last request the analyzer saw, so it is found at the back of the list.
  EXPECT_EQ(analyzer.requests().back().frame.payload, std::string("E\x02", 2));
  std::string version;
  uint32_t respTimeMs = 0;
  EXPECT_TRUE(protocol->QueryVersion(0x20, answerWaitMs, version, respTimeMs, errorNo));
}

} // namespace
