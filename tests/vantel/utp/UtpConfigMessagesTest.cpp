/*
 * Tests the configuration messages, which name, describe, read and write parameters by group and
 * parameter number. Tables pair each built message with its literal payload and a reader that goes
 * back through the getters; the small helpers hold the checks that several classes share. Further
 * tests cover the largest variable parts that fit, replies that end too early, and the group
 * messages that send one parameter per numbered part. Integers of more than one byte are expected
 * low byte first throughout.
 */
#include "vantel/utp/UtpConfigMessages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;

// For any message that carries both numbers. Most cases use 0x0500 and 3, sent as 00 05 03 00, so
// swapped fields or swapped bytes would show.
template <typename M>
void expectAddress(const M& m, uint16_t group, uint16_t parameter) {
  uint16_t g = 0, p = 0;
  EXPECT_TRUE(m.getGroupId(g));
  EXPECT_TRUE(m.getParamId(p));
  EXPECT_EQ(g, group);
  EXPECT_EQ(p, parameter);
}

// What the descriptions of both versions share, after the data type.
struct Description {
  // The data type is left out because the two descriptions store it in different widths, 16 bits
  // in the single one and 8 in the group part.
  uint16_t arraySize;
  uint16_t totalSize;
  int32_t minimum;
  int32_t maximum;
  int32_t fallback;
  uint8_t updateType;
  // Counts the array default bytes that follow the fixed fields; it may be 0.
  uint16_t defaultLength;
  // Compares all the members, so one EXPECT_EQ checks a whole description.
  bool operator==(const Description&) const = default;
};

template <typename M>
Description descriptionOf(const M& m) {
  Description d{};
  // The chain stops at the first getter that fails; the fields after it then stay zero from the
  // initialization above.
  EXPECT_TRUE(m.getArraySize(d.arraySize) && m.getTotalSize(d.totalSize) && m.getMinValue(d.minimum) &&
              m.getMaxValue(d.maximum) && m.getDefaultValue(d.fallback) && m.getUpdateType(d.updateType) &&
              m.getArrayDefaultValueLength(d.defaultLength));
  return d;
}

// The bytes of a counted byte field, as far as the count and an 8-byte destination reach.
template <typename Read>
std::string bytesOf(Read read) {
  // Takes a callable because a getter such as getKey has both an indexed and a copying overload,
  // so its bare name would be ambiguous. The lambdas at the call sites forward the three arguments
  // and let the compiler choose.
  uint8_t bytes[8] = {};
  uint16_t copied = 0;
  EXPECT_TRUE(read(bytes, uint16_t{sizeof bytes}, &copied));
  return std::string(bytes, bytes + copied);
}

