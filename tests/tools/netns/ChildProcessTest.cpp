/*
 * Runs ChildProcess with real programs: lines go both ways through a shell, exit statuses come
 * back, and a name that PATH does not hold gives an object that is not running. The second test
 * forks a middle process, which starts a sleeper, sends its id back through a pipe and is then
 * killed. ended() watches the sleeper through /proc, since waitpid cannot reach a grandchild.
 */
#include "tools/netns/ChildProcess.h"

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"

namespace {

using zent::netns::ChildProcess;

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The program name stands in parentheses and may itself hold a ')', so the last one counts; the
  // state letter is two characters on, as in "7 (sh) S".
  const size_t close = line.rfind(')');
  return close == std::string::npos || line.size() < close + 3 || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

TEST(ChildProcessTest, ReadsItsLinesFindsProgramsInPathAndTellsAMissingOne) {
  ChildProcess echo({"sh", "-c", "echo first; read line; echo \"got $line\""}, true);
  ASSERT_TRUE(echo.isRunning());
  EXPECT_TRUE(echo.waitForLine("first", 20000)) << echo.output();
  EXPECT_TRUE(echo.writeLine("second"));
  EXPECT_TRUE(echo.waitForLine("got second", 20000)) << echo.output();
  int status = -1;
  EXPECT_TRUE(echo.waitForExit(20000, status));
  EXPECT_EQ(status, 0);

  ChildProcess missing({"zent-no-such-program"});
  EXPECT_FALSE(missing.isRunning());
  EXPECT_EQ(zent::netns::runProgram({"zent-no-such-program"}), -1);
  EXPECT_EQ(zent::netns::runProgram({"sh", "-c", "exit 3"}), 3);
}

// A test killed at its time-out takes the programs it started with it.
TEST(ChildProcessTest, AProgramEndsWithTheProcessThatStartedIt) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    close(pipeFds[0]);
    ChildProcess sleeper({"sleep", "600"});
    const pid_t pid = sleeper.processId();
    if (write(pipeFds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    pause();
    _exit(0);
  }
  // With this write end closed, the read below meets end of file and fails the assertion if the
  // child dies before it writes, where it would otherwise block.
  close(pipeFds[1]);
  pid_t sleeper = -1;
  ASSERT_EQ(read(pipeFds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  close(pipeFds[0]);
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(ended(sleeper));
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  EXPECT_TRUE(zent::testing::eventually([&] { return ended(sleeper); }));
  if (!ended(sleeper)) kill(sleeper, SIGKILL);
}

} // namespace
