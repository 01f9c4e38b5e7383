#pragma once

#include <cstdint>

#include "vantel/drivers/can/CanFrame.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::drivers::can {

// Reassembles the UTP messages of one device address from its CAN frames.
class Recombiner {
public:
  static constexpr uint16_t maximumLength = 1500;  // L: type, version, command and payload
  static constexpr uint16_t minimumLength = 3;     // type, version and command

  // Where a recombiner reports: every status it gives a frame, and every whole message.
  class Owner {
  public:
    virtual void recombinerStatus(const CanFrame& frame, UtpCanTavoRecombinerStatus status) = 0;
    // Takes the message.
    virtual void utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) = 0;

  protected:
    ~Owner() = default;
  };

  Recombiner(Owner& driver, int deviceAddress);

  void processPartialFrame(const CanFrame& frame);
  void reset();

  int getDeviceAddress() const { return deviceAddress; }
  bool isAssembling() const { return assembling; }

private:
  void report(const CanFrame& frame, UtpCanTavoRecombinerStatus status) { driver.recombinerStatus(frame, status); }

  Owner& driver;
  const int deviceAddress;
  uint16_t expectedLength = 0;
  uint16_t receivedLength = 0;
  uint16_t expectedFrames = 0;
  uint16_t framesTaken = 0;
  uint8_t buffer[2000] = {};
  bool assembling = false;
  int level = 0;
};

} // namespace zent::drivers::can
