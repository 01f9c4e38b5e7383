#pragma once

// The automatic mode's description of a ride (AutoParams.ini) as the metadata window takes
// it, without Qt: the project's texts, up to 20 remark lines and the crane-runway counts.

#include <array>
#include <cstdint>
#include <string>

#include "pendlor/foundation/UnitZentIni.h"

namespace pendlor::windows {

struct TAutoModeParams {
  std::u16string Location, Customer, VehicleCategory, VehicleType, VehicleManufacturer, NumberPlate;
  uint8_t RemLineCnt = 0;
  std::array<std::u16string, 21> RemLines{}; // 1..20
  std::array<uint16_t, 5> RefInCounts{}, RefOutCounts{}; // doors 1..4
  uint8_t InitialDirection = 0;
};

// Missing keys give '' and 0. The crane-runway section is read only for a crane-runway test; a
// count outside 0..65535 raises std::range_error, and the parameters are then left as read so far.
void ReadAutoModeParamsFrom(const foundation::TZentIniFile& file, bool craneRunwayTest, TAutoModeParams& params);

} // namespace pendlor::windows
