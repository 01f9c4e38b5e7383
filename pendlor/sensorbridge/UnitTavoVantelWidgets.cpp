/*
 * Ties the bridge's driver types and waits to Qt. A type travels as the int data of a combo box
 * item: it is stored there when the item is added, then read back, checked and handed to the
 * settings. The busy window and the fixed wait let events run while the caller is held up.
 */
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QString>
#include <QVariant>

#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::sensorbridge {

void AddVantelDriverTypeItem(QComboBox* comboBox, TVantelDriverTypes driverType) {
  if (comboBox == nullptr) return;
  comboBox->addItem(QString::fromStdU16String(VantelDriverTypeName(driverType)), QVariant(static_cast<int>(driverType)));
}

void ApplyVantelDriverTypeOfComboBox(QComboBox* comboBox) {
  // Passed on even when no check succeeds, so a null box or an empty selection also replaces the
  // earlier setting.
  TVantelDriverTypes type = sadUnknown;
  const int index = comboBox != nullptr ? comboBox->currentIndex() : -1;
  if (index >= 0) {
    bool ok = false;
    const int value = comboBox->itemData(index).toInt(&ok);
    // Checked before the cast, so a number outside the known types never becomes one.
    if (ok && value >= sadNOLF && value <= HighestVantelDriverType) type = static_cast<TVantelDriverTypes>(value);
  }
  SetIniInterrogationToDriverType(type);
}

void ShowVantelDriverProcessWin(TVantelDriverTypes driverType, const TVantelUdpDriverOptions& udpOptions,
                                const TVantelCanDriverOptions& canOptions, const std::u16string& processName,
                                const std::u16string& portName) {
  foundation::ShowProcessWin(foundation::ExeName, processName, true);
  std::u16string params;
  for (const auto& text : VantelDriverOptionTexts(driverType, udpOptions, canOptions, portName))
    params += (params.empty() ? u"" : u", ") + text;
  foundation::UpdateProcessWin(VantelDriverTypeName(driverType), params);
  QCoreApplication::processEvents();
}

void VantelFixedWait(uint32_t ms) {
  // The notification gets the unscaled length; only the delay is scaled.
  NotifyVantelWait(ms);
  foundation::DelayWithMessages(VantelScaledWaitMs(ms));
}

} // namespace pendlor::sensorbridge
