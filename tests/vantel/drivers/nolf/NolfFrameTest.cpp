/*
 * Checks the fixed 1416-byte record that carries one frame to or from the helper: its byte layout,
 * its checksums and its limits. The outgoing tests fill a record with fillNolfFrame and compare
 * raw bytes. The incoming ones build a record the same way, put in a source address and pass it to
 * decodeNolfFrame. Addresses and used length take the first 16 bytes, then comes a 28-byte header,
 * then room for 1372 bytes of frame. Offsets are compared literally, so a change in field order or
 * padding shows up here.
 */
#include "vantel/drivers/nolf/NolfFrame.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace zent::drivers::nolf;

// Copies the bytes from offset from up to, but not including, to: 44 to 59 gives the 15 bytes of
// the ping frame.
Bytes bytesOf(const NolfFrame& record, size_t from, size_t to) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(p + from, p + to);
}

Bytes storedChecksum(const Bytes& data) {
  uint8_t stored[2];
  // The sum is returned with its bytes already in wire order for a low-byte-first store. For a, b,
  // c the words 0x6162 and 0x6300 add up to 0xC462, whose complement 0x3B9D is stored as 3B 9D.
  putLe16(stored, inet_chksum(data.data(), static_cast<uint16_t>(data.size())));
  return Bytes(stored, stored + 2);
}

TEST(NolfFrameTest, ChecksumIsStoredInNetworkOrder) {
  struct Case {
    Bytes data;
    Bytes stored;
  };
  const Case cases[] = {
      {{'a', 'b', 'c'}, {0x3B, 0x9D}},   // odd length: the last byte is a high byte
      {{}, {0xFF, 0xFF}},
      {{0xFF, 0xFF, 0x00, 0x01}, {0xFF, 0xFE}},  // the carry folds back in
      {{0x45, 0x00, 0x00, 0x1C}, {0xBA, 0xE3}},
  };
  for (const Case& c : cases) EXPECT_EQ(storedChecksum(c.data), c.stored);
}

// A ping request of 15 bytes from 252 to 1 on the service level (frame level 3).
const Bytes pingFrame{0x54, 0x41, 0x56, 0x4F, 0x00, 0x00, 0x23, 0x01, 0xFC, 0x03, 0x00, 0x70, 0x10, 0x70, 0x3E};

