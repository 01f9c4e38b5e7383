// The simulated analyzers' scripted faults: what goes out on the line and on the bus.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/analyzersim/B47Analyzer.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using zent::analyzersim::B47State;
namespace sim = zent::analyzersim::can;

TEST(LineFaultTest, NoFaultYieldsAFrameThatAReceiverForThePcTakes) {
  struct Case {
    B47State::LineFault kind;
    size_t framesTaken;  // by a frame reader that checks the check byte
    uint8_t des;
  };
  const Case cases[] = {{B47State::LineFault::Noise, 0, 0},
                        {B47State::LineFault::BadCheckByte, 0, 0},
                        {B47State::LineFault::OtherAddress, 1, 253}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The fault between two cycles of FA 2: the reader finds the cycles whole.
    const std::string cycle = zent::analyzersim::encodeUtpFrame(254, 1, 'Y', 0x10, std::string("\x02\x07\x00\x00\x00", 5));
    std::string line = cycle + zent::analyzersim::lineFaultBytes(c.kind, 254, 1, 2) + cycle;
    const auto frames = zent::analyzersim::takeUtpFrames(line);
    ASSERT_EQ(frames.size(), 2 + c.framesTaken);
    EXPECT_EQ(frames.front().letter, 'Y');
    EXPECT_EQ(frames.back().letter, 'Y');
    if (c.framesTaken == 1) {
      EXPECT_EQ(frames[1].des, c.des);
      EXPECT_EQ(frames[1].letter, 'D');
      EXPECT_EQ(frames[1].payload, std::string("\x02\x64\x64", 3)) << "FA 2's door open";
    }
  }
}

TEST(SplitAnswerFaultTest, OneFrameOfAnAnswerDroppedDoubledOrSwapped) {
  // A 'M' answer of 20 payload bytes: 22 bytes in 4 frames (7 each, one of 1).
  const auto frames = sim::splitUtpOverCt(0x100, 'M', 0x11, std::string(20, 'x'));
  ASSERT_EQ(frames.size(), 4u);
  auto numbers = [](const std::vector<sim::Frame>& fs) {
    std::string out;
    for (const auto& f : fs) out += static_cast<char>('0' + (f.data[0] & 0x0F));
    return out;
  };
  struct Case {
    sim::Faults::SplitFault kind;
    uint8_t frame;
    std::string order;
  };
  const Case cases[] = {{sim::Faults::SplitFault::Drop, 2, "134"},
                        {sim::Faults::SplitFault::Double, 2, "12234"},
                        {sim::Faults::SplitFault::SwapWithNext, 2, "1324"},
                        {sim::Faults::SplitFault::SwapWithNext, 4, "1234"},
                        {sim::Faults::SplitFault::Drop, 5, "1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    EXPECT_EQ(numbers(sim::withSplitFault(frames, {c.kind, c.frame, 0})), c.order);
  }
  // A one-frame answer stays as it is.
  const auto single = sim::splitUtpOverCt(0x100, 'F', 0x10, "abcd");
  EXPECT_EQ(sim::withSplitFault(single, {sim::Faults::SplitFault::Drop, 1, 0}).size(), 1u);
}

TEST(SplitAnswerFaultTest, TheAnalyzerAppliesItToAnswersOfItsLetterOnly) {
  sim::Analyzer analyzer(0x100, {sim::FASetup{}});
  sim::Faults faults;
  faults.splitAnswer = sim::Faults::SplitAnswerFault{sim::Faults::SplitFault::Drop, 2, 'M'};
  analyzer.setFaults(faults);
  auto ask = [&](std::vector<uint8_t> utp) {
    std::vector<uint8_t> data{0x11, static_cast<uint8_t>(utp.size())};
    data.insert(data.end(), utp.begin(), utp.end());
    return analyzer.handle(sim::Frame{112, 2, 0x100, data});
  };
  EXPECT_EQ(ask({'M', 0x11, 0x00, 0x40, 0x00, 20}).size(), 3u) << "27 bytes in 4 frames less one";
  EXPECT_EQ(ask({'I', 0x11}).size(), 7u) << "the device information whole";
}

TEST(CountFrameFaultTest, CountResultsCutToTheirLength) {
  sim::Analyzer analyzer(0x100, {sim::FASetup{}});
  EXPECT_EQ(analyzer.countFrame(1, 12, 7).data, (std::vector<uint8_t>{0, 1, 0, 0x12, 0, 0x07, 0, 0}));
  sim::Faults faults;
  faults.countFrameLength = 4;
  analyzer.setFaults(faults);
  EXPECT_EQ(analyzer.countFrame(1, 12, 7).data, (std::vector<uint8_t>{0, 1, 0, 0x12}));
}

TEST(FloodFaultTest, ASensorSendsItsFramesAtTheFloodRate) {
  sim::Sensor sensor{sim::SensorSetup{}};
  sim::Faults faults;
  faults.floodFramesPerSecond = 5000;
  sensor.setFaults(faults);
  const auto start = std::chrono::steady_clock::now();
  size_t frames = sensor.tick(start).size();
  for (int ms = 1; ms <= 50; ++ms) frames += sensor.tick(start + std::chrono::milliseconds(ms)).size();
  // 50 ms at 5000 frames/s, one frame a cycle: 250, and the first at once.
  EXPECT_EQ(frames, 251u);
  // Cycle numbers follow each other.
  const auto next = sensor.tick(start + std::chrono::milliseconds(51));
  ASSERT_GE(next.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(next[1].data[1] - next[0].data[1]), 1);
}

// A peer that runs late (a loaded machine) still gets every cycle of the time it missed, at
// their own times: the analyzer's door steps, on the same clock, keep their places among them.
TEST(SensorClockTest, ALatePeerGetsEveryCycleOfTheTimeItMissed) {
  sim::Sensor sensor{sim::SensorSetup{}};  // 8000 us
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(sensor.nextDue(start), start);
  const auto late = start + std::chrono::seconds(1);
  std::vector<sim::Frame> frames;
  std::chrono::steady_clock::time_point last{};
  for (auto due = sensor.nextDue(late); due && *due <= late; due = sensor.nextDue(late)) {
    EXPECT_GT(*due, last);
    last = *due;
    for (sim::Frame& f : sensor.tick(*due)) frames.push_back(std::move(f));
  }
  ASSERT_EQ(frames.size(), 126u) << "one frame a cycle, 1 s of 8 ms and the first at once";
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(frames[i].data[1] - frames[i - 1].data[1]), 1);
}

} // namespace
