#pragma once

// The class library's small text routines that the program's units rely on, over UTF-16 texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pendlor::foundation {

// Blanks and control characters (codes up to 32), as the class library trims.
inline bool IsBlankOrControl(char16_t c) { return c <= u' '; }
std::u16string Trim(std::u16string_view s);

// Upper and lower case of ASCII and Latin-1 letters; every other character stays.
char16_t UpCaseChar(char16_t c);
std::u16string UpperCase(std::u16string_view s);
std::u16string LowerCase(std::u16string_view s);
// Ordinal comparison after upper-casing: below 0, 0 or above 0.
int CompareText(std::u16string_view a, std::u16string_view b);
bool SameText(std::u16string_view a, std::u16string_view b);

// The integer parsing of the class library: leading blanks, then an optional sign and decimal
// digits, or "$" and hexadecimal digits. A value beyond 32 bits is no number; a hexadecimal
// value of 32 bits is taken as the signed integer of those bits ("$FFFFFFFF" is -1).
std::optional<int32_t> ParseInt32(std::u16string_view s);
int32_t StrToIntDef(std::u16string_view s, int32_t def);
std::u16string IntToStr(int64_t value);

// Both "/" and "\" separate folders in paths read from files or the command line.
inline bool IsPathDelimiter(char16_t c) { return c == u'/' || c == u'\\'; }
// The extension from the last "." after the last delimiter, the dot included; empty when none.
std::u16string ExtractFileExt(std::u16string_view path);
// The folder part with its trailing delimiter, and the name after it.
std::u16string ExtractFilePath(std::u16string_view path);
std::u16string ExtractFileName(std::u16string_view path);

} // namespace pendlor::foundation
