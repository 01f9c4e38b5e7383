/*
 * Keeps each service record in a file of its own inside a private folder, and derives record and
 * socket paths from the service name. open hands out a store only once the folder has been checked
 * or made. load, save and remove do not check the name, so isValidName has to hold for it
 * beforehand.
 */
#include "platform/advapi32/ServiceStore.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/advapi32/Advapi32.h"
#include "platform/privatedir/PrivateDirectory.h"
#include "platform/process/Utf16.h"

namespace zent::platform::advapi32 {

std::filesystem::path ServiceStore::defaultFolder() {
  if (const char* dir = std::getenv("ZENT_SERVICE_STATE_DIR"); dir != nullptr && *dir != '\0') return dir;
  // A relative path here is ignored and the home folder is used instead.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    return std::filesystem::path(state) / "zent" / "services";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" / "state" / "zent" /
         "services";
}

std::optional<ServiceStore> ServiceStore::open(uint32_t& error) {
  std::filesystem::path folder = defaultFolder();
  if (privatedir::makePrivateDirectory(folder, ::geteuid(), true) != privatedir::Problem::None) {
    error = ADV_ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  return ServiceStore(folder);
}

bool ServiceStore::isValidName(std::u16string_view name) {
  // These rules keep a name to a single path component, so it cannot lead out of the folder.
  return !name.empty() && name.size() <= 256 && name.find(u'/') == std::u16string_view::npos &&
         name.find(u'\\') == std::u16string_view::npos && name != u"." && name != u"..";
}

std::string ServiceStore::fileKey(std::u16string_view name) {
  std::string key = toUtf8(name);
  // Bytes of multi-byte UTF-8 characters lie above 0x7F and stay unchanged. "Spooler" and
  // "SPOOLER" share the file spooler.service.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::string ServiceStore::recordPath(std::u16string_view name) const { return folder / (fileKey(name) + ".service"); }

std::string ServiceStore::socketPath(std::u16string_view name) const { return folder / (fileKey(name) + ".sock"); }

std::optional<ServiceRecord> ServiceStore::load(std::u16string_view name) const {
  // O_NOFOLLOW makes the open fail when the record file is a symbolic link.
  int fd = ::open(recordPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  ::close(fd);
  return parseRecord(text);
}

bool ServiceStore::save(const ServiceRecord& record) const {
  std::string path = recordPath(record.name);
  std::string temporary = path + ".new";
  // Truncating discards what an interrupted save left behind. The file lies in the same folder as
  // the record, so the rename can replace the old one in one step.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string text = formatRecord(record);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Flushed before the rename, so that after a crash the record's name does not stand for
  // unwritten data.
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ServiceStore::remove(std::u16string_view name) const {
  return ::unlink(recordPath(name).c_str()) == 0;
}

} // namespace zent::platform::advapi32
