#pragma once

#include <cstdint>

namespace zent::platform::softing {

// The event that a user of the adapter library hands to CANPC_set_interrupt_event, by its
// handle: auto-reset, not signalled at creation. The library signals it by handle whenever
// CANPC_read_ac has something to give; the user waits on it.
class ReceptionEvent {
public:
  using Handle = intptr_t;
  static constexpr Handle noHandle = -1;

  // Check isValid(): creation can fail when the process runs out of descriptors.
  ReceptionEvent();
  ReceptionEvent(const ReceptionEvent&) = delete;
  ReceptionEvent& operator=(const ReceptionEvent&) = delete;
  ~ReceptionEvent();

  bool isValid() const { return fd >= 0; }
  Handle handle() const { return fd; }

  void set();
  // True when the event was or became signalled within ms milliseconds, which resets it;
  // 0 or less only tests it.
  bool waitFor(int ms);
  // Closing twice does nothing; the handle is then no longer valid.
  void close();

  // What the library does with the handle it was given; an invalid handle is ignored.
  static void signal(Handle handle);

private:
  int fd;
};

} // namespace zent::platform::softing
