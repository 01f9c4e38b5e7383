#pragma once

// Texts in the Windows ANSI code page (CP1252), the coding of the program's 8-bit files.

#include <string>
#include <string_view>

namespace pendlor::foundation {

// Each byte as its character; the five bytes that CP1252 leaves undefined stand for the
// control characters of the same code, as Windows reads them.
std::u16string AnsiToText(std::string_view bytes);
// Each character as its CP1252 byte; a character without one becomes "?", as the code page
// writes it.
std::string TextToAnsi(std::u16string_view text);

} // namespace pendlor::foundation
