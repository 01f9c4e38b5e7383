/*
 * Tests the receiver's requests, collections and reassembly against simulated devices through a
 * host that stands in for interface, timer and message loop. A request goes to the devices at
 * once, but their answers wait until the receiver runs a message-loop pass, where those that the
 * open collection accepts are added and counted. A wait ends when the expected count is reached,
 * when the host reports the timer as elapsed, or when the program closes. Time is counted in
 * passes, so no test depends on the clock.
 */
#include "pendlor/comm/UnitTavoCANClReceiver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
using pendlor::analyzer::TTavoDeviceHeader;
namespace sim = zent::analyzersim::can;

// The simulated analyzer answers from this address and the fixture gives it to the receiver, which
// refuses answers from any other.
constexpr uint32_t AnaAddr = 0x100;

TCanTavoFrame toTavo(const sim::Frame& f) {
  TCanTavoFrame frame;
  frame.SetMsgType(f.type);
  frame.SetRecClass(f.cls);
  frame.SetDevAddr(f.addr);
  TCANData data{};
  std::copy(f.data.begin(), f.data.end(), data.begin());
  EXPECT_TRUE(frame.SetData(static_cast<uint8_t>(f.data.size()), data));
  return frame;
}

sim::Frame toSim(const TCanTavoFrame& frame) {
  uint8_t len = 0;
  TCANData data{};
  EXPECT_TRUE(frame.GetData(len, data));
  return sim::Frame{static_cast<uint8_t>(frame.MsgType()), static_cast<uint8_t>(frame.RecClass()), frame.DevAddr(),
                    std::vector<uint8_t>(data.begin(), data.begin() + len)};
}

// A host whose send ring hands every frame to the simulated devices at once, and whose
// dispatcher puts their answers into the receiver's collection as the program's does. The
// timer elapses after a number of message-loop passes.
class DirectHost : public ICanTavoReceiverHost {
public:
  // A refused frame is neither recorded nor shown to a device. The answers to an accepted one are
  // held back until the next pass, so a request may be sent before its collection is opened
  // without losing the answer.
  bool QueueFrame(const TCanTavoFrame& frame) override {
    if (refuseQueue) return false;
    sent.push_back(toSim(frame));
    for (sim::Device* device : devices)
      for (const sim::Frame& answer : device->handle(sent.back())) pending.push_back(answer);
    return true;
  }
  bool InterfaceActive() override { return active; }
  // A failed setup leaves dispatcherAssigned as it was. A successful one takes an empty function
  // as no dispatcher.
  bool SetupInterface(std::function<void()> dispatcher) override {
    ++setups;
    active = setupSucceeds;
    if (active) dispatcherAssigned = static_cast<bool>(dispatcher);
    return active;
  }
  bool DispatcherAssigned() override { return dispatcherAssigned; }
  void SetTimer(bool on, uint32_t) override {
    timerOn = on;
    passes = 0;
  }
  // The hook runs first, so a flag it sets is already in force in the same pass. A frame that the
  // collection does not accept is lost, as the whole of pending is cleared afterwards. Adding and
  // counting are separate calls and both are needed: the count ends the wait, and the added frame
  // is what gets evaluated.
  void ProcessMessages() override {
    ++totalPasses;
    if (onPass) onPass();
    for (const sim::Frame& f : pending) {
      const TCanTavoFrame frame = toTavo(f);
      if (receiver->CollectionAccepts(frame)) {
        receiver->AddCollectedCanFrame(std::make_unique<TCanTavoFrame>(frame));
        receiver->CountReceivedCanFrame();
      }
    }
    pending.clear();
    // The fifth pass after the last SetTimer reports the timer as elapsed, unless a test sets
    // another number.
    if (++passes >= timerPasses) receiver->CanTavoMsgReceiveTimerTimer();
  }
  // Only records the pause and runs no pass, so answers are never delivered during a delay.
  void Delay(uint32_t ms) override { delays.push_back(ms); }

  size_t sentOfType(uint8_t type) const {
    return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [type](const sim::Frame& f) { return f.type == type; }));
  }

  TCanTavoReceiver* receiver = nullptr;
  std::vector<sim::Device*> devices;
  std::vector<sim::Frame> sent, pending;
  std::vector<uint32_t> delays;
  std::function<void()> onPass;
  bool active = true, setupSucceeds = true, dispatcherAssigned = true, refuseQueue = false, timerOn = false;
  int setups = 0, passes = 0, timerPasses = 5, totalPasses = 0;
};

