/*
 * Plays the PC on the line of a simulated serial device and checks what the device sends back and
 * records. The PC end opens the device's port path, so each test starts the device first. A
 * short-lived communicator builds outgoing frames, while a second one takes the received bytes and
 * queues whole messages through its callback. Bytes are read only while a test waits for the next
 * message, since nothing else runs the event loop before the PC end is destroyed.
 */
#include "tools/sensorsim/SerialDeviceSim.h"

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/drivers/serial/IbisTelegram.h"
#include "vantel/drivers/serial/UtpCommunicator.h"
#include "vantel/drivers/serial/WrapperMessage.h"
#include "vantel/runtime/Asio.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::serial::UtpCommunicator;
using zent::drivers::serial::WrapperMessage;
using zent::sensorsim::SerialDeviceSim;
namespace asio = boost::asio;

// The PC end of the line: a serial port on the slave side with a frame hunter. A pty keeps
// 8 data bits and no parity, so only speed and stop bits are set here.
class Pc : private UtpCommunicator::Receiver {
public:
  explicit Pc(const std::string& path) : port(io, path) { line(38400, 1); }

  void line(unsigned baud, int stopBits) {
    port.set_option(asio::serial_port::baud_rate(baud));
    port.set_option(asio::serial_port::stop_bits(stopBits == 2 ? asio::serial_port::stop_bits::two
                                                               : asio::serial_port::stop_bits::one));
  }
  void write(const Bytes& bytes) { asio::write(port, asio::buffer(bytes)); }
  void send(const Utp20Message& message, bool form20 = true) {
    UtpCommunicator writer(this);
    writer.setForceUtp20(form20);
    Bytes frame(message.getPayloadLen() + UtpCommunicator::frameOverhead);
    // Sized for payload plus overhead, then cut to the length makeFrame returns, so no spare bytes
    // reach the line.
    frame.resize(static_cast<size_t>(writer.makeFrame(&message, reinterpret_cast<char*>(frame.data()), 252)));
    write(frame);
  }
  void sendWrapped(uint32_t identifier, Utp20Message* inner, int level) {
    WrapperMessage wrapper(1, 252, identifier, inner, level);
    send(wrapper);
  }

  // The next message received, or null after timeoutMs.
  std::unique_ptr<Utp20Message> next(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.empty() && std::chrono::steady_clock::now() < end) {
      // At most one read is pending. A read left over from a call that timed out stays armed and
      // serves the next call; a second one would share its buffer.
      if (!reading) {
        reading = true;
        port.async_read_some(asio::buffer(buffer), [this](const boost::system::error_code& error, size_t n) {
          reading = false;
          if (!error) hunter.processBytes(buffer, 0, static_cast<int>(n));
        });
      }
      // The context counts as stopped once it has run out of work, and would then return at once.
      // The run ends when the read completes or the deadline passes.
      io.restart();
      io.run_until(end);
    }
    if (got.empty()) return nullptr;
    auto first = std::move(got.front());
    got.pop_front();
    return first;
  }

  ~Pc() override {
    // Closing cancels a pending read, but its handler still has to run and touches this object, so
    // it is run here while the members exist.
    port.close();
    io.restart();
    io.run();
  }

private:
  void messageCallback(int, const std::string&, Utp20Message* message) override { got.emplace_back(message); }

  asio::io_context io;
  asio::serial_port port;
  UtpCommunicator hunter{this};
  char buffer[2000];
  bool reading = false;
  std::deque<std::unique_ptr<Utp20Message>> got;
};

Bytes payloadOf(const Utp20Message& m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m.getPayload());
  return Bytes(p, p + m.getPayloadLen());
}

TEST(SerialDeviceSimTest, AnswersTheProbeInTheShortFormWithoutCommand) {
  SerialDeviceSim device(1);
  device.start();
  Pc pc(device.portPath());
  // Address 2 is not this device: the probe is recorded but not answered, so the one answer comes
  // from 1 and probes() holds 2, then 1.
  pc.send(Utp20Message(2, 252, 'I', 0x10, 0, 0, nullptr), false);
  pc.send(Utp20Message(1, 252, 'I', 0x10, 0, 0, nullptr), false);
  auto answer = pc.next(2000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getReceiver(), 252);
  EXPECT_EQ(answer->getSender(), 1);
  EXPECT_EQ(answer->getType(), 'I');
  EXPECT_EQ(answer->getCommand(), 0);
  EXPECT_EQ(device.probes(), (Bytes{2, 1}));
  EXPECT_EQ(device.bytesIgnored(), 0u);
}

