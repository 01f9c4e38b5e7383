// Steps of the start-up and closing sequences that belong to the ride's start and stop and the
// automatic mode. They are empty until those parts of the window come.
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

void TFormMain::ReadAutoModeMainParams() {}
void TFormMain::WriteAutoModeRunning() {}

} // namespace pendlor::windows
