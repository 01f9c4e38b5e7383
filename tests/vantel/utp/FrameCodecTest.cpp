/*
 * Checks the frame writer and reader against each other and against fixed bytes, in two wire
 * forms: a long one that puts 14 bytes around the body and a short one that puts 10. The
 * process-wide compat_mode picks the form when writing, while the reader tells the forms apart by
 * their bytes. The fixture wraps the pointer interface in vectors, so that tests pass frames from
 * make to decode; hand-written ping frames pin the layout, broken headers pin the diagnostics, and
 * sweeps over many lengths cover round trips and the check byte.
 */
#include "vantel/utp/FrameCodec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Restores the process-wide switch after each test.
class FrameCodecTest : public ::testing::Test {
protected:
  // Also runs when an ASSERT ends a test early, so a loop stopped in mode 1 cannot leave the next
  // test writing short frames.
  void TearDown() override { compat_mode = 0; }

  // Allocates for the long form, then cuts to the length makeFrame returns: a one-byte body gets
  // 15 bytes and keeps 11 of them in short form.
  static Bytes make(uint8_t rx, uint8_t tx, uint8_t type, uint8_t version, const Bytes& body, uint8_t level) {
    Bytes frame(body.size() + 14);
    uint16_t len = makeFrame(reinterpret_cast<char*>(frame.data()), rx, tx, type, version,
                             reinterpret_cast<const char*>(body.data()), static_cast<uint16_t>(body.size()), level);
    frame.resize(len);
    return frame;
  }

  // The defaults are marks that a rejected frame must leave in place; zeros would hide a stray
  // write of zero.
  struct Decoded {
    bool ok = false;
    uint8_t rx = 0xAA, tx = 0xAA, type = 0xAA, version = 0xAA, level = 0xAA;
    int16_t n = -7;
    Bytes body;
    std::string printed;
  };

  static Decoded decode(const Bytes& frame, bool skipCheck = false) {
    Decoded d;
    // A buffer as long as the whole frame has room for the body, which is at least 10 bytes
    // shorter.
    d.body.assign(frame.size(), 0xEE);
    ::testing::internal::CaptureStdout();
    d.ok = decodeFrame(frame.data(), static_cast<uint16_t>(frame.size()), &d.rx, &d.tx, &d.type, &d.version,
                       reinterpret_cast<char*>(d.body.data()), &d.n, skipCheck, &d.level);
    d.printed = ::testing::internal::GetCapturedStdout();
    // On failure n is still -7, which as a size_t would ask for a huge vector, so the body is cut
    // only after success.
    if (d.ok) d.body.resize(static_cast<size_t>(d.n));
    return d;
  }
};

// Bytes 4 and 5 are zero, byte 6 holds 2 in its high nibble and the level in its low one, then
// come rx, tx and a little-endian length. That length counts type, version and body, here 2 + 1 =
// 3.
const Bytes pingFrame20 = {'T', 'A', 'V', 'O', 0x00, 0x00, 0x23, 0x05, 0xFC, 0x03, 0x00, 'p', 0x10, 'p', 0x3A};
// The short form has no zero bytes and no level, and its length is a single byte.
const Bytes pingFrameShort = {'T', 'A', 'V', 'O', 0x05, 0xFC, 0x03, 'p', 0x10, 'p', 0x19};

TEST_F(FrameCodecTest, WritesBothFormsByteExact) {
  EXPECT_EQ(make(5, 252, 'p', 0x10, {'p'}, 3), pingFrame20);
  EXPECT_EQ(computeFrameLength(1), 15);
  compat_mode = 1;
  EXPECT_EQ(make(5, 252, 'p', 0x10, {'p'}, 3), pingFrameShort);
  EXPECT_EQ(computeFrameLength(1), 11);
}

