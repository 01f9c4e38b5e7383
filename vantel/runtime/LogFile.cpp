#include "vantel/runtime/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

template <typename T>
char* putLittleEndian(char* out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) *out++ = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
  return out;
}

} // namespace

LogFile::LogFile(const std::string& fileName, bool forWriting)
    : buffer(forWriting ? openOwnerOnly(fileName) : openForReading(fileName)), stream(buffer.get()),
      forWriting(forWriting) {
  if (!buffer) stream.setstate(std::ios::failbit);
  if (forWriting) pending.reset(new char[pendingCapacity]);
}

LogFile::~LogFile() { close(); }

void LogFile::close() {
  if (isOpen && forWriting) writePending();
  isOpen = false;
  if (buffer) buffer->close();
}

void LogFile::writePending() {
  stream.write(pending.get(), static_cast<std::streamsize>(pendingLength));
  pendingLength = 0;
}

bool LogFile::writeEntry(LogEntry* entry) {
  if (entry == nullptr) return false;
  const BinaryData& data = entry->getData();
  if (!writeRecord(*entry->getCategory(), entry->getTimestamp(), data.getData(), data.getDataLen())) return false;
  delete entry;
  return true;
}

bool LogFile::writeRecord(const LogCategory& category, uint64_t timestamp, const void* data, uint16_t length) {
  if (!isOpen || !forWriting) return false;
  if (data == nullptr) length = 0;
  const uint16_t id = category.getId();
  // The largest pair of records, a category's and an entry's, fits an empty buffer.
  const std::string name = writtenIds[id] ? std::string() : category.getName();
  const auto nameLength = static_cast<uint16_t>(name.size());
  const size_t needed = (writtenIds[id] ? 0 : 5 + size_t{nameLength}) + 13 + length;
  if (pendingLength + needed > pendingCapacity) writePending();
  char* out = pending.get() + pendingLength;
  if (!writtenIds[id]) {
    writtenIds.set(id);
    *out++ = LogCategory::recordTag;
    out = putLittleEndian(out, id);
    out = putLittleEndian(out, nameLength);
    std::memcpy(out, name.data(), nameLength);
    out += nameLength;
  }
  *out++ = LogEntry::recordTag;
  out = putLittleEndian(out, id);
  out = putLittleEndian(out, timestamp);
  out = putLittleEndian(out, length);
  if (length > 0 && data != nullptr) std::memcpy(out, data, length);
  out += length;
  pendingLength = static_cast<size_t>(out - pending.get());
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
