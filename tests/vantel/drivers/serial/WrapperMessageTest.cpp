/*
 * Checks both directions of WrapperMessage, which carries a whole Utp20Message inside the payload
 * of another one. The constructor is compared with literal payload bytes and tried at its size
 * limit. getComponents is then given hand-made payloads whose inner length is right, too large or
 * too small, and must either fill its outputs or refuse without copying.
 */
#include "vantel/drivers/serial/WrapperMessage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::serial::WrapperMessage;

Bytes payloadOf(const Utp20Message& m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m.getPayload());
  return Bytes(p, p + m.getPayloadLen());
}

TEST(WrapperMessageTest, WrapsInTheCanLayout) {
  // The payload is the identifier low byte first, a level byte, L in two bytes, then type,
  // version, command and inner payload. Here 0x00081A2B becomes 2B 1A 08 00, level 2 becomes 0x33,
  // one higher in the low nibble, and L is 3 for the three codes.
  WrapperMessage ping(1, 252, 0x80000 | 0x01A2B, new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr), 2);
  EXPECT_EQ(payloadOf(ping), (Bytes{0x2B, 0x1A, 0x08, 0x00, 0x33, 0x03, 0x00, 0x70, 0x10, 0x70}));
  EXPECT_EQ(ping.getType(), 'A');
  EXPECT_EQ(ping.getVersion(), 0x60);
  EXPECT_EQ(ping.getCommand(), 's');
  EXPECT_EQ(ping.getReceiver(), 1);
  EXPECT_EQ(ping.getSender(), 252);
  EXPECT_STREQ(ping.getMessageClassName(), "Utp20Message");

  const char body[] = {0x11, 0x22, 0x33};
  WrapperMessage broadcast(1, 252, 0x280000, new Utp20Message(1, 252, 'c', 0x10, 'b', 3, body), 0);
  EXPECT_EQ(payloadOf(broadcast), (Bytes{0x00, 0x00, 0x28, 0x00, 0x31, 0x06, 0x00, 'c', 0x10, 'b', 0x11, 0x22, 0x33}));

  // An inner message that cannot fit leaves the wrapper empty instead of cut short.
  const std::vector<char> big(WrapperMessage::maxInnerPayload + 1, 'x');
  WrapperMessage tooBig(1, 252, 1, new Utp20Message(1, 252, 'x', 0x10, 'x', uint16_t(big.size()), big.data()), 2);
  EXPECT_EQ(tooBig.getPayloadLen(), 0);
  const std::vector<char> fits(WrapperMessage::maxInnerPayload, 'x');
  // The fields before the inner payload take 4 + 1 + 2 + 3 = 10 bytes, so the largest inner
  // payload fills the wrapper exactly.
  WrapperMessage full(1, 252, 1, new Utp20Message(1, 252, 'x', 0x10, 'x', uint16_t(fits.size()), fits.data()), 2);
  EXPECT_EQ(full.getPayloadLen(), Utp20Message::capacity);
}

TEST(WrapperMessageTest, UnwrapsOnlyWhatThePayloadHolds) {
  // L must be at least 3, and the 7 bytes before the type plus L must fit in the payload. The ping
  // reply has 12 bytes: L = 5 just fits, L = 6 would need 13.
  const struct {
    const char* name;
    Bytes payload;
    bool ok;
    Bytes inner;
  } cases[] = {
      {"ping reply", {0x2B, 0x1A, 0x04, 0x00, 0x33, 0x05, 0x00, 'p', 0x10, 'P', 0xAB, 0xCD}, true, {0xAB, 0xCD}},
      {"no inner payload", {0x2B, 0x1A, 0x04, 0x00, 0x31, 0x03, 0x00, 'c', 0x10, 'B'}, true, {}},
      {"bytes behind L are ignored", {0x2B, 0x1A, 0x04, 0x00, 0x31, 0x04, 0x00, 'c', 0x10, 'B', 7, 8, 9}, true, {7}},
      {"L beyond the payload", {0x2B, 0x1A, 0x04, 0x00, 0x33, 0x06, 0x00, 'p', 0x10, 'P', 0xAB, 0xCD}, false, {}},
      {"L of 0xFFFF", {0x2B, 0x1A, 0x04, 0x00, 0x33, 0xFF, 0xFF, 'p', 0x10, 'P', 0xAB}, false, {}},
      {"L below the three codes", {0x2B, 0x1A, 0x04, 0x00, 0x33, 0x02, 0x00, 'p', 0x10, 'P'}, false, {}},
      {"no command byte", {0x2B, 0x1A, 0x04, 0x00, 0x33, 0x03, 0x00, 'p', 0x10}, false, {}},
  };
  for (const auto& c : cases) {
    Utp20Message wrapper(252, 1, 'A', 0x60, '*', uint16_t(c.payload.size()),
                         reinterpret_cast<const char*>(c.payload.data()));
    uint32_t identifier = 0;
    uint8_t levelByte = 0, type = 0, version = 0, command = 0;
    uint16_t length = 0;
    // getComponents is not told the size of this buffer, so it gets room for the largest inner
    // payload. The 0x5A filling reveals a copy made before a refusal.
    std::vector<char> inner(WrapperMessage::maxInnerPayload, '\x5A');
    const bool ok = WrapperMessage::getComponents(wrapper, identifier, levelByte, length, type, version, command,
                                                  inner.data());
    ASSERT_EQ(ok, c.ok) << c.name;
    if (!ok) {
      EXPECT_EQ(inner[0], '\x5A') << c.name << ": nothing copied";
      continue;
    }
    EXPECT_EQ(identifier, 0x00041A2Bu) << c.name;
    EXPECT_EQ(levelByte, c.payload[4]) << c.name;
    // The reported length is L itself, so it includes the three codes: two inner bytes give 5.
    EXPECT_EQ(length, c.inner.size() + 3) << c.name;
    EXPECT_EQ(type, c.payload[7]);
    EXPECT_EQ(version, 0x10);
    EXPECT_EQ(command, c.payload[9]);
    EXPECT_EQ(Bytes(inner.begin(), inner.begin() + c.inner.size()), c.inner) << c.name;
  }
}

} // namespace
