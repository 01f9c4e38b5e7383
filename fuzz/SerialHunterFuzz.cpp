// Feeds arbitrary bytes to the serial frame hunter in arbitrary chunks, as the serial read
// thread does, and checks that the chunking never changes what comes out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vantel/drivers/serial/UtpCommunicator.h"

namespace {

using zent::drivers::serial::UtpCommunicator;

class Collector : public UtpCommunicator::Receiver {
public:
  void messageCallback(int level, const std::string& address, Utp20Message* message) override {
    std::unique_ptr<Utp20Message> owned(message);
    if (level < 0 || level > 15 || message->getPayloadLen() > UtpCommunicator::maxReadLength - 2) __builtin_trap();
    std::string& out = log;
    out.push_back(static_cast<char>(level));
    for (uint8_t b : {message->getReceiver(), message->getSender(), message->getType(), message->getVersion(),
                      message->getCommand()})
      out.push_back(static_cast<char>(b));
    out.append(std::to_string(message->getPayloadLen())).push_back(':');
    out.append(message->getPayload(), message->getPayloadLen());
  }
  std::string log;
};

} // namespace

// The first bytes choose the chunk sizes, the rest is the line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t plan = 4;
  const uint8_t* line = data + plan;
  const size_t length = size - plan;
  const auto* bytes = reinterpret_cast<const char*>(line);

  Collector whole;
  UtpCommunicator one(&whole);
  one.processBytes(bytes, 0, static_cast<int>(length));

  Collector chunked;
  UtpCommunicator many(&chunked);
  uint32_t seed;
  std::memcpy(&seed, data, sizeof seed);
  size_t at = 0;
  while (at < length) {
    seed = seed * 1103515245u + 12345u;
    // Mostly short reads, now and then a long one, as a serial port delivers them.
    size_t chunk = (seed >> 16) % 8 == 0 ? (seed >> 8) % 2048 : (seed >> 16) % 17;
    if (chunk > length - at) chunk = length - at;
    many.processBytes(bytes, static_cast<int>(at), static_cast<int>(chunk));
    at += chunk;
  }
  if (whole.log != chunked.log) __builtin_trap();
  return 0;
}
