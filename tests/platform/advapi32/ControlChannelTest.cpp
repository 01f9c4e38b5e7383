/*
 * Pins the byte layout of control requests and replies by comparing encoded messages with literal
 * bytes, then decodes them again and checks that damaged ones are refused.
 */
#include "platform/advapi32/ControlChannel.h"

#include <gtest/gtest.h>

using namespace zent::platform::advapi32;

TEST(ControlChannelTest, RequestsAreLittleEndianWithCountedUtf16Arguments) {
  ControlRequest request{RequestKind::Start, 0x01020304, {u"Ab", u""}};
  // Kind, control code and argument count take four bytes each; every argument is a four-byte
  // count of UTF-16 units and then the units, so 12 + (4 + 4) + 4 = 24. The length is passed
  // because the bytes contain zeros, and "b" starts a new literal because it would otherwise be
  // read as a further hex digit of \x00.
  const std::string bytes("\x03\x00\x00\x00"
                          "\x04\x03\x02\x01"
                          "\x02\x00\x00\x00"
                          "\x02\x00\x00\x00"
                          "A\x00"
                          "b\x00"
                          "\x00\x00\x00\x00",
                          24);
  EXPECT_EQ(encodeRequest(request), bytes);
  auto decoded = decodeRequest(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, RequestKind::Start);
  EXPECT_EQ(decoded->control, 0x01020304u);
  EXPECT_EQ(decoded->args, request.args);
}

TEST(ControlChannelTest, RefusesMalformedRequests) {
  std::string valid = encodeRequest(ControlRequest{RequestKind::Control, 129, {u"x"}});
  // In order: nothing, one byte short, one byte too many, a kind of 4, and an argument that claims
  // 0x7fffffff units with no bytes behind it.
  const std::string refused[] = {
      "",
      valid.substr(0, valid.size() - 1),
      valid + std::string(1, '\0'),
      encodeRequest(ControlRequest{RequestKind::Query, 0, {}}).replace(0, 1, "\x04"),
      std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\x7f", 16),
  };
  for (const auto& bytes : refused) EXPECT_FALSE(decodeRequest(bytes)) << bytes.size();
}

TEST(ControlChannelTest, RepliesCarryTheErrorAndTheSevenStatusFields) {
  ControlReply reply{1062, SERVICE_STATUS{0x10, 4, 3, 0, 0, 7, 0x100}};
  std::string bytes = encodeReply(reply);
  // Eight four-byte numbers: the error, then the seven status fields. The error 1062 is 0x426,
  // hence 26 04 first; the wait hint is the last field, at offset 28.
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x26\x04\x00\x00\x10\x00\x00\x00", 8));
  EXPECT_EQ(bytes.substr(28, 4), std::string("\x00\x01\x00\x00", 4));
  auto decoded = decodeReply(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->error, 1062u);
  EXPECT_EQ(decoded->status.dwCurrentState, 4u);
  EXPECT_EQ(decoded->status.dwWaitHint, 0x100u);
  EXPECT_FALSE(decodeReply(bytes.substr(1)));
}
