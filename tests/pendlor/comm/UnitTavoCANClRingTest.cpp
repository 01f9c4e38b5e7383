/*
 * Checks the CAN frame ring, its event, the conversion of a driver read record and the replaceable
 * message texts. Ring tests feed frames whose contents all follow from one number, so a frame read
 * back can be compared with a fresh one built from the same number. The message table is shared
 * state that the ring's info text also reads, so the test that translates it has to load the
 * default texts again.
 */
#include "pendlor/comm/UnitTavoCANClRing.h"

#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/Utf16.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::comm;

// Ties every field to n, so a mix of two frames shows up: n = 1 gives data 1 to 8 and time stamp
// 0xFFFFFFFE.
TCANFrame numbered(uint32_t n) {
  TCANFrame frame;
  frame.Identifier = n;
  frame.DataLen = 8;
  for (size_t i = 0; i < 8; ++i) frame.Data[i] = static_cast<uint8_t>(n + i);
  frame.TimeStamp = ~n;
  frame.ReadResp = static_cast<int32_t>(n % 16);
  return frame;
}

// Puts frames in and takes them out until the ring's indexes are write and read.
void moveIndexes(TCANBuffer& ring, uint32_t write, uint32_t read) {
  TCANFrame ignored;
  // One put and one take per step move both indexes together, so the ring is empty again when they
  // reach read.
  for (uint32_t i = 0; i < read; ++i) {
    ring.SetBuffer(numbered(i));
    ring.GetBuffer(ignored);
  }
  // Past the end, the write index wraps.
  uint32_t toWrite = write >= read ? write - read : ring.Capacity() + 1 - read + write;
  // For write 1, read 5 and capacity 6000 this puts 6001 - 5 + 1 = 5997 frames, running past slot
  // 6000 and on to index 1.
  for (uint32_t i = 0; i < toWrite; ++i) ring.SetBuffer(numbered(i));
}

TEST(CanRing, CapacityIsTheHighestIndex) {
  // Capacity 3 needs four slots, as the indexes run from 0 to 3. One slot stays free, which tells
  // a full ring (W:3 R:0) from an empty one with equal indexes.
  std::vector<TCANFrame> storage(4);
  TCanManualResetEvent event;
  TCANBuffer ring(storage.data(), 3, &event);
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_EQ(ring.GetInfo(), u"W:0  R:0");
  EXPECT_FALSE(event.WaitFor(0));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(ring.BufferFits());
    ring.SetBuffer(numbered(i + 1));
  }
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(ring.BufferFits());
  EXPECT_EQ(ring.GetBufferCount(), 3u);
  EXPECT_EQ(ring.GetBufferStatus(), 100);
  EXPECT_EQ(ring.GetInfo(), u"W:3  R:0");

  TCANFrame out;
  ring.GetBuffer(out);
  EXPECT_EQ(out.Identifier, 1u);
  EXPECT_EQ(out.TimeStamp, ~1u);
  ring.SetBuffer(numbered(4)); // into slot 3, the write index wraps to 0
  EXPECT_EQ(ring.GetInfo(), u"W:0  R:1");
  EXPECT_EQ(ring.GetBufferCount(), 3u);
  for (uint32_t n : {2u, 3u, 4u}) {
    ring.GetBuffer(out);
    EXPECT_EQ(out.Identifier, n);
  }
  EXPECT_TRUE(ring.IsEmpty());

  ASSERT_TRUE(ring.Lock());
  EXPECT_FALSE(ring.Lock());
  ring.Unlock();
  EXPECT_TRUE(ring.Lock());
  ring.SetBuffer(numbered(5));
  ring.BufferClr();
  EXPECT_TRUE(ring.IsEmpty());
  // The lock taken before the put and the clear is free again here, although Unlock was not
  // called.
  EXPECT_TRUE(ring.Lock());
  EXPECT_EQ(ring.GetInfo(), u"W:0  R:0");
}

TEST(CanRing, CountAndStatusOfTheReceiveRing) {
  // Status is the fill in percent, rounded: 5997 of 6000 is 99.95 and gives 100, so 100 does not
  // prove that the ring is full.
  const struct {
    uint32_t write, read, count;
    uint8_t status;
  } cases[] = {
      {1, 5, 5997, 100},  // wrapped
      {3990, 0, 3990, 66}, // 66.5: a half goes to the even neighbour
      {3930, 0, 3930, 66}, // 65.5
      {3929, 0, 3929, 65},
      {30, 0, 30, 0},     // 0.5
      {90, 0, 90, 2},     // 1.5
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<TCANFrame> storage(6001);
    TCANBuffer ring(storage.data(), 6000, nullptr);
    moveIndexes(ring, c.write, c.read);
    EXPECT_EQ(ring.GetBufferCount(), c.count) << c.write << "/" << c.read;
    EXPECT_EQ(ring.GetBufferStatus(), c.status) << c.write << "/" << c.read;
  }
}