TEST(UtpConfigMessagesTest, EachClassRoundTrips) {
  const uint8_t value[] = {0x01, 0x02};
  const uint8_t puzzle[] = {0xA1, 0xB2, 0xC3};
  const uint16_t groups[] = {0x0100, 0x0200, 0x0A00};
  const uint16_t parameters[] = {1, 0x0203};
  // The first constructor argument is the receiver, so requests go to 9 from 0 and responses the
  // other way. For fields with a length, the count precedes the bytes in the payload.
  testing::runCases({
      messageCase(std::make_shared<UtpGetParamNameRequestMessage>(9, 0, 0x0500, 3), {0x00, 0x05, 0x03, 0x00},
                  [](const UtpGetParamNameRequestMessage& m) { expectAddress(m, 0x0500, 3); }),
      messageCase(std::make_shared<UtpGetParamNameResponseMessage>(0, 9, 0x0500, 3, 4,
                                                                  reinterpret_cast<const uint8_t*>("gain")),
                  {0x00, 0x05, 0x03, 0x00, 0x04, 0x00, 'g', 'a', 'i', 'n'},
                  [](const UtpGetParamNameResponseMessage& m) {
                    expectAddress(m, 0x0500, 3);
                    uint16_t length = 0;
                    EXPECT_TRUE(m.getNameLength(length));
                    EXPECT_EQ(length, 4);
                    EXPECT_EQ(bytesOf([&](auto... a) { return m.getName(a...); }), "gain");
                  }),
      messageCase(std::make_shared<UtpDescribeParameterRequestMessage>(9, 0, 0x0500, 3), {0x00, 0x05, 0x03, 0x00},
                  [](const UtpDescribeParameterRequestMessage& m) { expectAddress(m, 0x0500, 3); }),
      messageCase(std::make_shared<UtpDescribeParameterResponseMessage>(0, 9, 0x0500, 3, 6, 2, 2, -1, 0x7FFFFFFF,
                                                                        -200, 0, 2, value),
                  {0x00, 0x05, 0x03, 0x00, 0x06, 0x00, 0x02, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                   0xFF, 0xFF, 0xFF, 0x7F, 0x38, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0x00, 0x01, 0x02},
                  [](const UtpDescribeParameterResponseMessage& m) {
                    expectAddress(m, 0x0500, 3);
                    uint16_t type = 0;
                    EXPECT_TRUE(m.getDataType(type));
                    EXPECT_EQ(type, 6);
                    // The negative numbers show that the limits are sent in two's complement: -200
                    // is 0xFFFFFF38, so its bytes are 38 FF FF FF. The payload is 27 bytes, 25
                    // fixed ones and the two of the array default.
                    EXPECT_EQ(descriptionOf(m), (Description{2, 2, -1, 0x7FFFFFFF, -200, 0, 2}));
                    // The literal ends at its first zero byte when it is turned into a string, so
                    // test values compared this way must not contain one.
                    EXPECT_EQ(bytesOf([&](auto... a) { return m.getArrayDefaultValue(a...); }), "\x01\x02");
                  }),
      messageCase(std::make_shared<UtpGetGroupNameRequestMessage>(9, 0, 0x0500), {0x00, 0x05},
                  [](const UtpGetGroupNameRequestMessage& m) {
                    uint16_t group = 0;
                    EXPECT_TRUE(m.getGroupId(group));
                    EXPECT_EQ(group, 0x0500);
                  }),
      messageCase(std::make_shared<UtpGetGroupNameResponseMessage>(0, 9, 0x0500, 3,
                                                                  reinterpret_cast<const uint8_t*>("doo")),
                  {0x00, 0x05, 0x03, 0x00, 'd', 'o', 'o'},
                  [](const UtpGetGroupNameResponseMessage& m) {
                    uint16_t group = 0, length = 0;
                    EXPECT_TRUE(m.getGroupId(group) && m.getNameLength(length));
                    EXPECT_EQ(group, 0x0500);
                    EXPECT_EQ(length, 3);
                    EXPECT_EQ(bytesOf([&](auto... a) { return m.getName(a...); }), "doo");
                  }),
      messageCase(std::make_shared<UtpSetConfigToRamRequestMessage>(9, 0, 0x0500, 3, 2, value),
                  {0x00, 0x05, 0x03, 0x00, 0x02, 0x00, 0x01, 0x02},
                  [](const UtpSetConfigToRamRequestMessage& m) {
                    expectAddress(m, 0x0500, 3);
                    uint16_t length = 0;
                    EXPECT_TRUE(m.getLength(length));
                    EXPECT_EQ(length, 2);
                    EXPECT_EQ(bytesOf([&](auto... a) { return m.getValue(a...); }), "\x01\x02");
                  }),
      messageCase(std::make_shared<UtpSetConfigToRamResponseMessage>(0, 9, 0x0500, 3, 2),
                  {0x00, 0x05, 0x03, 0x00, 0x02, 0x00},
                  [](const UtpSetConfigToRamResponseMessage& m) {
                    expectAddress(m, 0x0500, 3);
                    uint16_t length = 0;
                    EXPECT_TRUE(m.getLength(length));
                    EXPECT_EQ(length, 2);
                    // In C++ a getLength(uint16_t&) declared in a derived class hides a base class
                    // getLength() unless that is brought back, so both calls are made on one
                    // object. The field says 2, while the payload has three 16-bit fields, 6
                    // bytes.
                    EXPECT_EQ(m.getLength(), 6) << "the buffer's length stays reachable";
                  }),
      messageCase(std::make_shared<UtpGetConfigFromRamRequestMessage>(9, 0, 0x0500, 3), {0x00, 0x05, 0x03, 0x00},
                  [](const UtpGetConfigFromRamRequestMessage& m) { expectAddress(m, 0x0500, 3); }),
      messageCase(std::make_shared<UtpGetConfigFromRamResponseMessage>(0, 9, 0x0500, 3, 2, value),
                  {0x00, 0x05, 0x03, 0x00, 0x02, 0x00, 0x01, 0x02},
                  [](const UtpGetConfigFromRamResponseMessage& m) {
                    expectAddress(m, 0x0500, 3);
                    uint16_t length = 0;
                    EXPECT_TRUE(m.getLength(length));
                    EXPECT_EQ(length, 2);
                    // Six bytes of fixed fields and two value bytes.
                    EXPECT_EQ(m.getLength(), 8) << "the buffer's length stays reachable";
                    uint8_t byte = 0;
                    EXPECT_TRUE(m.getValue(1, byte));
                    EXPECT_EQ(byte, 0x02);
                  }),
      messageCase(std::make_shared<UtpLockImmanentDataRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpUnlockImmanentDataKeyPuzzleRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpUnlockImmanentDataKeyPuzzleResponseMessage>(0, 9, 3, puzzle),
                  {0x03, 0x00, 0xA1, 0xB2, 0xC3},
                  [](const UtpUnlockImmanentDataKeyPuzzleResponseMessage& m) {
                    uint16_t length = 0;
                    EXPECT_TRUE(m.getPuzzleLen(length));
                    EXPECT_EQ(length, 3);
                    EXPECT_EQ(bytesOf([&](auto... a) { return m.getPuzzle(a...); }), "\xA1\xB2\xC3");
                  }),
      messageCase(std::make_shared<UtpUnlockImmanentDataRequestMessage>(9, 0, 3, puzzle),
                  {0x03, 0x00, 0xA1, 0xB2, 0xC3},
                  [](const UtpUnlockImmanentDataRequestMessage& m) {
                    uint16_t length = 0;
                    uint8_t last = 0;
                    // The indexed overload of getKey must stay usable beside the copying one that
                    // is called below.
                    EXPECT_TRUE(m.getKeyLen(length) && m.getKey(2, last));
                    EXPECT_EQ(length, 3);
                    EXPECT_EQ(last, 0xC3);
                    EXPECT_EQ(bytesOf([&](auto... a) { return m.getKey(a...); }), "\xA1\xB2\xC3");
                  }),
      messageCase(std::make_shared<UtpActivateRamConfigRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpConfigFromFlashToRamRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpConfigFromRamToFlashRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpGetConfigGroupsRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpGetConfigGroupsResponseMessage>(0, 9, 3, groups),
                  {0x03, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x0A},
                  [](const UtpGetConfigGroupsResponseMessage& m) {
                    // Here the length counts ids, not bytes: three ids make a payload of 2 + 3 * 2
                    // = 8 bytes, and index 2 is the third id.
                    uint16_t n = 0, third = 0;
                    EXPECT_TRUE(m.getLength(n) && m.getGroupIds(2, third));
                    EXPECT_EQ(n, 3);
                    EXPECT_EQ(third, 0x0A00);
                    // The destination size is also given in ids. Two of the three are copied, and
                    // the call still returns true.
                    uint16_t ids[2] = {};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getGroupIds(ids, 2, &copied));
                    EXPECT_EQ(copied, 2) << "no more than the destination holds";
                    EXPECT_EQ(ids[1], 0x0200);
                  }),
      messageCase(std::make_shared<UtpGetConfigGroupParamsRequestMessage>(9, 0, 0x0A00), {0x00, 0x0A},
                  [](const UtpGetConfigGroupParamsRequestMessage& m) {
                    uint16_t group = 0;
                    EXPECT_TRUE(m.getGroupId(group));
                    EXPECT_EQ(group, 0x0A00);
                  }),
      messageCase(std::make_shared<UtpGetConfigGroupParamsResponseMessage>(0, 9, 0x0A00, 2, parameters),
                  {0x00, 0x0A, 0x02, 0x00, 0x01, 0x00, 0x03, 0x02},
                  [](const UtpGetConfigGroupParamsResponseMessage& m) {
                    uint16_t group = 0, n = 0;
                    EXPECT_TRUE(m.getGroupId(group) && m.getLength(n));
                    EXPECT_EQ(group, 0x0A00);
                    EXPECT_EQ(n, 2);
                    // Larger than needed, so copied has to come from the message's count of 2 and
                    // not from the destination size of 4.
                    uint16_t ids[4] = {};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getParamIds(ids, 4, &copied));
                    EXPECT_EQ(copied, 2);
                    EXPECT_EQ(ids[1], 0x0203);
                  }),
  });
}

