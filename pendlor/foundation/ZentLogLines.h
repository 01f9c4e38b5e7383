#pragma once

// The lines of the program's running log and its log file, apart from the window that shows
// them.

#include <string>
#include <string_view>
#include <vector>

#include "pendlor/foundation/TextEncoding.h"

namespace pendlor::foundation {

class TZentLogLines {
public:
  // Reserves room for the lines of a long run (not a limit).
  TZentLogLines();

  // An empty line is dropped; CR LF and LF CR become blanks. True when the line was added.
  bool AddLine(std::u16string_view logLine);
  // Adds the line as it is.
  void AddRawLine(std::u16string logLine);
  // The five header lines of a run (start, user, computer and OS; the command line; program,
  // version and date; the data and documents folders), and sets the log file's folder and
  // name from the program's values. A user or computer name that cannot be read is logged
  // with its error and replaced.
  void AddHeaderLines();
  const std::vector<std::u16string>& Lines() const { return fLines; }
  // Every line kept, each ended by CR LF: the log window's whole text, also while the
  // window has never been shown.
  std::u16string Text() const;

  const std::u16string& LogFileDDir() const { return fLogFileDDir; }
  // Adds a trailing delimiter; an empty folder is ignored.
  void SetLogFileDDir(std::u16string_view dDir);
  const std::u16string& LogFileName() const { return fLogFileName; }
  void SetLogFileName(std::u16string name) { fLogFileName = std::move(name); }
  std::u16string LogFilePath() const { return fLogFileDDir.empty() ? std::u16string() : fLogFileDDir + fLogFileName; }
  bool UseUtf8() const { return fUseUtf8; }
  void SetUseUtf8(bool useUtf8) { fUseUtf8 = useUtf8; }
  TTextEncoding Encoding() const { return fEncoding; }

  // Makes an existing log file fit the wanted encoding before this run is appended: a file
  // in another encoding is copied aside under a name with the encoding's suffix, then
  // rewritten whole in the wanted encoding. Errors are shown in a box.
  void AdaptExistingZentLogFile();
  // Appends the run: every line, the " Terminated" line and an empty line, each ended by CR
  // LF; a new UTF-8 file starts with its mark. Raises std::system_error.
  void WriteLogFile() const;

private:
  std::vector<std::u16string> fLines;
  std::u16string fLogFileDDir;
  std::u16string fLogFileName;
  bool fUseUtf8 = false;
  TTextEncoding fEncoding = TTextEncoding::Ansi;
};

// The suffix of the copy of a log file found in an encoding ("_UTF8", "_ANSI", ...).
std::u16string EncodingSuffix(TTextEncoding encoding);
// The program's command line: its path and arguments joined by blanks, each argument that
// holds a blank in double quotes.
std::u16string CommandLineText();

} // namespace pendlor::foundation
