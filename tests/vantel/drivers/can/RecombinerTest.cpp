/*
 * Feeds CAN frames to a Recombiner and checks the statuses and whole messages it reports to its
 * owner. Collector plays the owner and keeps both in order of arrival. A table covers hand-written
 * good and broken sequences, and round trips through UtpCanSegmenter cover the valid lengths. A
 * Recombiner holds one unfinished message for one device, so interleaved devices need one each.
 */
#include "vantel/drivers/can/Recombiner.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/drivers/can/UtpCanSegmenter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::can::CanFrame;
using zent::drivers::can::Recombiner;
using zent::drivers::can::UtpCanSegmenter;
using zent::drivers::can::UtpCanTavoRecombinerStatus;

struct Received {
  int level;
  int deviceAddress;
  std::unique_ptr<Utp20Message> message;
};

// Has to outlive the recombiners that report to it, so the tests declare it first.
class Collector : public Recombiner::Owner {
public:
  void recombinerStatus(const CanFrame&, UtpCanTavoRecombinerStatus status) override { statuses.push_back(status); }
  // The callback hands over ownership of the message, and the unique_ptr takes it at once.
  void utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) override {
    messages.push_back(Received{level, deviceAddress, std::unique_ptr<Utp20Message>(message)});
  }
  std::vector<int> statuses;
  std::vector<Received> messages;
};

// Leaves the identifier unset, because the device address comes from the Recombiner's constructor.
// The data must fit the frame's eight bytes.
CanFrame frameOf(const Bytes& data) {
  CanFrame frame;
  frame.extended = true;
  frame.dataLength = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), frame.data);
  return frame;
}

// Receiver and sender are left out: the frames do not carry them, and the test expects 252 and 1
// throughout.
struct Expected {
  int level;
  uint8_t type, version, command;
  Bytes payload;
};

struct Case {
  const char* name;
  std::vector<Bytes> frames;
  // A frame normally adds one status, and the one that finishes a message adds a 6 after its 5. In
  // "lost frame", frame 3 arrives where 2 is due and gives status 3. That drops the message, so
  // frame 4 finds nothing to continue and adds no status.
  std::vector<int> statuses;
  // Stays empty for sequences that must not deliver anything. The length limit lies between 0x05DC
  // (1500), which is accepted, and 0x05DD (1501), which is refused.
  std::vector<Expected> messages;
};

// Statuses: 0 too short, 1 restarted, 2 too large, 3 sequence, 4 mismatch, 5 accepted, 6 complete.
const std::vector<Case> cases = {
    {"one frame", {{0x01, 0x31, 0x03, 0x00, 'c', 0x10, 'B'}}, {5, 6}, {{0, 'c', 0x10, 'B', {}}}},
    {"two frames in order",
     {{0x01, 0x33, 0x06, 0x00, 'p', 0x10, 'P', 0xAA}, {0x02, 0xBB, 0xCC}},
     {5, 5, 6},
     {{2, 'p', 0x10, 'P', {0xAA, 0xBB, 0xCC}}}},
    {"low nibble 0 is level 2; high nibble ignored",
     {{0x01, 0xF0, 0x03, 0x00, 'c', 0x10, 'B'}},
     {5, 6},
     {{2, 'c', 0x10, 'B', {}}}},
    {"lost frame",
     {{0x01, 0x33, 0x0E, 0x00, 'p', 0x10, 'P', 0}, {0x03, 1, 2, 3}, {0x04, 4}},
     {5, 3},
     {}},
    {"duplicated frame",
     {{0x01, 0x33, 0x0E, 0x00, 'p', 0x10, 'P', 0}, {0x02, 1, 2, 3, 4, 5, 6, 7}, {0x02, 1, 2, 3, 4, 5, 6, 7}},
     {5, 5, 3},
     {}},
    {"restarted assembly",
     {{0x01, 0x33, 0x06, 0x00, 'p', 0x10, 'P', 0xAA}, {0x01, 0x31, 0x03, 0x00, 'c', 0x10, 'B'}},
     {5, 1, 5, 6},
     {{0, 'c', 0x10, 'B', {}}}},
    {"too long, and what follows is ignored",
     {{0x01, 0x33, 0xDD, 0x05, 'p', 0x10, 'P', 0}, {0x02, 1, 2, 3, 4, 5, 6, 7}},
     {2},
     {}},
    {"longest accepted length", {{0x01, 0x33, 0xDC, 0x05, 'p', 0x10, 'P', 0}}, {5}, {}},
    {"last frame without all bytes",
     {{0x01, 0x33, 0x05, 0x00, 'p', 0x10}, {0x02, 'P'}},
     {5, 4},
     {}},
    {"one frame with more bytes than announced", {{0x01, 0x33, 0x03, 0x00, 'p', 0x10, 'P', 0xAA}}, {4}, {}},
    {"frame of one byte", {{0x01}}, {0}, {}},
    {"first frame of five bytes", {{0x01, 0x31, 0x03, 0x00, 'c'}}, {0}, {}},
    {"announced length below type, version and command", {{0x01, 0x31, 0x02, 0x00, 'c', 0x10}}, {0}, {}},
    {"announced length zero", {{0x01, 0x31, 0x00, 0x00, 'c', 0x10, 'B'}}, {0}, {}},
    {"continuation without a message is silent", {{0x02, 1, 2, 3}}, {}, {}},
    {"short frame ends an assembly",
     {{0x01, 0x33, 0x06, 0x00, 'p', 0x10, 'P', 0xAA}, {0x02}, {0x02, 0xBB, 0xCC}},
     {5, 0},
     {}},
};

