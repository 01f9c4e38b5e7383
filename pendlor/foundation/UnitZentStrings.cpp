/*
 * Cuts, pads, trims, replaces and splits UTF-16 texts and file paths, and looks for duplicates in
 * a string list. The text functions take views and return new strings, so their input is never
 * changed. Counts and positions arrive as signed ints, and out-of-range ones are clamped or
 * ignored rather than raised as errors. Most of the padding and trimming variants only fix the
 * character or combine two simpler functions, so a change in the general one reaches them all.
 */
#include "pendlor/foundation/UnitZentStrings.h"

#include <algorithm>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::foundation {

// Characters from code 256 up are left out silently, as the set has no place for them; InSet
// answers false for them in turn.
TCharSet MakeCharSet(std::u16string_view chars) {
  TCharSet set;
  for (char16_t c : chars)
    if (c < 256) set.set(c);
  return set;
}

namespace {
// The sign is tested before the cast, because a negative int would turn into a huge size_t and
// select the whole text.
size_t Clamp(int n, size_t size) { return n <= 0 ? 0 : std::min(static_cast<size_t>(n), size); }

bool InSet(const TCharSet& set, char16_t c) { return c < 256 && set.test(c); }

// Replaces every occurrence of from, in one pass from the left.
std::u16string ReplaceAll(const std::u16string& s, std::u16string_view from, std::u16string_view to) {
  std::u16string r;
  size_t pos = 0;
  // The search goes on behind the hit in the source, so inserted text is not examined again: four
  // blanks with pairs replaced by one give two. from must not be empty, or pos would never
  // advance.
  for (size_t hit; (hit = s.find(from, pos)) != std::u16string::npos; pos = hit + from.size()) {
    r.append(s, pos, hit - pos);
    r.append(to);
  }
  r.append(s, pos);
  return r;
}
} // namespace

std::u16string CopyLeft(std::u16string_view s, int n) { return std::u16string(s.substr(0, Clamp(n, s.size()))); }

// from counts from 1: 3 of "abcde" gives "cde". Values below 1 give the whole text, values past
// the end an empty one.
std::u16string CopyFrom(std::u16string_view s, int from) {
  const size_t start = from <= 1 ? 0 : static_cast<size_t>(from - 1);
  return start >= s.size() ? std::u16string() : std::u16string(s.substr(start));
}

// A count above the length gives the whole text, so the subtraction cannot go below zero.
std::u16string CopyRight(std::u16string_view s, int n) {
  const size_t count = Clamp(n, s.size());
  return std::u16string(s.substr(s.size() - count));
}

bool FlattenLogLine(std::u16string_view s, std::u16string& r) {
  // The order matters: "\r\n\r\n" is two breaks, and replacing "\n\r" first would take its middle
  // and leave a lone CR and LF. Double blanks come last because the earlier steps can create them.
  // A CR or LF standing alone is kept.
  r = ReplaceAll(ReplaceAll(ReplaceAll(std::u16string(s), u"\r\n", u" "), u"\n\r", u" "), u"  ", u" ");
  return r != s;
}

// Only lengthens: a text already at len or beyond, or a len of 0 or less, comes back unchanged.
std::u16string PadRightWithChar(std::u16string_view s, char16_t ch, int len) {
  std::u16string r(s);
  if (len > 0 && r.size() < static_cast<size_t>(len)) r.append(static_cast<size_t>(len) - r.size(), ch);
  return r;
}

std::u16string PadLeftWithChar(std::u16string_view s, char16_t ch, int len) {
  std::u16string r(s);
  if (len > 0 && r.size() < static_cast<size_t>(len)) r.insert(0, static_cast<size_t>(len) - r.size(), ch);
  return r;
}

std::u16string PadRightWithNul(std::u16string_view s, int len) { return PadRightWithChar(s, u'\0', len); }
std::u16string PadLeftWithBlanks(std::u16string_view s, int len) { return PadLeftWithChar(s, u' ', len); }
std::u16string PadLeftWithZeros(std::u16string_view s, int len) { return PadLeftWithChar(s, u'0', len); }

std::u16string TrimLeftChar(std::u16string_view s, char16_t ch) {
  size_t i = 0;
  while (i < s.size() && s[i] == ch) ++i;
  return std::u16string(s.substr(i));
}

std::u16string TrimRightChar(std::u16string_view s, char16_t ch) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ch) --n;
  return std::u16string(s.substr(0, n));
}

std::u16string TrimLeftCharSet(std::u16string_view s, const TCharSet& set) {
  size_t i = 0;
  while (i < s.size() && InSet(set, s[i])) ++i;
  return std::u16string(s.substr(i));
}

