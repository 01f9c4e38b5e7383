/*
 * Compares each message, under one lock, with a short queue of those accepted last, and appends it
 * if none is equal.
 */
#include "vantel/lumo600/RepeatedMessageFilter.h"

#include <algorithm>

namespace zent::lumo600 {

bool RepeatedMessageFilter::take(uint32_t pictureNumber, uint64_t timestamp, const char* payload, size_t length) {
  const std::string bytes(payload != nullptr ? payload : "", payload != nullptr ? length : 0);
  std::lock_guard<std::mutex> lock(mutex);
  if (std::any_of(seen.begin(), seen.end(), [&](const Seen& s) {
        return s.pictureNumber == pictureNumber && s.timestamp == timestamp && s.payload == bytes;
      }))
    return false;
  // With 500 newest and 3 arriving, kept messages from 3 upwards go, so the queue's last entry
  // again has the highest number.
  if (!seen.empty() && pictureNumber < seen.back().pictureNumber)
    std::erase_if(seen, [&](const Seen& s) { return s.pictureNumber >= pictureNumber; });
  seen.push_back({pictureNumber, timestamp, bytes});
  if (seen.size() > kept) seen.pop_front();
  return true;
}

} // namespace zent::lumo600
