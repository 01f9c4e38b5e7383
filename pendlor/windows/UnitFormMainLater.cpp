// Steps of the start-up and closing sequences that belong to the ride's grid and files, its
// start and stop, and the door panels. They are empty until those parts of the window come.
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

void TFormMain::ClearProtocolsAndGrid() {}
void TFormMain::EnableCountGrid() {}
bool TFormMain::WriteProtocolAndReport(std::u16string& errorText) {
  errorText.clear();
  return true;
}
bool TFormMain::LoadProtocolAndLog() { return false; }
bool TFormMain::LoadReportCsvAndLog() { return false; }
void TFormMain::ResetRideState() {}
void TFormMain::StopTestRide() {}
void TFormMain::SetAllFAStatusStopped() {}
void TFormMain::EnableDoorPanel(int, bool) {}
void TFormMain::WriteUserLogToTextFile(const std::u16string&) {}

} // namespace pendlor::windows
