// The parts of the settings unit that need Qt: the combo-box helper and the start-up, whose
// language choice is a dialog.

#include <QComboBox>

#include "pendlor/foundation/UnitFormTavoLanguageChoice.h"
#include "pendlor/foundation/UnitTavoIni.h"

namespace pendlor::foundation {

bool TTavoIni::FillComboBoxWithNumbers(QComboBox* box, uint8_t lo, uint8_t hi, uint8_t selected) {
  box->clear();
  if (hi < lo) return false;
  for (int n = lo; n <= hi; ++n) box->addItem(QString::number(n));
  box->setCurrentIndex(selected >= lo && selected <= hi ? selected - lo : 0);
  return true;
}

void InitializeUnitTavoIni() {
  FillComBaudRateStrs();
  TavoIni = std::make_unique<TTavoIni>();
  if (TavoIni->LanguageSupport) ChooseProgramLanguage();
}

void FinalizeUnitTavoIni() {
  TavoIni.reset();
  ComBaudRateStrs.Clear();
}

} // namespace pendlor::foundation