TEST_F(FrameCodecTest, ShortFormLimitAndCompatLevelByte) {
  compat_mode = 1;
  // 190 is the longest body for the short form, 190 + 10 = 200 bytes; one byte more switches to
  // the long form, 191 + 14 = 205.
  Bytes body190(190, 'x'), body191(191, 'x');
  Bytes shortFrame = make(1, 2, 'a', 0x10, body190, 7);
  EXPECT_EQ(shortFrame.size(), 200u);
  EXPECT_EQ(computeFrameLength(190), 200);
  Bytes longFrame = make(1, 2, 'a', 0x10, body191, 7);
  EXPECT_EQ(longFrame.size(), 205u);
  EXPECT_EQ(longFrame[6], 0x20) << "compat mode writes no level";
  EXPECT_EQ(computeFrameLength(191), 205);
  // Only the low 16 bits of n are compared with the limit.
  EXPECT_EQ(computeFrameLength(0x10000 + 5), 0x10000 + 5 + 10);
}

TEST_F(FrameCodecTest, DecodesEitherFormInEitherMode) {
  // The mode must not influence reading. The short frame carries no level, so the 3 expected from
  // it is the reader's default.
  for (int mode : {0, 1}) {
    compat_mode = mode;
    for (const Bytes* frame : {&pingFrame20, &pingFrameShort}) {
      Decoded d = decode(*frame);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.n, 1);
      EXPECT_EQ(d.rx, 5);
      EXPECT_EQ(d.tx, 252);
      EXPECT_EQ(d.type, 'p');
      EXPECT_EQ(d.version, 0x10);
      EXPECT_EQ(d.level, 3);
      EXPECT_EQ(d.body, Bytes{'p'});
      EXPECT_EQ(d.printed, "");
    }
  }
}

TEST_F(FrameCodecTest, ExtractPointsIntoTheFrame) {
  uint8_t rx = 0, tx = 0, type = 0, version = 0, level = 0;
  const uint8_t* payload = nullptr;
  EXPECT_EQ(extractPayloadLength(pingFrame20.data(), 15, &rx, &tx, &type, &version, &payload, &level), 1);
  // The body starts after the 13 header bytes and is not copied; the returned 1 is the length
  // field 3 less type and version.
  EXPECT_EQ(payload, pingFrame20.data() + 13);
}

// A frame with its last byte recomputed, so that only the header decides.
Bytes withCheck(Bytes frame) {
  // The XOR starts at 0xFF and leaves out the last byte, which is the check byte itself.
  uint8_t check = 0xFF;
  for (size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
  frame.back() = check;
  return frame;
}

struct RejectCase {
  const char* name;
  Bytes frame;
  std::string printed;
};

TEST_F(FrameCodecTest, RejectsBadHeadersWithTheirDiagnostic) {
  Bytes level30 = pingFrame20;
  level30[6] = 0x30;
  // With both addresses zero, bytes 4 and 5 look like the long form's zeros. The length 0x03 is
  // then taken for the level byte, and its high nibble is not 2.
  Bytes zeroAddressShort = {'T', 'A', 'V', 'O', 0x00, 0x00, 0x03, 'p', 0x10, 'p', 0x00};
  Bytes twelve = {'T', 'A', 'V', 'O', 0x00, 0x00, 0x23, 5, 252, 0x01, 0x00, 0x00};
  // One extra byte breaks the length rule of each form: 3 + 12 = 15 against 16, and 3 + 8 = 11
  // against 12.
  Bytes longer20 = pingFrame20;
  longer20.push_back(0);
  Bytes longerShort = pingFrameShort;
  longerShort.push_back(0);
  // The four marker cases also end in a wrong check byte, yet print their letter, so the markers
  // are tested before the check byte, whose failure prints nothing.
  const RejectCase cases[] = {
      {"short", Bytes(9, 'T'), "too short 9\n"},
      {"T", {'X', 'A', 'V', 'O', 0, 0, 0x23, 0, 0, 0, 0}, "T ?\n"},
      {"A", {'T', 'X', 'V', 'O', 0, 0, 0x23, 0, 0, 0, 0}, "A ?\n"},
      {"V", {'T', 'A', 'X', 'O', 0, 0, 0x23, 0, 0, 0, 0}, "V ?\n"},
      {"O", {'T', 'A', 'V', 'X', 0, 0, 0x23, 0, 0, 0, 0}, "O ?\n"},
      {"level nibble high", withCheck(level30), "not utp 2.0\n"},
      {"zero addresses read as 2.0", withCheck(zeroAddressShort), "not utp 2.0\n"},
      {"2.0 under 14", twelve, "too short 12\n"},
      {"2.0 one too long", withCheck(longer20), "pl wrong, frameLen=16, pl=3\n"},
      {"short one too long", withCheck(longerShort), "pl wrong, frameLen=12, pl=3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(c.frame);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.printed, c.printed);
    EXPECT_EQ(d.rx, 0xAA) << "outputs untouched";
    EXPECT_EQ(d.n, -7);
    EXPECT_EQ(d.body.front(), 0xEE);
  }
}

TEST_F(FrameCodecTest, LevelNibbleZeroReadsAsThree) {
  Bytes frame = pingFrame20;
  // 0x20 is what compat mode writes in a long frame, so a missing level and level 0 read alike.
  frame[6] = 0x20;
  Decoded d = decode(withCheck(frame));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.level, 3);
  frame[6] = 0x21;
  d = decode(withCheck(frame));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.level, 1);
}

