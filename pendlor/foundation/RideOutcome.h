#pragma once

// How a ride ends. The failures that make it end in "Error": data that could not be written or
// was lost (a signal file, the protocol or report, frames lost by the CAN adapter, a stream that
// stopped while a door was open, a thread body that failed); the first failure's text is the one
// the ride reports. Beside them the first error box answered with nobody at the screen, which
// names the cause of a start that failed. The ride owns its outcome and hands it by reference to
// whatever reports into it; any thread may report. A reporter logs the text as it does its other
// errors.

#include <cstdint>
#include <mutex>
#include <string>

namespace pendlor::foundation {

class TRideOutcome {
public:
  TRideOutcome() = default;
  TRideOutcome(const TRideOutcome&) = delete;
  TRideOutcome& operator=(const TRideOutcome&) = delete;

  // Keeps the first failure's text and counts every failure.
  void NoteFailure(const std::u16string& text);
  bool Failed() const;
  // Empty when there was none.
  std::u16string FirstFailure() const;
  uint64_t FailureCount() const;

  // Keeps the first error box's text answered unattended.
  void NoteUnattendedError(const std::u16string& text);
  // Empty when there was none.
  std::u16string FirstUnattendedError() const;

  // Forgets everything: the owner's next ride starts clean.
  void Clear();

private:
  mutable std::mutex fLock;
  std::u16string fFirstFailure;
  uint64_t fFailureCount = 0;
  std::u16string fFirstUnattendedError;
};

} // namespace pendlor::foundation
