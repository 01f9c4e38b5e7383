#include "platform/serial/PseudoTerminal.h"

#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using zent::platform::serial::PseudoTerminal;

class SlaveSide {
public:
  explicit SlaveSide(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~SlaveSide() { close(fd); }
  void set(speed_t speed, tcflag_t size, tcflag_t parity, tcflag_t stops) {
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfsetspeed(&t, speed);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= size | parity | stops;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  }
  int fd;
};

TEST(PseudoTerminalTest, MasterSeesTheSettingsTheSlaveSets) {
  PseudoTerminal pty;
  SlaveSide slave(pty.slavePath());
  ASSERT_GE(slave.fd, 0);
  // Speed and stop bits carry over; the pty driver pins the data format to 8N.
  slave.set(B1200, CS7, PARENB, CSTOPB);
  EXPECT_TRUE(pty.lineSettings().is(1200, 8, 'N', 2));
  slave.set(B38400, CS8, 0, 0);
  EXPECT_TRUE(pty.lineSettings().is(38400, 8, 'N', 1));
  slave.set(B9600, CS8, 0, CSTOPB);
  EXPECT_TRUE(pty.lineSettings().is(9600, 8, 'N', 2));
}

TEST(PseudoTerminalTest, BytesPassBothWaysUnchangedAndWakeEndsAWait) {
  PseudoTerminal pty;
  SlaveSide slave(pty.slavePath());
  const uint8_t raw[] = {'T', 'A', 'V', 'O', 0x0D, 0x0A, 0x00, 0xFF, 0x11, 0x13, 0x03};
  ASSERT_TRUE(pty.writeAll(raw, sizeof raw));
  uint8_t got[32];
  size_t have = 0;
  while (have < sizeof raw) {
    const ssize_t n = read(slave.fd, got + have, sizeof got - have);
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n);
  }
  EXPECT_EQ(std::vector<uint8_t>(got, got + have), std::vector<uint8_t>(raw, raw + sizeof raw));

  ASSERT_EQ(write(slave.fd, raw, sizeof raw), static_cast<ssize_t>(sizeof raw));
  have = 0;
  while (have < sizeof raw) {
    const long n = pty.readSome(got + have, sizeof got - have, 2000);
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n);
  }
  EXPECT_EQ(std::vector<uint8_t>(got, got + have), std::vector<uint8_t>(raw, raw + sizeof raw));

  std::thread waker([&] { pty.wake(); });
  EXPECT_EQ(pty.readSome(got, sizeof got, 10000), 0);
  waker.join();
}

// With room for the pair but not for the wake-up descriptor, making one fails as a whole and
// leaves no descriptor open: a pty without a working wake() would leave a reader waiting.
TEST(PseudoTerminalTest, FailsWholeAndClosesEverythingWhenDescriptorsRunOut) {
  const int first = dup(0), second = dup(0), third = dup(0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_GE(third, 0);
  close(first);
  close(second);
  close(third);
  ASSERT_LT(first, second);
  ASSERT_LT(second, third);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(third);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  bool threw = false;
  try {
    PseudoTerminal pty;
  } catch (const std::system_error&) {
    threw = true;
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(threw);
  const int next = dup(0);
  EXPECT_EQ(next, first) << "a descriptor was left open";
  close(next);
}

// A simulated device ends the line on its own reader thread (a hang-up) while the test's thread
// may wake that reader at any moment; the thread sanitizer build shows a race here, and a wake
// after the end must not reach a file that took a freed descriptor number.
TEST(PseudoTerminalTest, WakeStaysSafeWhileAndAfterTheReaderThreadEndsTheLine) {
  PseudoTerminal pty;
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    pty.close();
    ended = true;
  });
  while (!ended) pty.wake();
  reader.join();
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
  pty.wake();
  char byte;
  EXPECT_EQ(read(pipeFds[0], &byte, 1), -1) << "a wake reached another file";
  close(pipeFds[0]);
  close(pipeFds[1]);
  uint8_t got[8];
  EXPECT_EQ(pty.readSome(got, sizeof got, 0), -1);
}

} // namespace
