/*
 * Implements byte-wise text helpers: number conversion, case and path handling, trimming,
 * replacement, hexadecimal, percent-encoding and tokenizing. The functions share only constant
 * tables and no mutable state, so no call order is needed between them. Hex input goes through one
 * pair parser that reports failure as -1; the hex readers turn that into an exception, while the
 * percent decoder copies the bad escape through. Both tokenize overloads wrap their separator test
 * in a predicate and hand it to one template. A table-driven self-check at the end runs a
 * selection of the helpers.
 */
#include "vantel/runtime/StringHelpers.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <stdexcept>

#include "vantel/runtime/Exception.h"

namespace zent::strhelpers {

namespace {

using zent::exceptions::Exception;

constexpr char upperHexDigits[] = "0123456789ABCDEF";
// The "%" has to be in the set. Without it a literal "%20" in the input would pass through the
// encoder unchanged and later decode to a space.
constexpr char percentEncodingSet[] = " %:/?#[]@!$&'()*+,;=";

// The failure value -1 lies outside 0 to 15, so a caller needs only a sign test.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of two hex digits, or -1 when either is not one. The throwing form is built on
// this so that the decoder of untrusted URIs needs no exceptions.
int hexPairValue(char high, char low) {
  int h = hexDigitValue(high), l = hexDigitValue(low);
  // The first digit is the high half: "ea" gives 14 * 16 + 10 = 234. Both digits are tested before
  // the arithmetic, so a -1 can never mix into a result that looks valid.
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// The range from tab to carriage return is the bytes 9 to 13. Bytes from 0x80 up fall outside it
// whether plain char is signed or not.
bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool needsPercentEncoding(unsigned char c) {
  // The parameter is unsigned so that this test works where plain char is signed. Each byte of a
  // multi-byte character is escaped on its own: the bytes C3 A9 become "%C3%A9".
  if (c >= 0x80) return true;
  for (const char* p = percentEncodingSet; *p; ++p) {
    if (static_cast<unsigned char>(*p) == c) return true;
  }
  return false;
}

// Splits in one pass, asking the predicate about each byte. With a comma as separator, "a,,b,"
// gives "a", "" and "b", and "," alone gives one empty token.
template <typename IsSeparator>
std::vector<std::string> tokenizeBy(const std::string& text, IsSeparator isSeparator) {
  std::vector<std::string> tokens;
  std::string current;
  current.reserve(256);
  for (char c : text) {
    if (isSeparator(c)) {
      tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // Only text after the last separator is left here. The test for empty drops the token after a
  // trailing separator and makes an empty text give no tokens.
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

} // namespace

std::string stringFromInteger(int value) { return std::to_string(value); }

std::string stringFromInt64(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and a terminator, so 24 bytes are
  // enough.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

std::string stringFromUInt64(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

int integerFromString(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isSpaceByte(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The value is at most 2147483648 before each step, so multiplying by ten cannot overflow 64
    // bits. The loop stops early on long digit runs, when the result is already bound to saturate.
    value = value * 10 + (text[i] - '0');
    // The limit is one above INT_MAX because the sign is applied later and INT_MIN has that
    // magnitude.
    if (value > int64_t(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  // Clamping comes after the sign: "-2147483648" passes through exactly, while "2147483648"
  // becomes 2147483647.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string stringToLower(const std::string& text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string makeSlashesForward(const std::string& text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

std::string getBasename(const std::string& path) {
  size_t last = path.find_last_of("/\\");
  // Either kind of slash counts, whichever comes last. A path that ends in a slash gives an empty
  // name, since substr accepts a start equal to the size.
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string trimFromEnd(const std::string& text, const std::string& chars) {
  size_t last = text.find_last_not_of(chars);
  return last == std::string::npos ? text : text.substr(0, last + 1);
}

std::string trimFromBeginning(const std::string& text, const std::string& chars) {
  size_t first = text.find_first_not_of(chars);
  return first == std::string::npos ? text : text.substr(first);
}

std::string trimBothEnds(const std::string& text, const std::string& chars) {
  return trimFromBeginning(trimFromEnd(text, chars), chars);
}

std::string replaceInString(const std::string& text, const std::string& search, const std::string& replacement) {
  if (text.empty() || search.empty() || replacement.find(search) != std::string::npos) return text;
  std::string work(text);
  // Before the last replacement there was no occurrence, so the next one can start at the
  // earliest where it overlaps the replaced part: the same result as searching from the start.
  size_t at = work.find(search);
  while (at != std::string::npos) {
    work.replace(at, search.size(), replacement);
    // Stepping back by one less than the search length catches a match formed across the seam.
    // Removing "ab" from "aabb" hits position 1 and leaves "ab"; the search resumes at 0, finds
    // it, and the result is empty.
    at = work.find(search, at >= search.size() - 1 ? at - (search.size() - 1) : 0);
  }
  return work;
}

std::string padString(const std::string& text, unsigned char width, char fill) {
  // This test also protects the unsigned subtraction below, which would wrap to a huge count for a
  // longer text. A text that is too long is returned whole, never cut.
  if (text.size() >= width) return text;
  return std::string(width - text.size(), fill) + text;
}

std::string hexStringFromSingleByte(uint8_t value) {
  return {upperHexDigits[value >> 4], upperHexDigits[value & 0x0F]};
}

void byteVectorToHexString(const std::vector<unsigned char>& bytes, std::string& out) {
  out.assign("0x");
  out.reserve(2 + 2 * bytes.size());
  for (unsigned char b : bytes) out += hexStringFromSingleByte(b);
}

int integerFromSingleByteHexString(const std::string& text) {
  // The length is checked before the two characters are read. Characters after the second are
  // ignored.
  if (text.size() < 2) throw std::out_of_range("integerFromSingleByteHexString: fewer than two characters");
  int value = hexPairValue(text[0], text[1]);
  if (value < 0) throw Exception(1, "Invalid hex byte \"" + text + "\"");
  return value;
}

bool hexStringToByteVector(const std::string& text, std::vector<unsigned char>& bytes) {
  // An even length guarantees that each substr below yields a full pair, so the parser's
  // std::out_of_range cannot arise from here.
  if (text.size() % 2 != 0) throw Exception(1, "Hex string length is not divisible by two.\n");
  // Lower case lets one comparison skip both "0x" and "0X". "0X0aFF" splits into "0x", "0a" and
  // "ff" and appends 10 and 255. The skip applies to a pair at any even position, not just at the
  // start.
  const std::string lower = stringToLower(text);
  for (size_t i = 0; i < lower.size(); i += 2) {
    std::string pair = lower.substr(i, 2);
    if (pair == "0x") continue;
    try {
      bytes.push_back(static_cast<unsigned char>(integerFromSingleByteHexString(pair)));
    } catch (const Exception& e) {
      // The parser's code 1 is rethrown as code 2, so a caller can tell a bad digit from an odd
      // length.
      throw Exception(2, "Hex string processing caused exception: \"" + e.getMessage() + "\"");
    }
  }
  return true;
}

int octetsInUtf8Sequence(uint8_t lead) {
  if (lead <= 0x7F) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  // Continuation bytes, 0x80 to 0xBF, and bytes from 0xF8 up end here. The message shows the byte
  // in decimal.
  throw Exception(1, "invalid utf-8 value " + std::to_string(lead));
}

void stringIsValidUtf8(const std::string& text, bool& first, bool& second, bool& third) {
  first = text.empty();
  second = !text.empty();
  third = false;
}

std::string octetToPercentEncoding(uint8_t octet) {
  return {'%', upperHexDigits[octet >> 4], upperHexDigits[octet & 0x0F]};
}

std::string utf8ToPercentEncoding(const std::string& text) {
  std::string result;
  // Three characters per byte is the worst case, so the appends never need to reallocate.
  result.reserve(3 * text.size());
  for (char c : text) {
    auto octet = static_cast<unsigned char>(c);
    if (needsPercentEncoding(octet)) {
      result += octetToPercentEncoding(octet);
    } else {
      result += c;
    }
  }
  return result;
}

std::string asciiToPercentEncoding(const std::string& text) { return utf8ToPercentEncoding(text); }

std::string percentEncodingToUtf8(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes with 2 < 3, while a final "%4" is copied
    // as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int value = hexPairValue(text[i + 1], text[i + 2]);
      if (value >= 0) {
        result += static_cast<char>(value);
        // Together with the loop's own step this passes the whole escape. Decoded bytes are not
        // scanned again, so "%2541" gives "%41" and not "A".
        i += 2;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

std::string percentEncodingToAscii(const std::string& text) { return percentEncodingToUtf8(text); }

bool isPercentEncoded(const std::string& text) {
  size_t at = text.find('%');
  // The order of the tests matters: the position and the length are checked before the two digits
  // are read.
  return at != std::string::npos && at + 2 < text.size() && hexPairValue(text[at + 1], text[at + 2]) >= 0;
}

std::string decodedUriString(const std::string& text) {
  return isPercentEncoded(text) ? percentEncodingToUtf8(text) : text;
}

std::string asciiToPercentEncoding_old(const std::string& text) {
  return replaceInString(replaceInString(text, " ", "%20"), ",", "%2C");
}

std::string percentEncodingToAscii_old(const std::string& text) {
  // replaceInString compares exact bytes, so both spellings of the comma escape need their own
  // pass.
  return replaceInString(replaceInString(replaceInString(text, "%20", " "), "%2c", ","), "%2C", ",");
}

std::vector<std::string> tokenize(const std::string& text, const std::string& separators) {
  // Capturing by reference is fine because the predicate is used only during this call. An empty
  // separator list matches nothing, so a non-empty text comes back as one token.
  return tokenizeBy(text, [&separators](char c) { return separators.find(c) != std::string::npos; });
}

std::vector<std::string> tokenize(const std::string& text, char separator) {
  return tokenizeBy(text, [separator](char c) { return c == separator; });
}

std::vector<std::string> splitAtSeparator(const std::string& text, char separator) {
  size_t at = text.find(separator);
  if (at == std::string::npos) return {text, std::string()};
  // Later separators stay in the second part: "a=b=c" split at "=" gives "a" and "b=c".
  return {text.substr(0, at), text.substr(at + 1)};
}

bool testsOk() {
  using Fn = std::string (*)(const std::string&);
  struct Case {
    Fn fn;
    std::string in, out;
  };
  // The table holds plain function pointers, so helpers with more parameters are wrapped in
  // lambdas that capture nothing and fix the extra arguments.
  const Fn spaceTrimEnd = [](const std::string& t) { return trimFromEnd(t, " \t"); };
  const Fn spaceTrimBegin = [](const std::string& t) { return trimFromBeginning(t, " \t"); };
  const Fn spaceTrimBoth = [](const std::string& t) { return trimBothEnds(t, " \t"); };
  const Fn thisToThat = [](const std::string& t) { return replaceInString(t, "this", "that"); };
  const Fn intRoundTrip = [](const std::string& t) { return stringFromInteger(integerFromString(t)); };
  const Fn hexByte = [](const std::string& t) { return stringFromInteger(integerFromSingleByteHexString(t)); };
  const Fn joinTokens = [](const std::string& t) {
    std::string joined;
    // The brackets make token boundaries visible in the joined text, so an empty token would show
    // as "[]".
    for (const std::string& token : tokenize(t, " .-_")) joined += "[" + token + "]";
    return joined;
  };
  const Case cases[] = {
      {intRoundTrip, "0", "0"},
      {intRoundTrip, "123", "123"},
      {intRoundTrip, "123456789", "123456789"},
      {intRoundTrip, "-123", "-123"},
      {stringToLower, "", ""},
      {stringToLower, "abcABC123+.-@{`\xB4 ", "abcabc123+.-@{`\xB4 "},
      {makeSlashesForward, "abc", "abc"},
      {makeSlashesForward, "a\\b/c\\", "a/b/c/"},
      {getBasename, "path/to/file", "file"},
      {getBasename, "file", "file"},
      {spaceTrimEnd, "", ""},
      {spaceTrimEnd, "abc ", "abc"},
      {spaceTrimEnd, "abc def \t", "abc def"},
      {[](const std::string& t) { return trimFromEnd(t, "f"); }, "abc def", "abc de"},
      {spaceTrimBegin, "a b c ", "a b c "},
      {spaceTrimBegin, " a b c ", "a b c "},
      {spaceTrimBoth, "a b c", "a b c"},
      {spaceTrimBoth, " a b c ", "a b c"},
      {thisToThat, "thisorthat", "thatorthat"},
      {thisToThat, "thisorthatorthisandthat", "thatorthatorthatandthat"},
      {joinTokens, "a", "[a]"},
      {joinTokens, "abc def.ghi-jkl_mno", "[abc][def][ghi][jkl][mno]"},
      {percentEncodingToAscii, "", ""},
      {percentEncodingToAscii, "X%20Y%20Z", "X Y Z"},
      {percentEncodingToAscii, "abc%20def%21", "abc def!"},
      {percentEncodingToAscii, "abc%20%2c%2d%2e%5f%7e", "abc ,-._~"},
      {percentEncodingToAscii, "abc%20%2C%2D%2E%5F%7E", "abc ,-._~"},
      {percentEncodingToAscii, "abc%20%2c%2d%2e%5f%7edef", "abc ,-._~def"},
      {percentEncodingToAscii, "%5f%5F5f", "__5f"},
      {asciiToPercentEncoding, "", ""},
      {asciiToPercentEncoding, "X Y Z", "X%20Y%20Z"},
      {asciiToPercentEncoding, ",", "%2C"},
      {asciiToPercentEncoding, "abc ,-._~def", "abc%20%2C-._~def"},
      {hexByte, "ea", "234"},
      {[](const std::string& t) { return padString(t, 3, ' '); }, "abc", "abc"},
      {[](const std::string& t) { return padString(t, 7, ' '); }, "abc", "    abc"},
      {[](const std::string& t) { return padString(t, 7, '0'); }, "123", "0000123"},
  };
  try {
    for (const Case& c : cases) {
      if (c.fn(c.in) != c.out) return false;
    }
    // These checks do not fit the table's text-to-text form, or test one direction alone: a round
    // trip would not reveal an error that both integer conversions share.
    return stringFromInteger(123456789) == "123456789" && stringFromInteger(-123) == "-123" &&
           tokenize("", ' ').empty() && !isPercentEncoded("abc") && isPercentEncoded("abc%20");
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace zent::strhelpers
