/*
 * Converts text between UTF-8, CP1252 and 16-bit units by way of one helper, convert, which opens
 * an iconv descriptor, runs it once and closes it. The exported functions add the terminator, the
 * size limits and the -1 result around it. The last two functions bypass iconv and map unit by
 * unit.
 */
#include "vantel/runtime/CharsetConversion.h"

#include <iconv.h>
#include <strings.h>

#include <string>
#include <utility>

namespace {

constexpr char utf8Coding[] = "UTF-8";
// The Windows ANSI code page that narrow texts of the program's side are in.
constexpr char ansiCoding[] = "CP1252";
// The 16-bit wide unit; iconv's own "WCHAR_T" is the 32-bit wchar_t here.
constexpr char wideCoding[] = "UTF-16LE";

// Compares without regard to case; any other name, null included, passes through unchanged.
const char* platformCoding(const char* coding) {
  return coding && strcasecmp(coding, "WCHAR_T") == 0 ? wideCoding : coding;
}

struct Converted {
  int written;      // bytes, -1 when the conversion cannot be opened
  size_t unread;    // source bytes left over
};

Converted convert(const char* fromCoding, const char* toCoding, const char* source, size_t sourceLength,
                  char* target, size_t targetLength) {
  if (!fromCoding || !toCoding) return {-1, sourceLength};
  iconv_t cd = iconv_open(platformCoding(toCoding), platformCoding(fromCoding));
  if (cd == reinterpret_cast<iconv_t>(-1)) return {-1, sourceLength};
  // iconv never writes through its input pointer.
  char* in = const_cast<char*>(source);
  // A null source counts as empty, whatever length came with it.
  size_t inLeft = source ? sourceLength : 0;
  char* out = target;
  size_t outLeft = target ? targetLength : 0;
  // The result of iconv is not needed: an invalid sequence, a cut-off one and a full target all
  // leave inLeft above 0, and what was written before the stop still counts.
  if (inLeft > 0) iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  return {static_cast<int>(out - target), inLeft};
}

size_t nonNegative(int n) { return n > 0 ? static_cast<size_t>(n) : 0; }

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

} // namespace

namespace zent::filehelpers {

UnitConversion utf8ToUnits(const char* source, int sourceLength, char16_t* target, int targetCount) {
  // Without room for the terminator nothing can be stored, so only an empty source counts as
  // whole.
  if (!target || targetCount <= 0) return {0, sourceLength <= 0};
  // One unit is held back for the terminator: a targetCount of 5 gives iconv 8 bytes, room for
  // four units.
  Converted c = convert(utf8Coding, wideCoding, source, nonNegative(sourceLength), reinterpret_cast<char*>(target),
                        2 * (static_cast<size_t>(targetCount) - 1));
  if (c.written < 0) {
    target[0] = 0;
    return {-1, false};
  }
  int kept = c.written / 2;
  bool whole = c.unread == 0;
  // iconv writes a surrogate pair as one piece; this only guards against a half one.
  if (kept > 0 && isHighSurrogate(target[kept - 1])) {
    --kept;
    whole = false;
  }
  target[kept] = 0;
  return {kept, whole};
}

bool ansiToUtf8(const std::string& ansi, std::string& utf8) {
  // A byte of the code page takes at most three bytes of UTF-8.
  std::string converted(3 * ansi.size(), '\0');
  Converted c = convert(ansiCoding, utf8Coding, ansi.data(), ansi.size(), converted.data(), converted.size());
  // A byte without a character stops iconv with input left over and no -1, so unread has to be
  // checked as well.
  if (c.written < 0 || c.unread != 0) return false;
  converted.resize(static_cast<size_t>(c.written));
  utf8 = std::move(converted);
  return true;
}

} // namespace zent::filehelpers

int gcc_coding_to_coding(const char* fromCoding, const char* toCoding, const char* source, uint32_t sourceLength,
                         char* target, uint32_t targetLength) {
  return convert(fromCoding, toCoding, source, sourceLength, target, targetLength).written;
}

int utf8_to_wchar(const char* source, int sourceLength, char16_t* target, int targetCount) {
  return zent::filehelpers::utf8ToUnits(source, sourceLength, target, targetCount).kept;
}

int utf8_to_unichar(const char* source, int sourceLength, char16_t* target, int targetCount) {
  return utf8_to_wchar(source, sourceLength, target, targetCount);
}

int wchar_to_utf8(const char16_t* source, int sourceCount, char* target, int targetLength) {
  if (!target || targetLength <= 0) return 0;
  // The source count is in units, hence the factor 2. With a targetLength of 4, iconv gets 3
  // bytes; of two 2-byte characters only the first fits, and the result is 2.
  Converted c = convert(wideCoding, utf8Coding, reinterpret_cast<const char*>(source), 2 * nonNegative(sourceCount),
                        target, static_cast<size_t>(targetLength) - 1);
  if (c.written < 0) {
    target[0] = 0;
    return -1;
  }
  target[c.written] = 0;
  return c.written;
}

int unichar_to_utf8(const char16_t* source, int sourceCount, char* target, int targetLength) {
  return wchar_to_utf8(source, sourceCount, target, targetLength);
}

void char_to_unichar(const char* source, char16_t* target, int count) {
  if (!target) return;
  int i = 0;
  // The cast prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. A zero byte does not
  // end the copy, and a null source gives just the terminator.
  for (; source && i < count; ++i) target[i] = static_cast<unsigned char>(source[i]);
  target[i] = 0;
}

void unichar_to_char(const char16_t* source, char* target, int count) {
  if (!target) return;
  int i = 0;
  // Works unit by unit, so a surrogate pair becomes two question marks.
  for (; source && i < count; ++i) target[i] = source[i] < 256 ? static_cast<char>(source[i]) : '?';
  target[i] = 0;
}
