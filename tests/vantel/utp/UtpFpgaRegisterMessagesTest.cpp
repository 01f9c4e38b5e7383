/*
 * Checks the messages that get and set FPGA registers. A count byte leads each list; the get
 * request then carries two-byte register numbers, while the other three messages carry pairs of
 * number and value, four bytes per register. One helper reads those three, and a second test takes
 * both kinds of list to the highest count.
 */
#include "vantel/utp/UtpFpgaRegisterMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;

template <typename M>
void expectRegister(const M& m) {
  uint8_t n = 0;
  // Zeroed first, so neither expected value can be there before the getter has written it.
  _reg first{};
  EXPECT_TRUE(m.getRegCount(n) && m.getRegisters(0, first));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(first.regNo, 0x0102);
  EXPECT_EQ(first.value, 0x00AB);
}

// One register per exchange, as the FPGA controller sends them: a payload of 5 bytes.
TEST(UtpFpgaRegisterMessagesTest, EachClassRoundTrips) {
  // Register 0x0102 is sent as 0x02, 0x01, so a swapped byte order would show in the payload and
  // in the getter.
  const uint16_t numbers[] = {0x0102};
  const _reg value[] = {{0x0102, 0x00AB}};
  testing::runCases({
      messageCase(std::make_shared<UtpGetRegistersRequestMessage>(9, 0, 1, numbers), {0x01, 0x02, 0x01},
                  [](const UtpGetRegistersRequestMessage& m) {
                    uint8_t n = 0;
                    uint16_t number = 0;
                    EXPECT_TRUE(m.getRegCount(n) && m.getRegNos(0, number));
                    EXPECT_EQ(n, 1);
                    EXPECT_EQ(number, 0x0102);
                  }),
      messageCase(std::make_shared<UtpGetRegistersResponseMessage>(0, 9, 1, value), {0x01, 0x02, 0x01, 0xAB, 0x00},
                  expectRegister<UtpGetRegistersResponseMessage>),
      messageCase(std::make_shared<UtpSetRegistersRequestMessage>(9, 0, 1, value), {0x01, 0x02, 0x01, 0xAB, 0x00},
                  expectRegister<UtpSetRegistersRequestMessage>),
      messageCase(std::make_shared<UtpSetRegistersResponseMessage>(0, 9, 1, value), {0x01, 0x02, 0x01, 0xAB, 0x00},
                  expectRegister<UtpSetRegistersResponseMessage>),
  });
}

// The count byte limits both lists before the buffer does.
TEST(UtpFpgaRegisterMessagesTest, LargestPayloads) {
  const std::vector<uint16_t> numbers(255, 3);
  const UtpGetRegistersRequestMessage request(9, 0, 255, numbers.data());
  // One count byte and 255 numbers of 2 bytes give 511.
  EXPECT_EQ(request.getPayloadLen(), 511);
  EXPECT_TRUE(request.checkPayloadLength());
  const std::vector<_reg> registers(255, _reg{3, 4});
  const UtpSetRegistersRequestMessage set(9, 0, 255, registers.data());
  // One count byte and 255 pairs of 4 bytes give 1021.
  EXPECT_EQ(set.getPayloadLen(), 1021);
  EXPECT_TRUE(set.checkPayloadLength());
  _reg last{};
  // Indexes start at 0, so 254 is the last register and 255, equal to the count, is refused.
  EXPECT_TRUE(set.getRegisters(254, last));
  EXPECT_FALSE(set.getRegisters(255, last));
}

} // namespace
} // namespace zent::utp
