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

// Whether somebody is at the screen. Automatic: one ride run by itself ("/auto" without an
// offline file), every box answered unattended from the run's first to its last.
enum class TRunMode : uint8_t { Attended, Automatic };
// What the command line asks for; `main` decides it once and hands it down.
TRunMode RunModeFromCmdLine();

// Shows the splash (when the settings ask for it), creates the main window in the run mode and
// runs the event loop; the application object, the units' start-up and the unattended boxes of
// an automatic run are the caller's. Gives the loop's exit code; after a request to end (below)
// outside automatic mode, 128 + its signal number.
int PendlorMain(TRunMode runMode);

// The operating system asks the program to end (SIGTERM, SIGINT or SIGHUP), on the GUI thread:
// the event loop is left as soon as every handler and wait that runs in it has returned, and the
// main window is closed then as the user closes it (PendlorMain). From here on nobody is
// expected at the screen: every box is answered as one left alone. Later calls do nothing.
void TerminationRequested(int signalNumber, const std::u16string& signalName);
// A later request ends the program at once; an automatic run's caller is told so in "Result"
// and "Error Text" unless the run's end was told already. Any thread.
void TerminationLastWords(const std::u16string& signalName);
// The program's very end: boxes are shown again (for the units' finalisations' order).
void EndTerminationRequest();

} // namespace pendlor::windows
