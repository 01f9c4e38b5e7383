/*
 * Forwards the free functions to one program-wide TRideOutcome, whose mutex orders calls from
 * different threads.
 */
#include "pendlor/foundation/RideFailures.h"

#include "pendlor/foundation/RideOutcome.h"

namespace pendlor::foundation {

namespace {
TRideOutcome& ProgramRideOutcome() {
  // Built by the first call; the language guarantees a single construction even when threads race
  // for it.
  static TRideOutcome outcome;
  return outcome;
}
} // namespace

void NoteRideFailure(const std::u16string& text) { ProgramRideOutcome().NoteFailure(text); }
bool RideFailed() { return ProgramRideOutcome().Failed(); }
std::u16string FirstRideFailure() { return ProgramRideOutcome().FirstFailure(); }
uint64_t RideFailureCount() { return ProgramRideOutcome().FailureCount(); }
void ResetRideFailures() { ProgramRideOutcome().Clear(); }

} // namespace pendlor::foundation
