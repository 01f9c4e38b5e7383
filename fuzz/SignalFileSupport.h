#pragma once

// Fuzz inputs as files: the readers open files by name, so each input is put into an
// anonymous memory file and opened through /proc.

#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace zent::fuzzing {

class MemoryFile {
public:
  MemoryFile(const uint8_t* data, size_t size) : fd(::memfd_create("fuzz", MFD_CLOEXEC)) {
    size_t written = 0;
    while (fd >= 0 && written < size) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() {
    if (fd >= 0) ::close(fd);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd;
  std::string path;
};

} // namespace zent::fuzzing
