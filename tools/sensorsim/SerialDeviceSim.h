#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/PseudoTerminal.h"
#include "tools/sensorsim/DelayedQueue.h"
#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/drivers/serial/UtpCommunicator.h"

namespace zent::sensorsim {

// The forwarding device on a serial line, on the master side of a pseudo-terminal pair: it
// answers the probe ('I' 0x10) in UTP, forwards wrapped messages ('A' 0x60 's') to simulated
// CAN sensors and wraps their replies ('A' 0x60 '*'). With the IBIS switch required it first
// waits for the switch telegram for its address at the IBIS speed. It reads the line settings
// at every read, so bytes count only at the settings their kind needs: UTP at 38400 8N1, the
// telegram at the IBIS speed (its data format is recorded with it). A Linux pty reports
// speed and stop bits only; its data format always reads 8N unless the process keeps one.
class SerialDeviceSim : private drivers::serial::UtpCommunicator::Receiver {
public:
  static constexpr int utpBaud = 38400;

  // A telegram as the device received it, with the line settings it was read at.
  struct Telegram {
    std::vector<uint8_t> bytes;
    platform::serial::LineSettings line;
  };

  // Throws std::system_error when no pseudo-terminal pair can be made.
  explicit SerialDeviceSim(uint8_t utpAddress = 1);
  SerialDeviceSim(const SerialDeviceSim&) = delete;
  SerialDeviceSim& operator=(const SerialDeviceSim&) = delete;
  ~SerialDeviceSim() override;

  // The port name for the program under test: the slave's device path.
  const std::string& portPath() const { return pty.slavePath(); }

  // Setup, before start.
  void requireIbisSwitch(int baud = 1200) {
    ibisRequired = true;
    ibisBaud = baud;
  }
  // A CAN sensor behind the device under its CAN device address (18 bits); owned.
  SimulatedSensor& addCanSensor(uint32_t deviceAddress, std::string serialNumber);
  SimulatedSensor* findCanSensor(uint32_t deviceAddress);

  void start();
  void stop();

  // A spontaneous message from a CAN sensor, wrapped for the PC.
  void sendFromSensor(uint32_t deviceAddress, const Utp20Message& message, int level);
  // Bytes as they are, for line noise.
  void writeRaw(const std::vector<uint8_t>& bytes);

  bool inUtpMode() const { return utpMode.load(); }
  std::vector<Telegram> telegrams() const;
  // True once count telegrams have been received, waiting up to timeoutMs.
  bool waitForTelegrams(size_t count, int timeoutMs) const;
  // Receivers of the probes seen, in order.
  std::vector<uint8_t> probes() const;
  // Bytes read at line settings that fit neither UTP nor the telegram.
  uint64_t bytesIgnored() const { return ignored.load(); }

  // The identifier a sensor's messages carry on the bus: sensor-to-PC message type and class.
  static uint32_t identifierFrom(uint32_t deviceAddress) { return 0x1D600000u | (deviceAddress & 0x3FFFF); }

private:
  void run();
  void take(const uint8_t* bytes, long count);
  void takeTelegramByte(uint8_t b, const platform::serial::LineSettings& line);
  void messageCallback(int level, const std::string& address, Utp20Message* message) override;
  void forward(const Utp20Message& wrapper);
  void send(const Utp20Message& message, bool form20, int delayMs = 0);
  void reply(const Utp20Message& request, uint8_t command);

  const uint8_t utpAddress;
  platform::serial::PseudoTerminal pty;
  drivers::serial::UtpCommunicator hunter;  // used on the device thread only
  bool ibisRequired = false;
  int ibisBaud = 1200;
  std::map<uint32_t, std::unique_ptr<SimulatedSensor>> sensors;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<bool> utpMode{false};
  std::atomic<uint64_t> ignored{0};
  std::vector<uint8_t> telegramBytes;  // device thread only
  mutable std::mutex mutex;            // guards the members below and the writer
  drivers::serial::UtpCommunicator writer;
  std::vector<Telegram> received;
  mutable std::condition_variable telegramArrived;
  std::vector<uint8_t> probed;
  DelayedQueue<std::vector<uint8_t>> pending;  // frames of late replies
  uint8_t peer = 252;  // the PC's UTP address, as its last frame gave it
};

} // namespace zent::sensorsim
