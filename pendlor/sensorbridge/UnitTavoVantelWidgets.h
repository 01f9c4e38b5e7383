#pragma once

// The bridge's pieces that need Qt: the driver-type combo box, the busy window of a driver
// start, and the fixed waits that keep the event loop running.

#include <cstdint>
#include <string>

#include "pendlor/sensorbridge/UnitTavoVantel.h"

class QComboBox;

namespace pendlor::sensorbridge {

// Adds the type's display name with the type as the item's data.
void AddVantelDriverTypeItem(QComboBox* comboBox, TVantelDriverTypes driverType);
// The selected item's type into the settings' interrogation flags; sadUnknown without a
// selection or with data that is not a type 1..4.
void ApplyVantelDriverTypeOfComboBox(QComboBox* comboBox);
// The busy window with the type's name and its option texts, shown before the message loop
// runs once.
void ShowVantelDriverProcessWin(TVantelDriverTypes driverType, const TVantelUdpDriverOptions& udpOptions,
                                const TVantelCanDriverOptions& canOptions, const std::u16string& processName,
                                const std::u16string& portName);
// One of the bridge's fixed waits, in its production length (scaled for tests).
void VantelFixedWait(uint32_t ms);

} // namespace pendlor::sensorbridge
