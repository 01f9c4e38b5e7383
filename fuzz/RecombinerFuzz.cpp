// Feeds random frame sequences of two interleaved device addresses to the recombiners, as the
// CAN driver's forward thread does with whatever the bus brings.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vantel/drivers/can/Recombiner.h"

namespace {

using zent::drivers::can::CanFrame;
using zent::drivers::can::Recombiner;
using zent::drivers::can::UtpCanTavoRecombinerStatus;

class Checker : public Recombiner::Owner {
public:
  void recombinerStatus(const CanFrame&, UtpCanTavoRecombinerStatus status) override {
    if (status == zent::drivers::can::MESSAGE_COMPLETE && last != zent::drivers::can::FRAME_ACCEPTED) __builtin_trap();
    last = status;
  }
  void utpReceptionCallback(int level, int, Utp20Message* message) override {
    if (message == nullptr || message->getPayloadLen() > Recombiner::maximumLength - 3) __builtin_trap();
    if (level < 0 || level > 15) __builtin_trap();
    delete message;
  }

private:
  int last = -1;
};

} // namespace

// Each frame: one control byte (bits 0-3 data length, bit 4 the device, bit 5 number the frame
// as the next in sequence), then up to 8 data bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Checker checker;
  Recombiner recombiners[2] = {Recombiner(checker, 1), Recombiner(checker, 2)};
  uint8_t nextSequence[2] = {1, 1};
  size_t at = 0;
  while (at < size) {
    const uint8_t control = data[at++];
    CanFrame frame;
    frame.extended = true;
    frame.dataLength = control & 0x0F;
    const size_t take = frame.dataLength > 8 ? 8 : frame.dataLength;
    for (size_t i = 0; i < take && at < size; ++i) frame.data[i] = data[at++];
    const int device = (control >> 4) & 1;
    if (control & 0x20) frame.data[0] = nextSequence[device];
    nextSequence[device] = frame.data[0] == 1 ? 2 : static_cast<uint8_t>(frame.data[0] + 1);
    recombiners[device].processPartialFrame(frame);
  }
  return 0;
}
