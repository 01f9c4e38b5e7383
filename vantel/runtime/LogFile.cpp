#include "vantel/runtime/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include <ext/stdio_filebuf.h>

namespace zent::utilities {

namespace {

constexpr size_t writeBufferSize = 1 << 16;

// The traffic log holds messages in the clear, so only the owner may read it.
std::unique_ptr<std::filebuf> openOwnerOnly(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  // An existing file keeps its mode through O_CREAT; narrow it as well.
  (void)::fchmod(fd, S_IRUSR | S_IWUSR);
  return std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary, writeBufferSize);
}

std::unique_ptr<std::filebuf> openForReading(const std::string& fileName) {
  auto buffer = std::make_unique<std::filebuf>();
  if (buffer->open(fileName, std::ios::in | std::ios::binary) == nullptr) return nullptr;
  return buffer;
}

// Entries that were read belong to the caller and may outlive their reader, so the categories
// they refer to live as long as the process. One object per id and name, however often read.
LogCategory* keepForProcess(std::unique_ptr<LogCategory> category) {
  static std::mutex mutex;
  static auto* kept = new std::map<std::pair<uint16_t, std::string>, std::unique_ptr<LogCategory>>;
  const std::lock_guard lock(mutex);
  auto& slot = (*kept)[{category->getId(), category->getName()}];
  if (!slot) slot = std::move(category);
  return slot.get();
}

} // namespace

LogFile::LogFile(const std::string& fileName, bool forWriting)
    : buffer(forWriting ? openOwnerOnly(fileName) : openForReading(fileName)), stream(buffer.get()),
      forWriting(forWriting) {
  if (!buffer) stream.setstate(std::ios::failbit);
}

LogFile::~LogFile() { close(); }

void LogFile::close() {
  isOpen = false;
  if (buffer) buffer->close();
}

bool LogFile::writeEntry(LogEntry* entry) {
  if (!isOpen || !forWriting || entry == nullptr) return false;
  if (writtenIds.insert(entry->getCategory()->getId()).second) stream << *entry->getCategory();
  stream << *entry;
  delete entry;
  return true;
}

bool LogFile::completeOrRewind(std::streamoff recordStart) {
  if (stream) return true;
  stream.clear();
  stream.seekg(recordStart);
  return false;
}

LogEntry* LogFile::readEntry(int64_t& position) {
  if (!isOpen || forWriting || !buffer) return nullptr;
  position = static_cast<int64_t>(stream.tellg());
  for (;;) {
    const std::streamoff recordStart = stream.tellg();
    const int tag = stream.get();
    if (tag == std::char_traits<char>::eof()) {
      // Cleared so that a later call goes on once the file has grown.
      stream.clear();
      return nullptr;
    }
    if (tag == LogCategory::recordTag) {
      auto category = std::make_unique<LogCategory>(stream);
      if (!completeOrRewind(recordStart)) return nullptr;
      const uint16_t id = category->getId();
      categories[id] = keepForProcess(std::move(category));
    } else if (tag == LogEntry::recordTag) {
      auto entry = std::make_unique<LogEntry>(stream, categories);
      if (!completeOrRewind(recordStart)) return nullptr;
      return entry.release();
    }
    // Any other byte is a stray one between records.
  }
}

LogEntry* LogFile::readEntry() {
  int64_t position = 0;
  return readEntry(position);
}

LogEntry* LogFile::readEntryAt(int64_t position) {
  if (!isOpen || forWriting || !buffer) return nullptr;
  stream.clear();
  stream.seekg(static_cast<std::streamoff>(position));
  return readEntry();
}

} // namespace zent::utilities
