#pragma once

// Where window messages go: a window that takes posts from any thread. The sensor system and the
// function areas' signal windows post to it; the main window is one.

#include <cstdint>

namespace pendlor::foundation {

class IWindowMessageTarget {
public:
  virtual ~IWindowMessageTarget() = default;
  // Queues the message for the window's thread and returns at once; false when the window no
  // longer takes messages. Safe to call from any thread; allocates nothing.
  virtual bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // The counter update with the two sums of its own single event: a second event before the
  // window's handler runs would overwrite the stored ones. A target without room for them
  // posts the plain message.
  virtual bool PostCounterUpdate(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum,
                                 int32_t alightingSum) {
    (void)boardingSum;
    (void)alightingSum;
    return PostWindowMessage(message, wParam, lParam);
  }
};

} // namespace pendlor::foundation
