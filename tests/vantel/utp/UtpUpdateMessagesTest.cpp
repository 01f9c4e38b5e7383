/*
 * Checks the update messages: state, finalize, install and history. Texts such as the id and the
 * versions occupy fixed 32-byte fields, while the URL and the details vary in length and come
 * last, after their two-byte length fields. The expected payloads are put together from
 * Text::wire, littleEndian and join, independently of the message classes. Besides the round
 * trips, the tests pin the largest URL and details that fit into 1500 bytes, and what remains of a
 * message when they do not fit.
 */
#include "vantel/utp/UtpUpdateMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::littleEndian;
using testing::messageCase;
using Status = TypedEnum<__update_status_enumeration, unsigned char>;
using Accept = TypedEnum<__update_accept_enumeration, unsigned char>;
using Flag = TypedEnum<__bool_flag, unsigned char>;

// An update id as the updater makes it: 31 characters and a zero byte.
struct Text {
  // Zero-filled first, so a shorter text is padded with zeros up to the field's end, and these
  // zeros are part of the expected payload.
  char bytes[updateTextLength] = {};
  // Copies at most 32 bytes. A text of exactly 32 characters leaves no room for a terminating
  // zero, so bytes must not be treated as a C string; textOf does the conversion.
  explicit Text(const std::string& text) { std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes)); }
  ByteVector wire() const { return ByteVector(bytes, bytes + updateTextLength); }
};

const Text id("aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1e");
const Text appVersion("1.2.3");
const Text fpga1("F1-0042");
const Text fpga2("");
const Text fullVersion("0123456789abcdef0123456789ABCDEF");

// The extra byte guarantees a terminating zero even when the field is full, and the text ends at
// the first zero. Taking the array by reference lets the compiler reject a buffer of another size.
std::string textOf(const char (&field)[updateTextLength]) {
  char zeroed[updateTextLength + 1] = {};
  std::memcpy(zeroed, field, updateTextLength);
  return zeroed;
}

