/*
 * Converts text between UTF-16 and UTF-8 in both directions and checks that malformed input
 * becomes U+FFFD while its valid neighbours survive.
 */
#include "platform/process/Utf16.h"

#include <gtest/gtest.h>

using zent::platform::fromUtf8;
using zent::platform::toUtf8;

TEST(Utf16Test, ConvertsBothWays) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"NolfProt", "NolfProt"},
      {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf8(c.utf16), c.utf8);
    EXPECT_EQ(fromUtf8(c.utf8), c.utf16);
  }
}

TEST(Utf16Test, ReplacesWhatIsNotText) {
  // The literal is split because a hex escape would take the 'a' as another digit.
  EXPECT_EQ(toUtf8(std::u16string(1, u'\xD800') + u"a"), "\xef\xbf\xbd" "a") << "unpaired surrogate";
  // An encoded surrogate, ED A0 80, gives three replacements, one for each byte.
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xff", u"\uFFFD"},
      {"\xc3", u"\uFFFD"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromUtf8(c.utf8), c.utf16) << c.utf8.size();
}
