#pragma once

// The library's count, sensor-status and function-area-status lists read into the program's
// records, entry k of a list into entry k + 1 of the record. Each gives false, and a record
// with no entries, when the list holds more entries than the record can.

#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/sensorbridge/Vantel.h"

namespace pendlor::sensorbridge {

// An entry is valid when its category is below 255 (the id that stands for all categories).
bool ReadVantelCountList(const zent_CountList* list, foundation::TTavo5CountData& countData);
bool ReadVantelSensorStatusSet(const zent_SensorStatusSet* set, foundation::TTavo5SenStatuses& senStatuses);
bool ReadVantelFAStatusList(const zent_FunctionAreaStatusList* list, foundation::TTavo5FAStatuses& faStatuses);

} // namespace pendlor::sensorbridge
