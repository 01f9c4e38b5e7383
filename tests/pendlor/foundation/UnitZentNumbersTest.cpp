/*
 * Checks the number helpers by direct calls and case tables: hexadecimal and version texts, strict
 * integer and float parsing, byte lists, rounding and an error number test. Output variables are
 * often preset to an odd value, so a check can tell whether a failed call wrote to them. The
 * parsers differ in this: TryStrToIntWhole overwrites its result with 0 on failure, while the
 * range-checked conversions leave the caller's value alone. Float parsing depends on a shared
 * decimal separator, which its test changes and must put back before it ends.
 */
#include "pendlor/foundation/UnitZentNumbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "pendlor/foundation/SysUtils.h"
#include "platform/process/Utf16.h"

namespace {

using namespace pendlor::foundation;

TEST(UnitZentNumbersTest, HexTexts) {
  EXPECT_EQ(ByteToHex(0x0A), u"0A");
  EXPECT_EQ(WordToHex(0x1F2E), u"1F2E");
  EXPECT_EQ(LongWordToHex(0x00A1B2C3), u"00A1B2C3");
  EXPECT_EQ(LongWordToDollarHex(0xDEADBEEF), u"$DEADBEEF");
  EXPECT_EQ(IntToHexMin(0), u"0");
  EXPECT_EQ(IntToHexMin(0x1F), u"1F");
  EXPECT_EQ(IntToHexMin(-1), u"FFFFFFFF");
  EXPECT_EQ(IntToHexMin(0x10000000), u"10000000");
  // The bytes from lowest to highest are 41, 42, 43 and 80 hex. The first three are "ABC", and 80
  // hex is the euro sign in CP1252, not U+0080.
  EXPECT_EQ(LongWordToFourChars(0x80434241), u"ABC\u20AC") << "lowest byte first, bytes in CP1252";
}

TEST(UnitZentNumbersTest, Versions) {
  EXPECT_EQ(Version2ByteToStr({2, 5}), u"2.05");
  EXPECT_EQ(Version2ByteToStr({10, 123}), u"10.123");
  // The result is a code, not a sign: 0 means the first version is lower, 1 equal, 2 higher. Minor
  // parts compare as numbers, so 2.5 is below 2.10.
  EXPECT_EQ(CompareVersion2Byte({2, 5}, {2, 10}), 0);
  EXPECT_EQ(CompareVersion2Byte({3, 0}, {2, 99}), 2);
  EXPECT_EQ(CompareVersion2Byte({2, 7}, {2, 7}), 1);
  EXPECT_TRUE(Version2ByteAtLeast({2, 7}, {2, 7}));
  EXPECT_TRUE(Version2ByteAtLeast({3, 0}, {2, 99}));
  EXPECT_FALSE(Version2ByteAtLeast({2, 6}, {2, 7}));
}

TEST(UnitZentNumbersTest, ClassLibraryIntegerParsing) {
  const struct {
    const char16_t* text;
    std::optional<int32_t> value;
  } cases[] = {
      {u"12", 12},           {u"  -12", -12},      {u"+7", 7},           {u"$FF", 255},      {u"$ff", 255},
      {u"$FFFFFFFF", -1},    {u"$100000000", {}},  {u"2147483647", 2147483647},           {u"-2147483648", INT32_MIN},
      {u"2147483648", {}},   {u"-2147483649", {}}, {u"", {}},            {u"-", {}},         {u"$", {}},
      {u"12 ", {}},          {u"1x", {}},          {u"0x10", {}},        {u"-$5", {}},       {u"\t1", {}},
      {u"99999999999999999999", {}},               {u"00000000000000000000001", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInt32(c.text), c.value) << zent::platform::toUtf8(c.text);
    // The preset 99 shows that a failed parse still writes: the expected value is then 0, not 99.
    int32_t whole = 99;
    EXPECT_EQ(TryStrToIntWhole(c.text, whole), c.value.has_value());
    EXPECT_EQ(whole, c.value.value_or(0));
  }
}

TEST(UnitZentNumbersTest, RangeCheckedConversionsWriteOnlyOnSuccess) {
  uint8_t b = 7;
  // 256 is above the range here and 9 is below the next one. The 7 must survive both refusals, so
  // callers can preset a default.
  EXPECT_FALSE(TryStrToByteRange(u"256", 0, 255, b));
  EXPECT_EQ(b, 7);
  EXPECT_FALSE(TryStrToByteRange(u"9", 10, 20, b));
  EXPECT_EQ(b, 7);
  EXPECT_TRUE(TryStrToByteRange(u"15", 10, 20, b));
  EXPECT_EQ(b, 15);
  EXPECT_TRUE(TryHexStrToByte(u"FF", b));
  EXPECT_EQ(b, 255);
  EXPECT_FALSE(TryHexStrToByte(u"100", b));
  EXPECT_FALSE(TryHexStrToByteRange(u"0F", 0x10, 0x20, b));
  EXPECT_EQ(b, 255);

  int8_t s8 = 0;
  EXPECT_TRUE(TryStrToShortInt(u"-128", s8));
  EXPECT_EQ(s8, -128);
  EXPECT_FALSE(TryStrToShortInt(u"128", s8));
  uint16_t w = 0;
  EXPECT_TRUE(TryStrToWord(u"65535", w));
  EXPECT_FALSE(TryStrToWord(u"-1", w));
  EXPECT_EQ(w, 65535);
  int16_t s16 = 0;
  EXPECT_TRUE(TryStrToSmallInt(u"-32768", s16));
  EXPECT_FALSE(TryStrToSmallIntRange(u"5", 6, 9, s16));
  EXPECT_EQ(s16, -32768);
  int32_t i = 3;
  EXPECT_FALSE(TryStrToIntRange(u"x", 0, 9, i));
  EXPECT_TRUE(TryStrToIntRange(u"-5", -9, 9, i));
  EXPECT_EQ(i, -5);

  bool flag = true;
  EXPECT_TRUE(ZeroOneToBool(u"0", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(ZeroOneToBool(u"1", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(ZeroOneToBool(u"2", flag));
  // Exactly one character is accepted, so "01" fails although its value is 1.
  EXPECT_FALSE(ZeroOneToBool(u"01", flag));
  EXPECT_TRUE(flag);
}

TEST(UnitZentNumbersTest, FloatingPointTextsUseTheUserSeparator) {
  // The separator is shared by later conversions, so it is saved here and restored on the last
  // line. The checks in between are EXPECTs, which do not leave the test early.
  const char16_t saved = DecimalSeparator();
  SetDecimalSeparator(u',');
  float x = 9;
  EXPECT_TRUE(TryStrToSingle(u" 2,6 ", x));
  EXPECT_FLOAT_EQ(x, 2.6f);
  EXPECT_TRUE(TryStrToSingle(u"-1,5E2", x));
  EXPECT_FLOAT_EQ(x, -150.0f);
  x = 9;
  // With a comma set, a point is an error, not a second separator. 1e39 is refused because a float
  // ends near 3.4e38; the wider conversion below accepts it.
  for (const char16_t* bad : {u"2.6", u"", u"1,2,3", u"e5", u"1e", u"inf", u"nan", u"1e39", u"0x10", u"1 2"}) {
    EXPECT_FALSE(TryStrToSingle(bad, x)) << zent::platform::toUtf8(bad);
    EXPECT_EQ(x, 9.0f);
  }
  EXPECT_DOUBLE_EQ(StrToExtendedDef(u"1e39", 0), 1e39);
  EXPECT_DOUBLE_EQ(StrToExtendedDef(u"1.5", -1), -1);
  SetDecimalSeparator(u'.');
  EXPECT_DOUBLE_EQ(StrToExtendedDef(u"1.5", -1), 1.5);
  EXPECT_DOUBLE_EQ(StrToExtendedDef(u"1,5", -1), -1);
  SetDecimalSeparator(saved);
}

TEST(UnitZentNumbersTest, StrToByteArray) {
  TByteArrayDyn bytes{9};
  int count = 9;
  EXPECT_TRUE(StrToByteArray(u"1  2 3", 3, bytes, count));
  EXPECT_EQ(bytes, (TByteArrayDyn{1, 2, 3}));
  EXPECT_EQ(count, 3);
  // One item too many empties the result and the count. An unreadable item, as in "1 x 3" below,
  // keeps what was read before it.
  EXPECT_FALSE(StrToByteArray(u"1  2 3", 2, bytes, count));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(StrToByteArray(u"1 x 3", 3, bytes, count));
  EXPECT_EQ(bytes, (TByteArrayDyn{1}));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(StrToByteArray(u"", 0, bytes, count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(StrToByteArray(u"$FF\r\n0\t\"7\"", 3, bytes, count));
  EXPECT_EQ(bytes, (TByteArrayDyn{255, 0, 7}));
  EXPECT_TRUE(StrToByteArray(u"1 \"\" 2", 3, bytes, count)) << "empty items are dropped";
  EXPECT_EQ(bytes, (TByteArrayDyn{1, 2}));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(StrToByteArray(u"\"\" 1 \"\" 2 \"\"", 2, bytes, count)) << "and not counted against the maximum";
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(StrToByteArray(u"256", 5, bytes, count));
  EXPECT_FALSE(StrToByteArray(u"1", -1, bytes, count));
}

TEST(UnitZentNumbersTest, RoundingAndMinorErrors) {
  const struct {
    double x;
    int64_t away, even;
  } cases[] = {
      {2.5, 3, 2}, {3.5, 4, 4}, {-2.5, -3, -2}, {0.5, 1, 0}, {-0.5, -1, 0}, {2.4, 2, 2},
      {2.6, 3, 3}, {0, 0, 0},   {-7.49, -7, -7}, {1e300, INT64_MAX, INT64_MAX}, {std::nan(""), 0, 0},
  };
  // The two functions part only at exact halves: 2.5 gives 3 away from zero but 2 to even, while
  // 3.5 gives 4 in both. 1e300 is clamped to the largest int64_t, and NaN gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfAwayToInt64(c.x), c.away) << c.x;
    EXPECT_EQ(RoundHalfEvenToInt64(c.x), c.even) << c.x;
  }
  // The values sit at the edges of the accepted numbers: 0x9000 passes but 0x8FFF does not, 0xFFFF
  // passes but 0x10000 does not, and 0x10103 passes but 0x10104 does not.
  for (uint32_t e : {0x10100u, 0x10103u, 0x10401u, 0x9000u, 0xFFFFu}) EXPECT_TRUE(IsMinorErrorNo(e)) << e;
  for (uint32_t e : {0x10104u, 0x10400u, 0x8FFFu, 0x10000u, 0u}) EXPECT_FALSE(IsMinorErrorNo(e)) << e;
}

} // namespace