TEST(CanRing, OneProducerAndOneConsumerThreadSeeEveryFrameWhole) {
  constexpr uint32_t frames = 200000;
  std::vector<TCANFrame> storage(65);
  TCANBuffer ring(storage.data(), 64, nullptr);
  std::thread producer([&] {
    for (uint32_t n = 1; n <= frames; ++n) {
      while (!ring.BufferFits()) std::this_thread::yield();
      // Only this thread adds frames, so the room seen by BufferFits cannot vanish before the put.
      ring.SetBuffer(numbered(n));
    }
  });
  uint32_t expected = 1, broken = 0;
  while (expected <= frames) {
    if (ring.IsEmpty()) {
      std::this_thread::yield();
      continue;
    }
    TCANFrame out;
    ring.GetBuffer(out);
    const TCANFrame want = numbered(expected);
    if (out.Identifier != want.Identifier || out.Data != want.Data || out.TimeStamp != want.TimeStamp) ++broken;
    // Advances after a broken frame too, so that takes match puts; otherwise the loop would wait
    // on an empty ring after the producer's last frame.
    ++expected;
  }
  producer.join();
  EXPECT_EQ(broken, 0u);
  EXPECT_TRUE(ring.IsEmpty());
}

TEST(CanManualResetEvent, StaysSignalledUntilReset) {
  TCanManualResetEvent event;
  EXPECT_FALSE(event.WaitFor(1));
  event.SetEvent();
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_TRUE(event.WaitFor(100));
  event.ResetEvent();
  EXPECT_FALSE(event.WaitFor(1));
  std::thread setter([&] { event.SetEvent(); });
  EXPECT_TRUE(event.WaitFor(20000));
  setter.join();
}

TEST(CanReadRecord, FrameFromTheRecord) {
  SoftingReadRecord record{};
  record.identifier = 0x1234567;
  record.dataLength = 0x10A; // taken as a byte
  record.lostMessages = 4;
  for (uint8_t i = 0; i < 8; ++i) record.data[i] = static_cast<uint8_t>(0xA0 + i);
  record.time = 99;
  const TCANFrame frame = CanFrameFromReadRecord(record, 11);
  EXPECT_EQ(frame.Identifier, 0x1234567u);
  EXPECT_EQ(frame.DataLen, 0x0A);
  EXPECT_EQ(frame.Data, (TCANData{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  EXPECT_EQ(frame.TimeStamp, 99u);
  EXPECT_EQ(frame.ReadResp, 11);
  for (int32_t code : {1, 2, 8, 9, 11, 12}) EXPECT_TRUE(CanReadCodeReportsLostFrames(code)) << code;
  for (int32_t code : {0, 3, 5, 10, 13, 15, -1}) EXPECT_FALSE(CanReadCodeReportsLostFrames(code)) << code;
}

TEST(CanMessages, TableHasItsTextsAndTakesTranslations) {
  LoadUnitTavoCANClMsgs(u"");
  EXPECT_EQ(TavoCANClMsgs.MsgCount(), TavoCANClMsgCount);
  EXPECT_EQ(TavoCANClMsg(0), u"Setup ");
  EXPECT_EQ(TavoCANClMsg(40), u"W:");
  EXPECT_EQ(TavoCANClMsg(43), u"");
  EXPECT_EQ(TavoCANClMsg(50), u"No CAN device found");
  EXPECT_EQ(TavoCANClMsg(72), u"undefined");
  EXPECT_EQ(TavoCANClMsg(73), u"");

  // Translations replace entries and add none.
  zent::testing::TempFolder folder("zent-can-msgs-");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(folder / "LIB_TEST.ZLF", std::ios::binary)
      << "[UnitTavoCANClMsgs]\r\nMsg40=S:\r\nMsg33=Keine DLL\r\nMsg99=extra\r\n";
  LoadUnitTavoCANClMsgs(zent::platform::fromUtf8(folder / "LIB_TEST.ZLF"));
  EXPECT_EQ(TavoCANClMsgs.MsgCount(), TavoCANClMsgCount);
  EXPECT_EQ(TavoCANClMsg(33), u"Keine DLL");
  std::vector<TCANFrame> storage(2);
  EXPECT_EQ(TCANBuffer(storage.data(), 1, nullptr).GetInfo(), u"S:0  R:0");
  EXPECT_EQ(TavoCANClMsg(0), u"Setup ");
  LoadUnitTavoCANClMsgs(u"");
  EXPECT_EQ(TavoCANClMsg(40), u"W:");
}

} // namespace
