/*
 * Drives SerialPort over a pseudo terminal, with the test holding the master side as the peer.
 * Settings made on the port are read back from the master, bytes are passed across, and closing
 * the master acts as a hang-up. Failures are compared by the error number that ErrorOf takes from
 * the thrown exception.
 */
#include "platform/serial/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial/PortList.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/support/Eventually.h"

namespace {

using namespace zent::platform::serial;
using zent::testing::eventually;

// Gives 0 when nothing is thrown. Exceptions other than system_error pass through and fail the
// test.
int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::system_error& e) {
    return e.code().value();
  }
  return 0;
}

TEST(SerialPortTest, CustomRatesAndStopBitsReachThePeer) {
  PseudoTerminal pty;
  SerialPort port;
  port.open(pty.slavePath());
  // 14400 and 250000 have no speed constant in Linux termios, so they need the custom rate path.
  const struct {
    PortSettings settings;
    int stopBits;
  } cases[] = {
      {{14400, 8, Parity::None, 1}, 1}, {{1200, 7, Parity::Even, 2}, 2}, {{38400, 8, Parity::Mark, 1}, 1}, {{110, 5, Parity::Space, 2}, 2},
      {{250000, 8, Parity::Odd, 1}, 1},
  };
  // The same open port is configured again and again, so each case must also replace what the last
  // one set.
  for (const auto& c : cases) {
    port.configure(c.settings);
    const LineSettings line = pty.lineSettings();
    EXPECT_EQ(line.baud, c.settings.baudRate);
    EXPECT_EQ(line.stopBits, c.stopBits) << c.settings.baudRate;
    // A pty carries 8 data bits without parity, whatever was asked for.
    EXPECT_EQ(line.dataBits, 8);
  }
  EXPECT_EQ(ErrorOf([&] { port.configure({0, 8, Parity::None, 1}); }), EINVAL);
}

TEST(SerialPortTest, ReadsAndWritesNeverWaitAndAHangUpIsAnError) {
  PseudoTerminal pty;
  SerialPort port;
  port.open(pty.slavePath());
  port.configure({38400, 8, Parity::None, 1});
  uint8_t buffer[64];
  EXPECT_EQ(port.read(buffer, sizeof buffer), 0u);
  // Holds bytes that a terminal would change or swallow unless it is in raw mode: line ends, a
  // zero, and the flow control characters 0x11 and 0x13.
  const uint8_t bytes[] = {'T', 'A', 'V', 'O', 0x00, 0xFF, '\r', '\n', 0x11, 0x13};
  ASSERT_TRUE(pty.writeAll(bytes, sizeof bytes));
  size_t have = 0;
  EXPECT_TRUE(eventually([&] {
    // The bytes may arrive in pieces, so each read appends behind what is already there.
    have += port.read(buffer + have, sizeof buffer - have);
    return have >= sizeof bytes;
  }));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + have), std::vector<uint8_t>(bytes, bytes + sizeof bytes));

  // A peer that does not read: the line takes what fits, then nothing, without blocking. The
  // kernel moves written bytes on towards the peer's buffer on its own time, which can open room
  // again after a refusal; the line is full once a refusal holds after a pause.
  const std::vector<uint8_t> big(64 * 1024, 'x');
  size_t written = 0;
  EXPECT_TRUE(eventually([&] {
    for (size_t n; (n = port.write(big.data(), big.size())) > 0;) written += n;
    usleep(20000);
    const size_t late = port.write(big.data(), 1);
    written += late;
    // The limit of 1 MiB ends the loop if the line never fills up, and the check on written below
    // then fails.
    return late == 0 || written >= 1024u * 1024u;
  }));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 1024u * 1024u);

  pty.close();
  // The predicate never turns true, so only an exception from read ends the wait early. If none
  // comes, ErrorOf gives 0 and the comparison fails.
  EXPECT_EQ(ErrorOf([&] {
              eventually([&] {
                port.read(buffer, sizeof buffer);
                return false;
              });
            }),
            EIO);
}

TEST(SerialPortTest, ModemLinesOnAPtyDoNothingAndAPortIsOpenedOnlyOnce) {
  PseudoTerminal pty;
  SerialPort port;
  port.open(pty.slavePath());
  // A pty has no modem lines. Setting them must pass quietly, while lineCounters returns false
  // because there is nothing to count.
  EXPECT_NO_THROW(port.setRts(true));
  EXPECT_NO_THROW(port.setDtr(false));
  EXPECT_NO_THROW(port.setBreak(true));
  EXPECT_NO_THROW(port.setBreak(false));
  EXPECT_NO_THROW(port.purge(true, true));
  SerialPort::LineCounters counters;
  EXPECT_FALSE(port.lineCounters(counters));
  SerialPort second;
  // The exclusive mode does not hold against root.
  if (geteuid() != 0) {
    EXPECT_EQ(ErrorOf([&] { second.open(pty.slavePath()); }), EBUSY);
  }
  // Closing gives up the exclusive hold, so the second port can open the same path.
  port.close();
  EXPECT_NO_THROW(second.open(pty.slavePath()));
  EXPECT_EQ(ErrorOf([] {
              SerialPort missing;
              missing.open("/dev/ttyUSB-none");
            }),
            ENOENT);
}

TEST(SerialPortTest, TheEnvironmentNamesFurtherPorts) {
  // Empty entries from leading, doubled and trailing colons are skipped, and a space inside a path
  // is kept.
  setenv("ZENT_COM_PORTS", ":/dev/pts/3::/tmp/sim port:", 1);
  EXPECT_EQ(namedPortPaths(), (std::vector<std::string>{"/dev/pts/3", "/tmp/sim port"}));
  unsetenv("ZENT_COM_PORTS");
  EXPECT_TRUE(namedPortPaths().empty());
}

} // namespace
