/*
 * Checks the messages that read, write, erase and switch firmware images. The expected payloads
 * are built from shared field bytes with the image bytes appended, and template helpers read the
 * same fields from a request and its response. A separate test fixes the largest block that each
 * image-carrying message can hold. Multi-byte fields are sent least significant byte first.
 */
#include "vantel/utp/UtpFirmwareImageMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::messageCase;
using Backup = TypedEnum<__backup_type, unsigned char>;

// Message count 0x0102, firmware type 3, backup 1, byte offset 0x00020000, 2 bytes.
const ByteVector readFields = {0x02, 0x01, 0x03, 0x01, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00};
// The same without the backup.
const ByteVector writeFields = {0x02, 0x01, 0x03, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00};

// Serves the read request and the read response, whose first 10 bytes are alike. The getters are
// chained, so after one fails the later ones do not run and their variables keep the starting
// values, which makes the comparisons below fail too.
template <typename M>
void expectReadFields(const M& m) {
  uint16_t count = 0, n = 0;
  FirmwareType type;
  Backup backup;
  uint32_t offset = 0;
  EXPECT_TRUE(m.getMessageCount(count) && m.getFirmwareType(type) && m.getBackup(backup) &&
              m.getByteOffset(offset) && m.getNumberOfBytes(n));
  EXPECT_EQ(count, 0x0102);
  EXPECT_EQ(type.getValue(), 3);
  EXPECT_EQ(backup.getValue(), 1);
  EXPECT_EQ(offset, 0x00020000u);
  EXPECT_EQ(n, 2);
}

// The write messages have no backup byte, so the offset starts at byte 3 instead of byte 4 and the
// fixed part has 9 bytes.
template <typename M>
void expectWriteFields(const M& m) {
  uint16_t count = 0, n = 0;
  FirmwareType type;
  uint32_t offset = 0;
  EXPECT_TRUE(m.getMessageCount(count) && m.getFirmwareType(type) && m.getByteOffset(offset) &&
              m.getNumberOfBytes(n));
  EXPECT_EQ(count, 0x0102);
  EXPECT_EQ(type.getValue(), 3);
  EXPECT_EQ(offset, 0x00020000u);
  EXPECT_EQ(n, 2);
}

template <typename M>
void expectSwitch(const M& m) {
  uint64_t uid = 0;
  uint8_t n = 0;
  FirmwareType second;
  // Index 1 is the second list entry. It follows the 8-byte UID, the count byte and the first
  // type, so it is read from byte 10 of the payload.
  EXPECT_TRUE(m.getUID(uid) && m.getFirmwareFlagsCount(n) && m.getFirmwareType(1, second));
  EXPECT_EQ(uid, 0x0807060504030201u);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(second.getValue(), 7);
}

