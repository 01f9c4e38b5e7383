#pragma once

// A bounded wait for a condition that another thread or process brings about. The deadline is
// generous, so that a loaded machine does not fail a test that would pass; a test that passes
// never waits it out.

#include <chrono>
#include <functional>
#include <thread>

namespace zent::testing {

inline constexpr std::chrono::milliseconds generousDeadline{20000};

// True once condition holds; false when it still does not at the deadline.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = generousDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace zent::testing
