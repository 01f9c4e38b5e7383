/*
 * Pins how 29-bit CAN identifiers are built and taken apart in the two modes. A message type sits
 * in the top 7 bits, a receiver class in the next 3 and a device address in the low 19. The PC
 * sends with type 0x76 in service PC mode and 0x74 otherwise, while sensors answer with 0x77,
 * class 0, or 0x75, class 4.
 */
#include "vantel/drivers/can/CanTavoIdentifier.h"

#include <gtest/gtest.h>

namespace {

using zent::drivers::can::CanTavoIdentifier;

TEST(CanTavoIdentifierTest, IdentifiersOfBothModes) {
  struct Case {
    bool servicePc;
    uint32_t broadcast, unicast1A2B, fromSensor1A2B;
  };
  for (const Case& c : {Case{true, 0x1DA80000, 0x1D881A2B, 0x1DC01A2B}, Case{false, 0x1D280000, 0x1D081A2B, 0x1D601A2B}}) {
    SCOPED_TRACE(c.servicePc);
    EXPECT_EQ(CanTavoIdentifier::broadcast(c.servicePc), c.broadcast);
    EXPECT_EQ(CanTavoIdentifier::unicast(c.servicePc, 0x1A2B), c.unicast1A2B);
    EXPECT_EQ(CanTavoIdentifier::fromSensor(c.servicePc, 0x1A2B), c.fromSensor1A2B);
    EXPECT_TRUE(CanTavoIdentifier::isFromSensor(c.fromSensor1A2B, c.servicePc));
    EXPECT_FALSE(CanTavoIdentifier::isFromSensor(c.fromSensor1A2B, !c.servicePc));
    EXPECT_FALSE(CanTavoIdentifier::isFromSensor(c.unicast1A2B, c.servicePc)) << "own frames are not answers";
    EXPECT_EQ(CanTavoIdentifier::modeOfPcFrame(c.broadcast), c.servicePc);
    EXPECT_EQ(CanTavoIdentifier::modeOfPcFrame(c.unicast1A2B), c.servicePc);
    EXPECT_TRUE(CanTavoIdentifier::isBroadcast(c.broadcast));
    EXPECT_FALSE(CanTavoIdentifier::isBroadcast(c.unicast1A2B));
  }
  // A sensor's frame converts to false here although it belongs to service PC mode, so the result
  // must not be read as that frame's mode.
  EXPECT_FALSE(CanTavoIdentifier::modeOfPcFrame(0x1DC01A2B));
}

TEST(CanTavoIdentifierTest, FieldsSplitAtTheirBits) {
  // 0x1D881A2B shifted right by 22 gives 0x76, the next three bits are 001, and the low 19 bits
  // are 0x1A2B.
  EXPECT_EQ(CanTavoIdentifier::msgType(0x1D881A2B), 0x76u);
  EXPECT_EQ(CanTavoIdentifier::recClass(0x1D881A2B), 1u);
  EXPECT_EQ(CanTavoIdentifier::devAddr(0x1D881A2B), 0x1A2Bu);
  EXPECT_EQ(CanTavoIdentifier::devAddr(0x1FFFFFFF), 0x7FFFFu);
  // MsgType 0x77 with RecClass 4 is neither mode's answer.
  EXPECT_FALSE(CanTavoIdentifier::isFromSensor(0x1DE00000, true));
  EXPECT_FALSE(CanTavoIdentifier::isFromSensor(0x1DE00000, false));
}

} // namespace
