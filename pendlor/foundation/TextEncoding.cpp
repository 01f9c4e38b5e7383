/*
 * Converts between bytes and UTF-16 text, and reads and writes whole files. ReadTextFile chains
 * the reading side: the bytes are loaded up to a limit, a byte order mark picks the encoding, and
 * the rest is decoded. Encodings with an iconv name go through the Iconv wrapper or toUtf8, the
 * others through the ANSI functions. WriteFileWhole takes finished bytes and replaces the target
 * by renaming a temporary file, or overwrites it in place when the folder refuses new files. File
 * errors are thrown as std::system_error.
 */
#include "pendlor/foundation/TextEncoding.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "pendlor/foundation/AnsiText.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

namespace {

constexpr char16_t ReplacementChar = 0xFFFD;

const char* IconvName(TTextEncoding encoding) {
  switch (encoding) {
  case TTextEncoding::Utf8: return "UTF-8";
  case TTextEncoding::Utf16LE: return "UTF-16LE";
  case TTextEncoding::Utf16BE: return "UTF-16BE";
  case TTextEncoding::Ascii: return "ASCII";
  case TTextEncoding::Utf7: return "UTF-7";
  // A null name sends DecodeText and EncodeTextAs to the ANSI conversion.
  default: return nullptr;
  }
}

// Owns one conversion descriptor. Copying is barred because two owners would close it twice.
class Iconv {
public:
  Iconv(const char* to, const char* from) : fCd(iconv_open(to, from)) {
    if (fCd == reinterpret_cast<iconv_t>(-1)) throw std::system_error(errno, std::generic_category(), "iconv_open");
  }
  ~Iconv() { iconv_close(fCd); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts as far as it can; returns false at an invalid or incomplete sequence, with in
  // pointing at it.
  bool Convert(const char*& in, size_t& inLeft, std::string& out) {
    char buffer[4096];
    while (inLeft > 0) {
      char* inp = const_cast<char*>(in);
      char* outp = buffer;
      size_t outLeft = sizeof buffer;
      const size_t r = iconv(fCd, &inp, &inLeft, &outp, &outLeft);
      // iconv moves its pointers even when it fails, so what was converted up to the fault is kept
      // before the result is examined.
      out.append(buffer, static_cast<size_t>(outp - buffer));
      in = inp;
      if (r != static_cast<size_t>(-1)) continue;
      // Just the buffer was full: the loop goes on with it emptied.
      if (errno == E2BIG) continue;
      // Returns the descriptor to its initial state, so that the caller can continue behind the
      // bad sequence.
      iconv(fCd, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

private:
  iconv_t fCd;
};

std::u16string FromUtf16LEBytes(const std::string& bytes) {
  // The division drops an odd last byte. Building units by shifts makes the result independent of
  // the machine's byte order: AC 20 becomes U+20AC.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

std::string ToUtf16LEBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// Invalid input costs one replacement character per unit of the source (a byte of UTF-8,
// two bytes of UTF-16), so nothing after it is lost.
size_t SourceUnit(TTextEncoding encoding) {
  return encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE ? 2 : 1;
}

std::string FileSystemPath(const std::u16string& path) {
  std::string p = zent::platform::toUtf8(path);
  // Both delimiters are accepted in paths, but the system calls know just "/".
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Takes the error as a value because calls made before the throw, such as close, may change errno.
[[noreturn]] void RaiseErrno(int error, const std::u16string& path) {
  throw std::system_error(error, std::generic_category(), zent::platform::toUtf8(path));
}

} // namespace

TTextEncoding DetectByteOrderMark(std::string_view bytes, TTextEncoding def, size_t& markLength) {
  // substr shortens its range at the end of the data, so input of fewer than three bytes simply
  // does not match.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    markLength = 3;
    return TTextEncoding::Utf8;
  }
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    markLength = 2;
    return TTextEncoding::Utf16LE;
  }
  if (bytes.substr(0, 2) == "\xFE\xFF") {
    markLength = 2;
    return TTextEncoding::Utf16BE;
  }
  markLength = 0;
  return def;
}

// EncodeTextAs adds no mark itself; a caller that wants one puts this in front.
std::string ByteOrderMark(TTextEncoding encoding) {
  switch (encoding) {
  case TTextEncoding::Utf8: return "\xEF\xBB\xBF";
  case TTextEncoding::Utf16LE: return "\xFF\xFE";
  case TTextEncoding::Utf16BE: return "\xFE\xFF";
  default: return {};
  }
}

std::u16string DecodeText(std::string_view bytes, TTextEncoding encoding) {
  const char* from = IconvName(encoding);
  if (!from) return AnsiToText(bytes);
  Iconv cd("UTF-16LE", from);
  const size_t unit = SourceUnit(encoding);
  std::u16string text;
  const char* in = bytes.data();
  size_t inLeft = bytes.size();
  std::string out;
  // Each failure leaves the input at the bad spot. The UTF-8 bytes 41 FF 42 become "A", U+FFFD,
  // "B": one byte is skipped and conversion resumes.
  while (!cd.Convert(in, inLeft, out)) {
    text += FromUtf16LEBytes(out);
    out.clear();
    text += ReplacementChar;
    // The minimum matters for UTF-16 with a single byte left over, where skipping two would run
    // past the end.
    const size_t skip = std::min(unit, inLeft);
    in += skip;
    inLeft -= skip;
  }
  return text + FromUtf16LEBytes(out);
}

std::string EncodeTextAs(std::u16string_view text, TTextEncoding encoding) {
  const char* to = IconvName(encoding);
  if (!to) return TextToAnsi(text);
  if (encoding == TTextEncoding::Utf8) return zent::platform::toUtf8(text);
  Iconv cd(to, "UTF-16LE");
  const std::string source = ToUtf16LEBytes(text);
  const char* in = source.data();
  size_t inLeft = source.size();
  std::string out;
  // An unpaired surrogate has no form in any encoding: it is written as U+FFFD.
  while (!cd.Convert(in, inLeft, out)) {
    const size_t skip = std::min<size_t>(2, inLeft);
    in += skip;
    inLeft -= skip;
    const char16_t fffd = ReplacementChar;
    const char* r = reinterpret_cast<const char*>(&fffd);
    size_t rLeft = 2;
    if (!cd.Convert(r, rLeft, out)) out += '?';
  }
  return out;
}

// A character that the ANSI encoding lacks does not survive the round trip, which makes the texts
// differ.
bool HasAnsiForm(std::u16string_view text) { return AnsiToText(TextToAnsi(text)) == text; }

// CR, LF and CR LF each end a line. "a\r\nb\n" gives "a" and "b": a break at the very end adds no
// empty line, while two breaks in a row do.
std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t p = 0;
  while (p < text.size()) {
    const size_t end = text.find_first_of(u"\r\n", p);
    if (end == std::u16string_view::npos) {
      lines.emplace_back(text.substr(p));
      break;
    }
    lines.emplace_back(text.substr(p, end - p));
    p = end + 1;
    if (text[end] == u'\r' && p < text.size() && text[p] == u'\n') ++p;
  }
  return lines;
}

std::string ReadFileBytes(const std::u16string& path, size_t maxBytes) {
  const std::string p = FileSystemPath(path);
  // Without blocking: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RaiseErrno(errno, path);
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file examined is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), zent::platform::toUtf8(path) + " is no regular file");
  }
  auto tooLarge = [&] {
    ::close(fd);
    // A limit of 1048576 is reported as "1 MiB", one of 1000000 as "1000000 bytes".
    const std::string bound = maxBytes % (1u << 20) == 0 ? std::to_string(maxBytes >> 20) + " MiB" : std::to_string(maxBytes) + " bytes";
    throw std::system_error(EFBIG, std::generic_category(), zent::platform::toUtf8(path) + " is larger than " + bound);
  };
  // Refused before the reserve below, so an oversized file costs no memory.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) tooLarge();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before data came; it is simply repeated.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      RaiseErrno(error, path);
    }
    if (n == 0) break;
    // bytes never exceeds maxBytes, so the subtraction cannot wrap.
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) tooLarge(); // grown while read
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

