#pragma once

// The failures that make a ride end in "Error": data that could not be written or was lost
// (a signal file, the protocol or report, frames lost by the CAN adapter, a stream that stopped
// while a door was open). The first failure's text is the one the ride reports. Any thread may
// note a failure; the caller logs it as it does its other errors.

#include <cstdint>
#include <string>

namespace pendlor::foundation {

// Notes a failure of the running ride; keeps the first text and counts every failure.
void NoteRideFailure(const std::u16string& text);
// True when a failure was noted since the last reset.
bool RideFailed();
// The first failure's text since the last reset, empty when there was none.
std::u16string FirstRideFailure();
// The number of failures noted since the last reset.
uint64_t RideFailureCount();
// Forgets every failure: a new ride starts clean.
void ResetRideFailures();

} // namespace pendlor::foundation
