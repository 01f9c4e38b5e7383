#pragma once

// Whole text files in the encodings the program meets: ANSI (CP1252), UTF-8 and UTF-16 in
// either byte order, told apart by their byte-order mark. Decoding never fails: bytes that
// are no valid UTF-8 or UTF-16 read as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pendlor::foundation {

enum class TTextEncoding { Ansi, Ascii, Utf7, Utf8, Utf16LE, Utf16BE, Unknown };

// The encoding named by the mark at the start of bytes, and the mark's length; without a
// mark, def and 0.
TTextEncoding DetectByteOrderMark(std::string_view bytes, TTextEncoding def, size_t& markLength);
// The mark a file in this encoding starts with (none for ANSI).
std::string ByteOrderMark(TTextEncoding encoding);

// Bytes without their mark to text, and text to bytes without a mark. A character that has
// no CP1252 form becomes "?" in ANSI.
std::u16string DecodeText(std::string_view bytes, TTextEncoding encoding);
std::string EncodeTextAs(std::u16string_view text, TTextEncoding encoding);
// Whether every character of the text has a CP1252 form.
bool HasAnsiForm(std::u16string_view text);

// The lines of a text: CR LF, LF and CR each end a line; a last line without an end counts.
std::vector<std::u16string> SplitTextLines(std::u16string_view text);

// No bound on the size of a file read whole.
inline constexpr size_t NoFileSizeLimit = static_cast<size_t>(-1);

// A whole file's bytes; raises std::system_error when it cannot be read, when it is no
// regular file (a FIFO or device is never waited on) or when it holds more than maxBytes.
std::string ReadFileBytes(const std::u16string& path, size_t maxBytes = NoFileSizeLimit);
// Writes the bytes whole or not at all: a temporary file beside the target is renamed over
// it. A symbolic link is written through: its target gets the bytes and the link stays. Where
// no temporary file may be made beside the target (a folder the user may not write), an
// existing file is written in place instead: its space is reserved first, then it is
// overwritten, cut to length and flushed. Raises std::system_error on failure.
void WriteFileWhole(const std::u16string& path, std::string_view bytes);
bool FileExists(const std::u16string& path);
// A whole text file, its encoding found from its mark (noMarkEncoding without one).
std::u16string ReadTextFile(const std::u16string& path, TTextEncoding noMarkEncoding, size_t maxBytes = NoFileSizeLimit);

} // namespace pendlor::foundation
