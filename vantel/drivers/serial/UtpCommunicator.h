#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "vantel/utp/Utp20Message.h"

namespace zent::drivers::serial {

// UTP frames on a serial line: writes a message as one frame and hunts the frames in the byte
// stream that arrives, whatever the chunks it comes in. Bad frames are dropped silently.
class UtpCommunicator {
public:
  // Where every good frame goes; the serial driver is the one receiver in the library.
  class Receiver {
  public:
    virtual ~Receiver() = default;
    // Takes the message. The level is 2 for a short frame and the level nibble of a 2.0 frame.
    virtual void messageCallback(int level, const std::string& address, Utp20Message* message) = 0;
  };

  // Largest L (type, version, command and payload) written in the short form.
  static constexpr int maxShortLength = 190;
  // Largest L read in the short form and in the 2.0 form.
  static constexpr int maxShortReadLength = 192;
  static constexpr int maxReadLength = 1502;
  // The 2.0 frame of the largest L read: 13 header bytes up to the version, the rest of L, check.
  static constexpr int maxFrameLength = 13 + (maxReadLength - 2) + 1;
  // makeFrame writes at most payload length + this many bytes.
  static constexpr int frameOverhead = 15;
  static constexpr const char* address = "com1#1";

  explicit UtpCommunicator(Receiver* driver);
  UtpCommunicator(const UtpCommunicator&) = delete;
  UtpCommunicator& operator=(const UtpCommunicator&) = delete;
  virtual ~UtpCommunicator();

  // Writes one frame of the message into out (payload length + frameOverhead bytes at least)
  // and returns its length. A command of 0 is left out, and L is one less.
  int makeFrame(const Utp20Message* message, char* out, uint8_t sender) const;
  // Feeds count bytes from buffer + offset into the hunter; count <= 0 does nothing.
  void processBytes(const char* buffer, int offset, int count);
  void setForceUtp20(bool value) { forceUtp20.store(value); }
  bool isForceUtp20() const { return forceUtp20.load(); }
  // Forgets a frame received in part.
  void reset();

  static uint8_t computeUtpChecksum(const char* bytes, int length);

private:
  // Position in the frame being received; the names say which byte comes next.
  enum class State {
    Hunting,
    MagicA,
    MagicV,
    MagicO,
    Byte4,
    Byte5,
    LevelByte,
    Receiver20,
    Sender20,
    Length,
    LengthHigh,
    Type,
    Version,
    Body,
    Check
  };

  void consume(uint8_t b);
  void store(uint8_t b) { frame[stored++] = b; }
  void deliver();

  Receiver* driver;
  State state = State::Hunting;
  uint8_t frame[maxFrameLength];
  int stored = 0;
  int counter = 0;
  bool shortForm = false;
  // The address scan switches this while the receive thread runs.
  std::atomic<bool> forceUtp20{true};
};

} // namespace zent::drivers::serial
