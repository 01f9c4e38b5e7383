// The main window with an analyzer: the query dialog's analyzer and the analyzer branches of the
// ride.
#include "pendlor/windows/UnitFormMain.h"

#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"

namespace pendlor::windows {

const analyzer::TTavoAna* TFormMain::QueryDialogAnalyzer() const {
  if (!fFormAnaQueryOptions) return nullptr;
  if (fCanMode) return fFormAnaQueryOptions->TavoAnaCan();
  return fFormAnaQueryOptions->TavoAnaCom();
}

} // namespace pendlor::windows
