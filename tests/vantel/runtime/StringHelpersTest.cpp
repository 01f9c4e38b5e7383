/*
 * Checks helpers for trimming, replacing, percent encoding, number and hex conversion, UTF-8 and
 * splitting. Helpers that turn one text into another share the textCases table, where each row
 * becomes a test of its own through TextTable. Those with other signatures have separate tests
 * below, mostly loops over a local table. Where a helper throws Exception, both its code and its
 * exact text are compared.
 */
#include "vantel/runtime/StringHelpers.h"

#include <cctype>
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/runtime/Exception.h"

using namespace zent::strhelpers;
using zent::exceptions::Exception;
using Texts = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

namespace {

struct TextCase {
  const char* name;
  std::function<std::string(const std::string&)> fn;
  std::string in, out;
};

const std::string blanks = " \t";

// Replacing goes on until the search text is gone, also where a removal joins new matches: aabb
// becomes ab and then empty. A replacement that contains the search text would never finish, so
// banana comes back unchanged. Trimming leaves a text made only of blanks as it was. When
// decoding, a percent sign without two hex digits after it is kept and the scan moves on by one
// character, so %%41 gives %A.
const TextCase textCases[] = {
    {"lower empty", stringToLower, "", ""},
    {"lower only A-Z", stringToLower, "abcABC123+.-@{`\xB4 \xC4Z[", "abcabc123+.-@{`\xB4 \xC4z["},
    {"slashes", makeSlashesForward, "a\\b/c\\", "a/b/c/"},
    {"slashes none", makeSlashesForward, "abc", "abc"},
    {"basename slash", getBasename, "path/to/file", "file"},
    {"basename backslash", getBasename, "C:\\dir/sub\\file.hex", "file.hex"},
    {"basename plain", getBasename, "file", "file"},
    {"basename trailing", getBasename, "dir/", ""},
    {"trimEnd empty", [](auto& t) { return trimFromEnd(t, blanks); }, "", ""},
    {"trimEnd", [](auto& t) { return trimFromEnd(t, blanks); }, "abc def \t", "abc def"},
    {"trimEnd f", [](auto& t) { return trimFromEnd(t, "f"); }, "abc def", "abc de"},
    {"trimEnd only blanks", [](auto& t) { return trimFromEnd(t, blanks); }, " \t ", " \t "},
    {"trimBegin keeps end", [](auto& t) { return trimFromBeginning(t, blanks); }, " a b c ", "a b c "},
    {"trimBegin only blanks", [](auto& t) { return trimFromBeginning(t, blanks); }, "\t \t", "\t \t"},
    {"trimBoth", [](auto& t) { return trimBothEnds(t, blanks); }, " \ta b c\t ", "a b c"},
    {"trimBoth only blanks", [](auto& t) { return trimBothEnds(t, blanks); }, "  ", "  "},
    {"replace", [](auto& t) { return replaceInString(t, "this", "that"); }, "thisorthatorthisandthat",
     "thatorthatorthatandthat"},
    {"replace seams", [](auto& t) { return replaceInString(t, "ab", ""); }, "aabb", ""},
    {"replace seams grow", [](auto& t) { return replaceInString(t, "ab", "b"); }, "aaab", "b"},
    {"replace empty text", [](auto& t) { return replaceInString(t, "a", "b"); }, "", ""},
    {"replace refuses empty search", [](auto& t) { return replaceInString(t, "", "x"); }, "abc", "abc"},
    {"replace refuses self-containing", [](auto& t) { return replaceInString(t, "a", "aa"); }, "banana", "banana"},
    {"pad none", [](auto& t) { return padString(t, 3, ' '); }, "abc", "abc"},
    {"pad longer", [](auto& t) { return padString(t, 2, ' '); }, "abc", "abc"},
    {"pad spaces", [](auto& t) { return padString(t, 7, ' '); }, "abc", "    abc"},
    {"pad zeros", [](auto& t) { return padString(t, 7, '0'); }, "123", "0000123"},
    {"encode empty", utf8ToPercentEncoding, "", ""},
    {"encode set", utf8ToPercentEncoding, " %:/?#[]@!$&'()*+,;=",
     "%20%25%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
    {"encode passes", asciiToPercentEncoding, "az09-._~\"<>\\\x01\x7F", "az09-._~\"<>\\\x01\x7F"},
    {"encode utf-8 per byte", utf8ToPercentEncoding, "\xC3\xA9\xF0\x9F\x98\x80", "%C3%A9%F0%9F%98%80"},
    {"encode mixed", asciiToPercentEncoding, "abc ,-._~def", "abc%20%2C-._~def"},
    {"decode", percentEncodingToAscii, "X%20Y%20Z", "X Y Z"},
    {"decode every escape", percentEncodingToAscii, "abc%20def%21", "abc def!"},
    {"decode both cases", percentEncodingToUtf8, "abc%20%2c%2d%2e%5f%7e%2C%2D", "abc ,-._~,-"},
    {"decode tail", percentEncodingToUtf8, "%5f%5F5f", "__5f"},
    {"decode bad escape kept", percentEncodingToUtf8, "%zz", "%zz"},
    {"decode percent of escape", percentEncodingToUtf8, "%%41", "%A"},
    {"decode short end", percentEncodingToUtf8, "ab%4", "ab%4"},
    {"decode lone end", percentEncodingToUtf8, "ab%", "ab%"},
    {"decode no utf-8 check", percentEncodingToUtf8, "%FF%00x", std::string("\xFF\0x", 3)},
    {"uri decoded", decodedUriString, "a%20b", "a b"},
    {"uri not encoded", decodedUriString, "100%", "100%"},
    {"uri first percent only", decodedUriString, "%zz%20", "%zz%20"},
    {"old encode", asciiToPercentEncoding_old, "a b,c:d", "a%20b%2Cc:d"},
    {"old decode", percentEncodingToAscii_old, "a%20b%2cc%2Cd%21", "a b,c,d%21"},
};

class TextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTable, GivesExpectedText) { EXPECT_EQ(GetParam().fn(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(StringHelpers, TextTable, ::testing::ValuesIn(textCases),
                         [](const auto& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique: two row names that differ only in
                           // punctuation would clash.
                           for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

} // namespace

TEST(StringHelpersTest, SelfCheckPasses) { EXPECT_TRUE(testsOk()); }

TEST(StringHelpersTest, NumbersToTextAndBack) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "0"}, {123, "123"}, {123456789, "123456789"}, {-123, "-123"}, {INT_MIN, "-2147483648"}};
  for (const auto& c : cases) {
    EXPECT_EQ(stringFromInteger(c.value), c.text);
    EXPECT_EQ(integerFromString(c.text), c.value);
  }
  EXPECT_EQ(stringFromInt64(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(stringFromUInt64(18446744073709551615ULL), "18446744073709551615");

  // Parsing works like atoi: leading white space and one sign are taken, then digits up to the
  // first other character. 0x1A gives 0 because it stops at x, and "- 5" gives 0 because a blank
  // follows the sign. Numbers out of range are clamped to INT_MAX or INT_MIN.
  const struct {
    const char* text;
    int value;
  } atoiCases[] = {{" \t\n+42abc", 42}, {"-7-3", -7}, {"abc", 0}, {"", 0}, {"- 5", 0},
                   {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN}, {"0x1A", 0}};
  for (const auto& c : atoiCases) EXPECT_EQ(integerFromString(c.text), c.value) << c.text;
}

TEST(StringHelpersTest, HexOutput) {
  EXPECT_EQ(hexStringFromSingleByte(0x0A), "0A");
  EXPECT_EQ(hexStringFromSingleByte(0xFF), "FF");
  std::string out = "old";
  // The output is replaced, not appended to, so the old text disappears; hexStringToByteVector
  // below appends instead.
  byteVectorToHexString({0x00, 0xAB, 0x7F}, out);
  EXPECT_EQ(out, "0x00AB7F");
  byteVectorToHexString({}, out);
  EXPECT_EQ(out, "0x");
  EXPECT_EQ(octetToPercentEncoding(0x0F), "%0F");
}

TEST(StringHelpersTest, SingleHexByte) {
  EXPECT_EQ(integerFromSingleByteHexString("ea"), 234);
  EXPECT_EQ(integerFromSingleByteHexString("EA"), 234);
  EXPECT_EQ(integerFromSingleByteHexString("ea7"), 234);
  try {
    integerFromSingleByteHexString("g1");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.getCode(), 1);
    EXPECT_EQ(e.getMessage(), "Invalid hex byte \"g1\"");
  }
  // Too short a text raises the standard library's exception, not Exception, so a handler for the
  // latter alone misses it.
  EXPECT_THROW(integerFromSingleByteHexString("a"), std::out_of_range);
}

TEST(StringHelpersTest, HexStringToBytes) {
  Bytes bytes{0x99};
  // The 0x and 0X marks yield no bytes, even at the end of the text, and 0x99 stays in front of
  // the new 0x1A and 0x2B.
  EXPECT_TRUE(hexStringToByteVector("0x1A2b0X", bytes));
  EXPECT_EQ(bytes, (Bytes{0x99, 0x1A, 0x2B}));

  // An odd digit count is refused before a byte is stored, while a bad pair is found midway and
  // leaves the earlier 0x1A in the output. That second error wraps the single-byte error under
  // code 2, and its zz shows that the text was lower-cased first.
  const struct {
    const char* text;
    int code;
    const char* message;
    Bytes left;
  } failures[] = {
      {"1A2", 1, "Hex string length is not divisible by two.\n", {}},
      {"1AZZ", 2, "Hex string processing caused exception: \"Invalid hex byte \"zz\"\"", {0x1A}},
  };
  for (const auto& f : failures) {
    Bytes out;
    try {
      hexStringToByteVector(f.text, out);
      ADD_FAILURE() << f.text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.getCode(), f.code) << f.text;
      EXPECT_EQ(e.getMessage(), f.message);
    }
    EXPECT_EQ(out, f.left) << f.text;
  }
}

// The high bits of the lead byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
// 11110xxx is 4. Both ends of these ranges are tried.
TEST(StringHelpersTest, Utf8LeadBytes) {
  const struct {
    uint8_t lead;
    int octets;
  } cases[] = {{0x00, 1}, {0x7F, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}};
  for (const auto& c : cases) EXPECT_EQ(octetsInUtf8Sequence(c.lead), c.octets) << int(c.lead);
  // 0x80 and 0xBF are continuation bytes, and 0xF8 and 0xFF begin with five or more one bits. The
  // message gives the value in decimal, so 0x80 reads 128.
  for (int bad : {0x80, 0xBF, 0xF8, 0xFF}) {
    try {
      octetsInUtf8Sequence(static_cast<uint8_t>(bad));
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.getCode(), 1);
      EXPECT_EQ(e.getMessage(), "invalid utf-8 value " + std::to_string(bad));
    }
  }
}

TEST(StringHelpersTest, Utf8ValidityFlags) {
  const struct {
    std::string text;
    bool first, second, third;
  } cases[] = {{"", true, false, false}, {"\xFF", false, true, false}, {"abc", false, true, false}};
  for (const auto& c : cases) {
    // Each flag starts as the opposite of what is expected, so one that is left unwritten fails.
    bool first = !c.first, second = !c.second, third = !c.third;
    stringIsValidUtf8(c.text, first, second, third);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(third, c.third);
  }
}

// The first percent sign decides: %zz%20 counts as not encoded despite the valid escape behind it.
// decodedUriString agrees, since the table above expects it to return that text unchanged.
TEST(StringHelpersTest, PercentEncodedDetection) {
  const struct {
    const char* text;
    bool encoded;
  } cases[] = {{"abc", false}, {"abc%20", true}, {"100%", false}, {"%2", false},
               {"%zz%20", false}, {"%aF", true}, {"%%20", false}};
  for (const auto& c : cases) EXPECT_EQ(isPercentEncoded(c.text), c.encoded) << c.text;
}

// Empty tokens are kept before and between separators, but none is added after a final one, so
// "a,,b" has three tokens and "a," has one. The literal "a\xFF" stands apart from "b" because b
// would otherwise be read as another hex digit.
TEST(StringHelpersTest, Tokenize) {
  const struct {
    const char* text;
    const char* separators;
    Texts tokens;
  } cases[] = {
      {"", " ", {}},
      {"a", " ", {"a"}},
      {"abc def.ghi-jkl_mno", " .-_", {"abc", "def", "ghi", "jkl", "mno"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a"}},
      {",a", ",", {"", "a"}},
      {",", ",", {""}},
      {"a\xFF" "b", "\xFF", {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokenize(c.text, std::string(c.separators)), c.tokens) << c.text;
    if (std::string(c.separators).size() == 1) {
      EXPECT_EQ(tokenize(c.text, c.separators[0]), c.tokens) << c.text;
    }
  }
}

// Only the first separator splits, the blank after it stays, and the result has two parts even for
// an empty text.
TEST(StringHelpersTest, SplitAtSeparator) {
  EXPECT_EQ(splitAtSeparator("Host: x", ':'), (Texts{"Host", " x"}));
  EXPECT_EQ(splitAtSeparator("a:b:c", ':'), (Texts{"a", "b:c"}));
  EXPECT_EQ(splitAtSeparator("none", ':'), (Texts{"none", ""}));
  EXPECT_EQ(splitAtSeparator("", ':'), (Texts{"", ""}));
}
