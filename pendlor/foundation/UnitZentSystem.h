#pragma once

// What every unit of the program takes for granted: the values that describe the running
// program and the PC, the data-folder rules, the program-wide flags, the command line, date
// and time stamps, and small file, IPv4 and buffer helpers. The waits that keep the event loop
// running are in UnitZentSystemWaits.h.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/VersionInfo.h"

namespace pendlor::foundation {

// ---- Program-wide values, set by InitializeUnitZentSystem in this order --------------------

extern std::u16string OSVersionStr;
extern std::u16string OSName;
extern bool IsWinNT;
extern bool IsWinXPOrLater;
extern std::u16string ProgFilesDDir;
extern std::u16string ExePath;
// Code that names these ProgramFolder and ProgramName means ExeDDir and ExeName.
extern std::u16string ExeDDir; // with a trailing "/"
extern std::u16string ExeName;
extern TDateTime ExeFileDate;
// Code that reads GetApplDataDDir as a value means ApplDataDDir (the folder routine of that
// name below computes it once at start).
extern std::u16string ApplDataDDir;
extern std::u16string UserDocsDDir;
extern std::unique_ptr<TVersionInfo> ExeVersionInfo;
extern TDateTime ProgramStartTime;
extern TStringList LocalIPAddressStrs;

// Written on the GUI thread, read by the CAN threads.
// Set by the busy window when the operator presses Escape or closes it; code that names it
// ProcessWinCancelled means this flag.
extern std::atomic<bool> ProcessCancelRequested;
// Owned by the main window: cleared when it is created, set when it has agreed to close
// (after its closing work) and when its creation fails. Code that names it ShutDownGoingOn
// means this flag.
extern std::atomic<bool> ProgramClosing;

// Build-time settings: the maker's folder for the program's data, and the letters of the two
// hidden one-letter switches.
extern const std::u16string CompanyFolderName;
extern const std::u16string ExpertModeSwitchLetter;
extern const std::u16string DeveloperSwitchLetter;

extern const uint32_t LightBackgroundColor; // $DFDFDF
extern const std::u16string EnglishMonthAbbrevs[12];

// Sets the values above from the system (the command line must be set first).
void InitializeUnitZentSystem();
void FinalizeUnitZentSystem();

// ---- Operating system ----------------------------------------------------------------------

struct TOsFacts {
  std::string release;    // the kernel release (uname)
  std::string prettyName; // PRETTY_NAME of os-release, "Linux" when it has none
};
// Where the facts come from; the default asks uname and reads /etc/os-release.
using OsFactsSource = std::function<std::optional<TOsFacts>()>;
void SetOsFactsSource(OsFactsSource source);
std::optional<TOsFacts> ReadSystemOsFacts();

// The release as OSVersion, the distribution's name and a blank (no service pack) as OSName.
void GetOSVersionInfo(std::u16string& osVersion, std::u16string& osName, bool& isWinNT, bool& isWinXPOrLater);
// The name of a Windows version by platform and version numbers.
std::u16string WindowsOSName(uint32_t major, uint32_t minor, bool ntPlatform);

// ---- Folders -------------------------------------------------------------------------------

inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_PROGRAM_FILES = 38;

// The installation prefix (program files), the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share) or documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents),
// created with its missing levels when create is set. Path is empty on failure, errorNo the
// errno (0 on success), -1 with exceptionMsg when the lookup raised.
void GetSpecialFolderPath(int folderId, bool create, int32_t& errorNo, std::u16string& path, std::u16string& exceptionMsg);
void GetWindowsProgDDir(std::u16string& dDir);
void GetApplDataDDir(std::u16string& dDir);
void GetUserDocsDDir(std::u16string& dDir);

// Raise std::system_error with the system's text on failure.
void GetWindowsUserName(std::u16string& name);
void GetWindowsComputerName(std::u16string& name);

// ---- Tick counter --------------------------------------------------------------------------

// Milliseconds of the monotonic clock as a 32-bit value that wraps; the source is injectable.
using TickSource = std::function<uint32_t()>;
void SetTickSource(TickSource source); // an empty source restores the system clock
uint32_t GetTickCount();
// Milliseconds since start, modulo 2^32.
inline uint32_t TicksSince(uint32_t start) { return GetTickCount() - start; }

// ---- Command line --------------------------------------------------------------------------

// Parameters 1..N of the program (argv[1..], UTF-8 on Linux).
void SetCmdLineParams(std::vector<std::u16string> params);
void SetCmdLineFromArgv(int argc, const char* const* argv);
const std::vector<std::u16string>& CmdLineParams();

bool IsCmdLineSwitchParam(std::u16string_view param, std::u16string_view name);
bool CmdLineExactSwitch(std::u16string_view name);
bool CmdLineBoolSwitch(std::u16string_view name, bool& value);
bool CmdLineSwitchOn(std::u16string_view name);
bool CmdLineBoolSwitchDef(std::u16string_view name, bool def);
bool CmdLineSepValue(std::u16string_view name, char16_t sep, std::u16string& value);
bool CmdLineAssignedValue(std::u16string_view name, std::u16string& value);
bool CmdLineIntValue(std::u16string_view name, int32_t& value);
bool CmdLineNextParamValue(std::u16string_view name, std::u16string& value);
std::u16string CmdLineAppendedValue(std::u16string_view name);
std::u16string CmdLineAppendedValueNoSign(std::u16string_view name);
// The appended value as written, for values that are paths (case counts on Linux).
std::u16string CmdLineAppendedValueAsGiven(std::u16string_view name, bool passOverSigns);
int32_t CmdLineAppendedInt(std::u16string_view name, int32_t def);
std::u16string CmdLineIPAddress(std::u16string_view name, const std::u16string& def);
// A port named by its device path ("/dev/ttyUSB0", a pseudo-terminal) keeps its case: Linux
// device names are case-sensitive. Both the command line and the ini readers follow this.
bool IsDevicePathName(std::u16string_view name);
void CmdLineComPortList(std::u16string_view name, TStringList& list);
void CmdLineBaudRateList(std::u16string_view name, TStringList& list);
bool CmdLineSwitchSequenceGiven(const std::vector<std::u16string>& words);
// Which of several matching parameters FindCmdLineFileByExt gives: the last one (the settings'
// rule) or the first one (the offline mode's lookup of a protocol or report file).
enum class TCmdLineFileOrder : uint8_t { LastMatch, FirstMatch };
bool FindCmdLineFileByExt(const std::vector<std::u16string>& exts, std::u16string& foundExt, std::u16string& foundPath,
                          TCmdLineFileOrder order = TCmdLineFileOrder::LastMatch);
bool ApplDataInExeDirSwitchGiven();
bool ShowDebugInfoSwitchGiven();
bool DeveloperModeSwitchGiven();
bool ExpertWordSwitchGiven();
bool ExpertModeSwitchGiven();
bool DeveloperWordSwitchGiven();

// ---- Date and time stamps (local time) -----------------------------------------------------

// The fixed German number and date settings, for stamps written with dots.
struct TFormatSettings {
  char16_t DateSeparator;
  char16_t TimeSeparator;
  char16_t ListSeparator;
  std::u16string ShortDateFormat, LongDateFormat, ShortTimeFormat, LongTimeFormat;
  std::u16string TimeAMString, TimePMString;
  char16_t DecimalSeparator;
  char16_t ThousandSeparator;
  int TwoDigitYearCenturyWindow;
  std::u16string CurrencyString;
  int CurrencyFormat, CurrencyDecimals, NegCurrFormat;
  std::u16string ShortMonthNames[12], LongMonthNames[12];
  std::u16string ShortDayNames[7], LongDayNames[7]; // Sunday first
};
extern const TFormatSettings GermanFormatSettings;

std::u16string TimeStampMs(TDateTime time);
std::u16string NowTimeStampMs();
std::u16string DateTimeToStamp(TDateTime time);
std::u16string NowDateTimeStamp();
void DateTimeToFileStampParts(TDateTime time, std::u16string& datePart, std::u16string& timePart);
void NowFileStampParts(std::u16string& datePart, std::u16string& timePart);
std::u16string NowFileStamp();
void NowBuildDateTimeStrs(std::u16string& timeStr, std::u16string& dateStr);
bool EnglishMonthIndex(std::u16string_view text, uint8_t& month);
bool IsValidBuildDateStr(std::u16string_view text);
bool IsValidBuildTimeStr(std::u16string_view text);
// "dd.mm.yyyy hh:nn:ss" and its shorter forms; 0 when the text is none.
TDateTime StampToDateTime(std::u16string_view text);
double SecondsBetween(TDateTime a, TDateTime b);

// ---- Files ---------------------------------------------------------------------------------

// Paths may end in a name pattern with "*" and "?", matched in the folder (names in order).
TDateTime FileDateOfPath(const std::u16string& path);
bool CreateDirsOfPath(const std::u16string& path);
bool FileMissingOrOlder(const std::u16string& path1, const std::u16string& path2);
std::u16string FirstFoundFileName(const std::u16string& pattern);
// Copies whole or not at all (through a temporary file beside the target), keeping the
// source's permissions and modification time.
bool CopyFileChecked(const std::u16string& src, const std::u16string& dst, bool failIfExists, std::u16string& errorText);
bool CopyFileReplacing(const std::u16string& src, const std::u16string& dst, std::u16string& errorText);
bool CopyFileInFolder(const std::u16string& path, const std::u16string& newName, bool failIfExists, std::u16string& errorText);
// What a copy does when its target exists. The copy routines' third argument means "fail if
// the target exists" in some callers' words and "overwrite" in others': the copy with a
// suffix takes this type, so that neither reading compiles by mistake.
enum class TExistingTarget : uint8_t { Fail, Overwrite };
bool CopyFileWithSuffix(const std::u16string& path, const std::u16string& suffix, TExistingTarget existing,
                        std::u16string& errorText);
bool CopyFileWithSuffix(const std::u16string& path, const std::u16string& suffix, bool, std::u16string& errorText) = delete;

// A sequential text file; failures raise std::system_error.
class TTextFile {
public:
  TTextFile() = default;
  ~TTextFile();
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  void Assign(const std::u16string& path);
  void Rewrite();
  void Write(std::string_view bytes);
  void Close();
  bool IsOpen() const { return fFile != nullptr; }
  const std::u16string& Path() const { return fPath; }

private:
  std::u16string fPath;
  std::FILE* fFile = nullptr;
};

void AssignTextFile(TTextFile& f, const std::u16string& path);
void RewriteTextFile(TTextFile& f, bool useUtf8);
void WriteTextEnc(TTextFile& f, std::u16string_view text, bool useUtf8);
void WriteLnTextEnc(TTextFile& f, std::u16string_view text, bool useUtf8);
void CloseTextFile(TTextFile& f);
// The text in UTF-8 or CP1252 (a character without a CP1252 form becomes "?").
std::string EncodeText(std::u16string_view text, bool useUtf8);
void AppendTextToFile(std::u16string_view text, const std::u16string& path, bool useUtf8);

// ---- IPv4 and local addresses --------------------------------------------------------------

// The IPv4 addresses of the PC's interfaces in interface order, loopback left out.
TStringList GetLocalIPAddressStrs();
bool IsValidIPv4Text(std::u16string_view text);
void SplitIPv4Bits(std::u16string& text, uint8_t& bits);
bool IsLocalIPAddressStr(std::u16string_view text);
uint32_t IPv4TextToLongWord(std::u16string_view text);
std::u16string LongWordToIPv4Text(uint32_t n);
bool IPv4AddToLastOctet(std::u16string_view text, uint32_t offset, std::u16string& res);

// ---- Buffers -------------------------------------------------------------------------------

bool CompareByteBuffers(const void* buf1, const void* buf2, uint32_t len, uint32_t& pos, uint8_t& byte1, uint8_t& byte2);

} // namespace pendlor::foundation
