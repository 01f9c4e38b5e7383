#pragma once

// Guarded calls into the signal-file builder: a null handle, a cycle or sensor number of 0 or a
// negative time makes no call and gives false.

#include <cstdint>
#include <string>

namespace pendlor::analyzer {

using TUffHandle = void*;

// A handle that is set is closed first; when that close fails nothing is opened.
bool UffOpenBuilder(const std::string& FileName, const std::string& ProgName, const std::string& ProgVersion,
                    const std::string& Location, TUffHandle& Handle);
// True at once for a null handle; the handle becomes null only when the close succeeded.
bool UffCloseBuilder(TUffHandle& Handle);
bool UffWriteElementCycleValues(TUffHandle Handle, uint32_t CycleNo, const uint16_t* Values, int64_t Time);
bool UffWriteDoorStatusChange(TUffHandle Handle, uint32_t CycleNo, uint8_t State1, int64_t Time, uint8_t State2);
bool UffWriteTemperatureValue(TUffHandle Handle, uint8_t SenNo, uint32_t CycleNo, int64_t Time, uint8_t Value);

} // namespace pendlor::analyzer
