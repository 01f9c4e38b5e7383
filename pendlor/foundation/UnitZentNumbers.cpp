/*
 * Converts between numbers and their texts, and rounds doubles to 64-bit integers. Integer texts
 * go through ParseInt32, and the sized variants then pass through one range template, so syntax is
 * decided in a single place and the variants differ only in type and bounds. Float texts are first
 * rewritten from the user's format to plain ASCII, then read by from_chars, which knows no locale.
 * The separator used for that is shared, process-wide state: it is filled on first use and can be
 * replaced at any time, also from another thread.
 */
#include "pendlor/foundation/UnitZentNumbers.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/SysUtils.h"

namespace pendlor::foundation {

namespace {

// Fills from the right, one hexadecimal digit per four bits. Digits beyond the width are cut from
// the top without notice: 0x1A2 with two digits gives "A2", so callers must pass a width that
// holds the value.
std::u16string Hex(uint32_t value, int digits) {
  static const char16_t* const digitChars = u"0123456789ABCDEF";
  std::u16string r(static_cast<size_t>(digits), u'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) r[static_cast<size_t>(i)] = digitChars[value & 0xF];
  return r;
}

// Compares as 32-bit integer before narrowing to T, so 256 for a byte is refused instead of
// wrapping to 0. Both bounds are inclusive, and out keeps its old value on failure.
template <typename T>
bool TryRange(std::u16string_view s, T lo, T hi, T& out) {
  const auto v = ParseInt32(s);
  if (!v || *v < lo || *v > hi) return false;
  out = static_cast<T>(*v);
  return true;
}

// Reads the user's numeric locale through a locale object of its own, so the global locale of the
// process stays unchanged. A locale that cannot be created, or a radix of more than one byte (a
// UTF-8 sequence, for example), falls back to a point.
char16_t LocaleDecimalSeparator() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return u'.';
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  const char16_t sep = radix && radix[0] && !radix[1] ? static_cast<char16_t>(static_cast<unsigned char>(radix[0])) : u'.';
  freelocale(loc);
  return sep;
}

// 0 means not yet determined; DecimalSeparator then asks the locale. Storing 0 through
// SetDecimalSeparator therefore brings the locale's choice back.
std::atomic<char16_t> decimalSeparator{0};

// The text in the user's format as the plain ASCII form that from_chars reads, or false.
bool NormalizeFloatText(std::u16string_view s, std::string& out) {
  const char16_t sep = DecimalSeparator();
  size_t i = 0;
  size_t n = s.size();
  while (i < n && s[i] == u' ') ++i;
  while (n > i && s[n - 1] == u' ') --n;
  out.clear();
  // A leading plus is dropped because from_chars accepts only a minus there. With a comma as
  // separator, "+1,5" becomes "1.5".
  if (i < n && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') out += '-';
    ++i;
  }
  size_t digits = 0;
  bool sawSep = false;
  for (; i < n; ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') {
      out += static_cast<char>(c);
      // A second separator ends the number, and the final check then refuses the text: there is no
      // support for grouping of thousands.
      ++digits;
    } else if (c == sep && !sawSep) {
      out += '.';
      sawSep = true;
    } else {
      break;
    }
  }
  // Digits on one side of the separator are enough (",5" or "5,"), but a separator or sign alone
  // is no number.
  if (digits == 0) return false;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    out += 'e';
    ++i;
    // Unlike the leading one, a plus in the exponent may stay, as from_chars takes it: "-1,5e+3"
    // becomes "-1.5e+3", which is -1500.
    if (i < n && (s[i] == u'+' || s[i] == u'-')) out += static_cast<char>(s[i++]);
    size_t expDigits = 0;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i, ++expDigits) out += static_cast<char>(s[i]);
    if (expDigits == 0) return false;
  }
  // Anything left over, such as a unit or a blank inside the number, makes the whole text invalid.
  return i == n;
}

bool TryStrToDouble(std::u16string_view s, double& x) {
  std::string text;
  if (!NormalizeFloatText(s, text)) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A value outside the range of double is reported in ec and fails here; x is written only after
  // every check has passed.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  x = v;
  return true;
}

} // namespace

