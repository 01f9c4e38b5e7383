/*
 * Trims, changes case, compares, converts integers and splits paths without using a locale.
 * CompareText folds case through UpCaseChar, and the path functions share NameStart, so they agree
 * on where the file name begins.
 */
#include "pendlor/foundation/SysUtils.h"

#include <charconv>
#include <limits>

namespace pendlor::foundation {

std::u16string Trim(std::u16string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && IsBlankOrControl(s[first])) ++first;
  while (last > first && IsBlankOrControl(s[last - 1])) --last;
  return std::u16string(s.substr(first, last - first));
}

char16_t UpCaseChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // These Latin-1 small letters lie 32 above their capitals; 0xF7 is the division sign and has no
  // case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  // The capital of this letter lies outside Latin-1, so the offset of 32 does not hold.
  if (c == 0xFF) return 0x178;
  return c;
}

namespace {
char16_t LowCaseChar(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // The reverse of UpCaseChar; 0xD7 is the multiplication sign. The sharp s, 0xDF, lies outside
  // the range and stays in both directions.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  return c;
}
} // namespace

std::u16string UpperCase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = UpCaseChar(c);
  return r;
}

std::u16string LowerCase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = LowCaseChar(c);
  return r;
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = UpCaseChar(a[i]);
    const char16_t y = UpCaseChar(b[i]);
    // Folding to capitals affects the order of signs between the two cases: "a" sorts before "_",
    // since 0x41 is below 0x5F.
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common beginning the shorter text comes first: "COM1" before "COM10".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::u16string_view a, std::u16string_view b) { return CompareText(a, b) == 0; }

std::optional<int32_t> ParseInt32(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  // The sign is not looked for before "$", so "-$10" reaches the decimal branch and fails there.
  if (i < s.size() && s[i] == u'$') {
    ++i;
    if (i == s.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
      const char16_t c = s[i];
      unsigned digit;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else return std::nullopt;
      value = value * 16 + digit;
      // Tested after each digit, so the 64-bit value cannot overflow however long the text is;
      // leading zeros do no harm.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  // Empty text, blanks alone and a lone sign end here.
  if (i == s.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    // Blanks after the number are refused too: "12 " is no number.
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // One above the maximum may pass, because "-2147483648" needs it; the check after the negation
    // refuses the positive 2147483648.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t StrToIntDef(std::u16string_view s, int32_t def) {
  const auto v = ParseInt32(s);
  return v ? *v : def;
}

std::u16string IntToStr(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::u16string(text, end);
}

namespace {
// Position just behind the last delimiter, 0 when there is none.
size_t NameStart(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathDelimiter(path[i - 1])) return i;
  return 0;
}
} // namespace

std::u16string ExtractFileExt(std::u16string_view path) {
  const size_t start = NameStart(path);
  // Stopping at the name's start keeps folder dots out: "a.b/c" has no extension, while "x.tar.gz"
  // gives ".gz".
  for (size_t i = path.size(); i > start; --i)
    if (path[i - 1] == u'.') return std::u16string(path.substr(i - 1));
  return {};
}

// Folder and name join up to the original path: "data/ride.txt" splits into "data/" and
// "ride.txt".
std::u16string ExtractFilePath(std::u16string_view path) { return std::u16string(path.substr(0, NameStart(path))); }

std::u16string ExtractFileName(std::u16string_view path) { return std::u16string(path.substr(NameStart(path))); }

} // namespace pendlor::foundation