TEST(UtpFirmwareImageMessagesTest, EachClassRoundTrips) {
  const uint8_t image[] = {0xEE, 0xFF};
  const FirmwareType types[] = {FirmwareType(1), FirmwareType(7)};
  const FirmwareType three(3);
  // The UID 0x0807060504030201 appears as the bytes 1 to 8, then the count 2 and the types 1 and
  // 7, 11 bytes in all.
  const ByteVector switchBytes = {1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x01, 0x07};
  testing::runCases({
      messageCase(std::make_shared<UtpReadFirmwareRequestMessage>(5, 0, 0x0102, three, Backup(1), 0x00020000u, 2),
                  readFields, expectReadFields<UtpReadFirmwareRequestMessage>),
      messageCase(
          std::make_shared<UtpReadFirmwareResponseMessage>(0, 5, 0x0102, three, Backup(1), 0x00020000u, 2, image),
          join(readFields, {0xEE, 0xFF}),
          [](const UtpReadFirmwareResponseMessage& m) {
            // The fixed fields are checked as in the request; only the image bytes after them are
            // particular to the response.
            expectReadFields(m);
            uint8_t bytes[2] = {};
            EXPECT_TRUE(m.getBytes(bytes, 2));
            EXPECT_EQ(bytes[1], 0xFF);
          }),
      messageCase(std::make_shared<UtpWriteFirmwareRequestMessage>(5, 0, 0x0102, three, 0x00020000u, 2, image),
                  join(writeFields, {0xEE, 0xFF}),
                  [](const UtpWriteFirmwareRequestMessage& m) {
                    expectWriteFields(m);
                    uint8_t first = 0;
                    EXPECT_TRUE(m.getBytes(0, first));
                    EXPECT_EQ(first, 0xEE);
                  }),
      messageCase(std::make_shared<UtpWriteFirmwareResponseMessage>(0, 5, 0x0102, three, 0x00020000u, 2), writeFields,
                  expectWriteFields<UtpWriteFirmwareResponseMessage>),
      messageCase(std::make_shared<UtpEraseFirmwareRequestMessage>(5, 0, three), {0x03}),
      messageCase(std::make_shared<UtpEraseFirmwareResponseMessage>(0, 5, FirmwareType(0)), {0x00},
                  [](const UtpEraseFirmwareResponseMessage& m) {
                    // Starts at a value other than the expected 0, so a getter that reports
                    // success without writing is noticed.
                    FirmwareType type(9);
                    EXPECT_TRUE(m.getFirmwareType(type));
                    EXPECT_EQ(type.getValue(), 0);
                  }),
      messageCase(std::make_shared<UtpSwitchFirmwareRequestMessage>(5, 0, 0x0807060504030201u, 2, types), switchBytes,
                  expectSwitch<UtpSwitchFirmwareRequestMessage>),
      messageCase(std::make_shared<UtpSwitchFirmwareResponseMessage>(0, 5, 0x0807060504030201u, 2, types), switchBytes,
                  expectSwitch<UtpSwitchFirmwareResponseMessage>),
  });
}

TEST(UtpFirmwareImageMessagesTest, LargestBlocks) {
  // Holds 1492 bytes because the largest count passed below is 1492, and the constructors are
  // given only a pointer and that count.
  const std::vector<uint8_t> image(1492, 0x42);
  const std::vector<FirmwareType> types(255, FirmwareType(2));
  const FirmwareType one(1);
  // The read response has 10 fixed bytes, so 1490 image bytes reach 1500. The write request has 9
  // and takes 1491.
  const UtpReadFirmwareResponseMessage read(0, 5, 1, one, Backup(0), 0, 1490, image.data());
  const UtpReadFirmwareResponseMessage readTooLarge(0, 5, 1, one, Backup(0), 0, 1491, image.data());
  const UtpWriteFirmwareRequestMessage write(5, 0, 1, one, 0, 1491, image.data());
  const UtpWriteFirmwareRequestMessage writeTooLarge(5, 0, 1, one, 0, 1492, image.data());
  // A count byte cannot exceed 255, so the longest list gives 8 + 1 + 255 = 264 bytes, far below
  // the limit.
  const UtpSwitchFirmwareRequestMessage all(5, 0, 1, 255, types.data());
  EXPECT_EQ(read.getPayloadLen(), 1500);
  // An image that does not fit is left out whole and only the fixed fields remain. The count field
  // still announces it, so the length check fails.
  EXPECT_EQ(readTooLarge.getPayloadLen(), 10);
  EXPECT_EQ(write.getPayloadLen(), 1500);
  EXPECT_EQ(writeTooLarge.getPayloadLen(), 9);
  EXPECT_EQ(all.getPayloadLen(), 264);
  EXPECT_TRUE(read.checkPayloadLength() && write.checkPayloadLength() && all.checkPayloadLength());
  EXPECT_FALSE(readTooLarge.checkPayloadLength());
  EXPECT_FALSE(writeTooLarge.checkPayloadLength());
}

} // namespace
} // namespace zent::utp
