/*
 * Holds send callbacks with their due times under a mutex: add stores one, msUntilNext tells the
 * caller how long to wait, and sendDue takes out and runs the due ones.
 */
#include "tools/sensorsim/DelayedReplies.h"

#include <algorithm>
#include <iterator>

namespace zent::sensorsim {

void DelayedReplies::add(Clock::time_point due, std::function<void()> send) {
  std::lock_guard<std::mutex> guard(mutex);
  items.push_back(Item{due, std::move(send)});
}

int DelayedReplies::msUntilNext(int limitMs) {
  std::lock_guard<std::mutex> guard(mutex);
  const auto now = Clock::now();
  int result = limitMs;
  for (const Item& item : items) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(item.due - now).count();
    result = std::min<int>(result, left > 0 ? static_cast<int>(left) : 0);
  }
  return result;
}

void DelayedReplies::sendDue() {
  std::vector<Item> due;
  {
    std::lock_guard<std::mutex> guard(mutex);
    const auto now = Clock::now();
    // Moves the due items to the tail; send runs after the lock is released, so it may call add
    // without a deadlock.
    auto split = std::stable_partition(items.begin(), items.end(), [&](const Item& item) { return item.due > now; });
    std::move(split, items.end(), std::back_inserter(due));
    items.erase(split, items.end());
  }
  for (Item& item : due) item.send();
}

} // namespace zent::sensorsim