TEST(NolfFrameTest, OutgoingRecordByteExact) {
  NolfFrame record;
  // Filled with 0xEE first, so bytes that fillNolfFrame leaves unwritten show up in the
  // comparisons below.
  std::memset(&record, 0xEE, sizeof record);
  const uint8_t mac[6] = {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  ASSERT_TRUE(fillNolfFrame(record, mac, 2, pingFrame.data(), static_cast<uint16_t>(pingFrame.size())));
  const Bytes header{
      0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E,  // destination
      0, 0, 0, 0, 0, 0,                    // source: the helper fills it in
      43, 0, 0, 0,                         // 28 + 15
      0x00, 0x01,                          // marker
      28, 0,                               // header length
      2, 0,                                // level
      0x00, 0x01,                          // marker
      15, 0,                               // frame length
      0xE7, 0x89,                          // frame checksum
      0xEB, 0x73,                          // header checksum
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytesOf(record, 0, 44), header);
  EXPECT_EQ(bytesOf(record, 44, 59), pingFrame);
  EXPECT_EQ(bytesOf(record, 59, sizeof record), Bytes(sizeof record - 59, 0)) << "no stale bytes behind the frame";
  // The header checksum covers the header as it lies, so summing it again gives zero.
  EXPECT_EQ(inet_chksum(bytesOf(record, 16, 44).data(), 28), 0);
}

TEST(NolfFrameTest, FrameAreaLimitIsKept) {
  NolfFrame record;
  const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes largest(1372, 0x11);
  // The largest frame that fits: 28 header bytes plus 1372 make the used length of 1400, and the
  // 16 bytes in front bring the record to 1416.
  ASSERT_TRUE(fillNolfFrame(record, broadcast, 0, largest.data(), 1372));
  EXPECT_EQ(bytesOf(record, 44, sizeof record), largest);
  EXPECT_EQ(getLe32(record.usedLength), 1400u);

  const Bytes tooLarge(1373, 0x22);
  // The record still holds the frame of the call before, so the zero check shows that a refusal
  // also clears old content.
  EXPECT_FALSE(fillNolfFrame(record, broadcast, 0, tooLarge.data(), 1373));
  EXPECT_EQ(bytesOf(record, 0, sizeof record), Bytes(sizeof record, 0)) << "a refused frame leaves a zero record";
}

TEST(NolfFrameTest, IncomingFrameIsLocatedOnlyInsideTheRecord) {
  struct Case {
    uint16_t headerLength;
    uint16_t frameLength;
    bool inside;
  };
  // Both lengths together may reach 1400. The sum needs more than 16 bits: 28 + 0xFFFF is 65563,
  // which would wrap to 27 and pass as inside.
  const Case cases[] = {
      {28, 15, true}, {28, 1372, true}, {28, 1373, false}, {0, 1400, true},
      {1400, 0, true}, {1401, 0, false}, {0xFFFF, 0xFFFF, false}, {28, 0xFFFF, false},
  };
  NolfFrame record{};
  for (const Case& c : cases) {
    putLe16(record.headerLength, c.headerLength);
    putLe16(record.frameLength, c.frameLength);
    const uint8_t* frame = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(locateUtpFrame(record, frame, length), c.inside) << c.headerLength << "+" << c.frameLength;
    if (c.inside) {
      // The header length counts from offset 16, behind the addresses and the used length.
      EXPECT_EQ(frame - reinterpret_cast<const uint8_t*>(&record), 16 + c.headerLength);
      EXPECT_EQ(length, c.frameLength);
    }
  }
}

TEST(NolfFrameTest, MacAddressTextIsReadAsTheScanfFormatReadsIt) {
  struct Case {
    const char* text;
    Bytes mac;
  };
  // Missing parts stay 0, and a part longer than two digits keeps its low byte, so 123 becomes
  // 0x23. Text that does not match gives six zeros and no error.
  const Case cases[] = {
      {"00:0a:1b:2c:3d:4e", {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E}},
      {"FF:ff:Ff:ff:ff:ff", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"1:2:3", {1, 2, 3, 0, 0, 0}},
      {"123:0:0:0:0:0", {0x23, 0, 0, 0, 0, 0}},
      {"garbage", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Left uninitialised, so parseMacAddress has to write all six bytes even when the text ends
    // early.
    uint8_t mac[6];
    parseMacAddress(c.text, mac);
    EXPECT_EQ(Bytes(mac, mac + 6), c.mac) << c.text;
  }
}

// An incoming record as the helper writes it: addresses, header and frame.
NolfFrame incoming(const Bytes& utp, uint16_t level) {
  NolfFrame record{};
  const uint8_t source[6] = {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  const uint8_t self[6] = {0x02, 0, 0, 0, 0, 1};
  // EXPECT and not ASSERT, as ASSERT returns without a value. The source address is written
  // afterwards because fillNolfFrame zeroes it.
  EXPECT_TRUE(fillNolfFrame(record, self, level, utp.data(), static_cast<uint16_t>(utp.size())));
  std::memcpy(record.sourceMac, source, 6);
  return record;
}

TEST(NolfFrameTest, IncomingRecordDecodesToMessageAddressAndLevel) {
  // A ping reply from sensor 1 to 252 with two payload bytes, level 2.
  const Bytes utp{'T', 'A', 'V', 'O', 0, 0, 0x23, 252, 1, 5, 0, 'p', 0x10, 'P', 0xAB, 0xCD, 0x7E};
  std::string address;
  int level = -1;
  auto message = decodeNolfFrame(incoming(utp, 2), address, level);
  ASSERT_TRUE(message);
  // Joins the record's source address with the sender byte of the frame, here 1.
  EXPECT_EQ(address, "00:0a:1b:2c:3d:4e#1");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(message->getLevel(), 2);
  EXPECT_EQ(message->getReceiver(), 252);
  EXPECT_EQ(message->getSender(), 1);
  EXPECT_EQ(message->getCommand(), 'P');
  // The frame length of 5 counts type, version and command too, which leaves two payload bytes.
  ASSERT_EQ(message->getPayloadLen(), 2);
  EXPECT_EQ(static_cast<uint8_t>(message->getPayload()[1]), 0xCD);

  // The level comes from the record, not from the frame; its low 8 bits go to the message.
  message = decodeNolfFrame(incoming(utp, 0x0105), address, level);
  ASSERT_TRUE(message);
  EXPECT_EQ(level, 0x0105);
  EXPECT_EQ(message->getLevel(), 5);
}

TEST(NolfFrameTest, IncomingRecordsThatDoNotDecodeGiveNothing) {
  const Bytes utp{'T', 'A', 'V', 'O', 0, 0, 0x23, 252, 1, 5, 0, 'p', 0x10, 'P', 0xAB, 0xCD, 0x7E};
  std::string address = "untouched";
  int level = -1;
  NolfFrame badCheck = incoming(utp, 2);
  // Index 16 is the check byte, the last of the 17 frame bytes.
  badCheck.utpFrame[16] ^= 1;
  NolfFrame pastTheEnd = incoming(utp, 2);
  // 1400 + 17 goes past the limit of 1400.
  putLe16(pastTheEnd.headerLength, 1400);
  // Type and version but no command byte: nothing to make a message of.
  const Bytes noCommand{'T', 'A', 'V', 'O', 0, 0, 0x23, 252, 1, 2, 0, 'p', 0x10};
  Bytes withCheck = noCommand;
  uint8_t check = 0xFF;
  // The check byte is made valid, so only the absent command can cause the refusal.
  for (uint8_t b : noCommand) check ^= b;
  withCheck.push_back(check);
  for (const NolfFrame& record : {badCheck, pastTheEnd, incoming(withCheck, 2)}) {
    EXPECT_FALSE(decodeNolfFrame(record, address, level));
  }
  EXPECT_EQ(address, "untouched");
}

} // namespace
