/*
 * Keeps the first failure, the failure count and the first unattended error under one mutex. Each
 * method locks for itself, so two getters called in a row may see different states.
 */
#include "pendlor/foundation/RideOutcome.h"

namespace pendlor::foundation {

void TRideOutcome::NoteFailure(const std::u16string& text) {
  std::lock_guard lock(fLock);
  // The count decides which failure was first, so an empty first text is not replaced later.
  if (fFailureCount == 0) fFirstFailure = text;
  ++fFailureCount;
}

bool TRideOutcome::Failed() const {
  std::lock_guard lock(fLock);
  return fFailureCount > 0;
}

std::u16string TRideOutcome::FirstFailure() const {
  std::lock_guard lock(fLock);
  return fFirstFailure;
}

uint64_t TRideOutcome::FailureCount() const {
  std::lock_guard lock(fLock);
  return fFailureCount;
}

void TRideOutcome::NoteUnattendedError(const std::u16string& text) {
  std::lock_guard lock(fLock);
  // Here the text itself is the mark: an empty one leaves the place open for the next.
  if (fFirstUnattendedError.empty()) fFirstUnattendedError = text;
}

std::u16string TRideOutcome::FirstUnattendedError() const {
  std::lock_guard lock(fLock);
  return fFirstUnattendedError;
}

void TRideOutcome::Clear() {
  std::lock_guard lock(fLock);
  fFirstFailure.clear();
  fFailureCount = 0;
  fFirstUnattendedError.clear();
}

} // namespace pendlor::foundation