TEST(RecombinerTest, FrameSequences) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collector collector;
    // A new Recombiner for each case, so an assembly left unfinished by one sequence cannot leak
    // into the next.
    Recombiner recombiner(collector, 0x1A2B);
    for (const Bytes& data : c.frames) recombiner.processPartialFrame(frameOf(data));
    EXPECT_EQ(collector.statuses, c.statuses);
    // Stops here on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(collector.messages.size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      const Expected& e = c.messages[i];
      const Utp20Message& m = *collector.messages[i].message;
      EXPECT_EQ(collector.messages[i].level, e.level);
      EXPECT_EQ(collector.messages[i].deviceAddress, 0x1A2B);
      EXPECT_EQ(m.getReceiver(), 252);
      EXPECT_EQ(m.getSender(), 1);
      EXPECT_EQ(m.getType(), e.type);
      EXPECT_EQ(m.getVersion(), e.version);
      EXPECT_EQ(m.getCommand(), e.command);
      EXPECT_EQ(Bytes(m.getPayload(), m.getPayload() + m.getPayloadLen()), e.payload);
    }
  }
}

TEST(RecombinerTest, SegmentedMessagesComeBackWhole) {
  // The lengths sit around the frame borders. Payload 1 makes 4 bytes and exactly fills the first
  // frame, 2 needs a second frame for one byte, and 11 makes 14 and needs a third. The largest,
  // 1497, makes 1500 bytes in 215 frames, so the frame number still fits its byte.
  for (uint16_t length : {0, 1, 2, 3, 4, 5, 10, 11, 12, 100, 1497}) {
    SCOPED_TRACE(length);
    Bytes payload(length);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
    Utp20Message sent(1, 252, 'p', 0x10, 'p', length, reinterpret_cast<const char*>(payload.data()));
    Collector collector;
    Recombiner recombiner(collector, 1);
    const auto frames = UtpCanSegmenter::split(2, sent, 0x1DC00001);
    for (const CanFrame& frame : frames) recombiner.processPartialFrame(frame);
    ASSERT_EQ(collector.messages.size(), 1u);
    // One "accepted" for each frame plus the final "complete", which makes 216 statuses for the
    // largest message.
    EXPECT_EQ(collector.statuses.size(), frames.size() + 1);
    EXPECT_EQ(collector.statuses.back(), 6);
    const Utp20Message& got = *collector.messages[0].message;
    EXPECT_EQ(collector.messages[0].level, 2);
    EXPECT_EQ(Bytes(got.getPayload(), got.getPayload() + got.getPayloadLen()), payload);
    EXPECT_FALSE(recombiner.isAssembling());
  }
}

TEST(RecombinerTest, TwoDevicesInterleavedAreReassembledApart) {
  Collector collector;
  Recombiner first(collector, 0x100), second(collector, 0x200);
  Bytes a(20, 0xA1), b(30, 0xB2);
  const auto framesA = UtpCanSegmenter::split(2, Utp20Message(1, 252, 'p', 0x10, 'P', 20, (const char*)a.data()), 0);
  const auto framesB = UtpCanSegmenter::split(0, Utp20Message(1, 252, 'x', 0x11, 'X', 30, (const char*)b.data()), 0);
  // The first message takes 4 frames (23 bytes) and the second 6 (33 bytes), so the first one
  // completes earlier and must be at index 0.
  for (size_t i = 0; i < std::max(framesA.size(), framesB.size()); ++i) {
    if (i < framesA.size()) first.processPartialFrame(framesA[i]);
    if (i < framesB.size()) second.processPartialFrame(framesB[i]);
  }
  ASSERT_EQ(collector.messages.size(), 2u);
  EXPECT_EQ(collector.messages[0].deviceAddress, 0x100);
  EXPECT_EQ(collector.messages[0].message->getPayloadLen(), 20);
  EXPECT_EQ(collector.messages[1].deviceAddress, 0x200);
  EXPECT_EQ(collector.messages[1].level, 0);
  EXPECT_EQ(collector.messages[1].message->getType(), 'x');
}

} // namespace