namespace {

// The file a path names, symbolic links followed (also a link whose target does not exist
// yet); the path itself when it is no link.
std::string LinkTarget(const std::string& path) {
  std::string p = path;
  // The bound ends a circle of links; the path reached by then is returned.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // The extra byte reveals a cut-off target: a result that fills the buffer may be incomplete
    // and is not used. Links that report size 0 get room for 4096 characters.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return p;
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return p;
    // A relative target counts from the link's own folder: "/a/b" pointing to "c" leads to "/a/c".
    if (target.front() != '/') {
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    }
    p = target;
  }
  return p;
}

bool WriteAll(int fd, std::string_view bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // pwrite may take less than asked. If 4 of 10 bytes were written, the next call sends the
    // other 6 at offset at + 4.
    done += static_cast<size_t>(n);
  }
  return true;
}

// Overwrites an existing file in place. Its space is reserved before the first byte changes,
// so that a full disk leaves the old content.
void WriteInPlace(const std::string& p, const std::u16string& path, std::string_view bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseErrno(errno, path);
  auto fail = [&](int error) {
    ::close(fd);
    RaiseErrno(error, path);
  };
  if (!bytes.empty()) {
    // posix_fallocate returns its error instead of setting errno. The two codes let through cover
    // file systems that cannot reserve space; writing then goes on without a reservation.
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) fail(reserved);
  }
  if (!WriteAll(fd, bytes, 0)) fail(errno);
  // Cuts off the old tail: 60 bytes written over a file of 100 would otherwise leave 40 old ones
  // behind.
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) RaiseErrno(errno, path);
}

} // namespace

