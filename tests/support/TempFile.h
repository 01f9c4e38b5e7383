#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zent::testing {

// A file name in the test's temporary folder, unique per test and process; removed at the end.
class TempFile {
public:
  explicit TempFile(const std::string& suffix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::path(::testing::TempDir()) /
           (std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(::getpid()) + suffix);
    std::filesystem::remove(path);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }

  std::string name() const { return path.string(); }

private:
  std::filesystem::path path;
};

} // namespace zent::testing