std::u16string ByteToHex(uint8_t b) { return Hex(b, 2); }
std::u16string WordToHex(uint16_t w) { return Hex(w, 4); }
std::u16string LongWordToHex(uint32_t l) { return Hex(l, 8); }
std::u16string LongWordToDollarHex(uint32_t l) { return u"$" + Hex(l, 8); }

// Widens until nothing is left above the digits: 0x1A3 stops at three, and 0 keeps its one digit.
// The limit of 8 also keeps the shift below 32, where it would be undefined.
std::u16string IntToHexMin(int32_t i) {
  uint32_t v = static_cast<uint32_t>(i);
  int digits = 1;
  while (digits < 8 && (v >> (4 * digits)) != 0) ++digits;
  return Hex(v, digits);
}

// Takes the lowest byte first whatever the byte order of the machine: 0x44434241 gives "ABCD".
std::u16string LongWordToFourChars(uint32_t l) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((l >> (8 * i)) & 0xFF);
  return AnsiToText(bytes);
}

// Pads to at least two digits and never cuts: 5 gives "05", 123 stays "123".
std::u16string RevisionToStr2(const TVersion2Byte& v) {
  std::u16string r = IntToStr(v.Revision);
  if (r.size() < 2) r.insert(0, 1, u'0');
  return r;
}

std::u16string Version2ByteToStr(const TVersion2Byte& v) { return IntToStr(v.MainVer) + u"." + RevisionToStr2(v); }

// The parts are compared as numbers, so 1.9 is lower than 1.10; the revision counts only when the
// main versions are equal.
uint8_t CompareVersion2Byte(const TVersion2Byte& a, const TVersion2Byte& b) {
  if (a.MainVer != b.MainVer) return a.MainVer < b.MainVer ? 0 : 2;
  if (a.Revision != b.Revision) return a.Revision < b.Revision ? 0 : 2;
  return 1;
}

bool Version2ByteAtLeast(const TVersion2Byte& a, const TVersion2Byte& b) { return CompareVersion2Byte(a, b) >= 1; }

// Unlike the range-checked conversions, this one overwrites i with 0 on failure.
bool TryStrToIntWhole(std::u16string_view s, int32_t& i) {
  const auto v = ParseInt32(s);
  i = v.value_or(0);
  return v.has_value();
}

// Accepts exactly one character, without trimming; b is left alone for any other text.
bool ZeroOneToBool(std::u16string_view s, bool& b) {
  if (s == u"0") b = false;
  else if (s == u"1") b = true;
  else return false;
  return true;
}

bool TryStrToByteRange(std::u16string_view s, uint8_t lo, uint8_t hi, uint8_t& b) { return TryRange<uint8_t>(s, lo, hi, b); }
bool TryStrToByte(std::u16string_view s, uint8_t& b) { return TryStrToByteRange(s, 0, 255, b); }
bool TryStrToShortIntRange(std::u16string_view s, int8_t lo, int8_t hi, int8_t& v) { return TryRange<int8_t>(s, lo, hi, v); }
bool TryStrToShortInt(std::u16string_view s, int8_t& v) { return TryStrToShortIntRange(s, -128, 127, v); }
bool TryStrToWordRange(std::u16string_view s, uint16_t lo, uint16_t hi, uint16_t& w) { return TryRange<uint16_t>(s, lo, hi, w); }
bool TryStrToWord(std::u16string_view s, uint16_t& w) { return TryStrToWordRange(s, 0, 65535, w); }
bool TryStrToSmallIntRange(std::u16string_view s, int16_t lo, int16_t hi, int16_t& v) { return TryRange<int16_t>(s, lo, hi, v); }
bool TryStrToSmallInt(std::u16string_view s, int16_t& v) { return TryStrToSmallIntRange(s, -32768, 32767, v); }
bool TryStrToIntRange(std::u16string_view s, int32_t lo, int32_t hi, int32_t& i) { return TryRange<int32_t>(s, lo, hi, i); }