void WriteFileWhole(const std::u16string& path, std::string_view bytes) {
  // Links are resolved first, since the rename below would replace the link itself rather than its
  // target.
  const std::string p = LinkTarget(FileSystemPath(path));
  const size_t slash = p.rfind('/');
  // The temporary file goes into the target's folder because rename does not work across file
  // systems.
  const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  const std::string name = p.substr(slash == std::string::npos ? 0 : slash + 1);
  // An existing file's permissions carry over; a new one gets 0666 less the umask.
  struct stat st {};
  const bool exists = ::stat(p.c_str(), &st) == 0;
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    // For "ride.txt" and process 42 the first name is ".~ride.txt.42.0". O_EXCL refuses a name
    // already taken, and the next attempt ends in ".1".
    temp = dir + ".~" + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    // The folder may not be written, the file may: the file is written in place.
    if ((errno == EACCES || errno == EPERM) && exists && S_ISREG(st.st_mode)) return WriteInPlace(p, path, bytes);
    if (errno != EEXIST || attempt > 1000) RaiseErrno(errno, path);
  }
  // Removes the temporary file before throwing; the target has not been touched at this point.
  auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    RaiseErrno(error, path);
  };
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  if (!WriteAll(fd, bytes, 0)) fail(errno);
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (::fsync(fd) != 0) fail(errno);
  const int closed = ::close(fd);
  // Marks the descriptor as gone, so that fail does not close it a second time.
  fd = -1;
  if (closed != 0) fail(errno);
  // The rename replaces the target in one step: a reader opening the path gets the old content or
  // the new, not a mixture.
  if (::rename(temp.c_str(), p.c_str()) != 0) fail(errno);
}

bool FileExists(const std::u16string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts, while a folder or a dangling link does
  // not.
  return ::stat(FileSystemPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::u16string ReadTextFile(const std::u16string& path, TTextEncoding noMarkEncoding, size_t maxBytes) {
  const std::string bytes = ReadFileBytes(path, maxBytes);
  size_t markLength = 0;
  // A mark found in the data overrides noMarkEncoding, and its length is cut off so that it does
  // not show up as a character in the text.
  const TTextEncoding encoding = DetectByteOrderMark(bytes, noMarkEncoding, markLength);
  return DecodeText(std::string_view(bytes).substr(markLength), encoding);
}

} // namespace pendlor::foundation
