#include "tests/vantel/drivers/serial/RequestedLines.h"

#include <gtest/gtest.h>

#include "platform/serial/PseudoTerminal.h"
#include "vantel/runtime/Asio.h"

namespace {

namespace asio = boost::asio;

// The fixture the serial driver tests stand on: 7E2 on a pty is kept, recorded and seen by
// the other side, as on two UARTs joined by a cable.
TEST(RequestedLinesTest, RecordsTheDataFormatAPtyCannotHold) {
  zent::platform::serial::PseudoTerminal pty;
  asio::io_context io;
  asio::serial_port port(io, pty.slavePath());
  zent::testing::clearRequestedLines();
  port.set_option(asio::serial_port::baud_rate(1200));
  port.set_option(asio::serial_port::character_size(7));
  port.set_option(asio::serial_port::parity(asio::serial_port::parity::even));
  port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::two));
  const auto lines = zent::testing::requestedLines(pty.slavePath());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines.back().is(1200, 7, 'E', 2));
  EXPECT_TRUE(pty.lineSettings().is(1200, 7, 'E', 2));
  port.set_option(asio::serial_port::character_size(8));
  port.set_option(asio::serial_port::parity(asio::serial_port::parity::none));
  EXPECT_TRUE(pty.lineSettings().is(1200, 8, 'N', 2));
}

} // namespace