std::u16string TrimRightCharSet(std::u16string_view s, const TCharSet& set) {
  size_t n = s.size();
  while (n > 0 && InSet(set, s[n - 1])) --n;
  return std::u16string(s.substr(0, n));
}

// The inner result is a temporary that lives until the outer call has made its own copy, so the
// view on it stays valid.
std::u16string TrimCharSet(std::u16string_view s, const TCharSet& set) {
  return TrimLeftCharSet(TrimRightCharSet(s, set), set);
}

bool IsAsciiText(std::u16string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= 21 && c <= 127; });
}

std::u16string ReplaceFileNameChars(std::u16string_view s) {
  // Both slashes are in the set, so this is for a single name, not for a path. The two characters
  // given by code lie below 256 and so fit the set. Each replacement is one for one, which keeps
  // the length.
  static const TCharSet unsafe = MakeCharSet(u" \"#$'*+,/:;?[\\]^`{|}~\u00A7\u00B0");
  std::u16string r(s);
  for (auto& c : r)
    if (InSet(unsafe, c)) c = u'_';
  return r;
}

// Cuts by length only, which relies on ExtractFileExt returning the very end of s.
std::u16string FileNameWithoutExt(std::u16string_view s) {
  const std::u16string ext = ExtractFileExt(s);
  return std::u16string(s.substr(0, s.size() - ext.size()));
}

// Takes away one delimiter at most, of whatever kind IsPathDelimiter accepts.
std::u16string RemoveLeadingBackslash(std::u16string_view s) {
  if (!s.empty() && IsPathDelimiter(s[0])) s.remove_prefix(1);
  return std::u16string(s);
}

std::u16string JoinPath(std::u16string_view dir, std::u16string_view name) {
  // Without a directory the result is empty, not the bare name.
  if (dir.empty()) return {};
  std::u16string r(dir);
  if (!IsPathDelimiter(r.back())) r += u'/';
  return r + RemoveLeadingBackslash(name);
}

// Splits only paths that start at the root; others leave both parts empty. "/a/b/" gives "/a/" and
// "b", "/a" gives "/" and "a", and "/" gives "/" with an empty last part. path must not view
// either output, as both are cleared before it is read.
void SplitPathLast(std::u16string_view path, std::u16string& dirPart, std::u16string& lastPart) {
  dirPart.clear();
  lastPart.clear();
  if (path.empty() || !IsPathDelimiter(path[0])) return;
  // 1-based positions as in the walk below: the root is the drive part of length 1.
  const size_t d = 1;
  size_t i = path.size();
  size_t lastEnd = i;
  // One trailing delimiter is skipped so that the last part is the folder's name and not empty;
  // the root's own delimiter is never taken for one.
  if (d < i && IsPathDelimiter(path[i - 1]) && i - d > 1) lastEnd = --i;
  while (i > d && !IsPathDelimiter(path[i - 1])) --i;
  lastPart.assign(path.substr(i, lastEnd - i));
  dirPart.assign(path.substr(0, i));
}

std::u16string AddLongPathPrefix(std::u16string_view path) { return std::u16string(path); }

int CountChar(std::u16string_view s, char16_t ch) { return static_cast<int>(std::count(s.begin(), s.end(), ch)); }

// Gives one item more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty item. The list is cleared first, so s must not view one
// of its items.
void SplitStrAtChar(std::u16string_view s, char16_t ch, bool trim, TStringList* strings) {
  if (!strings) return;
  strings->Clear();
  size_t start = 0;
  for (;;) {
    const size_t hit = s.find(ch, start);
    const std::u16string_view part = s.substr(start, hit == std::u16string_view::npos ? std::u16string_view::npos : hit - start);
    strings->Add(trim ? Trim(part) : std::u16string(part));
    if (hit == std::u16string_view::npos) break;
    start = hit + 1;
  }
}

void SplitStrAtCharTrimmed(std::u16string_view s, char16_t ch, TStringList* strings) { SplitStrAtChar(s, ch, true, strings); }

bool TZentStringList::StringsInListUnique(std::u16string& duplicateStr) {
  duplicateStr.clear();
  if (fItems.empty()) return true;
  // The list itself is sorted here, so its former order is lost for the caller. The search below
  // compares neighbours only and relies on the sort placing equal texts side by side.
  SetSorted(false);
  SetSorted(true);
  size_t i = 0;
  for (; i + 1 < fItems.size(); ++i)
    if (fItems[i] == fItems[i + 1]) break;
  duplicateStr = fItems[i];
  // A found pair stops the loop early; without one, i ends on the last item. The early return for
  // an empty list keeps that index valid.
  return i + 1 >= fItems.size();
}

// Sorts the list just as the other overload does.
bool TZentStringList::StringsInListUnique() {
  std::u16string ignored;
  return StringsInListUnique(ignored);
}

} // namespace pendlor::foundation
