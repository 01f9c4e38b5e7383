/*
 * Wraps the signal-file builder of the platform library: a handle is opened, takes cycle values,
 * door changes and temperatures, and is null again once closed.
 */
#include "pendlor/analyzer/UnitTavoUff.h"

#include "platform/korvix/Korvix.h"

namespace pendlor::analyzer {

bool UffOpenBuilder(const std::string& FileName, const std::string& ProgName, const std::string& ProgVersion,
                    const std::string& Location, TUffHandle& Handle) {
  // A builder still open is closed first; if that fails, Handle keeps it and no new one is opened.
  if (Handle && !UffCloseBuilder(Handle)) return false;
  Handle = openSignalFileBuilder(FileName.c_str(), ProgName.c_str(), ProgVersion.c_str(), 0, Location.c_str());
  return Handle != nullptr;
}

bool UffCloseBuilder(TUffHandle& Handle) {
  if (!Handle) return true;
  // The handle survives a failed close, so the caller can try again.
  if (!closeSignalFileBuilder(Handle)) return false;
  Handle = nullptr;
  return true;
}

bool UffWriteElementCycleValues(TUffHandle Handle, uint32_t CycleNo, const uint16_t* Values, int64_t Time) {
  if (!Handle || CycleNo == 0 || Time < 0) return false;
  return writeElementCycleValues(Handle, CycleNo, Time, Values);
}

bool UffWriteDoorStatusChange(TUffHandle Handle, uint32_t CycleNo, uint8_t State1, int64_t Time, uint8_t State2) {
  if (!Handle || CycleNo == 0 || Time < 0) return false;
  // The library takes the time before both states, unlike this function's own parameter order.
  return writeDoorStatusChange(Handle, CycleNo, Time, State1, State2);
}

bool UffWriteTemperatureValue(TUffHandle Handle, uint8_t SenNo, uint32_t CycleNo, int64_t Time, uint8_t Value) {
  if (!Handle || SenNo == 0 || CycleNo == 0 || Time < 0) return false;
  return writeTemperatureValue(Handle, SenNo, CycleNo, Time, Value);
}

} // namespace pendlor::analyzer