// A description without an array default is 25 bytes; the limits are signed.
TEST(UtpConfigMessagesTest, DescriptionWithoutArrayDefault) {
  // Five 16-bit fields, three 32-bit ones, the update type and the 16-bit array default length add
  // up to 10 + 12 + 1 + 2 = 25. A limit of -100000 does not fit into 16 bits and so shows a field
  // that is too narrow.
  const UtpDescribeParameterResponseMessage m(0, 9, 0x0100, 1, 3, 1, 4, -100000, 100000, 0, 2, 0, nullptr);
  EXPECT_EQ(m.getPayloadLen(), 25);
  EXPECT_TRUE(m.checkPayloadLength());
  int32_t minimum = 0;
  EXPECT_TRUE(m.getMinValue(minimum));
  EXPECT_EQ(minimum, -100000);
  uint8_t byte = 0x33;
  // With a length of 0 even index 0 is out of range; the getter says so and leaves the caller's
  // byte alone.
  EXPECT_FALSE(m.getArrayDefaultValue(0, byte));
  EXPECT_EQ(byte, 0x33);
}

TEST(UtpConfigMessagesTest, LargestPayloadsThatFit) {
  // Both vectors reach one element past the highest limits used here or further, 1498 bytes and
  // 749 ids.
  const std::vector<uint8_t> bytes(1501, 'x');
  const std::vector<uint16_t> ids(751, 7);
  using testing::expectLargestThatFits;
  // Each limit is 1500 less the fixed fields: 6 bytes here leave 1494, and the group name has 4
  // and leaves 1496.
  expectLargestThatFits([&](uint16_t n) { return std::make_unique<UtpGetParamNameResponseMessage>(0, 9, 1, 2, n, bytes.data()); },
                        1494, 1500);
  expectLargestThatFits([&](uint16_t n) { return std::make_unique<UtpGetGroupNameResponseMessage>(0, 9, 1, n, bytes.data()); },
                        1496, 1500);
  expectLargestThatFits(
      [&](uint16_t n) {
        return std::make_unique<UtpDescribeParameterResponseMessage>(0, 9, 1, 2, 3, n, n, 0, 0, 0, 1, n, bytes.data());
      },
      1475, 1500);
  expectLargestThatFits([&](uint16_t n) { return std::make_unique<UtpSetConfigToRamRequestMessage>(9, 0, 1, 2, n, bytes.data()); },
                        1494, 1500);
  expectLargestThatFits(
      [&](uint16_t n) { return std::make_unique<UtpUnlockImmanentDataKeyPuzzleResponseMessage>(0, 9, n, bytes.data()); },
      1498, 1500);
  expectLargestThatFits([&](uint16_t n) { return std::make_unique<UtpUnlockImmanentDataRequestMessage>(9, 0, n, bytes.data()); },
                        1498, 1500);
  // Ids take two bytes each, so (1500 - 2) / 2 = 749 fit, and one fewer when the group id is sent
  // as well.
  expectLargestThatFits([&](uint16_t n) { return std::make_unique<UtpGetConfigGroupsResponseMessage>(0, 9, n, ids.data()); },
                        749, 1500);
  expectLargestThatFits(
      [&](uint16_t n) { return std::make_unique<UtpGetConfigGroupParamsResponseMessage>(0, 9, 1, n, ids.data()); }, 748,
      1500);
}

