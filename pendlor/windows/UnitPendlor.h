#pragma once

// The program's main block and the lookup of an offline protocol or report file named on the
// command line.

#include <cstdint>
#include <string>

namespace pendlor::windows {

// The direction of the next crane-runway reference count.
enum TCraneRunwayTestDirection : uint8_t { crtdInOnly = 0, crtdOutOnly = 1 };

// The first parameter ending in ".plr" or ".csv" (any case) that names an existing file: a CSV
// file is a report; a ".plr" file counts only when it is named exactly "Protocol.plr".
bool GetOfflineFileFromCmdLine(std::u16string& path, bool& isCsv);
bool GetOfflineFilePath(std::u16string& path);
bool OfflineFileGiven();

// Shows the splash (when the settings ask for it), creates the main window and runs the event
// loop; the application object and the units' start-up are the caller's. Gives the loop's
// exit code.
int PendlorMain();

} // namespace pendlor::windows
