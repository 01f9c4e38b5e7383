/*
 * Checks how one binary path string splits into a program and its arguments, with a predicate in
 * place of the disk to say which files exist.
 */
#include "platform/advapi32/CommandLine.h"

#include <gtest/gtest.h>

using zent::platform::advapi32::splitCommandLine;

TEST(CommandLineTest, SplitsABinaryPathIntoProgramAndArguments) {
  // Only these two paths exist here, so the unquoted "/opt/my app/service" stays whole despite its
  // space, while "C:/Zent/svc.exe", not among them, ends at its first space.
  auto existing = [](const std::string& path) { return path == "/opt/my app/service" || path == "/opt/svc"; };
  struct Case {
    const char16_t* binaryPath;
    std::vector<std::string> argv;
  } cases[] = {
      {u"/opt/svc", {"/opt/svc"}},
      {u"/opt/my app/service", {"/opt/my app/service"}},
      {u"  /opt/svc  ", {"/opt/svc"}},
      {u"/opt/svc -x \"a b\" c", {"/opt/svc", "-x", "a b", "c"}},
      {u"\"/opt/my app/service\" -e", {"/opt/my app/service", "-e"}},
      {u"\"/opt/unterminated", {"/opt/unterminated"}},
      {u"C:\\Zent\\svc.exe -d", {"C:/Zent/svc.exe", "-d"}},
      {u"/opt/svc \"\"", {"/opt/svc", ""}},
      {u"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.binaryPath, existing), c.argv) << c.argv.size();
}