// The "$" put in front makes ParseInt32 read the text as hexadecimal: "1F" becomes "$1F", which is
// 31.
bool TryHexStrToByteRange(std::u16string_view s, uint8_t lo, uint8_t hi, uint8_t& b) {
  return TryStrToByteRange(u"$" + std::u16string(s), lo, hi, b);
}
bool TryHexStrToByte(std::u16string_view s, uint8_t& b) { return TryHexStrToByteRange(s, 0, 255, b); }

char16_t DecimalSeparator() {
  char16_t sep = decimalSeparator.load();
  if (sep == 0) {
    sep = LocaleDecimalSeparator();
    char16_t unset = 0;
    // When another thread has stored a separator in the meantime, the exchange fails and puts that
    // value into unset. Returning it keeps all callers on the same separator and lets an explicit
    // setting win over the locale.
    if (!decimalSeparator.compare_exchange_strong(unset, sep)) sep = unset;
  }
  return sep;
}

void SetDecimalSeparator(char16_t separator) { decimalSeparator.store(separator); }

// The size is checked while still a double, since converting a value beyond the range of float is
// undefined.
bool TryStrToSingle(std::u16string_view s, float& x) {
  double v = 0;
  if (!TryStrToDouble(s, v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
  x = static_cast<float>(v);
  return true;
}

double StrToExtendedDef(std::u16string_view s, double def) {
  double v = 0;
  return TryStrToDouble(s, v) ? v : def;
}

// The count of items is checked before any is converted, so too many of them leave bytes empty. A
// bad item stops later: "1 2 300" returns false with 1 and 2 in bytes and count 2. An exception
// while splitting or storing also ends as false.
bool StrToByteArray(std::u16string_view s, int maxCount, TByteArrayDyn& bytes, int& count) {
  bytes.clear();
  count = 0;
  try {
    // Empty items ('""', a blank at the end) are dropped before they are counted.
    auto items = SplitDelimitedText(s, u' ', u'"');
    items.erase(std::remove_if(items.begin(), items.end(), [](const std::u16string& item) { return item.empty(); }), items.end());
    if (items.size() > static_cast<size_t>(std::max(maxCount, 0))) return false;
    for (const auto& item : items) {
      uint8_t b = 0;
      if (!TryStrToByteRange(item, 0, 255, b)) return false;
      bytes.push_back(b);
      ++count;
    }
    return true;
  } catch (...) {
    return false;
  }
}

namespace {
// Values beyond the 64-bit range (and NaN) have no integer; they give the nearest end (NaN 0).
bool OutOfInt64(double x, int64_t& r) {
  // True means r already holds the answer. As a double, 9223372036854775807.0 is 2^63, the first
  // value that no longer fits, hence ">=". NaN must go first because every comparison with it is
  // false.
  if (std::isnan(x)) r = 0;
  else if (x >= 9223372036854775807.0) r = std::numeric_limits<int64_t>::max();
  else if (x <= -9223372036854775808.0) r = std::numeric_limits<int64_t>::min();
  else return false;
  return true;
}
} // namespace

int64_t RoundHalfAwayToInt64(double x) {
  int64_t bound = 0;
  if (OutOfInt64(x, bound)) return bound;
  // The cast cuts towards zero, so half is added away from zero first: 2.5 becomes 3.0 and gives
  // 3, -2.5 becomes -3.0 and gives -3.
  if (x > 0) return static_cast<int64_t>(x + 0.5);
  if (x < 0) return static_cast<int64_t>(x - 0.5);
  return 0;
}

int64_t RoundHalfEvenToInt64(double x) {
  int64_t bound = 0;
  if (OutOfInt64(x, bound)) return bound;
  const double floor = std::floor(x);
  const double diff = x - floor;
  double r = floor;
  // On an exact half the floor stays when it is even. The test is against 0, not 1, because fmod
  // keeps the sign: -2.5 has floor -3 and remainder -1, so it goes up to -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0)) r = floor + 1;
  return static_cast<int64_t>(r);
}

// Both ranges include their ends: 0x10103 is minor, 0x10104 and 0x10000 are not.
bool IsMinorErrorNo(uint32_t e) {
  return (e >= 0x10100 && e <= 0x10103) || e == 0x10401 || (e >= 0x9000 && e <= 0xFFFF);
}

} // namespace pendlor::foundation
