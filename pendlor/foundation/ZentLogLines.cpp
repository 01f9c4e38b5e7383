/*
 * Collects the log of one program run as UTF-16 lines in memory and writes it to disk in a single
 * append. Text comes in through AddLine, which flattens it, or AddRawLine, which does not; the
 * header lines take the raw way and also set the log file's folder and name.
 * AdaptExistingZentLogFile and WriteLogFile work on that path, so it must be set before either
 * runs. Adapting belongs before the append, or one file could hold two encodings.
 */
#include "pendlor/foundation/ZentLogLines.h"

#include <exception>
#include <stdexcept>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

namespace {

constexpr size_t ReservedLines = 100000;

std::u16string ErrorText(const std::exception& e) { return zent::platform::fromUtf8(e.what()); }

} // namespace

TZentLogLines::TZentLogLines() { fLines.reserve(ReservedLines); }

bool TZentLogLines::AddLine(std::u16string_view logLine) {
  if (logLine.empty()) return false;
  std::u16string flat;
  FlattenLogLine(logLine, flat);
  fLines.push_back(std::move(flat));
  return true;
}

void TZentLogLines::AddRawLine(std::u16string logLine) { fLines.push_back(std::move(logLine)); }

void TZentLogLines::AddHeaderLines() {
  // A name that cannot be read is logged with its error and replaced.
  auto readName = [this](void (*get)(std::u16string&), const char16_t* replacement) {
    std::u16string name;
    try {
      get(name);
    } catch (const std::exception& e) {
      // Both names are read before the first header line is added, so an error line stands ahead
      // of the header line that holds the replacement.
      AddRawLine(ErrorText(e));
      name = replacement;
    }
    return name;
  };
  const std::u16string userName = readName(GetWindowsUserName, u"unknown user");
  const std::u16string computerName = readName(GetWindowsComputerName, u"unknown computer");
  AddRawLine(DateTimeToStamp(ProgramStartTime) + u", " + userName + u" @ " + computerName + u", " + u"OS version " +
             OSVersionStr + u" " + OSName);
  AddRawLine(CommandLineText());
  // Without version information the product version is empty, and two blanks stand between the
  // program name and the date.
  AddRawLine(ExeName + u" " + (ExeVersionInfo ? ExeVersionInfo->ProductVersion() : std::u16string()) + u" " +
             DateTimeToStamp(ExeFileDate));
  AddRawLine(ApplDataDDir);
  AddRawLine(UserDocsDDir);
  // An empty data folder leaves the log folder as it was, while the file name is set in either
  // case.
  SetLogFileDDir(ApplDataDDir);
  fLogFileName = ExeName + u".log";
}

void TZentLogLines::SetLogFileDDir(std::u16string_view dDir) {
  if (dDir.empty()) return;
  fLogFileDDir = dDir;
  // LogFilePath joins folder and name without a separator, so the delimiter has to be here:
  // "C:/Data" becomes "C:/Data/". The early return above makes back() valid.
  if (!IsPathDelimiter(fLogFileDDir.back())) fLogFileDDir += u'/';
}

void TZentLogLines::AdaptExistingZentLogFile() {
  const std::u16string path = LogFilePath();
  if (path.empty() || !FileExists(path)) return;
  try {
    const std::string bytes = ReadFileBytes(path);
    size_t markLength = 0;
    fEncoding = DetectByteOrderMark(bytes, TTextEncoding::Ansi, markLength);
    // A file found as Utf16LE while UTF-8 is wanted goes on from here: "App.log" is copied to
    // "App_UTF-16-LE.log" and then rewritten.
    if ((fEncoding == TTextEncoding::Utf8 && fUseUtf8) || (fEncoding == TTextEncoding::Ansi && !fUseUtf8)) return;
    std::u16string errorText;
    const std::u16string copyName = FileNameWithoutExt(fLogFileName) + EncodingSuffix(fEncoding) + u".log";
    // The copy must exist before the original is overwritten; a failed copy throws, and the
    // original stays untouched.
    if (!CopyFileReplacing(path, fLogFileDDir + copyName, errorText)) throw std::runtime_error(zent::platform::toUtf8(errorText));
    const TTextEncoding wanted = fUseUtf8 ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
    const std::u16string text = DecodeText(std::string_view(bytes).substr(markLength), fEncoding);
    WriteFileWhole(path, ByteOrderMark(wanted) + EncodeTextAs(text, wanted));
    // Set only after the write, so that after a failed copy or write Encoding() still tells what
    // was found in the file.
    fEncoding = wanted;
  } catch (const std::exception& e) {
    ShowInformationBox(u"FormZentLog.AdaptExistingZentLogFile: " + ErrorText(e));
  }
}

std::u16string TZentLogLines::Text() const {
  std::u16string text;
  // Reserves the final size up front so that appending does not reallocate: two lines of 10 and 20
  // characters give 64 + 12 + 22 = 98.
  size_t size = 64;
  for (const auto& line : fLines) size += line.size() + 2;
  text.reserve(size);
  for (const auto& line : fLines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

void TZentLogLines::WriteLogFile() const {
  // The closing text goes into this local copy only, and the kept lines are not cleared: a second
  // call would append the whole run again.
  std::u16string text = Text();
  text += NowDateTimeStamp() + u" Terminated\r\n\r\n";
  AppendTextToFile(text, LogFilePath(), fUseUtf8);
}

std::u16string EncodingSuffix(TTextEncoding encoding) {
  switch (encoding) {
  case TTextEncoding::Ascii: return u"_ASCII";
  case TTextEncoding::Utf16BE: return u"_UTF-16-BE";
  case TTextEncoding::Ansi: return u"_ANSI";
  case TTextEncoding::Utf16LE: return u"_UTF-16-LE";
  case TTextEncoding::Utf7: return u"_UTF7";
  case TTextEncoding::Utf8: return u"_UTF8";
  default: return u"_Unknown";
  }
}

std::u16string CommandLineText() {
  std::u16string text;
  auto add = [&](const std::u16string& arg) {
    if (!text.empty()) text += u' ';
    // A blank decides about the quotes: -v stays bare, C:/My App/a.exe is quoted.
    if (arg.find(u' ') == std::u16string::npos) text += arg;
    else text += u'"' + arg + u'"';
  };
  add(ExePath);
  for (const auto& param : CmdLineParams()) add(param);
  return text;
}

} // namespace pendlor::foundation
