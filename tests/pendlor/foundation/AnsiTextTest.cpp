// Texts in CP1252 and back: every byte, the characters without a byte, surrogates.

#include <string>

#include <gtest/gtest.h>

#include "pendlor/foundation/AnsiText.h"

namespace foundationtest {
namespace {

using namespace pendlor::foundation;

TEST(AnsiTextTest, EveryByteIsItsCharacterAndBack) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const std::u16string text = AnsiToText(bytes);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(text[0x41], u'A');
  EXPECT_EQ(text[0x80], u'\u20AC');
  EXPECT_EQ(text[0x9F], u'\u0178');
  EXPECT_EQ(text[0xE4], u'\u00E4');
  // The five undefined bytes stand for the control characters of their code.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(text[static_cast<size_t>(b)], static_cast<char16_t>(b));
  EXPECT_EQ(TextToAnsi(text), bytes);
}

TEST(AnsiTextTest, CharactersWithoutAByteBecomeOneQuestionMarkEach) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"M\u00E4rz \u20AC", "M\xE4rz \x80"},
      // U+0080 and U+009F belong to the bytes that CP1252 gives other characters.
      {u"a\u0080\u009Fb", "a??b"},
      {u"\u0100\u4E2D", "??"},
      {u"x\U0001F600y", "x?y"},          // a surrogate pair is one character
      {std::u16string(u"\xD800z", 2), "?z"}, // an unpaired one as well
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToAnsi(c.text), c.bytes);
}

} // namespace
} // namespace foundationtest
