#include "vantel/drivers/nolf/NolfFrame.h"

#include <cstdio>
#include <cstring>

namespace zent::drivers::nolf {

uint16_t inet_chksum(const void* data, uint16_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  uint16_t i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i]) << 8 | bytes[i + 1];
  if (i < length) sum += static_cast<uint32_t>(bytes[i]) << 8;
  sum = (sum >> 16) + (sum & 0xFFFF);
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
  putLe16(record.headerChecksum, inet_chksum(header, NolfFrame::headerLengthValue));
  putLe32(record.usedLength, NolfFrame::headerLengthValue + utpFrameLength);
  return true;
}

void parseMacAddress(const std::string& text, uint8_t (&mac)[6]) {
  unsigned int values[6] = {0, 0, 0, 0, 0, 0};
  std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &values[0], &values[1], &values[2], &values[3], &values[4],
              &values[5]);
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(values[i]);
}

bool locateUtpFrame(const NolfFrame& record, const uint8_t*& frame, uint16_t& length) {
  const uint32_t begin = NolfFrame::headerOffset + getLe16(record.headerLength);
  const uint16_t n = getLe16(record.frameLength);
  if (begin + n > sizeof(NolfFrame)) return false;
  frame = reinterpret_cast<const uint8_t*>(&record) + begin;
  length = n;
  return true;
}

} // namespace zent::drivers::nolf
