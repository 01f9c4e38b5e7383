#pragma once

// The fuzz input as a file that the signal-file readers open by name: one memory-backed file
// per process, rewritten for every input, so that no run touches the disk.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace zent::fuzzing {

class SignalFileInput {
public:
  explicit SignalFileInput(const char* name) : fd(memfd_create(name, 0)) {
    if (fd < 0) __builtin_trap();
    path = "/proc/self/fd/" + std::to_string(fd);
  }

  // The file's whole content becomes data.
  const char* write(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0) __builtin_trap();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) __builtin_trap();
      done += static_cast<size_t>(n);
    }
    return path.c_str();
  }

private:
  int fd;
  std::string path;
};

} // namespace zent::fuzzing
