/*
 * Tests the message object above the frame layer: how its constructors take or refuse a payload,
 * how a message is converted with a check of its three codes, and how it is hashed and printed.
 * The last test covers ownership in the base class, where messages linked by linkTo are freed
 * through the first one.
 */
#include "vantel/utp/Utp20Message.h"

#include <sstream>

#include <gtest/gtest.h>

#include "vantel/runtime/Exception.h"

namespace {

TEST(Utp20MessageTest, SendingConstructorDefaultsAndPayload) {
  Utp20Message m(5, 252, 'p', 0x10, 'p', 3, "abc");
  EXPECT_EQ(m.getReceiver(), 5);
  EXPECT_EQ(m.getSender(), 252);
  EXPECT_EQ(m.getLevel(), 2);
  EXPECT_FALSE(m.isReceivedViaCan());
  EXPECT_TRUE(m.isFromOrToGateway());
  EXPECT_EQ(m.getPayloadLen(), 3);
  EXPECT_EQ(m.getMaxLength(), 1500);
  char out[3];
  m.copyFullPayload(out);
  EXPECT_EQ(std::string(out, 3), "abc");

  // A null payload with length 4, or a length of 1501 against the maximum of 1500, gives an empty
  // message instead of an exception.
  Utp20Message nullPayload(1, 2, 'p', 0x10, 'p', 4, nullptr);
  EXPECT_EQ(nullPayload.getPayloadLen(), 0);
  std::string big(1501, 'x');
  Utp20Message tooBig(1, 2, 'p', 0x10, 'p', 1501, big.data());
  EXPECT_EQ(tooBig.getPayloadLen(), 0);
}

TEST(Utp20MessageTest, ConvertingConstructorChecksCodesAndCopiesEverything) {
  Utp20Message source(5, 7, 'p', 0x10, 'P', 2, "hi");
  // Each of these settings differs from what the sending constructor left, so a copy that fell
  // back to defaults would show.
  source.setLevel(0);
  source.setReceivedViaCan(true);
  source.setFromOrToGateway(false);
  Utp20Message copy(&source, 'p', 0x10, 'P');
  EXPECT_EQ(copy.getSender(), 7);
  EXPECT_EQ(copy.getLevel(), 0);
  EXPECT_TRUE(copy.isReceivedViaCan());
  EXPECT_FALSE(copy.isFromOrToGateway());
  EXPECT_EQ(copy.getPayloadLen(), 2);
  EXPECT_EQ(copy.getPosition(), 2);
  EXPECT_EQ(std::string(copy.getPayload(), 2), "hi");
  try {
    // Differs from the source in the case of the last code alone, which is enough to throw.
    Utp20Message wrong(&source, 'p', 0x10, 'p');
    FAIL() << "no exception";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(e.getMessage(), "Type mismatch in UtpMessage template constructor");
  }
}

TEST(Utp20MessageTest, TypeHashAndDebugText) {
  // One byte per code, first code highest: 'p' is 0x70, the version 0x10 and 'P' 0x50.
  EXPECT_EQ(Utp20Message::getTypeHash('p', 0x10, 'P'), 0x701050u);
  Utp20Message m(5, 252, 'p', 0x10, 'p', 0, nullptr);
  EXPECT_EQ(m.getTypeHash(), Utp20Message::getTypeHash('p', 0x10, 'p'));
  Message* asMessage = &m;
  std::ostringstream out;
  out << asMessage;
  EXPECT_EQ(out.str(), "Utp20Message { 5<-252 | p 1.0 p | [] }");
}

// Counts constructions less destructions; the test expects it to start at zero.
int liveMessages = 0;
struct Counted : Message {
  Counted() : Message(4) { ++liveMessages; }
  ~Counted() override { --liveMessages; }
};

TEST(Utp20MessageTest, DeletingTheHeadDeletesTheChain) {
  auto* head = new Counted;
  auto* second = new Counted;
  auto* third = new Counted;
  head->linkTo(second);
  second->linkTo(third);
  EXPECT_TRUE(head->hasNextMessage());
  EXPECT_EQ(head->getNextMessage(), second);
  EXPECT_EQ(liveMessages, 3);
  // The head owns what follows it, so deleting second or third as well would free them twice.
  delete head;
  EXPECT_EQ(liveMessages, 0);
  Message plain(4);
  EXPECT_EQ(plain.getTypeHash(), 0u);
  EXPECT_STREQ(plain.getMessageClassName(), "Message");
  EXPECT_EQ(plain.getVariant(), 0);
}

} // namespace
