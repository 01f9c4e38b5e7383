#pragma once

#include "vantel/drivers/can/CanFrame.h"

namespace zent::drivers::can {

class CanDriver;

// The bus access of a CAN driver: an adapter library and its threads. It hands every received
// frame and every error condition to its driver.
class CanDriverImplementation {
public:
  explicit CanDriverImplementation(CanDriver& driver) : driver(driver) {}
  CanDriverImplementation(const CanDriverImplementation&) = delete;
  CanDriverImplementation& operator=(const CanDriverImplementation&) = delete;
  // Virtual, so that the driver can free the implementation it made.
  virtual ~CanDriverImplementation() = default;

  // Brings the bus up at busSpeed kbit/s; true when reception is running.
  virtual bool startup(int busSpeed) = 0;
  // Waits for its threads at most stopTimeoutMs; threads held longer (by a callback that does
  // not return) are left running, see threadsStillRunning.
  virtual void shutdown() = 0;
  virtual void sendFrame(CanFrame& frame) = 0;

  // True after a shutdown whose threads did not end in time. Such an object is let go of, not
  // deleted: letGo hands it to its threads, and the last one to end frees it.
  virtual bool threadsStillRunning() const { return false; }
  virtual void letGo() { delete this; }

  void setStopTimeout(int ms) { stopTimeoutMs = ms; }

  void forwardReceivedFrame(const CanFrame& frame);
  void forwardErrorCondition(const CanErrorCondition& condition);

protected:
  CanDriver& driver;
  int stopTimeoutMs = 5000;
};

} // namespace zent::drivers::can
