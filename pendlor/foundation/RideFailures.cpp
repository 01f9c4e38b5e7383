#include "pendlor/foundation/RideFailures.h"

#include <mutex>

namespace pendlor::foundation {

namespace {
std::mutex failuresLock;
std::u16string firstFailure;
uint64_t failureCount = 0;
} // namespace

void NoteRideFailure(const std::u16string& text) {
  std::lock_guard lock(failuresLock);
  if (failureCount == 0) firstFailure = text;
  ++failureCount;
}

bool RideFailed() {
  std::lock_guard lock(failuresLock);
  return failureCount > 0;
}

std::u16string FirstRideFailure() {
  std::lock_guard lock(failuresLock);
  return firstFailure;
}

uint64_t RideFailureCount() {
  std::lock_guard lock(failuresLock);
  return failureCount;
}

void ResetRideFailures() {
  std::lock_guard lock(failuresLock);
  firstFailure.clear();
  failureCount = 0;
}

} // namespace pendlor::foundation
