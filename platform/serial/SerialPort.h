#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zent::platform::serial {

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };

// The line format of a port. Every rate is set as a custom one, so any positive rate the
// device can reach is accepted; 1.5 stop bits are not there on Linux and become 2.
struct PortSettings {
  int32_t baudRate = 9600;
  int dataBits = 8; // 5..8
  Parity parity = Parity::None;
  int stopBits = 1; // 1 or 2
  bool softwareFlow = false;
};

// One serial port, opened exclusively and non-blocking: reads and writes never wait, and the
// descriptor tells a notifier when there is something to read. Failures throw
// std::system_error. A pseudo-terminal has no modem lines: the calls that switch them do
// nothing there and report no error.
class SerialPort {
public:
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Opens the device that devicePathOf gives for the port name.
  void open(const std::string& portName);
  void close();
  bool isOpen() const { return fd >= 0; }
  int descriptor() const { return fd; }

  void configure(const PortSettings& settings);

  // What is there, at most size bytes; 0 when nothing is. A hang-up (the device is gone, or
  // the other end of a pty closed) throws with EIO.
  size_t read(uint8_t* buffer, size_t size);
  // What fits now; 0 when the output queue is full.
  size_t write(const uint8_t* bytes, size_t size);
  // Bytes that wait in the kernel.
  size_t bytesWaiting() const;

  void setRts(bool on);
  void setDtr(bool on);
  void setBreak(bool on);
  void purge(bool input, bool output);

  // The line events a UART counts: breaks, framing, parity and overrun errors. False where the
  // device keeps no counters (a pty).
  struct LineCounters {
    uint32_t breaks = 0, frameErrors = 0, parityErrors = 0, overruns = 0, bufferOverruns = 0;
  };
  bool lineCounters(LineCounters& counters) const;

private:
  void setModemLine(int line, bool on);

  int fd = -1;
};

} // namespace zent::platform::serial
