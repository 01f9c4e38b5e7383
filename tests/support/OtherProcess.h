#pragma once

// Helpers for tests that watch what another process does: a bounded wait on a condition that
// the other process brings about, and reading a file that it writes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Eventually.h"

namespace zent::testing {

// The whole file, empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace zent::testing