struct Receiver : ::testing::Test {
  void SetUp() override {
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    host.receiver = &receiver;
    receiver.SetB47DevAddr(AnaAddr);
    host.devices.push_back(&analyzer);
  }
  void TearDown() override {
    pendlor::foundation::ProgramClosing = false;
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  }
  // The analyzer object as a device query leaves it: 'A' taken.
  TTavoAnaCan& anaObject() {
    // Made once per test and owned by the fixture, while the receiver gets a bare pointer. A test
    // that does not call this runs a receiver without an analyzer object.
    if (!ana) {
      ana = std::make_unique<TTavoAnaCan>(TTavoDeviceHeader{});
      TCanTavoFrame a = toTavo(sim::Frame{65, 0, AnaAddr, {2, 2}});
      ana->Initialize(a);
      receiver.SetTavoAnaCan(ana.get());
    }
    return *ana;
  }

  DirectHost host;
  TCanTavoReceiver receiver{&host, 600};
  sim::Analyzer analyzer{AnaAddr, {sim::FASetup{}, sim::FASetup{2, 500, {sim::SensorSetup{0x12346}}}}};
  std::unique_ptr<TTavoAnaCan> ana;
};

TEST_F(Receiver, MemoryQueryNeedsAnAddressBelowOneMebibyteAndACountUpTo98) {
  const struct {
    uint32_t addr;
    uint8_t count;
    // The cases sit on both sides of the limits: 0xFFFFF is the last address allowed and 0x100000
    // the first refused, 98 is the largest count and 99 the first refused, and 0 is refused as
    // well. A refused query queues nothing.
    bool sent;
  } cases[] = {{0x100000, 10, false}, {0x4000, 99, false}, {0x4000, 0, false}, {0x4000, 98, true}, {0xFFFFF, 1, true}};
  for (const auto& c : cases) {
    host.sent.clear();
    host.pending.clear();
    EXPECT_EQ(receiver.B47MemoryQuerySended(c.addr, c.count), c.sent) << c.addr << " " << int(c.count);
    EXPECT_EQ(host.sent.size(), c.sent ? 1u : 0u);
  }
  // The last accepted query above has left its answer waiting. It would otherwise enter the
  // collection of the read that follows and be taken for its answer.
  host.pending.clear();
  std::vector<uint8_t> block(98);
  std::u16string text;
  bool error = false;
  EXPECT_TRUE(receiver.ReadB47MemoryBlock(0x4000, 98, text, error, block.data())) << std::string(text.begin(), text.end());
  EXPECT_EQ(receiver.ExpectedCanFrameCnt(), 15u);
  EXPECT_EQ(receiver.ReceivedCanFrameCnt(), 15u);
  const std::string image = analyzer.image().read(0x4000, 98);
  // The cast is needed because char may be signed: a byte 0x80 would then compare as -128 with 128
  // and never be equal.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), image.begin(), [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  EXPECT_FALSE(receiver.ReadB47MemoryBlock(0x4000, 99, text, error, block.data()));
  EXPECT_EQ(text, u"Count of expected CAN response frames for UTP-over-CT query invalid.");
  // A queue that takes no frame is reported with a text of its own and not as a missing answer.
  host.refuseQueue = true;
  EXPECT_FALSE(receiver.ReadB47MemoryBlock(0x4000, 10, text, error, block.data()));
  EXPECT_EQ(text, u"UTP-over-CT query frame not sended.");
}

TEST_F(Receiver, UtpOverCtFramesAreCheckedBeforeTheyAreReassembled) {
  // Byte 0 holds the total of frames in its high half and the frame's number in its low half: 0x23
  // is frame 3 of 2, 0x20 has number 0 and 0x12 is frame 2 of 1, all impossible. Byte 1 counts the
  // letter, the code and the payload, here 1 + 1 + 4 = 6. With 7 there the last frame has come but
  // a byte is lacking, so complete is true while the result is false. A caller must look at both.
  const struct {
    sim::Frame frame;
    bool result, complete;
  } cases[] = {
      {{113, 0, AnaAddr, {0x11, 6, 'F', 0x10, 1, 2, 3, 4}}, true, true},
      {{113, 0, AnaAddr, {0x23, 1, 2}}, false, false},
      {{113, 0, AnaAddr, {0x20, 1, 2}}, false, false},
      {{113, 0, AnaAddr + 1, {0x11, 6, 'F', 0x10, 1, 2, 3, 4}}, false, false},
      {{113, 2, AnaAddr, {0x11, 6, 'F', 0x10, 1, 2, 3, 4}}, false, false},
      {{112, 0, AnaAddr, {0x11, 6, 'F', 0x10, 1, 2, 3, 4}}, false, false},
      {{113, 0, AnaAddr, {0x11}}, false, false},
      {{113, 0, AnaAddr, {0x11, 7, 'F', 0x10, 1, 2, 3, 4}}, false, true},
      {{113, 0, AnaAddr, {0x21, 7, 'F', 0x10, 1, 2, 3, 4}}, true, false},
      {{113, 0, AnaAddr, {0x12, 7, 'F', 0x10, 1, 2, 3, 4}}, false, false},
  };
  for (const auto& c : cases) {
    receiver.ClearUTPoverCTMsg();
    bool complete = false;
    EXPECT_EQ(receiver.AddUTPoverCTFrame(toTavo(c.frame), complete), c.result) << int(c.frame.data[0]);
    EXPECT_EQ(complete, c.complete);
  }
  receiver.ClearUTPoverCTMsg();
  bool complete = false;
  ASSERT_TRUE(receiver.AddUTPoverCTFrame(toTavo({113, 0, AnaAddr, {0x11, 6, 'F', 0x10, 1, 2, 3, 4}}), complete));
  EXPECT_EQ(receiver.TavoMsgDataSet().PayLoad.Str(), std::string("\x01\x02\x03\x04"));
}

