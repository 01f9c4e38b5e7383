/*
 * Loads port names or baud rates into a combo box and selects a preset. Both initializers hand
 * their texts to FillComboBox, which replaces the box's entries and returns false for an empty
 * list.
 */
#include "pendlor/foundation/PortNamesAndRates.h"

#include <QComboBox>
#include <QString>
#include <algorithm>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::foundation {

bool FillComboBox(QComboBox& comboBox, const std::vector<std::u16string>& items, const std::u16string& preset) {
  comboBox.clear();
  for (const auto& item : items) comboBox.addItem(QString::fromStdU16String(item));
  const int index = comboBox.findText(QString::fromStdU16String(preset), Qt::MatchExactly);
  // A preset that is not listed selects the first entry, and an empty box gets -1, no selection.
  comboBox.setCurrentIndex(index >= 0 ? index : (comboBox.count() > 0 ? 0 : -1));
  return !items.empty();
}

bool TZentComPortNames::InitializeComboBoxComPort(QComboBox& comboBox, const std::u16string& presetComPort) const {
  return FillComboBox(comboBox, Items(), presetComPort);
}

bool TZentComBaudRateStrs::InitializeComboBoxComBaudRate(QComboBox& comboBox, const std::u16string& presetComBaudRateStr) const {
  std::vector<std::u16string> padded;
  for (const auto& item : Items()) padded.push_back(PadLeftWithBlanks(item, fMaxZentComBaudRateStrLen));
  // Blanks in front make text order follow number order: " 9600" sorts before "19200" because a
  // blank is below "1".
  std::stable_sort(padded.begin(), padded.end(), [](const auto& a, const auto& b) { return CompareText(a, b) < 0; });
  // The preset needs the same padding, or the exact match would miss it.
  return FillComboBox(comboBox, padded, PadLeftWithBlanks(presetComBaudRateStr, fMaxZentComBaudRateStrLen));
}

} // namespace pendlor::foundation
