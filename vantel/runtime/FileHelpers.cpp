/*
 * Opens, measures, reads, writes, deletes and dates files by name. Reading and dating go through
 * openRegularFile, while writing goes through openNamed and getOpenedFileHandle. A File closes its
 * stream on every way out, except where writeBufferToFile releases it to learn how the close went.
 * Failures come back as false, 0, null or an empty string, but getFileModifiedStamp throws.
 */
#include "vantel/runtime/FileHelpers.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantel/runtime/CharsetConversion.h"
#include "vantel/runtime/StringHelpers.h"

namespace zent::filehelpers {

namespace {

// While on, openNamed and openRegularForReading also demand that a name is valid UTF-8 and fits
// wideNameUnits. The name reaches the system unchanged either way.
bool utf8Names = false;

constexpr int wideModeUnits = 32;

struct Closer {
  void operator()(FILE* file) const { closeFileHandle(file); }
};
using File = std::unique_ptr<FILE, Closer>;

// A std::string may hold a zero byte that c_str() would silently cut the name at.
File openNamed(const std::string& name, const char* mode) {
  if (name.find('\0') != std::string::npos) return nullptr;
  return File(getOpenedFileHandle(name.c_str(), mode, utf8Names));
}

// Opens a regular file for reading. The open does not block, so a FIFO or a device without a
// peer cannot hang the caller; anything that is not a regular file is refused.
int openRegularFile(const std::string& name) {
  if (name.find('\0') != std::string::npos) return -1;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // The check is made on the open descriptor, so the file tested is the file used even if the name
  // is pointed elsewhere meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

File openRegularForReading(const std::string& name) {
  // This path opens by descriptor and does not pass through getOpenedFileHandle, so it repeats
  // that function's name check.
  if (utf8Names && !(utf8NameFits(name.c_str(), wideNameUnits))) return nullptr;
  const int fd = openRegularFile(name);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds; otherwise it would leak.
  if (!file) ::close(fd);
  return File(file);
}

// The stream's size in 64 bits, -1 when it cannot be told.
int64_t streamSize(FILE* file) {
  off_t position = ftello(file);
  if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(file);
  // Puts the position back: readFileToBuffer reads right after measuring and would otherwise start
  // at the end.
  fseeko(file, position, SEEK_SET);
  return end;
}

} // namespace

void setFileHelpersUtf8(bool on) { utf8Names = on; }

bool fileHelpersUtf8() { return utf8Names; }

bool isEmbeddedFilename(const std::string& name) { return !name.empty() && name[0] == ':'; }

// units includes the terminator, so a limit of 32 admits 31 units. Invalid UTF-8 fails too,
// because the conversion stops with input left over.
bool utf8NameFits(const char* name, int units) {
  std::vector<char16_t> wide(static_cast<size_t>(units > 0 ? units : 0));
  UnitConversion c = utf8ToUnits(name, static_cast<int>(std::strlen(name)), wide.data(), units);
  return c.kept >= 0 && c.whole;
}

FILE* getOpenedFileHandle(const char* name, const char* mode, bool utf8) {
  if (!name || !mode) return nullptr;
  if (utf8 && !(utf8NameFits(name, wideNameUnits) && utf8NameFits(mode, wideModeUnits))) return nullptr;
  return std::fopen(name, mode);
}

bool closeFileHandle(FILE* file) {
  if (!file) return false;
  // The stream is closed even after a failed flush, and both results count, since buffered data
  // may fail to reach the file as late as here.
  bool flushed = std::fflush(file) == 0;
  bool closed = std::fclose(file) == 0;
  return flushed && closed;
}

unsigned int getFileSize(FILE* file) {
  int64_t size = file ? streamSize(file) : -1;
  if (size < 0) return 0;
  // A larger file reports 4294967295. A result of 0 means an empty file or a failure; callers
  // cannot tell which.
  return size > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<unsigned int>(size);
}

unsigned int getFileSize(const std::string& name) {
  File file = openRegularForReading(name);
  return file ? getFileSize(file.get()) : 0;
}

std::string getTempFileName() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::string pattern = (folder / "XXXXXX.tmp").string();
  // mkstemps fills in the six X characters and creates the file; 4 is the length of ".tmp", which
  // it leaves alone. The empty file stays behind, so the name remains taken.
  int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

bool deleteFile(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A file that is already gone counts as deleted; any other failure gets one more try.
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) return true;
  }
  return false;
}

bool readFileToBuffer(const std::string& name, unsigned char* buffer, uint32_t capacity) {
  File file = openRegularForReading(name);
  if (!file) return false;
  int64_t size = streamSize(file.get());
  // An empty file is a failure here, just like one larger than capacity.
  if (size <= 0 || size > int64_t(capacity) || !buffer) return false;
  // Reads one item of the full size, so a file that shrank after measuring gives 0 and thus false,
  // possibly with part of the buffer overwritten.
  return std::fread(buffer, static_cast<size_t>(size), 1, file.get()) == 1;
}

bool writeBufferToFile(const std::string& name, const unsigned char* buffer, uint32_t length) {
  File file = openNamed(name, "wb");
  if (!file) return false;
  // Opening with "wb" has already emptied or created the file, so a length of 0 or a null buffer
  // leaves an empty file and gives false.
  bool written = length > 0 && buffer && std::fwrite(buffer, length, 1, file.get()) == 1;
  // The close stands first so that it also happens after a failed write; release keeps File from
  // closing a second time.
  return closeFileHandle(file.release()) && written;
}

std::string getFileModifiedStamp(const std::string& name, bool gmt) {
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Failures are thrown as std::string, which a handler for std::exception does not catch.
  if (name.find('\0') != std::string::npos) throw std::string("getFileModifiedStamp: File name conversion failed");

  // The file is opened just to reach its time, so one that exists but cannot be read, or a
  // directory, throws as well.
  const int fd = openRegularFile(name);
  struct stat info {};
  bool ok = fd >= 0 && ::fstat(fd, &info) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::string("getFileModifiedStamp: Failed accessing file.");

  std::tm t{};
  if (!(gmt ? gmtime_r(&info.st_mtime, &t) : localtime_r(&info.st_mtime, &t))) {
    throw std::string("getFileModifiedStamp: Failed accessing file.");
  }
  using strhelpers::padString;
  using strhelpers::stringFromInteger;
  // tm_mon counts from 0 and tm_year from 1900. A time of 1209600 with gmt gives "Thu, 15 Jan 1970
  // 00:00:00 GMT"; the names come from the tables above, so the locale has no effect on them.
  std::string stamp = std::string(weekdays[t.tm_wday]) + ", " + padString(stringFromInteger(t.tm_mday), 2, ' ') +
                      " " + months[t.tm_mon] + " " + stringFromInteger(t.tm_year + 1900) + " " +
                      padString(stringFromInteger(t.tm_hour), 2, '0') + ":" +
                      padString(stringFromInteger(t.tm_min), 2, '0') + ":" +
                      padString(stringFromInteger(t.tm_sec), 2, '0');
  if (gmt) stamp += " GMT";
  return stamp;
}

} // namespace zent::filehelpers
