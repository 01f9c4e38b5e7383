/*
 * Runs port objects against pseudo-terminals: a port opens the slave by its path, while the test
 * or a peer thread plays the device on the master. Most tests share a fixture that also sets up a
 * manager with logging on, so they can check both the port's state and the lines it logged. Port
 * events are handled while the event loop runs, which is why tests wait with ProcessUntil instead
 * of sleeping. The last two tests work without the fixture and cover the list of ports and the
 * baud rate texts for combo boxes.
 */
#include "pendlor/comm/UnitZentComPortObjects.h"

#include <QComboBox>
#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentComPortManager.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/pendlor/comm/PtyPeer.h"
#include "tests/pendlor/comm/RequestedFormats.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::comm;
using zent::platform::serial::PseudoTerminal;
using zent::testing::PtyPeer;

std::u16string U16(const std::string& s) { return zent::platform::fromUtf8(s); }

// Runs the event loop until the condition holds; false after timeoutMs.
bool ProcessUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the deadline, so one that already holds returns without running
  // the loop, and one that comes true during the last delay still counts.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pendlor::foundation::DelayWithMessages(1);
  }
  return true;
}

void WriteToPort(PseudoTerminal& pty, const std::string& bytes) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(pty.writeAll(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string ReadFromPort(PseudoTerminal& pty, size_t count) {
  std::string got;
  uint8_t buffer[1024];
  while (got.size() < count) {
    // One read may return fewer bytes than asked for, so the parts are collected. Asking only for
    // what is still missing leaves later bytes in the pty for the next reader.
    const long n = pty.readSome(buffer, std::min(sizeof buffer, count - got.size()), 2000);
    // Nothing read or an error ends the loop with a short result, which then fails the caller's
    // comparison.
    if (n <= 0) break;
    got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  return got;
}

const TComParamSet utp8N1{dbEight, prNone, sbOneStopBit, 38400};
// Reads that wait for the bytes they ask for, ending when they are there: the peer's thread may
// answer after a request's own wait on a loaded machine. The port's default reads take only what
// has come, which the cases that get too few bytes need.
const TComTimeouts readsAwaitingTheAnswer{0, 0, 20000, 0, 0};

// Every test has a pty, a port on its slave and the port manager with "LOGGING" writing into a
// data folder of the test's own.
class ComPortOnPty : public ::testing::Test {
protected:
  void SetUp() override {
    pendlor::foundation::SetCmdLineParams({u"/logging"});
    pendlor::foundation::ApplDataDDir = U16(data.path.string() + "/");
    ComPortManager = std::make_unique<TZentComPortManager>();
    // The manager has to exist first, since a port already writes a log line when it is created.
    port = std::make_unique<TZentComPort>(U16(pty.slavePath()));
  }
  void TearDown() override {
    // The reverse order of SetUp: the port logs its own destruction and so needs the manager until
    // then.
    port.reset();
    ComPortManager.reset();
    pendlor::foundation::SetCmdLineParams({});
  }
  std::string LogText() {
    // The file is read through a stream of its own, so lines the manager still buffers must be
    // written out first.
    ComPortManager->FlushLogFile();
    std::ifstream file(zent::platform::toUtf8(ComPortManager->LogFilePath()), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  zent::testing::TempFolder data{"comport"};
  PseudoTerminal pty;
  std::unique_ptr<TZentComPort> port;
};

// The bit count is start, data, parity and stop bits, rounded up: 7E2 gives 1 + 7 + 1 + 2 = 11,
// and five bits with mark parity and 1.5 stop bits give 8.5, hence 9. The mask has one bit set for
// each data bit, so seven give 127. Character time doesn't simply follow the rate: 1200 and 38400
// baud both give 11. The line has no 1.5 stop bits and is asked for 2.
TEST_F(ComPortOnPty, ParameterSetsGiveCharacterTimeBitsMaskAndReachTheLine) {
  const struct {
    TComParamSet set;
    int32_t chTime;
    uint8_t bits, mask;
    int dataBits;
    char parity;
    int stopBits;
  } cases[] = {
      {{dbEight, prNone, sbOneStopBit, 38400}, 11, 10, 255, 8, 'N', 1},
      {{dbSeven, prEven, sbTwoStopBits, 1200}, 11, 11, 127, 7, 'E', 2},
      {{dbEight, prNone, sbOneStopBit, 14400}, 11, 10, 255, 8, 'N', 1},
      {{dbFive, prMark, sbOne5StopBits, 300}, 44, 9, 31, 5, 'M', 2},
      {{dbSix, prSpace, sbOneStopBit, 110}, 110, 9, 63, 6, 'S', 1},
  };
  port->SetupAndOpen(utp8N1);
  for (const auto& c : cases) {
    port->ComChangeParams(c.set);
    EXPECT_EQ(port->COMChTime(), c.chTime) << c.set.BaudRate;
    EXPECT_EQ(port->COMBitCnt(), c.bits) << c.set.BaudRate;
    EXPECT_EQ(port->COMBitMask(), c.mask) << c.set.BaudRate;
    // The peer sees speed and stop bits; the data format only the request shows.
    const auto line = pty.lineSettings();
    EXPECT_EQ(line.baud, c.set.BaudRate);
    EXPECT_EQ(line.stopBits, c.stopBits);
    const auto formats = zent::testing::requestedFormats(pty.slavePath());
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.back().dataBits, c.dataBits);
    EXPECT_EQ(formats.back().parity, c.parity);
    EXPECT_EQ(formats.back().stopBits, c.stopBits);
    EXPECT_TRUE(formats.back().customSpeed);
  }
  port->Close();
  // A closed port keeps a rate of 0 without applying it; no character time then.
  port->ComChangeParams({dbEight, prNone, sbOneStopBit, 0});
  EXPECT_EQ(port->COMChTime(), 0);
  EXPECT_NE(LogText().find("COMChangeParams 1200 7E2"), std::string::npos);
}

TEST_F(ComPortOnPty, OpenFailsForAMissingDeviceAndAFailedOpenIsKept) {
  // The name lies in the test's own data folder, where no such device exists.
  TZentComPort missing(U16(data.path.string() + "/ttyUSB7"));
  EXPECT_THROW(missing.Open(), EZentComPortError);
  EXPECT_TRUE(missing.LastOpeningFailed());
  EXPECT_FALSE(missing.Connected());
  port->SetupAndOpen(utp8N1);
  EXPECT_TRUE(port->Connected());
  EXPECT_FALSE(port->LastOpeningFailed());
  // Both ports write to the same log, so a single match shows that the failed attempt left no
  // plain Open line.
  EXPECT_EQ(Count(LogText(), "] Open\r\n"), 1u);
}

TEST_F(ComPortOnPty, SendAndReceiveAgainstAnEchoingPeer) {
  const std::string msg = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
  PtyPeer peer(pty, true, "REPLY", msg.size());
  port->SetupAndOpen(utp8N1, readsAwaitingTheAnswer);
  std::string resp;
  int32_t errorNo = -1;
  const auto start = std::chrono::steady_clock::now();
  // With an echo expected, the 9 echoed bytes are taken off first: 14 bytes arrive, but resp holds
  // only the 5 of the answer.
  EXPECT_TRUE(port->COMSendAndRec(msg, 5, true, 30, resp, errorNo));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(resp, "REPLY");
  EXPECT_EQ(errorNo, 0);
  // 9 + 5 characters at 11 ms each, and the added wait.
  EXPECT_GE(elapsed, std::chrono::milliseconds(14 * 11 + 30));
  EXPECT_NE(LogText().find("COMSendAndRec [01 02 03 04 05 06 07 08 09]/5: [52 45 50 4C 59]/0 -> true"), std::string::npos);
}

TEST_F(ComPortOnPty, SendAndReceiveAgainstAPeerWithoutEcho) {
  port->SetupAndOpen(utp8N1);
  {
    PtyPeer peer(pty, false, "OK", 3);
    std::string resp;
    int32_t errorNo = -1;
    port->SetTimeouts(readsAwaitingTheAnswer);
    EXPECT_TRUE(port->COMSendAndRec("abc", 2, false, 20, resp, errorNo));
    EXPECT_EQ(resp, "OK");
    // Expecting an echo that never comes (the peer answers once): too few bytes.
    port->SetTimeouts(TComTimeouts{});
    // The default timeouts are needed here: with the others the read would go on waiting for bytes
    // that never come.
    EXPECT_FALSE(port->COMSendAndRec("abc", 2, true, 20, resp, errorNo));
    // The failed request was sent all the same; only its answer fell short.
    EXPECT_TRUE(peer.WaitFor("abcabc"));
  }
  EXPECT_TRUE(port->Connected());
}

TEST_F(ComPortOnPty, SendAndReceiveIsRefusedWithAHandlerOnAClosedPortAndAboveOneByteOfLength) {
  PtyPeer peer(pty, false);
  std::string resp;
  int32_t errorNo = -1;
  EXPECT_FALSE(port->COMSendAndRec("AB", 1, false, 0, resp, errorNo));
  port->SetupAndOpen(utp8N1);
  port->OnRxChar = [](TCustomComPort&, int32_t) {};
  EXPECT_FALSE(port->COMSendAndRec("AB", 1, false, 0, resp, errorNo));
  // Both refusals so far, for the closed port and for the handler, come before the call writes its
  // log line. The refusal for length below comes after it, which makes the count 1.
  EXPECT_EQ(Count(LogText(), "COMSendAndRec"), 0u);

  port->OnRxChar = nullptr;
  // 256 is one more than a byte can count.
  EXPECT_FALSE(port->COMSendAndRec(std::string(256, 'x'), 1, false, 0, resp, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_EQ(Count(LogText(), "COMSendAndRec"), 1u);
  // A marker sent after the refused requests: as the peer gets END and nothing before it, none of
  // them put a byte on the line.
  EXPECT_TRUE(port->COMSend("END"));
  ASSERT_TRUE(ProcessUntil([&] { return peer.Received().size() >= 3; }));
  EXPECT_EQ(peer.Received(), "END");
}

TEST_F(ComPortOnPty, LocalEchoFoundOnlyAgainstAnEchoingAdapterAndKeepsTheHandler) {
  int calls = 0;
  port->SetupAndOpen(utp8N1);
  {
    PtyPeer peer(pty, true);
    port->OnRxChar = [&](TCustomComPort&, int32_t) { ++calls; };
    port->SetTimeouts(readsAwaitingTheAnswer);
    EXPECT_TRUE(port->LocalEchoFound());
    EXPECT_TRUE(port->LocalEchoExpected());
    ASSERT_TRUE(port->OnRxChar);
    // The handler is back in place but was never called, so the search for the echo read the
    // echoed bytes itself.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(peer.Received(), "\r\r");
  }
  {
    PtyPeer peer(pty, false);
    port->SetTimeouts(TComTimeouts{});
    // The result is also stored: without an echo the expectation set by the first search goes back
    // to false. The first peer has left its block by now, so the two never compete for the
    // master's bytes.
    EXPECT_FALSE(port->LocalEchoFoundNoRTS());
    EXPECT_FALSE(port->LocalEchoExpected());
  }
  EXPECT_TRUE(port->Connected());
}

TEST_F(ComPortOnPty, DefOnRxCharHandsOnOnlyWhatFollowsTheEcho) {
  struct Call {
    std::string bytes;
    bool echoError;
  };
  std::vector<Call> calls;
  port->SetupAndOpen(utp8N1);
  // The port's event goes through DefOnRxChar, which compares what arrives with the frame last
  // sent and passes the rest to fSpecOnRxCharProc.
  port->OnRxChar = [this](TCustomComPort& sender, int32_t count) { port->DefOnRxChar(sender, count); };
  port->fSpecOnRxCharProc = [&](int32_t count, const std::string& bytes, bool echoError) {
    EXPECT_EQ(count, static_cast<int32_t>(bytes.size()));
    calls.push_back({bytes, echoError});
  };
  port->SetLocalEchoExpected(true);
  const std::string frame = "TAVO\x01\xFE\x02V ";
  ASSERT_TRUE(port->COMFrameSended(frame));
  // No peer runs here. The test takes the frame off the master and writes the echo back by hand,
  // so it can split or falsify it.
  ASSERT_EQ(ReadFromPort(pty, frame.size()), frame);

  // Four of the frame's nine bytes match so far. They are kept in the echo and not handed on,
  // because the rest may still come.
  WriteToPort(pty, frame.substr(0, 4));
  ASSERT_TRUE(ProcessUntil([&] { return port->COMFrameEcho().Echo.size() == 4; }));
  EXPECT_TRUE(calls.empty());
  // The line may split what comes next: the handed-on bytes are taken together.
  const auto handedOn = [&] {
    std::string all;
    for (const auto& call : calls) {
      EXPECT_FALSE(call.echoError);
      all += call.bytes;
    }
    return all;
  };
  // The five missing bytes complete the echo in the same write that starts the answer, so the cut
  // falls inside the received data: only the last six bytes are handed on.
  WriteToPort(pty, frame.substr(4) + "ANSWER");
  ASSERT_TRUE(ProcessUntil([&] { return handedOn().size() >= 6; }));
  EXPECT_EQ(handedOn(), "ANSWER");
  EXPECT_TRUE(port->COMFrameEcho().Received);
  // After the echo everything passes.
  WriteToPort(pty, "MORE");
  ASSERT_TRUE(ProcessUntil([&] { return handedOn().size() >= 10; }));
  EXPECT_EQ(handedOn(), "ANSWERMORE");

  // An echo that differs is handed on whole, flagged, once.
  calls.clear();
  // Sending again starts a new comparison, although the previous echo was complete.
  ASSERT_TRUE(port->COMFrameSended(frame));
  ASSERT_EQ(ReadFromPort(pty, frame.size()), frame);
  WriteToPort(pty, "TAVX");
  ASSERT_TRUE(ProcessUntil([&] { return !calls.empty(); }));
  // The difference is in the fourth byte, but the three that matched are handed on as well, so the
  // receiver loses nothing.
  EXPECT_EQ(calls[0].bytes, "TAVX");
  EXPECT_TRUE(calls[0].echoError);
  WriteToPort(pty, "Z");
  ASSERT_TRUE(ProcessUntil([&] { return calls.size() == 2; }));
  // One mismatch ends the comparison for this frame; later bytes pass without the flag.
  EXPECT_EQ(calls[1].bytes, "Z");
  EXPECT_FALSE(calls[1].echoError);
}

TEST_F(ComPortOnPty, SendToAPeerThatStopsReadingGivesFalseAfterTheRetry) {
  port->SetupAndOpen(utp8N1);
  // Nobody reads the master: the pty takes some tens of KiB, then no more.
  const std::string big(96 * 1024, 'U');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port->COMSend(big));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The send gives up after its retry; one that never ended would hold the test until its time-out.
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));
  // A send that can't finish is not a lost line: the port stays open and usable.
  EXPECT_TRUE(port->Connected());
  EXPECT_FALSE(port->ExceptionRaised());
  // The retry belongs to the same call, so one result is logged and not one per attempt.
  EXPECT_EQ(Count(LogText(), "-> false\r\n"), 1u);
}

TEST_F(ComPortOnPty, ThePeerClosingGivesOneErrorEventOneLogLineAndAClosedPort) {
  port->SetupAndOpen(utp8N1);
  int errors = 0;
  TComErrors last;
  port->OnError = [&](TCustomComPort&, TComErrors e) {
    ++errors;
    last = e;
  };
  pty.close();
  // The port closes itself, but only while the event loop runs.
  ASSERT_TRUE(ProcessUntil([&] { return !port->Connected(); }));
  // Nothing more comes of it.
  pendlor::foundation::DelayWithMessages(50);
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(last.test(ceIO));
  EXPECT_TRUE(port->ExceptionRaised());
  // The handler is dropped once it has been told, so a later failure can't call it again.
  EXPECT_FALSE(port->OnError);
  EXPECT_EQ(Count(LogText(), "Line lost"), 1u);
  EXPECT_FALSE(port->COMSend("X"));
}

TEST_F(ComPortOnPty, ModemLinesAndBreakOnAPtyKeepThePortOpen) {
  port->SetupAndOpen(utp8N1);
  // A pseudo-terminal has no real modem lines to switch. The calls must still report success and
  // must not be taken for a failure of the device.
  EXPECT_TRUE(port->ActivateRTS());
  EXPECT_TRUE(port->DeactivateRTS());
  EXPECT_TRUE(port->ActivateDTR());
  EXPECT_TRUE(port->DeactivateDTR());
  port->ActivateRTSAndWait();
  port->SetBreak(true);
  port->SetBreak(false);
  EXPECT_TRUE(port->Connected());
  EXPECT_FALSE(port->ExceptionRaised());
  const std::string log = LogText();
  EXPECT_NE(log.find("SetBreak true\r\n"), std::string::npos);
  EXPECT_NE(log.find("SetBreak false\r\n"), std::string::npos);
}

TEST_F(ComPortOnPty, TheInputQueueHoldsAtMost32767BytesAndTheRestWaitsInTheKernel) {
  port->SetupAndOpen(utp8N1);
  std::vector<int32_t> counts;
  // This handler reads nothing, so the queue can only fill up.
  port->OnRxChar = [&](TCustomComPort&, int32_t count) { counts.push_back(count); };
  const std::string flood(40000, 'F');
  // The pty can't take 40000 bytes at once, so the write blocks until the port reads. It needs its
  // own thread because this one has to run the event loop.
  std::thread writer([&] { WriteToPort(pty, flood); });
  ASSERT_TRUE(ProcessUntil([&] { return port->InputCount() == ComInputQueueMax; }));
  pendlor::foundation::DelayWithMessages(20);
  EXPECT_EQ(port->InputCount(), ComInputQueueMax);
  for (int32_t c : counts) EXPECT_LE(c, ComInputQueueMax);
  std::string all;
  port->OnRxChar = [&](TCustomComPort& sender, int32_t count) {
    std::string part;
    sender.ReadStr(part, count);
    all += part;
  };
  std::string first;
  // Emptying the full queue makes room for the 7233 bytes still on their way. They go to the new
  // handler, so these first bytes must be in place before the loop runs again.
  port->ReadStr(first, ComInputQueueMax);
  all = first;
  ASSERT_TRUE(ProcessUntil([&] { return all.size() == flood.size(); }));
  writer.join();
  EXPECT_EQ(all, flood);
}

TEST_F(ComPortOnPty, ReadsAreLoggedAndAHookWithholdsTheirBytes) {
  port->SetupAndOpen(utp8N1);
  WriteToPort(pty, "PIN1");
  // All four bytes must be queued first, since the read below asks for 10 and takes what is there.
  ASSERT_TRUE(ProcessUntil([&] { return port->InputCount() == 4; }));
  port->SetWithholdReceivedFromLog(true);
  std::string got;
  EXPECT_EQ(port->ReadStr(got, 10), 4);
  EXPECT_EQ(got, "PIN1");
  port->SetWithholdReceivedFromLog(false);
  WriteToPort(pty, "ok");
  std::string rec;
  port->SetTimeouts({0, 0, 100, 0, 0});
  // Nothing waits for the queue this time; the read itself has to wait for the two bytes.
  EXPECT_EQ(port->ReadStr100ms(300, rec, 2), 2);
  EXPECT_EQ(rec, "ok");
  const std::string log = LogText();
  EXPECT_NE(log.find("ReadStr 10 -> [withheld]/4\r\n"), std::string::npos);
  // These are the withheld bytes in the log's hex form. The line above still shows how many were
  // asked for and read.
  EXPECT_EQ(log.find("50 49 4E 31"), std::string::npos);
  EXPECT_NE(log.find("ReadStr100ms 300/2: [6F 6B] -> 2\r\n"), std::string::npos);
}

TEST_F(ComPortOnPty, WaitRunsTheEventLoopOnlyOnAnOpenPort) {
  // On a closed port a wait of an hour returns at once, and the event queued before it stays
  // queued.
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  port->Wait(3600000);
  EXPECT_FALSE(ticked);
  const auto start = std::chrono::steady_clock::now();
  port->SetupAndOpen(utp8N1);
  // Now the port is open, so the wait runs the loop and the queued timer fires.
  port->Wait(60);
  EXPECT_TRUE(ticked);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST_F(ComPortOnPty, UsageFinishedFlushesAndTheDeferredCloseComesLater) {
  port->SetupAndOpen(utp8N1);
  port->SetUsage(u"B47 query");
  // An empty text ends the usage.
  port->SetUsage(u"");
  // Flushed by the usage's end, without a flush of the test's own.
  std::ifstream file(zent::platform::toUtf8(ComPortManager->LogFilePath()), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("Usage for B47 query\r\n"), std::string::npos);
  EXPECT_NE(text.str().find("Usage finished\r\n"), std::string::npos);

  port->SetUsage(u"test");
  port->CloseAndFinishUsageLater();
  // The call only arranges the close; the port stays open until the wait below lets it happen.
  EXPECT_TRUE(port->Connected());
  port->WaitForCloseAndFinishUsage();
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->Usage(), u"");
}

// ---- The list of port objects -------------------------------------------------------------------

class TOtherComPort : public TZentComPort {
public:
  using TZentComPort::TZentComPort;
};

class TStartedReceiver : public TComPortReceiver {
public:
  using TComPortReceiver::TComPortReceiver;
  void StartComPortReceiver() override {
    TComPortReceiver::StartComPortReceiver();
    // Set after the base call, so the port finds the receiver started whatever the base leaves in
    // the flag.
    fComPortReceiverStarted = true;
  }
};

TEST(ZentComPortListTest, OnlyListedNamesMakePortsAndTheSearchStopsAtAnotherClass) {
  PseudoTerminal a, b, c;
  const std::string env = a.slavePath() + ":" + b.slavePath() + ":" + c.slavePath();
  setenv("ZENT_COM_PORTS", env.c_str(), 1);
  zent::testing::TempFolder none("noports");
  // Both folders are empty, so the names can come only from the environment variable. They are
  // kept in the global ComPortNames, and the variable can go right after.
  ComPortNames.GetComPortNamesFromRegistry({none.path.string(), none.path.string()});
  unsetenv("ZENT_COM_PORTS");

  TZentComPortList list;
  bool created = true;
  // This name is not among the three, so no port is made. Starting created at true shows that Add
  // really writes false.
  list.Add(u"/dev/ttyS0", ZentComPortClassOf<TZentComPort>(), nullptr, created);
  EXPECT_FALSE(created);
  const TComPortReceiverClass receiver = ComPortReceiverClassOf<TStartedReceiver>();
  list.Add(U16(a.slavePath()), ZentComPortClassOf<TZentComPort>(), &receiver, created);
  EXPECT_TRUE(created);
  list.Add(U16(b.slavePath()), ZentComPortClassOf<TOtherComPort>(), nullptr, created);
  EXPECT_TRUE(created);
  list.Add(U16(c.slavePath()), ZentComPortClassOf<TZentComPort>(), nullptr, created);
  ASSERT_EQ(list.Count(), 3);

  EXPECT_TRUE(list.IsPhysComPort(U16(b.slavePath())));
  EXPECT_EQ(list.GetZentComPortByNameAndClass(U16(a.slavePath()), ZentComPortClassOf<TZentComPort>()), list[0]);
  // The subclass is a TZentComPort: the search goes past it; a TOtherComPort search stops at once.
  EXPECT_EQ(list.GetZentComPortByNameAndClass(U16(c.slavePath()), ZentComPortClassOf<TZentComPort>()), list[2]);
  // The port exists, but list[0] is no TOtherComPort, so the search ends before it reaches
  // list[1].
  EXPECT_EQ(list.GetZentComPortByNameAndClass(U16(b.slavePath()), ZentComPortClassOf<TOtherComPort>()), nullptr);
  EXPECT_EQ(list.GetZentComPortIdx(list[0]), 0);
  // The lookup by index is stricter than the one by name: list[2] is in the list, yet it gives -1,
  // with a port of another class before it.
  EXPECT_EQ(list.GetZentComPortIdx(list[2]), -1);

  // The receiver reads before the port's own handler while it is started.
  TZentComPort& port = *list[0];
  port.SetupAndOpen(utp8N1);
  std::string seenByHandler;
  // Would fill the string if it got the bytes; it stays empty because the receiver takes them.
  port.OnRxChar = [&](TCustomComPort& sender, int32_t count) { sender.ReadStr(seenByHandler, count); };
  port.ComPortReceiver()->StartComPortReceiver();
  WriteToPort(a, "abc");
  ASSERT_TRUE(ProcessUntil([&] { return port.ComPortReceiver()->RecStr().size() == 3; }));
  EXPECT_EQ(port.ComPortReceiver()->RecStr(), "abc");
  EXPECT_EQ(seenByHandler, "");

  port.SetCOMOccupiedByOtherTask(true);
  EXPECT_TRUE(list.CheckZentComPortOccupancy(U16(a.slavePath())));
  EXPECT_TRUE(port.Connected());
  // Giving the port back also closes it, so it has to be opened again before further use.
  port.SetCOMOccupiedByOtherTask(false);
  EXPECT_FALSE(list.CheckZentComPortOccupancy(U16(a.slavePath())));
  EXPECT_FALSE(port.Connected());
  EXPECT_FALSE(list.CheckZentComPortOccupancy(u""));

  QComboBox box;
  EXPECT_TRUE(list.InitializeComboBoxComPort(box, U16(b.slavePath())));
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(box.currentText().toStdU16String(), U16(b.slavePath()));
  // An unknown name is no failure: the box is filled and its first entry selected.
  EXPECT_TRUE(list.InitializeComboBoxComPort(box, u"COM9"));
  EXPECT_EQ(box.currentIndex(), 0);
  // The names are global and would otherwise reach later tests.
  ComPortNames.Clear();
}

TEST(ZentComBaudRateStrsTest, TheComboBoxSortsThePaddedRatesByValue) {
  TZentComBaudRateStrs rates;
  for (auto r : {u"9600", u"115200", u"300", u"19200"}) rates.Add(r);
  // Must follow the last Add, as the width comes from the longest rate: 115200 has six characters,
  // so 300 gets three leading spaces.
  rates.DetermineMaxZentComBaudRateStrLen();
  EXPECT_EQ(rates.FormattedComBaudRateStr(300), u"   300");
  QComboBox box;
  // The wanted rate is given without padding and still finds its padded entry. The padding also
  // makes text order agree with value; unpadded, 115200 would sort before 300.
  EXPECT_TRUE(rates.InitializeComboBoxComBaudRate(box, u"19200"));
  ASSERT_EQ(box.count(), 4);
  EXPECT_EQ(box.itemText(0).toStdU16String(), u"   300");
  EXPECT_EQ(box.itemText(3).toStdU16String(), u"115200");
  EXPECT_EQ(box.currentText().toStdU16String(), u" 19200");
  TZentComBaudRateStrs empty;
  EXPECT_FALSE(empty.InitializeComboBoxComBaudRate(box, u"9600"));
}

} // namespace
