#pragma once

// File access by name. Names are byte strings handed to the system as they are (UTF-8 on
// Linux); with the UTF-8 switch on they must also be whole UTF-8 that fits the wide name
// buffer of 1024 units, else the open fails. Failures are reported by results, never thrown,
// except by getFileModifiedStamp.

#include <cstdint>
#include <cstdio>
#include <string>

#include "vantel/runtime/Export.h"

namespace zent::filehelpers {

// The process-wide UTF-8 switch of the file helpers, off at load. Set it once, before the
// helpers run on other threads.
VANTEL_API void setFileHelpersUtf8(bool on);

// True when the name's first character is ":".
bool isEmbeddedFilename(const std::string& name);

// fopen(name, mode); with utf8 the name and mode must convert whole into 1024 and 32 wide
// units. Null on failure.
FILE* getOpenedFileHandle(const char* name, const char* mode, bool utf8);
// Flushes and closes the stream; true when both succeeded. The stream is gone either way.
bool closeFileHandle(FILE* file);

// The stream's size, its position kept; sizes beyond 32 bits read as 0xFFFFFFFF.
unsigned int getFileSize(FILE* file);
// 0 when the file cannot be opened.
unsigned int getFileSize(const std::string& name);

// A new, empty file in the temporary folder; its full name, empty when none could be made.
std::string getTempFileName();
// Removes the file; true also when there was none. The content is never touched when the
// removal fails.
bool deleteFile(const std::string& name);
// Reads the whole file when it fits capacity; false for an empty or missing file, one larger
// than capacity (buffer untouched) or a short read.
bool readFileToBuffer(const std::string& name, unsigned char* buffer, uint32_t capacity);
// Writes the buffer as the file's whole content; false when length is 0 (an empty file is left).
bool writeBufferToFile(const std::string& name, const unsigned char* buffer, uint32_t length);
// The last-write time as in HTTP dates: "Wed,  5 Mar 2014 08:07:06 GMT" with gmt, local time
// without the " GMT" otherwise. Throws a std::string when the name holds a zero byte
// ("getFileModifiedStamp: File name conversion failed") or the file cannot be opened for
// reading ("getFileModifiedStamp: Failed accessing file.").
std::string getFileModifiedStamp(const std::string& name, bool gmt);

// The wide name buffer of UTF-8 file names, in units, the terminator included.
constexpr int wideNameUnits = 1024;

// True when the UTF-8 text converts whole into fewer than units wide units.
bool utf8NameFits(const char* name, int units);
// Whether file names are to be taken as UTF-8 by the helpers.
bool fileHelpersUtf8();

} // namespace zent::filehelpers
