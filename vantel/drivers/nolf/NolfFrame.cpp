/*
 * Converts between UTP frames and the fixed-size records exchanged with the helper service. On the
 * way out, fillNolfFrame zeroes a record, copies the frame in and derives lengths and checksums
 * from it. On the way in, decodeNolfFrame has locateUtpFrame check the length fields before it
 * touches the frame, then builds the message and the sender's address text.
 */
#include "vantel/drivers/nolf/NolfFrame.h"

#include <cstdio>
#include <cstring>

#include "vantel/utp/FrameCodec.h"

namespace zent::drivers::nolf {

uint16_t inet_chksum(const void* data, uint16_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  uint16_t i = 0;
  // An odd last byte counts as the high half of a word padded with zero. For 01 02 03 the sum is
  // 0x0102 + 0x0300 = 0x0402, its complement 0xFBFD, and the result 0xFDFB, which putLe16 stores
  // as FB FD.
  for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i]) << 8 | bytes[i + 1];
  if (i < length) sum += static_cast<uint32_t>(bytes[i]) << 8;
  sum = (sum >> 16) + (sum & 0xFFFF);
  // The first fold can itself carry out of 16 bits; the second takes that carry in.
  sum = (sum >> 16) + (sum & 0xFFFF);
  const auto checksum = static_cast<uint16_t>(~sum);
  return static_cast<uint16_t>(checksum << 8 | checksum >> 8);
}

bool fillNolfFrame(NolfFrame& record, const uint8_t (&destination)[6], uint16_t level, const uint8_t* utpFrame,
                   uint16_t utpFrameLength) {
  std::memset(&record, 0, sizeof record);
  if (utpFrameLength > NolfFrame::maxUtpFrameLength) return false;
  std::memcpy(record.destinationMac, destination, sizeof record.destinationMac);
  putLe16(record.level, level);
  putLe16(record.marker1, NolfFrame::marker);
  putLe16(record.marker2, NolfFrame::marker);
  putLe16(record.headerLength, NolfFrame::headerLengthValue);
  std::memcpy(record.utpFrame, utpFrame, utpFrameLength);
  putLe16(record.frameLength, utpFrameLength);
  putLe16(record.frameChecksum, inet_chksum(utpFrame, utpFrameLength));
  const auto* header = reinterpret_cast<const uint8_t*>(&record) + NolfFrame::headerOffset;
  // Comes after the frame's length and checksum, which lie inside the summed header. The
  // checksum's own field is still zero while it is summed.
  putLe16(record.headerChecksum, inet_chksum(header, NolfFrame::headerLengthValue));
  putLe32(record.usedLength, NolfFrame::headerLengthValue + utpFrameLength);
  return true;
}

void parseMacAddress(const std::string& text, uint8_t (&mac)[6]) {
  unsigned int values[6] = {0, 0, 0, 0, 0, 0};
  // Reading stops at the first mismatch, so the "#1" behind a sensor's MAC address is ignored, and
  // "00:0a:zz" gives 00 0a and four zero bytes.
  std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &values[0], &values[1], &values[2], &values[3], &values[4],
              &values[5]);
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(values[i]);
}

bool locateUtpFrame(const NolfFrame& record, const uint8_t*& frame, uint16_t& length) {
  const uint32_t begin = NolfFrame::headerOffset + getLe16(record.headerLength);
  const uint16_t n = getLe16(record.frameLength);
  // The sum is 32 bits wide and cannot wrap. With header length 28 the frame begins at 44, so a
  // length of 1372 just fits and 1373 fails, leaving both outputs untouched.
  if (begin + n > sizeof(NolfFrame)) return false;
  frame = reinterpret_cast<const uint8_t*>(&record) + begin;
  length = n;
  return true;
}

std::unique_ptr<Utp20Message> decodeNolfFrame(const NolfFrame& record, std::string& address, int& level) {
  const uint8_t* frame = nullptr;
  uint16_t length = 0;
  if (!locateUtpFrame(record, frame, length)) return nullptr;
  // A frame inside the record is at most as long as the record, and its command and payload
  // are shorter than the frame.
  char body[sizeof(NolfFrame)];
  uint8_t rx = 0, tx = 0, type = 0, version = 0, frameLevel = 0;
  int16_t n = 0;
  // The first decoded byte is the command, so the payload is one byte shorter than n.
  if (!decodeFrame(frame, length, &rx, &tx, &type, &version, body, &n, false, &frameLevel) || n < 1) return nullptr;
  auto message = std::make_unique<Utp20Message>(rx, tx, type, version, static_cast<uint8_t>(body[0]),
                                                static_cast<uint16_t>(n - 1), body + 1);
  char text[32];
  const uint8_t* mac = record.sourceMac;
  std::snprintf(text, sizeof text, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x#%u", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5], static_cast<unsigned>(message->getSender()));
  address = text;
  level = getLe16(record.level);
  message->setLevel(static_cast<uint8_t>(level));
  return message;
}

} // namespace zent::drivers::nolf
