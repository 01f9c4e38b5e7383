#pragma once

// The file in which the function-area selection remembers its choice per sensor: one section
// per sensor, named by its number, the current sensors first and then the sensors seen in
// earlier selections that are absent now. A sensor is known by its product name and device
// number, compared exactly. Needs no Qt, so that the fuzz build reads it too.

#include <string>
#include <vector>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"

namespace pendlor::windows {

inline constexpr std::u16string_view Tavo5FASelectionTableFileName = u"Tavo5FASelectionTable.txt";

// One section of the file as it is kept for a sensor that is absent.
struct TTavo5FASelectionEntry {
  sensorbridge::TSensorData Data;
  bool Selected = false;
};

// The flags of the sensors preset from the file's sections in file order: a section's Selected
// "0" or "1" sets the flag of the first sensor with its name and number; any other value leaves
// it. The flags must already be sized and set.
void ApplyTavo5FASelectionTable(const foundation::TZentIniFile& file,
                                const sensorbridge::TVantelSensorDataList& sensors,
                                sensorbridge::TVantelSensorIncludeFlagList& flags);

// The file's new content: the current sensors as sections "1".."n" with their flags, then the
// sections of the other sensors in file order, renumbered. Every earlier section is replaced.
void UpdateTavo5FASelectionTable(foundation::TZentIniFile& file, const sensorbridge::TVantelSensorDataList& sensors,
                                 const sensorbridge::TVantelSensorIncludeFlagList& flags);

// The sections of sensors that are not among the given ones, in file order.
std::vector<TTavo5FASelectionEntry> KeptTavo5FASelectionEntries(const foundation::TZentIniFile& file,
                                                                const sensorbridge::TVantelSensorDataList& sensors);

} // namespace pendlor::windows