TEST_F(Receiver, AMessageTakesItsFramesOnlyInOrderAndOfOneTotal) {
  // Frames by total and number; frame 1 carries DL 20, 'M', 0x11 and four bytes, the others
  // seven bytes each, so that three frames make a whole message.
  auto frame = [](uint8_t total, uint8_t no) {
    // The length 20 is made of letter and code, the four bytes here and twice seven bytes in
    // frames 2 and 3. The total goes into the high half of byte 0, so frame 2 of 3 starts with
    // 0x32.
    if (no == 1) return sim::Frame{113, 0, AnaAddr, {static_cast<uint8_t>(total << 4 | 1), 20, 'M', 0x11, 1, 2, 3, 4}};
    return sim::Frame{113, 0, AnaAddr, {static_cast<uint8_t>(total << 4 | no), 5, 6, 7, 8, 9, 10, 11}};
  };
  // A refused frame ends the message and does not just get skipped. In the swapped case frame 3 is
  // refused, and the frame 2 that follows is refused too, although it was the one awaited before.
  // Only a frame 1 opens a message again, and it discards what was there: after 1, 2, 1, 2 the
  // third frame is still lacking.
  const struct {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> frames;
    std::vector<bool> results;
    bool complete;
  } cases[] = {
      {"in order", {{3, 1}, {3, 2}, {3, 3}}, {true, true, true}, true},
      {"frame 2 left out", {{3, 1}, {3, 3}}, {true, false}, false},
      {"frame 2 twice", {{3, 1}, {3, 2}, {3, 2}}, {true, true, false}, false},
      {"frames 2 and 3 swapped", {{3, 1}, {3, 3}, {3, 2}}, {true, false, false}, false},
      {"another total", {{3, 1}, {4, 2}}, {true, false}, false},
      {"no frame 1", {{3, 2}}, {false}, false},
      {"a new frame 1 starts over", {{3, 1}, {3, 2}, {3, 1}, {3, 2}}, {true, true, true, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    receiver.ClearUTPoverCTMsg();
    bool complete = false;
    for (size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_EQ(receiver.AddUTPoverCTFrame(toTavo(frame(c.frames[i].first, c.frames[i].second)), complete), c.results[i]) << i;
    EXPECT_EQ(complete, c.complete);
  }
  // A whole message of 15 frames: the longest there is, 102 payload bytes.
  receiver.ClearUTPoverCTMsg();
  bool complete = false;
  for (uint8_t no = 1; no <= 15; ++no) {
    sim::Frame f = frame(15, no);
    // Frame 1 brings 4 payload bytes and the 14 others bring 98, together 102. The length field
    // adds the letter and the code, which makes 104. The number has only four bits, so there can
    // be no sixteenth frame.
    if (no == 1) f.data[1] = 104;
    ASSERT_TRUE(receiver.AddUTPoverCTFrame(toTavo(f), complete)) << int(no);
  }
  EXPECT_TRUE(complete);
  EXPECT_EQ(receiver.TavoMsgDataSet().PayLoad.Str().size(), 102u);
}

TEST_F(Receiver, AnswerWhoseLengthDoesNotMatchFailsAsUnexpectedFrame) {
  // The frames arrive in the right number and order here. Only the check of the length field
  // against the bytes received can find this fault.
  analyzer.setFaults(sim::Faults{.dlMismatch = true});
  std::vector<uint8_t> block(10);
  std::u16string text;
  bool error = false;
  EXPECT_FALSE(receiver.ReadB47MemoryBlock(0x4000, 10, text, error, block.data()));
  EXPECT_TRUE(error);
  EXPECT_EQ(text.rfind(u"Unexpected CAN message ", 0), 0u);
  EXPECT_NE(text.find(u"received while waiting for UTP-over-CT message."), std::u16string::npos);
}

TEST_F(Receiver, AnswerFaultsFailTheMemoryRead) {
  // Silence is no error to the receiver: the wait runs out, and the read returns false with error
  // still false. In the other cases something wrong did arrive, and it is reported with the frame
  // in the text. Callers thus have to test the result and not only the error flag.
  const struct {
    sim::Faults faults;
    bool error;
  } cases[] = {
      {sim::Faults{.silent = true}, false},
      {sim::Faults{.fromAddress = AnaAddr + 5}, true},
      {sim::Faults{.answerTwice = true}, true},
      {sim::Faults{.strayBeforeAnswer = {{113, 0, AnaAddr, {0x23, 0}}}}, true},
      {sim::Faults{.splitAnswer = sim::Faults::SplitAnswerFault{sim::Faults::SplitFault::Drop, 2, 'M'}}, true},
      {sim::Faults{.splitAnswer = sim::Faults::SplitAnswerFault{sim::Faults::SplitFault::Double, 2, 'M'}}, true},
      {sim::Faults{.splitAnswer = sim::Faults::SplitAnswerFault{sim::Faults::SplitFault::SwapWithNext, 2, 'M'}}, true},
  };
  for (const auto& c : cases) {
    analyzer.setFaults(c.faults);
    std::vector<uint8_t> block(10);
    std::u16string text;
    bool error = false;
    EXPECT_FALSE(receiver.ReadB47MemoryBlock(0x4000, 10, text, error, block.data()));
    EXPECT_EQ(error, c.error);
    if (c.error) {
      EXPECT_EQ(text.rfind(u"Unexpected CAN message ", 0), 0u) << zent::platform::toUtf8(text);
    }
    // Frames left behind by a failed read would be evaluated as the answer to the next one.
    EXPECT_EQ(receiver.CollectedCanFrameCount(), 0);
  }
}

TEST_F(Receiver, MemoryAreaIsReadInBlocksOf98) {
  std::vector<uint8_t> area(2048);
  std::u16string text;
  bool error = false;
  uint32_t chunk = 0, next = 0;
  // 2048 bytes are 20 blocks of 98, which is 1960, and a last one of 88. On return chunk holds the
  // size of the last block and next the first address behind the area, 0x4500 + 0x800 = 0x4D00.
  ASSERT_TRUE(receiver.ReadB47MemoryArea(0x4500, 2048, text, error, chunk, next, area.data()));
  std::vector<int> counts;
  // The last byte of the request carries the number of bytes asked for.
  for (const sim::Frame& f : host.sent) counts.push_back(f.data[7]);
  std::vector<int> expected(20, 98);
  expected.push_back(88);
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(chunk, 88u);
  EXPECT_EQ(next, 0x4500u + 2048);
  const std::string image = analyzer.image().read(0x4500, 2048);
  EXPECT_TRUE(std::equal(area.begin(), area.end(), image.begin(), [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
}

TEST_F(Receiver, OperationFlagsAreSetOnlyWhenTheyDiffer) {
  anaObject();
  // Only the bits under the mask are compared and changed. In the second case 3 and 1 agree in bit
  // 0, so the query is the sole request and bit 1 stays set. In the third the mask is 2 and bit 1
  // must go, so a set command follows the query and 3 becomes 1.
  const struct {
    uint32_t actual, desired, mask, after;
    size_t requests;
  } cases[] = {{0x0000, 0x0001, 0x0001, 0x0001, 2}, {0x0003, 0x0001, 0x0001, 0x0003, 1}, {0x0003, 0x0000, 0x0002, 0x0001, 2}};
  for (const auto& c : cases) {
    analyzer.operationFlags = c.actual;
    host.sent.clear();
    receiver.AssignData(c.desired, c.mask);
    std::u16string text;
    bool error = false;
    EXPECT_TRUE(receiver.QueryAndSetB47OperationFlags(error, text));
    EXPECT_EQ(host.sent.size(), c.requests);
    EXPECT_EQ(analyzer.operationFlags, c.after);
    EXPECT_EQ(ana->B47OperationFlags(), c.after);
    // Bit 0 of the flags read back decides where door states come from, so it has to follow the
    // final value and not the desired one.
    EXPECT_EQ(receiver.SenDoorStateUpdByFAStatusMsg(), (c.after & 1) != 0);
  }
}

TEST_F(Receiver, SensorDataAndDeviceInformationReachTheObjects) {
  anaObject();
  TTavoSenCan physical(TTavoDeviceHeader{}, false);
  physical.SetB47SenNo(2);
  // The key ends in 12346, the address of the sensor in the simulated analyzer's second function
  // area, so that its data can find this object.
  receiver.CanTavoDevList().AddRow(&physical, {u"", u"", u"", u"", u"", u"", u"", u"", u"", u"00000012346"});
  std::u16string text;
  bool error = false;
  EXPECT_TRUE(receiver.QueryB47SensorData(error, text)) << std::string(text.begin(), text.end());
  EXPECT_EQ(receiver.ExpectedCanFrameCnt(), 1u) << "the flag query came last";
  EXPECT_EQ(physical.TavoSenDevNoStr().Str(), "21_00042");
  EXPECT_EQ(physical.TavoSenShortProdName().Str(), "LUMO4.08");
  EXPECT_EQ(ana->B47FlashESectCnt(), 11);
  EXPECT_EQ(analyzer.utpRequestCount('I'), 3u);
  EXPECT_EQ(std::count(host.delays.begin(), host.delays.end(), CanTavoPauseMs), 3);

  // Both queries go out before the collection is opened, which works because the host keeps the
  // answers until the pass below. A count of 20 is above the limit of 15 frames, but the
  // collection is opened all the same.
  EXPECT_TRUE(receiver.B47DevInfoQuerySended(0x11));
  EXPECT_TRUE(receiver.B47VersionQuerySended(0x21));
  receiver.StartUTPoverCTCollection(20);
  host.ProcessMessages();
  while (receiver.CollectedCanFrameCount() > 0) receiver.ProcessNextUTPoverCTFrame(error, text);
  EXPECT_FALSE(error);
  EXPECT_EQ(ana->B47ProductName().Str(), "TAVO-B47C");
  EXPECT_EQ(ana->B47AdaptFirmwName().Str().substr(0, 12), "B47 CAN 2.10");
}

TEST_F(Receiver, ConfigurationIsReadAreaByAreaAndEvaluated) {
  anaObject();
  std::u16string text;
  bool error = false;
  ASSERT_TRUE(receiver.ReadB47ConfigOverCT(error, text)) << std::string(text.begin(), text.end());
  EXPECT_EQ(host.sentOfType(112), 56u);
  EXPECT_EQ(ana->B47ProductName().Str().substr(0, 8), "TAVO-B47");

  // Without an analyzer object there is nothing to store the configuration in. The call then
  // counts as a success and sends no request.
  TCanTavoReceiver noAnalyzer(&host, 600);
  host.sent.clear();
  EXPECT_TRUE(noAnalyzer.ReadB47ConfigOverCT(error, text));
  EXPECT_TRUE(host.sent.empty());
}

TEST_F(Receiver, EepromBlocksLandModulo256AndTheAcknowledgementIsChecked) {
  std::array<uint8_t, 256> eep{};
  receiver.StartSenEEPRead(0x12345, eep);
  bool complete = false;
  const struct {
    uint8_t ack;
    bool accepted;
  } acks[] = {{0, true}, {0x80, true}, {0x40, false}};
  for (const auto& a : acks) {
    // Starting a read forgets the earlier acknowledgement and position, so each code is judged on
    // its own.
    receiver.StartSenEEPRead(0x12345, eep);
    EXPECT_EQ(receiver.AddSenEEPFrame(toTavo({105, 0, 0x12345, {a.ack}}), eep, complete), a.accepted);
  }
  receiver.StartSenEEPRead(0x12345, eep);
  // Data is refused until the acknowledgement has come. After it, the frames with a wrong address,
  // class or length below are refused too, and none of them may move the position: the 32 good
  // blocks must still fill the array exactly.
  EXPECT_FALSE(receiver.AddSenEEPFrame(toTavo({101, 0, 0x12345, {1, 2, 3, 4, 5, 6, 7, 8}}), eep, complete)) << "before the acknowledgement";
  ASSERT_TRUE(receiver.AddSenEEPFrame(toTavo({105, 2, 0x12345, {0}}), eep, complete));
  EXPECT_FALSE(receiver.AddSenEEPFrame(toTavo({101, 0, 0x12346, {1, 2, 3, 4, 5, 6, 7, 8}}), eep, complete));
  EXPECT_FALSE(receiver.AddSenEEPFrame(toTavo({101, 1, 0x12345, {1, 2, 3, 4, 5, 6, 7, 8}}), eep, complete));
  EXPECT_FALSE(receiver.AddSenEEPFrame(toTavo({101, 0, 0x12345, {1, 2, 3}}), eep, complete));
  for (int k = 0; k < 32; ++k) {
    const auto b = static_cast<uint8_t>(k);
    ASSERT_TRUE(receiver.AddSenEEPFrame(toTavo({101, 0, 0x12345, {b, b, b, b, b, b, b, b}}), eep, complete));
    // Each block has 8 bytes, so block 31 fills 248 to 255 and completes the 256. The next one
    // starts at 256 modulo 256, which is 0, and does not report completion again.
    EXPECT_EQ(complete, k == 31);
  }
  EXPECT_EQ(eep[255], 31);
  ASSERT_TRUE(receiver.AddSenEEPFrame(toTavo({101, 0, 0x12345, {0xAA, 0, 0, 0, 0, 0, 0, 0}}), eep, complete));
  EXPECT_EQ(eep[0], 0xAA) << "a 33rd block lands at 0";
  EXPECT_FALSE(complete);
}

TEST_F(Receiver, PhysicalSensorsGetTheirNamesFromTheEeprom) {
  sim::Sensor simSensor(sim::SensorSetup{});
  host.devices = {&simSensor};
  TTavoSenCan asked(TTavoDeviceHeader{}, false), known(TTavoDeviceHeader{}, false), virtualSen(TTavoDeviceHeader{}, true);
  // Both objects have the address of the same simulated sensor, so a second select command would
  // show that the one with a device number was asked too. The virtual sensor has to be passed over
  // as well.
  asked.SetSenAddr(0x12345);
  known.SetSenAddr(0x12345);
  known.SetTavoSenDevNoStr("99_00001");
  receiver.CanTavoDevList().AddRow(&virtualSen, {});
  receiver.CanTavoDevList().AddRow(&known, {});
  receiver.CanTavoDevList().AddRow(&asked, {});
  // A read makes many waits one after the other. The high limit keeps the timer from ending one of
  // them early.
  host.timerPasses = 1000;
  std::u16string text;
  bool error = false;
  receiver.ReadEEPROMOfPhysSensors(error, text);
  EXPECT_FALSE(error) << std::string(text.begin(), text.end());
  EXPECT_EQ(simSensor.requestCount(104), 1u) << "only the sensor without a device number is asked";
  EXPECT_EQ(simSensor.requestCount(100), 32u);
  // One acknowledgement and 32 blocks of 8 bytes, 256 bytes in all.
  EXPECT_EQ(receiver.ReceivedCanFrameCnt(), 33u);
  EXPECT_EQ(asked.TavoSenDevNoStr().Str(), "21_00042");
  EXPECT_EQ(asked.TavoSenShortProdName().Str(), "LUMO4.08");
  EXPECT_EQ(asked.TavoSenFirmwName().Str(), "LUMO4SW1");
  EXPECT_FALSE(asked.SenName().empty());
  EXPECT_EQ(known.TavoSenDevNoStr().Str(), "99_00001");
  EXPECT_EQ(host.delays.size(), 33u) << "a pause after the select and after each of the 32 reads";

  simSensor.setFaults(sim::Faults{.eepAck = 0x40});
  // An empty device number makes the sensor a candidate again. Without this the call would ask
  // nobody and could not meet the faulty acknowledgement.
  asked.SetTavoSenDevNoStr("");
  receiver.ReadEEPROMOfPhysSensors(error, text);
  EXPECT_TRUE(error);
  EXPECT_EQ(text.rfind(u"Unexpected CAN message ", 0), 0u);
  EXPECT_NE(text.find(u"received while reading EEPROM of TAVO Sensor."), std::u16string::npos);
  simSensor.setFaults(sim::Faults{.eepAck = 0x80});
  receiver.ReadEEPROMOfPhysSensors(error, text);
  // The failed read left error true, so this also shows that the call clears it at its start.
  EXPECT_FALSE(error);
}

TEST_F(Receiver, WaitEndsOnAllReceivedOnTheTimerAndOnClosing) {
  host.timerPasses = 50;
  receiver.StartCanFrameCollection(MakeCTSet({113}), MakeCTSet({0}), 1);
  // The answer is waiting as soon as the query is sent, so the first pass delivers it and reaches
  // the expected count of 1.
  receiver.B47OperationFlagQuerySended();
  receiver.WaitForCanFrames();
  EXPECT_EQ(host.totalPasses, 1) << "ends as soon as the answer is in";
  EXPECT_FALSE(receiver.CollectingCanFrames());
  EXPECT_FALSE(receiver.GetCanTavoMsgReceiveTimerFlag());

  host.totalPasses = 0;
  // An expected count of 0 means unknown. The one answer arrives in the first pass, but nothing
  // tells the receiver that it was the last, so only the timer ends the wait.
  receiver.StartCanFrameCollection(MakeCTSet({113}), MakeCTSet({0}), 0);
  receiver.B47OperationFlagQuerySended();
  receiver.WaitForCanFrames();
  EXPECT_EQ(host.totalPasses, 50) << "an unknown count waits for the timer";
  EXPECT_EQ(receiver.ReceivedCanFrameCnt(), 1u);
  EXPECT_FALSE(receiver.AllExpectedCanFramesReceived());

  host.totalPasses = 0;
  host.onPass = [this] {
    // The count of passes is raised before the hook runs, so the flag is set within the third
    // pass. No request was sent and five frames are expected, so nothing but the flag can end the
    // wait this early.
    if (host.totalPasses == 3) pendlor::foundation::ProgramClosing = true;
  };
  receiver.StartCanFrameCollection(MakeCTSet({113}), MakeCTSet({0}), 5);
  receiver.WaitForCanFrames();
  EXPECT_EQ(host.totalPasses, 3);
  std::u16string text;
  bool error = false;
  // The flag is still set here, so a wait for answers fails while the program closes.
  EXPECT_FALSE(receiver.WaitForUTPoverCTAnswers(error, text));
}

TEST_F(Receiver, DeviceRequestSetsTheInterfaceUpAndNeedsADispatcher) {
  // Starts at a value the call does not return here, so the 0 below proves that it was written.
  int32_t errorNo = -1;
  host.active = false;
  EXPECT_TRUE(receiver.CANRequestDeviceResponseSended([] {}, errorNo));
  EXPECT_EQ(host.setups, 1);
  EXPECT_EQ(errorNo, 0);
  EXPECT_TRUE(receiver.GetCanTavoMsgReceiveTimerFlag());
  EXPECT_EQ(host.sent.back().type, 0);
  EXPECT_EQ(host.sent.back().cls, 7);
  EXPECT_EQ(analyzer.requestCount(0), 1u);

  // The interface is active from the first call, so it is not set up again and the lack of a
  // dispatcher shows. This case has an error number, whereas the failed setup further down returns
  // false with 0, so the number alone does not tell success from failure.
  host.dispatcherAssigned = false;
  EXPECT_FALSE(receiver.CANRequestDeviceResponseSended({}, errorNo));
  EXPECT_EQ(errorNo, 66080);
  EXPECT_EQ(host.setups, 1) << "an active interface is not set up again";

  host.active = false;
  host.setupSucceeds = false;
  EXPECT_FALSE(receiver.CANRequestDeviceResponseSended([] {}, errorNo));
  EXPECT_EQ(errorNo, 0);
}

TEST_F(Receiver, RequestsFillTheFramesOfTheCatalogue) {
  TCANData eepAddrs{};
  // Fills in eight addresses in a row from the given one, here 8 to 15, which is one block of the
  // read.
  BuildEEPReadCanData(8, eepAddrs);
  const struct {
    std::function<bool()> send;
    uint8_t type, cls;
    uint32_t addr;
    std::vector<uint8_t> data;
  } cases[] = {
      {[&] { return receiver.MuzzleCommandBroadcasted(true); }, 17, 7, 0, {1}},
      {[&] { return receiver.MuzzleCommandToAnasSended(false); }, 17, 6, 0, {0}},
      {[&] { return receiver.MuzzleCommandToSensSended(true); }, 17, 5, 0, {1}},
      {[&] { return receiver.SenIniDataRequestSended(0x12345); }, 2, 1, 0x12345, {}},
      {[&] { return receiver.AnaIniDataRequestSended(); }, 1, 2, AnaAddr, {}},
      {[&] { return receiver.SenEEPAreaSelCmdSended(0x40, 0); }, 104, 1, 0x40, {0}},
      {[&] { return receiver.SenEEPAreaReadCmdSended(0x40, eepAddrs); }, 100, 1, 0x40, {8, 9, 10, 11, 12, 13, 14, 15}},
      {[&] { return receiver.B47OperationFlagSetCmdSended(0x01020304); }, 112, 2, AnaAddr, {0x11, 6, 'F', 0x10, 4, 3, 2, 1}},
      {[&] { return receiver.B47DoorQuerySended(5); }, 112, 2, AnaAddr, {0x11, 3, 'D', 0x10, 5}},
  };
  host.devices.clear();
  for (const auto& c : cases) {
    ASSERT_TRUE(c.send());
    EXPECT_EQ(host.sent.back().type, c.type);
    EXPECT_EQ(host.sent.back().cls, c.cls);
    EXPECT_EQ(host.sent.back().addr, c.addr);
    EXPECT_EQ(host.sent.back().data, c.data) << int(c.type);
  }
  const size_t before = host.sent.size();
  // Function area 0 is refused before anything is queued.
  EXPECT_FALSE(receiver.B47DoorQuerySended(0));
  EXPECT_EQ(host.sent.size(), before);
}

TEST_F(Receiver, InstallationModeAsksTheAnalyzerForDoorsThroughTheReceiver) {
  // The link is global, so it has to be cleared at the end of the test, or it would point to a
  // receiver that no longer exists.
  CanTavoInstModeLink = &receiver;
  anaObject();
  TTavoFACan fa(TTavoDeviceHeader{});
  // The first byte is the number of the function area, and the door query must carry the same 7 in
  // its fifth byte.
  fa.Initialize(toTavo({66, 0, AnaAddr, {7, 0, 1, 1, 0, 100}}), ana.get());
  receiver.SetUseListenMode(true);
  host.devices.clear();
  fa.StartTavoInstMode();
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].data[2], 'D');
  EXPECT_EQ(host.sent[0].data[4], 7);
  CanTavoInstModeLink = nullptr;
}

TEST_F(Receiver, CollectionFiltersAndCounts) {
  // Type and class must both be in their sets: type 101 passes with class 2 and fails with class
  // 1, and type 113 fails with an allowed class.
  receiver.StartCanFrameCollection(MakeCTSet({101, 105}), MakeCTSet({0, 2}), 0);
  EXPECT_TRUE(receiver.CollectionAccepts(toTavo({101, 2, 5, {}})));
  EXPECT_FALSE(receiver.CollectionAccepts(toTavo({101, 1, 5, {}})));
  EXPECT_FALSE(receiver.CollectionAccepts(toTavo({113, 0, 5, {}})));
  receiver.CountReceivedCanFrame();
  EXPECT_FALSE(receiver.AllExpectedCanFramesReceived()) << "an unknown count never completes";
  // Sets the new expected count and starts the received one at 0. The frame counted above is
  // forgotten, and two more are needed.
  receiver.ResetCanFrameCounts(2);
  receiver.CountReceivedCanFrame();
  EXPECT_FALSE(receiver.AllExpectedCanFramesReceived());
  receiver.CountReceivedCanFrame();
  EXPECT_TRUE(receiver.AllExpectedCanFramesReceived());
  EXPECT_FALSE(receiver.StartUTPoverCTCollection(16));
  EXPECT_TRUE(receiver.CollectingCanFrames()) << "opened all the same";
  EXPECT_FALSE(receiver.StartUTPoverCTCollection(0));
  EXPECT_TRUE(receiver.StartUTPoverCTCollection(15));
}

TEST_F(Receiver, SimulatedSignalsStopWhenMuzzledAndCountsComeInBcd) {
  sim::SensorSetup setup;
  setup.elements = {1, 2, 3, 4};
  sim::Sensor sensor(setup);
  sensor.setSignalValues({0x0102, 0x0304, 0x0506, 0x0708});
  host.devices = {&sensor};
  const auto now = std::chrono::steady_clock::now();
  // Four values of two bytes need two frames, as one holds three. Byte 0 counts the frames from 1
  // and the values follow from byte 2, high byte first: this is the layout that the dispatcher
  // reads back.
  const auto frames = sensor.tick(now);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, 11);
  EXPECT_EQ(frames[0].data, (std::vector<uint8_t>{1, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(frames[1].data, (std::vector<uint8_t>{2, 0, 7, 8}));
  EXPECT_TRUE(sensor.tick(now).empty()) << "one cycle per cycle time";
  // The silence must come from the muzzle, so the time is moved on by a second. At the same time
  // as before the sensor would be silent anyway.
  ASSERT_TRUE(receiver.MuzzleCommandToSensSended(true));
  EXPECT_TRUE(sensor.tick(now + std::chrono::seconds(1)).empty());
  // The counts 12 and 7 become 0x12 and 0x07 in bytes 3 and 5, behind the number of the function
  // area in byte 1.
  EXPECT_EQ(analyzer.countFrame(2, 12, 7).data, (std::vector<uint8_t>{0, 2, 0, 0x12, 0, 0x07, 0, 0}));
}

} // namespace
