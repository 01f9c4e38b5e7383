/*
 * Pins down the conversions between UTF-8, 16-bit units, Latin-1 and the ANSI code page. The
 * capacity tests go through convertGuarded, which allocates more room than it tells the converter
 * about, so a write past the end shows as a changed guard element. The counts returned leave out
 * the terminator. A text conversion stops after the last whole character that fits or before the
 * first invalid one, while the generic conversion works on plain bytes and adds no terminator.
 */
#include "vantel/runtime/CharsetConversion.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// é, €, the non-BMP U+1F600 and a CJK character.
const std::string utf8Text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xB8\xAD";
const std::u16string wideText = u"a\u00E9\u20AC\U0001F600\u4E2D";

// Neither guard value occurs in the test texts, so an element that still holds it was not written.
constexpr char16_t unitGuard = 0xBEEF;
constexpr char byteGuard = '#';

// Converts into a target of the given capacity with a guard area behind it.
template <typename To>
struct Guarded {
  int result;
  std::basic_string<To> kept;  // up to the terminator
  bool guardIntact;
};

// The target has 8 elements beyond the stated capacity, all preset to the guard. The kept text is
// read up to the first zero, so it relies on the converter's terminator; with capacity 0 there is
// none, and the text stays empty.
template <typename To, typename From, typename Convert>
Guarded<To> convertGuarded(const std::basic_string<From>& source, int capacity, To guard, Convert convert) {
  std::vector<To> target(static_cast<size_t>(capacity) + 8, guard);
  int n = convert(source.data(), static_cast<int>(source.size()), target.data(), capacity);
  Guarded<To> r{n, {}, true};
  if (capacity > 0) r.kept = std::basic_string<To>(target.data());
  for (size_t i = static_cast<size_t>(capacity); i < target.size(); ++i) r.guardIntact &= target[i] == guard;
  return r;
}

Guarded<char16_t> toUnits(const std::string& text, int capacity) {
  return convertGuarded(text, capacity, unitGuard, utf8_to_unichar);
}

Guarded<char> toBytes(const std::u16string& units, int capacity) {
  return convertGuarded(units, capacity, byteGuard, unichar_to_utf8);
}

} // namespace

TEST(CharsetConversionTest, RoundTripsThroughSixteenBitUnitsWithSurrogatePairs) {
  Guarded<char16_t> wide = toUnits(utf8Text, 64);
  EXPECT_EQ(wide.result, 6);  // the non-BMP character takes two units
  EXPECT_EQ(wide.kept, wideText);
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D, its lower ten bits 0x200
  // give 0xDE00.
  EXPECT_EQ(wide.kept[3], 0xD83D);
  EXPECT_EQ(wide.kept[4], 0xDE00);

  Guarded<char> back = toBytes(wide.kept, 64);
  EXPECT_EQ(back.result, static_cast<int>(utf8Text.size()));
  EXPECT_EQ(back.kept, utf8Text);
}

// One unit of the capacity is reserved for the terminator, so "abc" into 3 keeps 2. The result and
// the kept text can differ in length: the case with a zero byte converts 3 units but reads back as
// "a".
TEST(CharsetConversionTest, Utf8ToUnitsKeepsAtMostCapacityLessOneAndNeverSplits) {
  const struct {
    std::string text;
    int capacity;
    int result;
    std::u16string kept;
  } cases[] = {
      {"abc", 3, 2, u"ab"},
      {"abc", 4, 3, u"abc"},
      {"abc", 1, 0, u""},
      {"a\xF0\x9F\x98\x80", 3, 1, u"a"},  // the pair does not fit behind "a"
      {"a\xF0\x9F\x98\x80", 4, 3, u"a\U0001F600"},
      {"a\xC3\xA9", 2, 1, u"a"},
      {"ab\xFF" "cd", 10, 2, u"ab"},          // stops at an invalid byte
      {"ab\xF0\x9F", 10, 2, u"ab"},           // and at a cut sequence
      {"ab\xED\xA0\x80", 10, 2, u"ab"},       // an encoded surrogate is not UTF-8
      {"", 5, 0, u""},
      {std::string("a\0b", 3), 5, 3, u"a"},   // a zero byte converts and ends the text
  };
  for (const auto& c : cases) {
    Guarded<char16_t> r = toUnits(c.text, c.capacity);
    EXPECT_EQ(r.result, c.result) << c.text << " into " << c.capacity;
    EXPECT_EQ(r.kept, c.kept) << c.text << " into " << c.capacity;
    EXPECT_TRUE(r.guardIntact) << c.text << " into " << c.capacity;
  }
}

