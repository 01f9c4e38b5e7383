/*
 * Pins the payload layout of the messages that ask for register addresses and return address and
 * value pairs. Both start with a one-byte count, followed by 4 bytes per address in the request
 * and 8 bytes per pair in the response. That difference decides which limit is met first, the
 * count byte or the payload capacity, and the second test checks both.
 */
#include "vantel/utp/UtpDspRegisterMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;

TEST(UtpDspRegisterMessagesTest, EachClassRoundTrips) {
  const uint32_t addresses[] = {0x00000010, 0xC0DE0004};
  // Address comes before value, each low byte first: the second pair is sent as 04 00 DE C0, then
  // 01 00 00 00.
  const _reg_addr registers[] = {{0x10, 0x11223344}, {0xC0DE0004, 1}};
  testing::runCases({
      messageCase(std::make_shared<UtpGetDspRegistersRequestMessage>(9, 0, 2, addresses),
                  {0x02, 0x10, 0x00, 0x00, 0x00, 0x04, 0x00, 0xDE, 0xC0},
                  [](const UtpGetDspRegistersRequestMessage& m) {
                    uint8_t n = 0;
                    uint32_t second = 0;
                    EXPECT_TRUE(m.getRegisterCount(n) && m.getRegisterAddress(1, second));
                    EXPECT_EQ(n, 2);
                    EXPECT_EQ(second, 0xC0DE0004u);
                  }),
      messageCase(std::make_shared<UtpGetDspRegistersResponseMessage>(0, 9, 2, registers),
                  {0x02, 0x10, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x04, 0x00, 0xDE, 0xC0, 0x01, 0x00,
                   0x00, 0x00},
                  [](const UtpGetDspRegistersResponseMessage& m) {
                    uint8_t n = 0;
                    EXPECT_TRUE(m.getRegisterCount(n));
                    EXPECT_EQ(n, 2);
                    _reg_addr all[2] = {};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getRegisters(all, 2, &copied));
                    EXPECT_EQ(copied, 2);
                    EXPECT_EQ(all[0].value, 0x11223344u);
                    EXPECT_EQ(all[1].address, 0xC0DE0004u);
                  }),
  });
}

// A request holds up to 255 addresses; a response holds 187 registers, not 188.
TEST(UtpDspRegisterMessagesTest, LargestPayloads) {
  // 255 is the largest count one byte can hold. The request then takes 1 + 255 * 4 = 1021 bytes,
  // well under 1500, so here the count is the limit.
  const std::vector<uint32_t> addresses(255, 1);
  const UtpGetDspRegistersRequestMessage request(9, 0, 255, addresses.data());
  EXPECT_EQ(request.getPayloadLen(), 1021);
  EXPECT_TRUE(request.checkPayloadLength());

  // One pair more than fits: 1 + 187 * 8 = 1497 bytes, while 188 pairs would need 1505.
  const std::vector<_reg_addr> registers(188, _reg_addr{1, 2});
  testing::expectLargestThatFits(
      [&](uint16_t n) {
        // The cast keeps the value of n up to 255, and registers must hold at least n entries.
        return std::make_unique<UtpGetDspRegistersResponseMessage>(0, 9, static_cast<uint8_t>(n), registers.data());
      },
      187, 1497);
}

} // namespace
} // namespace zent::utp
