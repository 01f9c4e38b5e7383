#pragma once

// Conversions between character sets through iconv, exported as plain C functions.
// A wide unit is one 16-bit UTF-16 unit (UTF-16LE, the machine order); counts of wide
// characters are counts of units and sizes of wide buffers are in units. Buffers belong to
// the caller. Negative lengths count as 0.

#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#include "vantel/runtime/Export.h"

// Converts sourceLength bytes from one iconv coding to another into at most targetLength
// bytes. "WCHAR_T" names the 16-bit wide unit. Returns the bytes written (a conversion stops
// at the first invalid or incomplete sequence, or when the target is full), or -1 when iconv
// cannot convert between the two codings. Writes no terminator.
VANTEL_C_API int gcc_coding_to_coding(const char* fromCoding, const char* toCoding, const char* source,
                                      uint32_t sourceLength, char* target, uint32_t targetLength);

// UTF-8 to wide units: writes at most targetCount - 1 units and a 0 unit behind them, never
// splits a character, and returns the units kept, or -1 (target then holds only the 0 unit).
// A targetCount of 0 or less writes nothing and gives 0.
VANTEL_C_API int utf8_to_wchar(const char* source, int sourceLength, char16_t* target, int targetCount);
VANTEL_C_API int utf8_to_unichar(const char* source, int sourceLength, char16_t* target, int targetCount);

// Wide units to UTF-8 under the same rule in bytes: at most targetLength - 1 bytes and a 0
// byte, never a split character; the bytes kept, or -1.
VANTEL_C_API int wchar_to_utf8(const char16_t* source, int sourceCount, char* target, int targetLength);
VANTEL_C_API int unichar_to_utf8(const char16_t* source, int sourceCount, char* target, int targetLength);

// Each of count bytes becomes the unit of the same value (Latin-1), then a 0 unit; the
// target needs count + 1 units.
VANTEL_C_API void char_to_unichar(const char* source, char16_t* target, int count);
// Each of count units below 256 becomes that byte, any other "?", then a 0 byte.
VANTEL_C_API void unichar_to_char(const char16_t* source, char* target, int count);

#ifdef __cplusplus

#include <cstddef>
#include <string>

namespace zent::filehelpers {

struct UnitConversion {
  int kept;        // units kept before the terminator, -1 when no conversion exists
  bool whole;      // the whole source was converted
};

// utf8_to_unichar that also says whether the source was converted whole, for callers that
// must not go on with a shortened text (file names).
UnitConversion utf8ToUnits(const char* source, int sourceLength, char16_t* target, int targetCount);

// Text in the Windows ANSI code page (CP1252) as UTF-8; false, utf8 untouched, when a byte has
// no character there.
bool ansiToUtf8(const std::string& ansi, std::string& utf8);

} // namespace zent::filehelpers

#endif
