#pragma once

// Standard error of this process into a file of its own while the object lives, readable at any
// time, so that a test can wait for a line that another thread writes there.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempFile.h"

namespace zent::testing {

class StderrCapture {
public:
  StderrCapture() {
    std::fflush(stderr);
    saved = ::dup(STDERR_FILENO);
    const int fd = ::open(file.name().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }

  // What was written so far.
  std::string text() const {
    std::fflush(stderr);
    std::ifstream in(file.name(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // How often text occurs in it.
  size_t count(const std::string& part) const {
    const std::string all = text();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size())) ++n;
    return n;
  }

private:
  TempFile file{".stderr"};
  int saved = -1;
};

} // namespace zent::testing
