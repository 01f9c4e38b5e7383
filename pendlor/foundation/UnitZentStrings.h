#pragma once

// Cutting, filling and splitting texts, and the pieces of paths. Positions count from 1.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "pendlor/foundation/StringList.h"

namespace pendlor::foundation {

// A set of 8-bit character codes; characters above code 255 are never in it.
using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::u16string_view chars);

std::u16string CopyLeft(std::u16string_view s, int n);
std::u16string CopyFrom(std::u16string_view s, int from);
std::u16string CopyRight(std::u16string_view s, int n);

// CR LF, then LF CR, become a blank, then two blanks one, each in one pass from the left.
// True when the result differs from S.
bool FlattenLogLine(std::u16string_view s, std::u16string& r);

std::u16string PadRightWithChar(std::u16string_view s, char16_t ch, int len);
std::u16string PadLeftWithChar(std::u16string_view s, char16_t ch, int len);
std::u16string PadRightWithNul(std::u16string_view s, int len);
std::u16string PadLeftWithBlanks(std::u16string_view s, int len);
std::u16string PadLeftWithZeros(std::u16string_view s, int len);

std::u16string TrimLeftChar(std::u16string_view s, char16_t ch);
std::u16string TrimRightChar(std::u16string_view s, char16_t ch);
std::u16string TrimLeftCharSet(std::u16string_view s, const TCharSet& set);
std::u16string TrimRightCharSet(std::u16string_view s, const TCharSet& set);
std::u16string TrimCharSet(std::u16string_view s, const TCharSet& set);

// Not empty, and every character from code 21 to 127.
bool IsAsciiText(std::u16string_view s);
std::u16string ReplaceFileNameChars(std::u16string_view s);
// S without its extension: the last "." after the last delimiter and what follows it.
std::u16string FileNameWithoutExt(std::u16string_view s);

// Paths: "/" joins, "/" and "\" both count as delimiters when read.
std::u16string RemoveLeadingBackslash(std::u16string_view s);
std::u16string JoinPath(std::u16string_view dir, std::u16string_view name);
// The folder part (with its delimiter) and the last component of an absolute path; the root
// "/" stands where a drive would. A relative path gives two empty parts.
void SplitPathLast(std::u16string_view path, std::u16string& dirPart, std::u16string& lastPart);
// The long-path form: the path itself, as Linux needs no prefix.
std::u16string AddLongPathPrefix(std::u16string_view path);

int CountChar(std::u16string_view s, char16_t ch);
// Nothing when strings is null; else the parts of S between the occurrences of Ch, the part
// after the last one always included.
void SplitStrAtChar(std::u16string_view s, char16_t ch, bool trim, TStringList* strings);
void SplitStrAtCharTrimmed(std::u16string_view s, char16_t ch, TStringList* strings);

class TZentStringList : public TStringList {
public:
  using TStringList::TStringList;
  // Sorts the list (duplicates kept, case ignored; it stays sorted) and looks for two equal
  // neighbours (case counts). True when there are none; duplicateStr is the first duplicated
  // text, or the last entry when there is none.
  bool StringsInListUnique(std::u16string& duplicateStr);
  bool StringsInListUnique();
};

} // namespace pendlor::foundation