TEST(UtpUpdateMessagesTest, EachClassRoundTrips) {
  const uint8_t url[] = {'h', 't', 't', 'p', ':', '/', '/', 'x'};
  const uint8_t details[] = {'o', 'k'};
  const ByteVector urlBytes(url, url + sizeof url);
  testing::runCases({
      messageCase(std::make_shared<UtpUpdateResetDspResponseMessage>(0, 5), {}),
      messageCase(std::make_shared<UtpUpdateRetrieveUpdateStateRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpUpdateRetrieveUpdateStateResponseMessage>(0, 5, id.bytes, 0x64000000u,
                                                                                Status(23), 2, details),
                  join(join(id.wire(), {0x00, 0x00, 0x00, 0x64, 23, 0x02, 0x00}), {'o', 'k'}),
                  [](const UtpUpdateRetrieveUpdateStateResponseMessage& m) {
                    char read[updateTextLength] = {};
                    uint32_t stamp = 0;
                    Status status;
                    uint16_t length = 0;
                    uint8_t last = 0;
                    // The details start at offset 32 + 4 + 1 + 2 = 39, so entry 1 is the payload's
                    // last byte, at offset 40.
                    EXPECT_TRUE(m.getUpdateID(read) && m.getUpdateTimestamp(stamp) &&
                                m.getUpdateStatusEnumeration(status) && m.getLength(length) &&
                                m.getUpdateDetails(1, last));
                    EXPECT_EQ(textOf(read), "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1e");
                    EXPECT_EQ(read[31], 0);
                    EXPECT_EQ(stamp, 0x64000000u);
                    EXPECT_EQ(status.getValue(), 23);
                    EXPECT_EQ(length, 2);
                    EXPECT_EQ(last, 'k');
                    // getLength(length) above read the two-byte field for the details, 2; the form
                    // without an argument covers the whole payload, 39 + 2 = 41.
                    EXPECT_EQ(m.getLength(), 41) << "the payload length stays reachable";
                  }),
      messageCase(std::make_shared<UtpUpdateFinalizeUpdateRequestMessage>(5, 0, id.bytes), id.wire(),
                  [](const UtpUpdateFinalizeUpdateRequestMessage& m) {
                    char read[updateTextLength] = {};
                    EXPECT_TRUE(m.getUpdateID(read));
                    EXPECT_EQ(textOf(read), textOf(id.bytes));
                  }),
      messageCase(std::make_shared<UtpUpdateFinalizeUpdateResponseMessage>(0, 5, Status(5)), {5},
                  [](const UtpUpdateFinalizeUpdateResponseMessage& m) {
                    Status status;
                    EXPECT_TRUE(m.getUpdateStatusEnumeration(status));
                    EXPECT_EQ(status.getValue(), 5);
                  }),
      messageCase(std::make_shared<UtpUpdateInstallUpdateRequestMessage>(5, 0, id.bytes, 1700000000u, 8, url),
                  join(join(id.wire(), join(littleEndian(1700000000u, 4), {0x08, 0x00})), urlBytes),
                  [](const UtpUpdateInstallUpdateRequestMessage& m) {
                    uint32_t stamp = 0;
                    uint16_t length = 0;
                    uint8_t text[16] = {};
                    uint16_t copied = 0;
                    // The buffer is larger than the URL, so copied, here 8, marks the end of the
                    // text. The bytes carry no terminating zero of their own.
                    EXPECT_TRUE(m.getUpdateTimestamp(stamp) && m.getUrlLength(length) &&
                                m.getUpdateURL(text, sizeof text, &copied));
                    EXPECT_EQ(stamp, 1700000000u);
                    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), copied), "http://x");
                  }),
      messageCase(std::make_shared<UtpUpdateInstallUpdateResponseMessage>(0, 5, Accept(2)), {2},
                  [](const UtpUpdateInstallUpdateResponseMessage& m) {
                    Accept accept;
                    EXPECT_TRUE(m.getUpdateAcceptEnumeration(accept));
                    EXPECT_EQ(accept.getValue(), 2);
                  }),
      messageCase(std::make_shared<UtpUpdateGetUpdateHistoryRequestMessage>(5, 0, 10), {0x0A, 0x00},
                  [](const UtpUpdateGetUpdateHistoryRequestMessage& m) {
                    uint16_t n = 0;
                    EXPECT_TRUE(m.getNumberOfHistoryEntries(n));
                    EXPECT_EQ(n, 10);
                  }),
  });
}

TEST(UtpUpdateMessagesTest, InstallRequestWithAFortyCharacterUrl) {
  const std::string url = "http://127.0.0.1:8080/updates/fw0001.bin";
  // The message below is told 40 as a literal, so the test stops here if the text is ever edited
  // to another length.
  ASSERT_EQ(url.size(), 40u);
  const UtpUpdateInstallUpdateRequestMessage request(5, 0, id.bytes, 1, 40,
                                                     reinterpret_cast<const uint8_t*>(url.data()));
  const ByteVector payload = testing::payloadOf(request);
  // Id, time stamp and URL length take 32 + 4 + 2 = 38 bytes, and the URL adds 40. A wrong size
  // ends the test before the indexing below could run past the payload.
  ASSERT_EQ(payload.size(), 78u);
  // The length field follows the id and the time stamp, at 32 + 4 = 36, low byte first: 40 is
  // 0x28, 0x00.
  EXPECT_EQ(payload[36], 0x28);
  EXPECT_EQ(payload[37], 0x00);
  EXPECT_EQ(std::string(payload.begin() + 38, payload.end()), url);
}