// The sensor object accepts a value reply only with its group and parameter; a reply cut
// short must not yield a value it does not hold.
TEST(UtpConfigMessagesTest, ValueReplyReadsOnlyWhatItHolds) {
  // Announces four value bytes but holds one: six bytes of fixed fields and 0xAA.
  const ByteVector cut = {0x00, 0x05, 0x03, 0x00, 0x04, 0x00, 0xAA};
  Utp20Message received(0, 9, 'K', 0x10, 'G', static_cast<uint16_t>(cut.size()),
                        reinterpret_cast<const char*>(cut.data()));
  // Conversion succeeds although the payload is too short, so a receiver has to ask
  // checkPayloadLength separately.
  UtpGetConfigFromRamResponseMessage m(&received);
  EXPECT_FALSE(m.checkPayloadLength());
  uint8_t value[8] = {};
  // Starts at 99 so that the 1 below must have been written by the getter.
  uint16_t copied = 99;
  EXPECT_TRUE(m.getValue(value, sizeof value, &copied));
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(value[0], 0xAA);
  uint8_t byte = 0x11;
  // Index 1 lies within the announced four bytes but beyond the received ones, and the received
  // ones decide.
  EXPECT_FALSE(m.getValue(1, byte));
  EXPECT_EQ(byte, 0x11);

  // Ends in the middle of the parameter id, which needs bytes 2 and 3. The value's length would be
  // at 4 and 5, so copying the value fails outright here, whereas the cut reply above still gave
  // its one byte.
  const ByteVector header = {0x00, 0x05, 0x03};
  Utp20Message shorter(0, 9, 'K', 0x10, 'G', 3, reinterpret_cast<const char*>(header.data()));
  UtpGetConfigFromRamResponseMessage tooShort(&shorter);
  uint16_t parameter = 0x7777, length = 0x7777;
  EXPECT_FALSE(tooShort.getParamId(parameter));
  EXPECT_FALSE(tooShort.getLength(length));
  EXPECT_FALSE(tooShort.getValue(value, sizeof value, &copied));
  EXPECT_EQ(parameter, 0x7777);
  EXPECT_EQ(length, 0x7777);
  EXPECT_EQ(tooShort.getPayloadLen(), 3) << "a getter never raises the payload length";
}