TEST_F(FrameCodecTest, BadCheckByteIsSilentUnlessSkipped) {
  Bytes frame = pingFrame20;
  frame.back() ^= 1;
  Decoded d = decode(frame);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.printed, "");
  EXPECT_TRUE(decode(frame, true).ok);
}

TEST_F(FrameCodecTest, RoundTripsEveryLengthInBothForms) {
  for (int mode : {0, 1}) {
    compat_mode = mode;
    for (int n = 1; n <= 1501; ++n) {
      Bytes body(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) body[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + n);
      // Runs through all 16 nibble values; n = 16 gives level 0, which reads back as 3, and n = 17
      // gives 1.
      const uint8_t level = static_cast<uint8_t>(n % 16);
      Bytes frame = make(static_cast<uint8_t>(n), 252, 'C', 0x60, body, level);
      ASSERT_EQ(static_cast<int>(frame.size()), computeFrameLength(n));
      Decoded d = decode(frame);
      ASSERT_TRUE(d.ok) << "n=" << n << " mode=" << mode;
      EXPECT_EQ(d.rx, static_cast<uint8_t>(n));
      EXPECT_EQ(d.tx, 252);
      EXPECT_EQ(d.type, 'C');
      EXPECT_EQ(d.version, 0x60);
      EXPECT_EQ(d.body, body);
      const bool shortForm = mode == 1 && n <= 190;
      const uint8_t expectedLevel = (shortForm || mode == 1 || level == 0) ? 3 : level;
      EXPECT_EQ(d.level, expectedLevel) << "n=" << n << " mode=" << mode;
    }
  }
}

// The check byte is folded a wide word at a time and on the copy's pass; a slip in a tail or a
// lane would still round-trip, so compare with the plain byte-by-byte rule at every length and
// alignment, and flip each byte in turn.
TEST_F(FrameCodecTest, CheckByteIsTheXorOfEveryByteAtEveryLengthAndOffset) {
  for (int n = 1; n <= 300; ++n) {
    Bytes body(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) body[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3 * n + 1);
    // Calls makeFrame directly because make starts at the front of its vector; the offsets shift
    // the destination against word boundaries.
    for (size_t offset : {0, 1, 7}) {
      Bytes buffer(offset + body.size() + 14);
      const uint16_t length = makeFrame(reinterpret_cast<char*>(buffer.data() + offset), 5, 252, 'C', 0x60,
                                        reinterpret_cast<const char*>(body.data()), static_cast<uint16_t>(n), 3);
      Bytes frame(buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                  buffer.begin() + static_cast<std::ptrdiff_t>(offset + length));
      uint8_t expected = 0xFF;
      for (size_t i = 0; i + 1 < frame.size(); ++i) expected ^= frame[i];
      ASSERT_EQ(frame.back(), expected) << "n=" << n << " offset=" << offset;
    }
  }
  Bytes frame = make(5, 252, 'C', 0x60, Bytes(100, 0x5A), 3);
  // Covers the 100 body bytes, 13 to 112, and stops before the check byte.
  for (size_t i = 13; i + 1 < frame.size(); ++i) {
    Bytes broken = frame;
    broken[i] ^= 0x10;
    ASSERT_FALSE(decode(broken).ok) << "byte " << i;
  }
}

} // namespace
