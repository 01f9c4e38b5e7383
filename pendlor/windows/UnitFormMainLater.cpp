// Steps of the start-up and closing sequences that belong to the door panels. They are empty
// until those parts of the window come.
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

void TFormMain::EnableDoorPanel(int, bool) {}

} // namespace pendlor::windows
