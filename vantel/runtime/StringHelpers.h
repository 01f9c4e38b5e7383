#pragma once

// Stateless text helpers over byte strings. No locale and no character set: every test is on
// byte values, and bytes from 0x80 up are never letters, digits or separators unless a
// separator list names them. Failures are zent::exceptions::Exception with code 1 or 2.

#include <cstdint>
#include <string>
#include <vector>

namespace zent::strhelpers {

// Numbers and text.
std::string stringFromInteger(int value);
std::string stringFromInt64(int64_t value);
std::string stringFromUInt64(uint64_t value);
// atoi's rules (white space, sign, digits up to the first other byte, 0 without digits);
// values beyond int saturate. Never throws.
int integerFromString(const std::string& text);

// Case, paths, trimming, replacing, padding.
std::string stringToLower(const std::string& text);
std::string makeSlashesForward(const std::string& text);
std::string getBasename(const std::string& path);
// The trimmers return a text made only of such bytes unchanged, not emptied.
std::string trimFromEnd(const std::string& text, const std::string& chars);
std::string trimFromBeginning(const std::string& text, const std::string& chars);
std::string trimBothEnds(const std::string& text, const std::string& chars);
// Replaces until no occurrence is left, also those created at the seams of a replacement.
// An empty search, or a replacement that contains the search (which would never end), is
// refused: the text comes back unchanged.
std::string replaceInString(const std::string& text, const std::string& search, const std::string& replacement);
// Pads on the left with fill up to width bytes.
std::string padString(const std::string& text, unsigned char width, char fill);

// Hexadecimal: output in upper case, input in either case.
std::string hexStringFromSingleByte(uint8_t value);
// Replaces out with "0x" and two digits per byte.
void byteVectorToHexString(const std::vector<unsigned char>& bytes, std::string& out);
// The first two characters as one byte; throws code 1 for a non-hex pair and
// std::out_of_range for a text shorter than two characters.
int integerFromSingleByteHexString(const std::string& text);
// Appends the decoded pairs ("0x" pairs are skipped) to bytes. Throws code 1 for an odd
// length (nothing appended) and code 2 at the first bad pair (earlier bytes stay).
bool hexStringToByteVector(const std::string& text, std::vector<unsigned char>& bytes);

// UTF-8.
// The sequence length that a lead byte starts; throws code 1 for any other byte.
int octetsInUtf8Sequence(uint8_t lead);
// Empty text: first set, second and third cleared; any other text: second set, others cleared.
void stringIsValidUtf8(const std::string& text, bool& first, bool& second, bool& third);

// Percent-encoding of URI texts.
std::string octetToPercentEncoding(uint8_t octet);
std::string utf8ToPercentEncoding(const std::string& text);
std::string asciiToPercentEncoding(const std::string& text);
// Decodes every valid escape; anything else (a bad or short escape) is copied. Never throws.
std::string percentEncodingToUtf8(const std::string& text);
std::string percentEncodingToAscii(const std::string& text);
// True when the first "%" is followed by two hex digits; only the first one counts.
bool isPercentEncoded(const std::string& text);
std::string decodedUriString(const std::string& text);
std::string asciiToPercentEncoding_old(const std::string& text);
std::string percentEncodingToAscii_old(const std::string& text);

// Tokenizing: every separator byte ends a token, even an empty one; a trailing separator
// gives no empty last token.
std::vector<std::string> tokenize(const std::string& text, const std::string& separators);
std::vector<std::string> tokenize(const std::string& text, char separator);
// Exactly two texts: before and after the first separator (the whole text and "" without one).
std::vector<std::string> splitAtSeparator(const std::string& text, char separator);

// Built-in self-check of these helpers over a fixed set of cases.
bool testsOk();

} // namespace zent::strhelpers