// Capacity counts bytes here: the two characters of the first case need 2 + 4 bytes and a
// terminator, so 7 holds both and 6 only the first.
TEST(CharsetConversionTest, UnitsToUtf8KeepsAtMostCapacityLessOneAndNeverSplits) {
  const struct {
    std::u16string units;
    int capacity;
    int result;
    std::string kept;
  } cases[] = {
      {u"\u00E9\U0001F600", 7, 6, "\xC3\xA9\xF0\x9F\x98\x80"},
      {u"\u00E9\U0001F600", 6, 2, "\xC3\xA9"},
      {u"\u00E9", 2, 0, ""},
      {u"abc", 1, 0, ""},
      {std::u16string(u"a") + char16_t(0xD800) + u"b", 10, 1, "a"},  // unpaired surrogate
      {std::u16string(u"a") + char16_t(0xD83D), 10, 1, "a"},          // pair cut at the end
  };
  for (const auto& c : cases) {
    Guarded<char> r = toBytes(c.units, c.capacity);
    EXPECT_EQ(r.result, c.result) << c.capacity;
    EXPECT_EQ(r.kept, c.kept) << c.capacity;
    EXPECT_TRUE(r.guardIntact) << c.capacity;
  }

  std::u16string many(300, u'x');
  Guarded<char> r = toBytes(many, 100);
  EXPECT_EQ(r.result, 99);
  EXPECT_EQ(r.kept, std::string(99, 'x'));
  EXPECT_TRUE(r.guardIntact);
}

TEST(CharsetConversionTest, NoRoomOrNegativeLengthsWriteNothingOrOnlyTheTerminator) {
  char16_t unit = unitGuard;
  // With capacity 0 there is no room even for a terminator and the target stays as it was. A
  // negative length counts as empty text, so capacity 1 receives just the terminator.
  EXPECT_EQ(utf8_to_wchar("abc", 3, &unit, 0), 0);
  EXPECT_EQ(unit, unitGuard);
  EXPECT_EQ(utf8_to_wchar("abc", -5, &unit, 1), 0);
  EXPECT_EQ(unit, 0);
  char byte = byteGuard;
  EXPECT_EQ(wchar_to_utf8(u"abc", 3, &byte, 0), 0);
  EXPECT_EQ(byte, byteGuard);
  EXPECT_EQ(wchar_to_utf8(u"abc", -1, &byte, 1), 0);
  EXPECT_EQ(byte, 0);
}

TEST(CharsetConversionTest, GenericConversionWritesNoTerminatorAndMapsWideToSixteenBits) {
  char target[8];
  std::memset(target, byteGuard, sizeof target);
  EXPECT_EQ(gcc_coding_to_coding("UTF-8", "ISO-8859-1", "\xC3\xA9z", 3, target, sizeof target), 2);
  EXPECT_EQ(std::string(target, 3), "\xE9z#");

  // The count is in bytes, so 4 means two 16-bit units, although wchar_t itself has 32 bits on
  // Linux. The bytes are copied out because a char array need not be aligned for char16_t.
  EXPECT_EQ(gcc_coding_to_coding("UTF-8", "WCHAR_T", "\xF0\x9F\x98\x80", 4, target, sizeof target), 4);
  char16_t pair[2];
  std::memcpy(pair, target, sizeof pair);
  EXPECT_EQ(pair[0], 0xD83D);
  EXPECT_EQ(pair[1], 0xDE00);

  EXPECT_EQ(gcc_coding_to_coding("UTF-8", "NO-SUCH-CODING", "a", 1, target, sizeof target), -1);
  // Five bytes hold two whole units, so the result is 4 and the fifth byte is left over.
  EXPECT_EQ(gcc_coding_to_coding("UTF-8", "UTF-16LE", "abcdef", 6, target, 5), 4);  // target full
}

TEST(CharsetConversionTest, Latin1WideningAndNarrowing) {
  char16_t wide[5] = {unitGuard, unitGuard, unitGuard, unitGuard, unitGuard};
  // The literal is split because the hex escape would otherwise take in the letter "a" as another
  // digit.
  char_to_unichar("\xE9" "a\xFF", wide, 3);
  EXPECT_EQ(std::u16string(wide), u"\u00E9a\u00FF");

  // Units above 0xFF have no Latin-1 byte and become "?", here 0x0100 and the lone surrogate.
  const char16_t units[] = {0x00E9, 0x0100, 'x', 0xD83D};
  char narrow[6];
  std::memset(narrow, byteGuard, sizeof narrow);
  unichar_to_char(units, narrow, 4);
  EXPECT_EQ(std::string(narrow), "\xE9?x?");

  char_to_unichar("abc", wide, 0);
  EXPECT_EQ(wide[0], 0);
  unichar_to_char(units, narrow, -3);
  EXPECT_EQ(narrow[0], 0);
}

TEST(CharsetConversionTest, AnsiToUtf8) {
  struct Case {
    std::string ansi;
    bool converted;
    std::string utf8;
  };
  const Case cases[] = {
      {"", true, ""},
      {"ride-\xE4.uff", true, "ride-\xC3\xA4.uff"},
      {"\x80\x9F", true, "\xE2\x82\xAC\xC5\xB8"},   // the code page's own letters above 0x7F
      {"a\x81" "b", false, "kept"},                  // a byte without a character
  };
  // The output starts as "kept" to show that a failed conversion leaves it alone, while an empty
  // input succeeds and clears it.
  for (const Case& c : cases) {
    std::string utf8 = "kept";
    EXPECT_EQ(zent::filehelpers::ansiToUtf8(c.ansi, utf8), c.converted) << c.ansi;
    EXPECT_EQ(utf8, c.utf8) << c.ansi;
  }
}
