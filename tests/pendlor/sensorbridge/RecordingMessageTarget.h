#pragma once

// A window-message target that keeps every post, safe to post to from any thread; it can be
// told to refuse posts, as a window that is gone does.

#include <cstdint>
#include <mutex>
#include <vector>

#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"

namespace bridgetest {

class RecordingMessageTarget : public pendlor::sensorbridge::IWindowMessageTarget {
public:
  struct Post {
    uint32_t Message;
    uintptr_t WParam;
    intptr_t LParam;
    bool operator==(const Post&) const = default;
  };
  bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    const std::lock_guard lock(mutex);
    if (refuse) return false;
    posts.push_back({message, wParam, lParam});
    return true;
  }
  std::vector<Post> taken() const {
    const std::lock_guard lock(mutex);
    return posts;
  }
  void setRefusing(bool value) {
    const std::lock_guard lock(mutex);
    refuse = value;
  }

private:
  mutable std::mutex mutex;
  std::vector<Post> posts;
  bool refuse = false;
};

} // namespace bridgetest
