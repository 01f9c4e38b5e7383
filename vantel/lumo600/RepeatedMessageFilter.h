#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// Tells a spontaneous message that the wire delivered twice (a resent or duplicated datagram:
// the same picture, stamp and payload as one taken lately) from a new one, so that its data
// reach the sinks once. A message that matches none is new, also one with a lower picture
// number (the sensor restarted); the kept messages at or above its picture are forgotten then,
// for the restarted numbering meets them again.
class VANTEL_API RepeatedMessageFilter {
public:
  // As many as the wire's lateness can put between a message and its repeat.
  static constexpr size_t kept = 16;

  // False for a repeat, which is to be dropped; true (and kept) for a new message.
  bool take(uint32_t pictureNumber, uint64_t timestamp, const char* payload, size_t length);

private:
  struct Seen {
    uint32_t pictureNumber;
    uint64_t timestamp;
    std::string payload;
  };
  std::mutex mutex;
  std::deque<Seen> seen;
};

} // namespace zent::lumo600