TEST(UtpUpdateMessagesTest, LargestDetailsAndUrls) {
  // As long as the largest length requested below, so no constructor is given a length beyond the
  // vector.
  const std::vector<uint8_t> bytes(1463, 'u');
  // The fixed part of a state reply is 39 bytes, so 1461 bytes of details fill the 1500 exactly.
  // An install request has 38 fixed bytes and takes a URL of 1462.
  const UtpUpdateRetrieveUpdateStateResponseMessage state(0, 5, id.bytes, 0, Status(0), 1461, bytes.data());
  const UtpUpdateRetrieveUpdateStateResponseMessage stateTooLarge(0, 5, id.bytes, 0, Status(0), 1462, bytes.data());
  const UtpUpdateInstallUpdateRequestMessage install(5, 0, id.bytes, 0, 1462, bytes.data());
  const UtpUpdateInstallUpdateRequestMessage installTooLarge(5, 0, id.bytes, 0, 1463, bytes.data());
  // A length of 0 goes with a null pointer, and the result is a valid message of the fixed part
  // alone.
  const UtpUpdateRetrieveUpdateStateResponseMessage none(0, 5, id.bytes, 0, Status(0), 0, nullptr);
  EXPECT_EQ(state.getPayloadLen(), 1500);
  EXPECT_EQ(install.getPayloadLen(), 1500);
  EXPECT_EQ(none.getPayloadLen(), 39);
  EXPECT_TRUE(state.checkPayloadLength() && install.checkPayloadLength() && none.checkPayloadLength());
  // One byte too many drops the whole variable part instead of shortening it: only the 39 or 38
  // fixed bytes remain, and the length rule reports it.
  EXPECT_EQ(stateTooLarge.getPayloadLen(), 39);
  EXPECT_EQ(installTooLarge.getPayloadLen(), 38);
  EXPECT_FALSE(stateTooLarge.checkPayloadLength());
  EXPECT_FALSE(installTooLarge.checkPayloadLength());
}

// One history entry, built field by field as the table lays it out.
ByteVector historyPayload(const ByteVector& url, const ByteVector& details) {
  // The entry number 2 and the total 3 come first, two bytes each, then the id at offset 4 and the
  // time stamp at offset 36.
  ByteVector p = join(join({0x02, 0x00, 0x03, 0x00}, id.wire()), littleEndian(0x5F000000u, 4));
  // The status and the first update flag. Each flag stands directly before its version, so the
  // flag appended at the end of a line below belongs to the version on the line after it.
  p = join(p, {21, 1});
  p = join(join(p, appVersion.wire()), {0});
  p = join(join(p, fpga1.wire()), {2});
  p = join(join(p, fpga2.wire()), {1});
  p = join(p, fullVersion.wire());
  // Both lengths come before either text, at offsets 173 and 175. The URL therefore starts at 177,
  // and the details start where the URL ends.
  p = join(join(p, littleEndian(url.size(), 2)), littleEndian(details.size(), 2));
  return join(join(p, url), details);
}

