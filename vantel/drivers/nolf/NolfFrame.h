#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vantel/utp/Utp20Message.h"

namespace zent::drivers::nolf {

// One Ethernet frame as the driver and the helper service exchange it, in both directions.
// Every multi-byte field is kept as bytes so that the record's byte order never depends on the
// machine: little-endian unless noted.
struct NolfFrame {
  static constexpr uint16_t headerLengthValue = 28;
  static constexpr uint16_t marker = 0x0100;
  static constexpr uint16_t utpFrameOffset = 44;
  static constexpr uint16_t maxUtpFrameLength = 1372;
  // Offset of the part that travels on the wire behind the Ethernet addresses.
  static constexpr uint16_t headerOffset = 16;

  uint8_t destinationMac[6];     // 0: first byte of the address text first
  uint8_t sourceMac[6];          // 6: zero outgoing; the sending sensor's incoming
  uint8_t usedLength[4];         // 12: header length + UTP frame length (written, never read)
  uint8_t marker1[2];            // 16: 0x0100
  uint8_t headerLength[2];       // 18: 28; the UTP frame begins at 16 + header length
  uint8_t level[2];              // 20
  uint8_t marker2[2];            // 22: 0x0100
  uint8_t frameLength[2];        // 24: UTP frame length
  uint8_t frameChecksum[2];      // 26: big-endian
  uint8_t headerChecksum[2];     // 28: big-endian, over offsets 16 to 43
  uint8_t reserved[14];          // 30: zero
  uint8_t utpFrame[maxUtpFrameLength];  // 44: then zero up to the end
};
static_assert(sizeof(NolfFrame) == 1416);
static_assert(offsetof(NolfFrame, utpFrame) == NolfFrame::utpFrameOffset);

inline uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The Internet checksum (RFC 1071) of the bytes, byte-swapped so that storing it as a
// little-endian 16-bit value puts it in network byte order.
uint16_t inet_chksum(const void* data, uint16_t length);

// Fills a zeroed outgoing record for a UTP frame: destination, level, both markers, header
// length, the frame, its length and both checksums. False, with the record left zero, when
// the frame does not fit the record's frame area.
[[nodiscard]] bool fillNolfFrame(NolfFrame& record, const uint8_t (&destination)[6], uint16_t level,
                                 const uint8_t* utpFrame, uint16_t utpFrameLength);

// The six values that "%x:%x:%x:%x:%x:%x" reads from a MAC address text, low 8 bits each;
// values that cannot be read stay zero.
void parseMacAddress(const std::string& text, uint8_t (&mac)[6]);

// Where the UTP frame of an incoming record lies, from its header length and frame length
// fields. False when the two would reach past the record.
[[nodiscard]] bool locateUtpFrame(const NolfFrame& record, const uint8_t*& frame, uint16_t& length);

// The message of an incoming record, with the sender's address text ("%2.2x:...#%u": the
// source MAC and the message's sender) and the record's level; the message's level is the
// level's low 8 bits. Null when the frame lies outside the record, does not decode, or carries
// no command byte.
std::unique_ptr<Utp20Message> decodeNolfFrame(const NolfFrame& record, std::string& address, int& level);

} // namespace zent::drivers::nolf
