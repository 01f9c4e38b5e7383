// Feeds arbitrary datagrams to the UDP driver's receive path (frame decoding and the building of
// the message); every message it accepts must frame again into a datagram that decodes to the
// same message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vantel/drivers/udp/DatagramCodec.h"

using zent::drivers::udp::DatagramCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
  (void)quiet;
  // The receive buffer cuts longer datagrams; the first byte picks the frame's level.
  if (size > DatagramCodec::bufferSize + 1 || size == 0) return 0;
  const int level = data[0] % 4;
  const auto message = DatagramCodec::decode(data + 1, size - 1);
  if (!message) return 0;
  if (message->getPayloadLen() > Utp20Message::capacity) __builtin_trap();

  char command[DatagramCodec::bufferSize];
  char frame[DatagramCodec::bufferSize];
  const uint16_t length = DatagramCodec::encode(*message, message->getSender(), level, command, frame);
  if (length > DatagramCodec::bufferSize) __builtin_trap();
  const auto again = DatagramCodec::decode(reinterpret_cast<const uint8_t*>(frame), length);
  if (!again || again->getReceiver() != message->getReceiver() || again->getSender() != message->getSender() ||
      again->getType() != message->getType() || again->getVersion() != message->getVersion() ||
      again->getCommand() != message->getCommand() || again->getPayloadLen() != message->getPayloadLen() ||
      (message->getPayloadLen() > 0 &&
       std::memcmp(again->getPayload(), message->getPayload(), message->getPayloadLen()) != 0)) {
    __builtin_trap();
  }
  return 0;
}
