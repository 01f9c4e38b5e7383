#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/LineSettings.h"

namespace zent::platform::serial {

// A pseudo-terminal pair standing in for a serial cable: the program under test opens the
// slave by its path as it would open a serial port, and a simulated device works the master.
// The two sides share one set of line settings, so the device sees at every read the speed
// and stop bits the program has set. A Linux pty keeps no data format of its own: it always
// reports 8 data bits and no parity, whatever was asked for.
class PseudoTerminal {
public:
  // Throws std::system_error when no pair can be made.
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  const std::string& slavePath() const { return path; }
  int masterFd() const { return master; }

  // The settings the slave's user has set, custom speeds included.
  LineSettings lineSettings() const;
  // Waits up to timeoutMs for bytes and reads what is there; 0 on time-out or after wake(),
  // -1 on an error.
  long readSome(uint8_t* buffer, size_t size, int timeoutMs);
  // Ends a readSome that waits on another thread, and every later one until clearWake(). Safe
  // from any thread at any time in the object's life, also while close() runs on another.
  void wake();
  void clearWake();
  // Writes all bytes; false when the line is gone.
  bool writeAll(const uint8_t* bytes, size_t size);
  // Ends the pair: a reader on the master wakes with an error, the slave sees a hang-up.
  void close();

private:
  int master = -1;
  int keeper = -1;  // the slave held open so the master never reads a hang-up between users
  int wakeFd = -1;
  std::string path;
};

} // namespace zent::platform::serial