// The four fields that begin both group responses: group, part number, part count and the
// parameter this part is about.
template <typename M>
void expectPart(const M& m, uint16_t group, uint16_t number, uint16_t count, uint16_t parameter) {
  uint16_t g = 0, no = 0, n = 0, p = 0;
  EXPECT_TRUE(m.getGroupId(g) && m.getParamNo(no) && m.getParamCount(n) && m.getParamId(p));
  EXPECT_EQ(g, group);
  EXPECT_EQ(no, number);
  EXPECT_EQ(n, count);
  EXPECT_EQ(p, parameter);
}

TEST(UtpConfigMessagesTest, EachGroupClassRoundTrips) {
  const uint8_t value[] = {'a', 'b', 'c'};
  testing::runCases({
      messageCase(std::make_shared<UtpDescribeGroupParametersRequestMessage>(9, 0, 0x0A00), {0x00, 0x0A},
                  [](const UtpDescribeGroupParametersRequestMessage& m) {
                    uint16_t group = 0;
                    EXPECT_TRUE(m.getGroupId(group));
                    EXPECT_EQ(group, 0x0A00);
                  }),
      messageCase(std::make_shared<UtpDescribeGroupParametersResponseMessage>(0, 9, 0x0A00, 2, 3, 0x0105, 7, 3, 3,
                                                                             -1, 100, -5, 1, 3, value),
                  {0x00, 0x0A, 0x02, 0x00, 0x03, 0x00, 0x05, 0x01, 0x07, 0x03, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF,
                   0xFF, 0x64, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x01, 0x03, 0x00, 'a', 'b', 'c'},
                  [](const UtpDescribeGroupParametersResponseMessage& m) {
                    expectPart(m, 0x0A00, 2, 3, 0x0105);
                    uint8_t type = 0;
                    EXPECT_TRUE(m.getDataType(type));
                    EXPECT_EQ(type, 7);
                    EXPECT_EQ(descriptionOf(m), (Description{3, 3, -1, 100, -5, 1, 3}));
                    uint8_t last = 0;
                    EXPECT_TRUE(m.getArrayDefaultValue(2, last));
                    EXPECT_EQ(last, 'c');
                  }),
      messageCase(std::make_shared<UtpGetGroupConfigFromRamRequestMessage>(9, 0, 0x0A00, 1, 1),
                  {0x00, 0x0A, 0x01, 0x01},
                  [](const UtpGetGroupConfigFromRamRequestMessage& m) {
                    uint16_t group = 0;
                    // Both flags are single bytes, so this request is 4 bytes long.
                    uint8_t truncate = 0, empty = 0;
                    EXPECT_TRUE(m.getGroupId(group) && m.getTruncateStrings(truncate) &&
                                m.getSendEmptyValueIfDefault(empty));
                    EXPECT_EQ(group, 0x0A00);
                    EXPECT_EQ(truncate, 1);
                    EXPECT_EQ(empty, 1);
                  }),
      messageCase(std::make_shared<UtpGetGroupConfigFromRamResponseMessage>(0, 9, 0x0A00, 3, 3, 0x0105, 16, 3, value),
                  {0x00, 0x0A, 0x03, 0x00, 0x03, 0x00, 0x05, 0x01, 0x10, 0x00, 0x03, 0x00, 'a', 'b', 'c'},
                  [](const UtpGetGroupConfigFromRamResponseMessage& m) {
                    expectPart(m, 0x0A00, 3, 3, 0x0105);
                    // Two separate lengths: 16 as the parameter's length and 3 as the number of
                    // value bytes sent. Copying must follow the second, although the buffer below
                    // has room for 16.
                    uint16_t defined = 0, length = 0;
                    EXPECT_TRUE(m.getParamLength(defined) && m.getValueLength(length));
                    EXPECT_EQ(defined, 16);
                    EXPECT_EQ(length, 3);
                    uint8_t bytes[16] = {};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getValue(bytes, sizeof bytes, &copied));
                    EXPECT_EQ(ByteVector(bytes, bytes + copied), (ByteVector{'a', 'b', 'c'}));
                  }),
  });
}

