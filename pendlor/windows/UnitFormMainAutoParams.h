#pragma once

// The main window's part of the automatic mode's parameter file (AutoParams.ini), without Qt:
// the three keys read at the start, the two written for the outside caller, and the stop
// timer's interval.

#include <cstdint>
#include <string>

#include "pendlor/foundation/UnitZentIni.h"

namespace pendlor::windows {

inline constexpr char16_t AutoModeSection[] = u"Automatic Mode";

// The longest ride that "Timeout" asks for: a week. A longer one is no ride an outside caller
// waits for, and it keeps far away from what the stop timer can count.
inline constexpr int32_t MaxAutoModeTimeout = 7 * 24 * 3600;

struct TAutoModeMainParams {
  std::u16string UffRootDDir; // with a trailing separator
  int32_t ListBoxItemIndex = 0;
  int32_t Timeout = 0; // seconds, 0..MaxAutoModeTimeout; 0 rides until stopped by hand
  bool TimeoutGiven = false; // "Timeout" holds a value
  // Why the ride is not started: "Timeout" holds something other than a whole number of
  // seconds from 0 to MaxAutoModeTimeout. Empty when it is usable.
  std::u16string TimeoutError;
};

// Missing keys, and numbers that are not numbers, give the defaults; a missing or empty
// "Output Root" gives defaultRoot. A missing or empty "Timeout" is 0; one that is no number
// (as the ini file reads numbers) or lies outside 0..MaxAutoModeTimeout gives TimeoutError.
TAutoModeMainParams ReadAutoModeMainParamsFrom(const foundation::TZentIniFile& file, const std::u16string& defaultRoot);

// The log line that says how long the ride is going to run.
std::u16string AutoModeTimeoutLogLine(const TAutoModeMainParams& params);

// The stop timer's interval for a ride of timeoutSeconds: computed in 64 bits and clamped to
// what a timer takes, so that no value wraps. 0 for a timeout of 0 or below: no stop timer.
int32_t AutoModeStopIntervalMs(int32_t timeoutSeconds);

// Writes "Result" or "Output Path" into the file and stores the whole file at once, so that a
// caller polling it never reads half a file. Raises std::system_error when it cannot.
void WriteAutoModeValue(const std::u16string& filePath, const char16_t* key, const std::u16string& value);

// The run's end for the outside caller, in one store of the file: "Error Text" (empty for
// "OK") and then "Result". Raises std::system_error when it cannot.
void WriteAutoModeEnd(const std::u16string& filePath, const std::u16string& result, const std::u16string& errorText);

// A run that tells its caller its end: from here on, the file that the last words go to.
void BeginAutoModeRun(const std::u16string& filePath);
// The end of a program that is ended at once, from any thread: "Error" with the text, unless the
// run's end was written already (by WriteAutoModeEnd, which it waits for) or no run began. True
// when it was written; a failure to write is no exception.
bool WriteAutoModeLastWords(const std::u16string& errorText) noexcept;

} // namespace pendlor::windows