TEST(UtpUpdateMessagesTest, HistoryEntriesRoundTrip) {
  const ByteVector url(20, 'w');
  const ByteVector details = {'d', 'e', 't'};
  // These values have to match those written out in historyPayload. Neighbouring flags differ (1,
  // 0, 2, 1), so reading a flag one component too far gives a wrong value.
  auto entry = [](const ByteVector& u, const ByteVector& d) {
    return std::make_shared<UtpUpdateGetUpdateHistoryResponseMessage>(
        0, 5, 2, 3, id.bytes, 0x5F000000u, Status(21), Flag(1), appVersion.bytes, Flag(0), fpga1.bytes, Flag(2),
        fpga2.bytes, Flag(1), fullVersion.bytes, static_cast<uint16_t>(u.size()), static_cast<uint16_t>(d.size()),
        u.data(), d.data());
  };
  testing::runCases({
      messageCase(entry({}, {}), historyPayload({}, {})),
      messageCase(entry(url, details), historyPayload(url, details),
                  [](const UtpUpdateGetUpdateHistoryResponseMessage& m) {
                    uint16_t current = 0, total = 0, u = 0, d = 0;
                    uint32_t stamp = 0;
                    Status status;
                    Flag app, f1, f2, config;
                    char version[updateTextLength] = {};
                    EXPECT_TRUE(m.getCurrentEntryNumber(current) && m.getTotalNumberOfEntries(total) &&
                                m.getUpdateTimestamp(stamp) && m.getUpdateStatusEnumeration(status) &&
                                m.getComponentApplicationVersionUpdated(app) &&
                                m.getComponentFpga1VersionUpdated(f1) && m.getComponentFpga2VersionUpdated(f2) &&
                                m.getComponentConfigurationVersionUpdated(config) && m.getUrlLength(u) &&
                                m.getDetailLength(d));
                    EXPECT_EQ(current, 2);
                    EXPECT_EQ(total, 3);
                    EXPECT_EQ(stamp, 0x5F000000u);
                    EXPECT_EQ(status.getValue(), 21);
                    EXPECT_EQ(app.getValue(), 1);
                    EXPECT_EQ(f1.getValue(), 0);
                    EXPECT_EQ(f2.getValue(), 2);
                    EXPECT_EQ(config.getValue(), 1);
                    EXPECT_EQ(u, 20);
                    EXPECT_EQ(d, 3);
                    EXPECT_TRUE(m.getComponentApplicationVersion(version));
                    EXPECT_EQ(textOf(version), "1.2.3");
                    EXPECT_TRUE(m.getComponentFpga1Version(version));
                    EXPECT_EQ(textOf(version), "F1-0042");
                    EXPECT_TRUE(m.getComponentFpga2Version(version));
                    EXPECT_EQ(textOf(version), "");
                    // A version of exactly 32 characters fills its field with no zero byte.
                    EXPECT_TRUE(m.getComponentConfigurationVersion(version));
                    EXPECT_EQ(textOf(version), "0123456789abcdef0123456789ABCDEF");
                    uint8_t first = 0;
                    // The position of the details depends on the URL length: 177 + 20 = 197, the
                    // offset checked in the raw payload below.
                    EXPECT_TRUE(m.getUpdateDetails(0, first));
                    EXPECT_EQ(first, 'd');
                    EXPECT_EQ(testing::payloadOf(m)[197], 'd');
                    uint8_t text[20] = {};
                    // This form has no copied count, so the caller passes the exact length, taken
                    // from getUrlLength beforehand.
                    EXPECT_TRUE(m.getUpdateURL(text, 20));
                    EXPECT_EQ(text[19], 'w');
                    uint8_t three[3] = {};
                    EXPECT_TRUE(m.getUpdateDetails(three, 3));
                    EXPECT_EQ(std::string(three, three + 3), "det");
                    EXPECT_FALSE(m.getUpdateDetails(three, 2)) << "exactly the details or nothing";
                  }),
  });
  // Guards the expected bytes themselves: 177 fixed bytes, and 177 + 20 + 3 = 200 with both texts.
  EXPECT_EQ(historyPayload({}, {}).size(), 177u);
  EXPECT_EQ(historyPayload(url, details).size(), 200u);
}

// The limit applies to the sum of both texts: 1500 - 177 = 1323, shared here as 1000 + 323.
TEST(UtpUpdateMessagesTest, HistoryEntryHoldsAtMost1323BytesOfUrlAndDetails) {
  const std::vector<uint8_t> bytes(1324, 'x');
  auto entry = [&](uint16_t u, uint16_t d) {
    return UtpUpdateGetUpdateHistoryResponseMessage(0, 5, 1, 1, id.bytes, 0, Status(0), Flag(0), appVersion.bytes,
                                                    Flag(0), fpga1.bytes, Flag(0), fpga2.bytes, Flag(0),
                                                    fullVersion.bytes, u, d, bytes.data(), bytes.data());
  };
  EXPECT_TRUE(entry(1000, 323).checkPayloadLength());
  EXPECT_EQ(entry(1000, 323).getPayloadLen(), 1500);
  // One byte over the limit costs only the details. The URL still fits and stays, so the length is
  // 177 + 1000 = 1177.
  const auto tooMuch = entry(1000, 324);
  EXPECT_EQ(tooMuch.getPayloadLen(), 1177) << "the details are left out";
  EXPECT_FALSE(tooMuch.checkPayloadLength());
  uint8_t details[324];
  // The length rule has already failed for this message, and asking for the 324 bytes fails too,
  // as none of them are in the payload.
  EXPECT_FALSE(tooMuch.getUpdateDetails(details, 324));
}

} // namespace
} // namespace zent::utp
