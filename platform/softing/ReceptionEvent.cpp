/*
 * Builds an auto-reset event on an eventfd counter: signalling adds 1, and a successful wait reads
 * the counter back to 0. Several signals before a wait therefore release it only once.
 */
#include "platform/softing/ReceptionEvent.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zent::platform::softing {

ReceptionEvent::ReceptionEvent() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ReceptionEvent::~ReceptionEvent() { close(); }

void ReceptionEvent::set() { signal(fd); }

bool ReceptionEvent::waitFor(int ms) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    // poll takes a negative time-out as no limit, so it is raised to 0.
    ready = poll(&p, 1, ms > 0 ? ms : 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  uint64_t count;
  // Reading the counter resets it: the auto-reset of the event.
  return read(fd, &count, sizeof count) == sizeof count;
}

void ReceptionEvent::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void ReceptionEvent::signal(Handle handle) {
  if (handle < 0) return;
  const uint64_t one = 1;
  // A write fails when the counter is full, but the event is then signalled anyway.
  ssize_t ignored = write(static_cast<int>(handle), &one, sizeof one);
  (void)ignored;
}

} // namespace zent::platform::softing
