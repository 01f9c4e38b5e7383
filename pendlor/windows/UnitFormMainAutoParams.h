#pragma once

// The main window's part of the automatic mode's parameter file (AutoParams.ini), without Qt:
// the three keys read at the start, the two written for the outside caller, and the stop
// timer's interval.

#include <cstdint>
#include <string>

#include "pendlor/foundation/UnitZentIni.h"

namespace pendlor::windows {

inline constexpr char16_t AutoModeSection[] = u"Automatic Mode";

struct TAutoModeMainParams {
  std::u16string UffRootDDir; // with a trailing separator
  int32_t ListBoxItemIndex = 0;
  int32_t Timeout = 0; // seconds
};

// Missing keys, and numbers that are not numbers, give the defaults; a missing or empty
// "Output Root" gives defaultRoot.
TAutoModeMainParams ReadAutoModeMainParamsFrom(const foundation::TZentIniFile& file, const std::u16string& defaultRoot);

// The stop timer's interval for a ride of timeoutSeconds: computed in 64 bits and clamped to
// what a timer takes, so that no value wraps. 0 for a timeout of 0 or below: no stop timer.
int32_t AutoModeStopIntervalMs(int32_t timeoutSeconds);

// Writes "Result" or "Output Path" into the file and stores the whole file at once, so that a
// caller polling it never reads half a file. Raises std::system_error when it cannot.
void WriteAutoModeValue(const std::u16string& filePath, const char16_t* key, const std::u16string& value);

// The run's end for the outside caller, in one store of the file: "Error Text" (empty for
// "OK") and then "Result". Raises std::system_error when it cannot.
void WriteAutoModeEnd(const std::u16string& filePath, const std::u16string& result, const std::u16string& errorText);

} // namespace pendlor::windows