// A description part without array default is 28 bytes, with its data type the one byte at
// offset 8; a value part without value bytes (a parameter at its default) is 12.
TEST(UtpConfigMessagesTest, GroupPartsWithoutBytes) {
  // The type 0xAB is followed by array size 1, whose low byte is at offset 9. A 16-bit type would
  // push it to offset 10.
  const UtpDescribeGroupParametersResponseMessage description(0, 9, 1, 1, 1, 2, 0xAB, 1, 4, 0, 0, 0, 2, 0, nullptr);
  const ByteVector payload = testing::payloadOf(description);
  ASSERT_EQ(payload.size(), 28u);
  EXPECT_TRUE(description.checkPayloadLength());
  EXPECT_EQ(payload[8], 0xAB);
  EXPECT_EQ(payload[9], 0x01) << "the array size follows the data type at once";

  // Six 16-bit fields and no value: the parameter length is 4, the value length 0.
  const UtpGetGroupConfigFromRamResponseMessage value(0, 9, 1, 1, 1, 2, 4, 0, nullptr);
  EXPECT_EQ(value.getPayloadLen(), 12);
  EXPECT_TRUE(value.checkPayloadLength());
}

// Part numbers and counts use the whole 16 bits; a part whose number equals its count is
// the last, whatever else arrived.
TEST(UtpConfigMessagesTest, GroupPartNumbersReadBackUnchanged) {
  // 1024 has a zero low byte and would be lost in an 8-bit field; 0xFFFF would turn negative in a
  // signed 16-bit one.
  for (const uint16_t count : {uint16_t{1}, uint16_t{3}, uint16_t{1024}, uint16_t{0xFFFF}}) {
    const UtpGetGroupConfigFromRamResponseMessage last(0, 9, 0x0A00, count, count, 5, 1, 0, nullptr);
    const auto received = testing::sendAndReceive(last);
    // Has to stop the test on null, because the next line converts from the received message.
    ASSERT_NE(received, nullptr);
    expectPart(UtpGetGroupConfigFromRamResponseMessage(received.get()), 0x0A00, count, count, 5);
  }
}

// The fixed parts of 28 and 12 bytes leave 1472 and 1488 of the 1500.
TEST(UtpConfigMessagesTest, LargestGroupPartsThatFit) {
  const std::vector<uint8_t> bytes(1501, 'x');
  testing::expectLargestThatFits(
      [&](uint16_t n) {
        // n is passed as array size, total size and array default length; the last one is what
        // makes the payload grow.
        return std::make_unique<UtpDescribeGroupParametersResponseMessage>(0, 9, 1, 1, 1, 2, 3, n, n, 0, 0, 0, 1, n,
                                                                           bytes.data());
      },
      1472, 1500);
  testing::expectLargestThatFits(
      [&](uint16_t n) {
        return std::make_unique<UtpGetGroupConfigFromRamResponseMessage>(0, 9, 1, 1, 1, 2, n, n, bytes.data());
      },
      1488, 1500);
}

} // namespace
} // namespace zent::utp
