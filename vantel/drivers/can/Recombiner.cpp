#include "vantel/drivers/can/Recombiner.h"

#include <cstring>

namespace zent::drivers::can {

Recombiner::Recombiner(Owner& driver, int deviceAddress) : driver(driver), deviceAddress(deviceAddress) {}

void Recombiner::reset() {
  expectedLength = 0;
  receivedLength = 0;
  expectedFrames = 0;
  framesTaken = 0;
  std::memset(buffer, 0, sizeof buffer);
  assembling = false;
  level = 0;
}

void Recombiner::processPartialFrame(const CanFrame& frame) {
  // An adapter delivers at most 8 bytes; a longer count is not trusted past the array.
  const int length = frame.dataLength > 8 ? 8 : frame.dataLength;
  if (length < 2) {
    report(frame, FRAME_TOO_SHORT);
    reset();
    return;
  }
  const uint8_t sequence = frame.data[0];
  const bool first = sequence == 1;
  if (first) {
    if (assembling) {
      report(frame, ASSEMBLY_RESTARTED);
      reset();
    }
    if (length < 6) {
      report(frame, FRAME_TOO_SHORT);
      reset();
      return;
    }
    const int nibble = frame.data[1] & 0x0F;
    const uint16_t announced = static_cast<uint16_t>(frame.data[2] | frame.data[3] << 8);
    if (announced > maximumLength) {
      report(frame, LENGTH_TOO_LARGE);
      return;
    }
    // Too short to hold type, version and command: such a message would carry a stale
    // command byte, so it is refused as a short frame.
    if (announced < minimumLength) {
      report(frame, FRAME_TOO_SHORT);
      reset();
      return;
    }
    level = nibble == 0 ? 2 : nibble - 1;
    expectedLength = announced;
    expectedFrames = announced > 4 ? static_cast<uint16_t>((announced + 9) / 7) : 1;
    assembling = true;
  } else if (!assembling) {
    return;
  }

  if (sequence != static_cast<uint8_t>(framesTaken + 1)) {
    report(frame, SEQUENCE_ERROR);
    reset();
    return;
  }
  const int from = first ? 4 : 1;
  const int count = length - from;
  // Each frame adds at most 7 bytes and at most 215 frames are expected, so the buffer never
  // overflows; the check keeps that true whatever the counts say.
  if (count > 0 && receivedLength + count <= static_cast<int>(sizeof buffer)) {
    std::memcpy(buffer + receivedLength, frame.data + from, static_cast<size_t>(count));
    receivedLength = static_cast<uint16_t>(receivedLength + count);
  }
  ++framesTaken;

  const bool lastFrame = framesTaken == expectedFrames;
  const bool full = receivedLength == expectedLength;
  if (!lastFrame && !full) {
    report(frame, FRAME_ACCEPTED);
    return;
  }
  if (lastFrame != full) {
    report(frame, LENGTH_MISMATCH);
    reset();
    return;
  }
  report(frame, FRAME_ACCEPTED);
  auto* message = new Utp20Message(252, 1, buffer[0], buffer[1], buffer[2], static_cast<uint16_t>(expectedLength - 3),
                                   reinterpret_cast<const char*>(buffer + 3));
  report(frame, MESSAGE_COMPLETE);
  const int messageLevel = level;
  reset();
  driver.utpReceptionCallback(messageLevel, deviceAddress, message);
}

} // namespace zent::drivers::can