TEST(SerialDeviceSimTest, WaitsForItsIbisTelegramAtTheIbisSpeed) {
  SerialDeviceSim device(1);
  device.requireIbisSwitch();
  device.start();
  Pc pc(device.portPath());
  const Utp20Message probe(1, 252, 'I', 0x10, 0, 0, nullptr);
  pc.send(probe, false);
  EXPECT_FALSE(pc.next(300));
  EXPECT_GT(device.bytesIgnored(), 0u);

  pc.line(1200, 2);
  pc.write(zent::drivers::serial::makeIbisTelegram(2, false));  // another device's
  pc.write(zent::drivers::serial::makeIbisTelegram(1, true));
  ASSERT_TRUE(device.waitForTelegrams(2, 2000));  // read at 1200 before the line goes back
  pc.line(38400, 1);
  pc.send(probe, false);
  ASSERT_TRUE(pc.next(2000));
  EXPECT_TRUE(device.inUtpMode());
  const auto telegrams = device.telegrams();
  ASSERT_EQ(telegrams.size(), 2u);
  // The last byte is the XOR of the bytes before it, started at 0x7F: the nine bytes give 0x43,
  // and 0x43 ^ 0x7F = 0x3C.
  EXPECT_EQ(telegrams[1].bytes, (Bytes{'b', '!', '0', '1', 'T', 'A', 'V', 'O', 0x0D, 0x3C}));
  EXPECT_EQ(telegrams[1].line.baud, 1200);
  EXPECT_EQ(telegrams[1].line.stopBits, 2);
}

TEST(SerialDeviceSimTest, ForwardsWrappedMessagesToItsCanSensors) {
  SerialDeviceSim device(1);
  device.addCanSensor(0x01A2B, "SN-A");
  device.addCanSensor(0x00042, "SN-B");
  device.start();
  Pc pc(device.portPath());

  const char body[] = {0x05, 0x06};
  pc.sendWrapped(0x80000 | 0x01A2B, new Utp20Message(1, 252, 'p', 0x10, 'p', 2, body), 2);
  auto ack = pc.next(2000);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->getCommand(), 'S');
  auto wrapped = pc.next(2000);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->getCommand(), '*');
  EXPECT_EQ(wrapped->getReceiver(), 252);
  // The first four bytes are the identifier, low byte first: 0x1D601A2B, with the sensor's 0x01A2B
  // in its low bits. After 0x33 comes the length 5, low byte first, which counts type, version,
  // command and the two body bytes.
  EXPECT_EQ(payloadOf(*wrapped), (Bytes{0x2B, 0x1A, 0x60, 0x1D, 0x33, 0x05, 0x00, 'p', 0x10, 'P', 0x05, 0x06}));

  pc.sendWrapped(0x80000 | 0x00777, new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr), 2);
  auto refused = pc.next(2000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->getCommand(), 'E');

  // The broadcast identifier reaches every sensor; each answers on the stack level.
  pc.sendWrapped(0x280000, new Utp20Message(1, 252, 'c', 0x10, 'b', 0, nullptr), 0);
  ASSERT_EQ(pc.next(2000)->getCommand(), 'S');
  std::vector<Bytes> answers;
  for (int i = 0; i < 2; ++i) {
    auto answer = pc.next(2000);
    ASSERT_TRUE(answer);
    answers.push_back(payloadOf(*answer));
  }
  // Answers come in ascending identifier order, 0x00042 before 0x01A2B, although the sensors were
  // added the other way round.
  EXPECT_EQ(answers, (std::vector<Bytes>{{0x42, 0x00, 0x60, 0x1D, 0x31, 0x03, 0x00, 'c', 0x10, 'B'},
                                         {0x2B, 0x1A, 0x60, 0x1D, 0x31, 0x03, 0x00, 'c', 0x10, 'B'}}));
}

} // namespace
