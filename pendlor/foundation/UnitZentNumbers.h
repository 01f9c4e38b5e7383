#pragma once

// Hexadecimal texts, range-checked conversions from text, rounding, and the two-byte version.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pendlor::foundation {

using TByteArrayDyn = std::vector<uint8_t>;

#pragma pack(push, 1)
struct TVersion2Byte {
  uint8_t MainVer = 0;
  uint8_t Revision = 0;
};
#pragma pack(pop)
static_assert(sizeof(TVersion2Byte) == 2);

std::u16string ByteToHex(uint8_t b);
std::u16string WordToHex(uint16_t w);
std::u16string LongWordToHex(uint32_t l);
std::u16string LongWordToDollarHex(uint32_t l);
// Shortest upper-case hexadecimal text; a negative value gives its eight digits.
std::u16string IntToHexMin(int32_t i);
// The four bytes of L, lowest first, each read as a character of the ANSI code page.
std::u16string LongWordToFourChars(uint32_t l);

std::u16string RevisionToStr2(const TVersion2Byte& v);
std::u16string Version2ByteToStr(const TVersion2Byte& v);
// 0 when A is lower than B, 1 when equal, 2 when higher.
uint8_t CompareVersion2Byte(const TVersion2Byte& a, const TVersion2Byte& b);
bool Version2ByteAtLeast(const TVersion2Byte& a, const TVersion2Byte& b);

// The whole text as an integer; I is 0 when it is none.
bool TryStrToIntWhole(std::u16string_view s, int32_t& i);
bool ZeroOneToBool(std::u16string_view s, bool& b);
// The range-checked conversions write their output only when they return true.
bool TryStrToByteRange(std::u16string_view s, uint8_t lo, uint8_t hi, uint8_t& b);
bool TryStrToByte(std::u16string_view s, uint8_t& b);
bool TryStrToShortIntRange(std::u16string_view s, int8_t lo, int8_t hi, int8_t& v);
bool TryStrToShortInt(std::u16string_view s, int8_t& v);
bool TryStrToWordRange(std::u16string_view s, uint16_t lo, uint16_t hi, uint16_t& w);
bool TryStrToWord(std::u16string_view s, uint16_t& w);
bool TryStrToSmallIntRange(std::u16string_view s, int16_t lo, int16_t hi, int16_t& v);
bool TryStrToSmallInt(std::u16string_view s, int16_t& v);
bool TryStrToIntRange(std::u16string_view s, int32_t lo, int32_t hi, int32_t& i);
bool TryHexStrToByteRange(std::u16string_view s, uint8_t lo, uint8_t hi, uint8_t& b);
bool TryHexStrToByte(std::u16string_view s, uint8_t& b);

// The user's decimal separator: read once from the process's numeric locale unless set first.
char16_t DecimalSeparator();
void SetDecimalSeparator(char16_t separator);

// Floating-point texts in the user's number format: blanks around, an optional sign, digits
// with at most one decimal separator, an optional exponent.
bool TryStrToSingle(std::u16string_view s, float& x);
double StrToExtendedDef(std::u16string_view s, double def);

// Blank-separated byte numbers (0..255, decimal or "$" hexadecimal), at most maxCount of them.
bool StrToByteArray(std::u16string_view s, int maxCount, TByteArrayDyn& bytes, int& count);

// Halves away from zero.
int64_t RoundHalfAwayToInt64(double x);
// Halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
int64_t RoundHalfEvenToInt64(double x);

bool IsMinorErrorNo(uint32_t e);

} // namespace pendlor::foundation
