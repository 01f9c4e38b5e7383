#include "pendlor/foundation/UnitZentSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "pendlor/foundation/PortNamesAndRates.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "platform/process/Utf16.h"

#ifndef ZENT_COMPANY_FOLDER_NAME
#define ZENT_COMPANY_FOLDER_NAME "Zent"
#endif
#ifndef ZENT_INSTALL_PREFIX
#define ZENT_INSTALL_PREFIX "/usr/local"
#endif
#ifndef ZENT_EXPERT_MODE_SWITCH
#define ZENT_EXPERT_MODE_SWITCH "X"
#endif
#ifndef ZENT_DEVELOPER_SWITCH
#define ZENT_DEVELOPER_SWITCH "Z"
#endif

namespace pendlor::foundation {

using zent::platform::fromUtf8;
using zent::platform::toUtf8;
namespace fs = std::filesystem;

std::u16string OSVersionStr;
std::u16string OSName;
bool IsWinNT = false;
bool IsWinXPOrLater = false;
std::u16string ProgFilesDDir;
std::u16string ExePath;
std::u16string ExeDDir;
std::u16string ExeName;
TDateTime ExeFileDate;
std::u16string ApplDataDDir;
std::u16string UserDocsDDir;
std::unique_ptr<TVersionInfo> ExeVersionInfo;
TDateTime ProgramStartTime;
TStringList LocalIPAddressStrs;
std::atomic<bool> ProcessCancelRequested{false};
std::atomic<bool> ProgramClosing{false};

const std::u16string CompanyFolderName = fromUtf8(ZENT_COMPANY_FOLDER_NAME);
const std::u16string ExpertModeSwitchLetter = fromUtf8(ZENT_EXPERT_MODE_SWITCH);
const std::u16string DeveloperSwitchLetter = fromUtf8(ZENT_DEVELOPER_SWITCH);
const uint32_t LightBackgroundColor = 0xDFDFDF;
const std::u16string EnglishMonthAbbrevs[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

const TFormatSettings GermanFormatSettings = {
    u'.', u':', u';', u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"hh:mm", u"hh:mm:ss", u"", u"", u',', u'.', 50, u"\u20AC", 3, 2, 8,
    {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
    {u"Januar", u"Februar", u"M\u00E4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
     u"November", u"Dezember"},
    {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"},
    {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"}};

namespace {

// Paths as the file system takes them: UTF-8, with "\" read as "/".
std::string SystemPath(std::u16string_view path) {
  std::string p = toUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::u16string IncludeTrailingDelimiter(std::u16string s) {
  if (!s.empty() && !IsPathDelimiter(s.back())) s += u'/';
  return s;
}

std::u16string Digits(int value, int width) { return PadLeftWithZeros(IntToStr(value), width); }

// ---- Operating system ----

OsFactsSource& osFactsSource() {
  static OsFactsSource source;
  return source;
}

std::string OsReleaseValue(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// ---- Folders ----

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return {};
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs: "$HOME/..." or an absolute path, else empty.
std::string XdgDocumentsFolder(const std::string& home) {
  std::string config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') config = c;
  else config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) return home + value.substr(5);
    return value.front() == '/' ? value : std::string();
  }
  return {};
}

std::string SpecialFolder(int folderId, int32_t& errorNo) {
  if (folderId == CSIDL_PROGRAM_FILES) return ZENT_INSTALL_PREFIX;
  const std::string home = HomeFolder();
  if (folderId == CSIDL_APPDATA) {
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/') return d;
    if (!home.empty()) return home + "/.local/share";
  } else if (folderId == CSIDL_PERSONAL) {
    const std::string docs = home.empty() ? std::string() : XdgDocumentsFolder(home);
    if (!docs.empty()) return docs;
    if (!home.empty()) return home + "/Documents";
  } else {
    errorNo = EINVAL;
    return {};
  }
  errorNo = ENOENT;
  return {};
}

void ShowFolderDebugInfo(const char16_t* head, const std::u16string& path, int32_t errorNo, const std::u16string& exceptionMsg) {
  if (!ShowDebugInfoSwitchGiven()) return;
  ShowInformationBox(std::u16string(head) + path + u"\r\n" + u"Error no.: " + IntToHexMin(errorNo) + u"\r\n" +
                     u"Exception message: " + exceptionMsg);
}

// The data-folder rule shared by the application-data and documents folders.
void GetDataDDir(int folderId, const char16_t* debugHead, std::u16string& dDir) {
  dDir = ExeDDir;
  if (!IsWinXPOrLater || ApplDataInExeDirSwitchGiven()) return;
  int32_t errorNo = 0;
  std::u16string folder, exceptionMsg, candidate;
  try {
    GetSpecialFolderPath(folderId, true, errorNo, folder, exceptionMsg);
    if (!folder.empty()) {
      candidate = IncludeTrailingDelimiter(folder) + CompanyFolderName + u"/";
      const std::u16string marker = CompanyFolderName + u"/";
      if (const size_t at = ExeDDir.find(marker); at != std::u16string::npos) candidate += ExeDDir.substr(at + marker.size());
      std::error_code ec;
      fs::create_directories(SystemPath(candidate), ec);
      if (fs::is_directory(SystemPath(candidate), ec)) dDir = candidate;
    }
  } catch (const std::exception& e) {
    errorNo = -1;
    exceptionMsg = fromUtf8(e.what());
  }
  ShowFolderDebugInfo(debugHead, candidate, errorNo, exceptionMsg);
}

// ---- Tick counter ----

TickSource& tickSource() {
  static TickSource source;
  return source;
}

uint32_t SystemTickCount() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// ---- Command line ----

std::vector<std::u16string>& cmdLine() {
  static std::vector<std::u16string> params;
  return params;
}

// Every absolute path begins with "/": a parameter that names an existing file or folder is
// never taken for a switch.
bool NamesExistingPath(std::u16string_view param) {
  std::error_code ec;
  return fs::exists(toUtf8(param), ec);
}

bool CanBeSwitch(std::u16string_view param) {
  return !param.empty() && (param[0] == u'/' || param[0] == u'-') && !NamesExistingPath(param);
}

bool AnySwitch(std::u16string_view name) {
  return std::any_of(cmdLine().begin(), cmdLine().end(), [&](const auto& p) { return IsCmdLineSwitchParam(p, name); });
}

std::u16string AppendedValue(std::u16string_view name, bool passOverSigns, bool upperCase = true) {
  for (const auto& p : cmdLine()) {
    if (p.size() < name.size() + 1 || !CanBeSwitch(p)) continue;
    if (!IsCmdLineSwitchParam(std::u16string_view(p).substr(0, name.size() + 1), name)) continue;
    const std::u16string_view given = std::u16string_view(p).substr(name.size() + 1);
    const std::u16string rest = UpperCase(given);
    if (passOverSigns && (rest.empty() || rest == u"+" || rest == u"-")) continue;
    return upperCase ? rest : std::u16string(given);
  }
  return {};
}

// ---- Stamps ----

TDateTimeParts PartsOf(TDateTime time) { return DecodeDateTime(time); }

std::u16string TimeSep() { return std::u16string(1, u':'); }

bool AllDigits(std::u16string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// ---- Files ----

bool HasWildcards(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

bool WildcardMatch(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*") return true;
  size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The paths that match, in name order.
std::vector<std::string> MatchingPaths(const std::u16string& path) {
  const std::u16string name = ExtractFileName(path);
  if (name.empty()) return {};
  std::error_code ec;
  if (!HasWildcards(name)) {
    if (fs::exists(fs::symlink_status(SystemPath(path), ec))) return {SystemPath(path)};
    return {};
  }
  const std::u16string folder = ExtractFilePath(path);
  const std::string dir = folder.empty() ? std::string(".") : SystemPath(folder);
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (WildcardMatch(fromUtf8(it->path().filename().string()), name)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  for (auto& n : names) n = folder.empty() ? n : SystemPath(folder) + (SystemPath(folder).back() == '/' ? "" : "/") + n;
  return names;
}

std::optional<TDateTime> ModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return LocalDateTimeOf(st.st_mtim);
}

[[noreturn]] void RaiseErrno(int error) { throw std::system_error(error ? error : EIO, std::generic_category()); }

// Copies through a temporary file beside the target; the errno of the first failure, 0 on success.
int CopyWhole(const std::string& src, const std::string& dst, bool failIfExists) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
    ::close(in);
    return error;
  }
  std::string temp = dst + ".copyXXXXXX";
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) error = errno;
      else done += w;
    }
    if (error) break;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!error && (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0)) error = errno;
  if (::close(out) != 0 && !error) error = errno;
  ::close(in);
  if (!error) {
    if (failIfExists) {
      if (::link(temp.c_str(), dst.c_str()) != 0) error = errno;
    } else if (::rename(temp.c_str(), dst.c_str()) != 0) {
      error = errno;
    }
  }
  ::unlink(temp.c_str());
  return error;
}

// ---- IPv4 ----

// The four octets of a strict dotted-decimal address: no leading zeros, each 0..255.
bool ParseIPv4(std::u16string_view text, uint32_t& number) {
  number = 0;
  size_t i = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (i >= text.size() || text[i] != u'.') return false;
      ++i;
    }
    const size_t start = i;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - start < 3) value = value * 10 + (text[i++] - u'0');
    const size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == u'0')) return false;
    if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') return false;
    number = (number << 8) | value;
  }
  return i == text.size();
}

} // namespace

// ---- Start-up ----

void InitializeUnitZentSystem() {
  GetOSVersionInfo(OSVersionStr, OSName, IsWinNT, IsWinXPOrLater);
  GetWindowsProgDDir(ProgFilesDDir);
  std::error_code ec;
  ExePath = fromUtf8(fs::read_symlink("/proc/self/exe", ec).string());
  ExeDDir = ExtractFilePath(ExePath);
  ExeName = FileNameWithoutExt(ExtractFileName(ExePath));
  ExeFileDate = FileDateOfPath(ExePath);
  GetApplDataDDir(ApplDataDDir);
  GetUserDocsDDir(UserDocsDDir);
  ExeVersionInfo = std::make_unique<TVersionInfo>(ExePath);
  ProgramStartTime = NowDateTime();
  LocalIPAddressStrs = GetLocalIPAddressStrs();
}

void FinalizeUnitZentSystem() {
  ExeVersionInfo.reset();
  LocalIPAddressStrs.Clear();
}

// ---- Operating system ----

void SetOsFactsSource(OsFactsSource source) { osFactsSource() = std::move(source); }

std::optional<TOsFacts> ReadSystemOsFacts() {
  struct utsname names {};
  if (uname(&names) != 0) return std::nullopt;
  TOsFacts facts{names.release, OsReleaseValue("/etc/os-release", "PRETTY_NAME")};
  if (facts.prettyName.empty()) facts.prettyName = OsReleaseValue("/usr/lib/os-release", "PRETTY_NAME");
  if (facts.prettyName.empty()) facts.prettyName = "Linux";
  return facts;
}

void GetOSVersionInfo(std::u16string& osVersion, std::u16string& osName, bool& isWinNT, bool& isWinXPOrLater) {
  osVersion.clear();
  osName = u"Unknown Windows";
  isWinNT = false;
  isWinXPOrLater = false;
  const auto facts = osFactsSource() ? osFactsSource()() : ReadSystemOsFacts();
  if (!facts) return;
  osVersion = fromUtf8(facts->release);
  // The name is followed by a blank and the (empty) service-pack text.
  osName = fromUtf8(facts->prettyName) + u" ";
  isWinNT = true;
  isWinXPOrLater = true;
}

std::u16string WindowsOSName(uint32_t major, uint32_t minor, bool ntPlatform) {
  if (!ntPlatform) return u"legacy Windows";
  if (major == 5) {
    if (minor == 0) return u"Microsoft Windows 2000";
    if (minor == 1) return u"Microsoft Windows XP";
    if (minor == 2) return u"Microsoft Windows XP Professional x64 Edition";
    return u"Unknown Windows";
  }
  if (major == 6) {
    static const char16_t* const names[] = {u"Microsoft Windows Vista", u"Microsoft Windows 7", u"Microsoft Windows 8",
                                            u"Microsoft Windows 8.1"};
    return minor <= 3 ? names[minor] : u"Unknown Windows";
  }
  if (major == 10) return u"Microsoft Windows 10";
  return u"legacy Windows";
}

// ---- Folders ----

void GetSpecialFolderPath(int folderId, bool create, int32_t& errorNo, std::u16string& path, std::u16string& exceptionMsg) {
  errorNo = 0;
  path.clear();
  exceptionMsg.clear();
  try {
    const std::string folder = SpecialFolder(folderId, errorNo);
    if (folder.empty()) return;
    std::error_code ec;
    if (create) fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
      errorNo = ec ? ec.value() : ENOTDIR;
      return;
    }
    path = fromUtf8(folder);
  } catch (const std::exception& e) {
    errorNo = -1;
    exceptionMsg = fromUtf8(e.what());
    path.clear();
  }
}

void GetWindowsProgDDir(std::u16string& dDir) {
  int32_t errorNo = 0;
  std::u16string exceptionMsg;
  GetSpecialFolderPath(CSIDL_PROGRAM_FILES, true, errorNo, dDir, exceptionMsg);
  dDir = IncludeTrailingDelimiter(dDir);
  ShowFolderDebugInfo(u"GetWindowsProgDDir:\r\n\r\nSHGetSpecialFolderPath(CSIDL_PROGRAM_FILES) = ", dDir, errorNo, exceptionMsg);
}

void GetApplDataDDir(std::u16string& dDir) {
  GetDataDDir(CSIDL_APPDATA, u"GetApplDataDDir:\r\n\r\nSHGetSpecialFolderPath(CSIDL_APPDATA) = ", dDir);
}

void GetUserDocsDDir(std::u16string& dDir) {
  GetDataDDir(CSIDL_PERSONAL, u"GetUserDocsDDir:\r\n\r\nSHGetSpecialFolderPath(CSIDL_PERSONAL) = ", dDir);
}

void GetWindowsUserName(std::u16string& name) {
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buffer(16384);
  const int error = getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result);
  if (error != 0 || !result) RaiseErrno(error ? error : ENOENT);
  name = fromUtf8(result->pw_name);
}

void GetWindowsComputerName(std::u16string& name) {
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) RaiseErrno(errno);
  name = fromUtf8(host);
}

// ---- Tick counter ----

void SetTickSource(TickSource source) { tickSource() = std::move(source); }

uint32_t GetTickCount() { return tickSource() ? tickSource()() : SystemTickCount(); }

// ---- Command line ----

void SetCmdLineParams(std::vector<std::u16string> params) { cmdLine() = std::move(params); }

void SetCmdLineFromArgv(int argc, const char* const* argv) {
  std::vector<std::u16string> params;
  for (int i = 1; i < argc; ++i) params.push_back(fromUtf8(argv[i]));
  SetCmdLineParams(std::move(params));
}

const std::vector<std::u16string>& CmdLineParams() { return cmdLine(); }

bool IsCmdLineSwitchParam(std::u16string_view param, std::u16string_view name) {
  if (param.empty() || name.empty() || !CanBeSwitch(param)) return false;
  return UpperCase(param.substr(1)) == UpperCase(name);
}

bool CmdLineExactSwitch(std::u16string_view name) { return AnySwitch(name); }

bool CmdLineBoolSwitch(std::u16string_view name, bool& value) {
  const bool on = AnySwitch(name) || AnySwitch(std::u16string(name) + u"+");
  const bool off = AnySwitch(std::u16string(name) + u"-");
  if (off) value = false;
  else if (on) value = true;
  return on || off;
}

bool CmdLineSwitchOn(std::u16string_view name) {
  bool value = false;
  CmdLineBoolSwitch(name, value);
  return value;
}

bool CmdLineBoolSwitchDef(std::u16string_view name, bool def) {
  bool value = def;
  CmdLineBoolSwitch(name, value);
  return value;
}

bool CmdLineSepValue(std::u16string_view name, char16_t sep, std::u16string& value) {
  value.clear();
  for (const auto& p : cmdLine()) {
    const size_t at = p.find(sep);
    if (at == std::u16string::npos || !CanBeSwitch(p)) continue;
    if (!IsCmdLineSwitchParam(std::u16string_view(p).substr(0, at), name)) continue;
    value = p.substr(at + 1);
    return true;
  }
  return false;
}

bool CmdLineAssignedValue(std::u16string_view name, std::u16string& value) {
  return CmdLineSepValue(name, u':', value) || CmdLineSepValue(name, u'=', value);
}

bool CmdLineIntValue(std::u16string_view name, int32_t& value) {
  value = 0;
  std::u16string text;
  if (!CmdLineAssignedValue(name, text)) return false;
  value = StrToIntDef(text, 0);
  return true;
}

bool CmdLineNextParamValue(std::u16string_view name, std::u16string& value) {
  value.clear();
  const auto& params = cmdLine();
  for (size_t i = 0; i < params.size(); ++i) {
    if (!IsCmdLineSwitchParam(params[i], name)) continue;
    if (i + 1 < params.size()) value = params[i + 1];
    return true;
  }
  return false;
}

std::u16string CmdLineAppendedValue(std::u16string_view name) { return AppendedValue(name, false); }
std::u16string CmdLineAppendedValueNoSign(std::u16string_view name) { return AppendedValue(name, true); }
std::u16string CmdLineAppendedValueAsGiven(std::u16string_view name, bool passOverSigns) {
  return AppendedValue(name, passOverSigns, false);
}

int32_t CmdLineAppendedInt(std::u16string_view name, int32_t def) { return StrToIntDef(CmdLineAppendedValueNoSign(name), def); }

std::u16string CmdLineIPAddress(std::u16string_view name, const std::u16string& def) {
  std::u16string value;
  if (!CmdLineAssignedValue(name, value)) return def;
  if (value.empty()) return u"0.0.0.0";
  return IsValidIPv4Text(value) ? value : def;
}

bool IsDevicePathName(std::u16string_view name) { return !name.empty() && name.front() == u'/'; }

void CmdLineComPortList(std::u16string_view name, TStringList& list) {
  const std::u16string value = CmdLineAppendedValueAsGiven(name, true);
  if (value.empty()) return;
  bool first = true;
  for (const auto& item : SplitDelimitedText(value, u',', u'"')) {
    if (item.empty() || !(item > std::u16string_view(u" "))) break;
    if (first) list.Clear();
    first = false;
    list.Add(item);
  }
  for (int i = 0; i < list.Count(); ++i) {
    if (IsDevicePathName(list[i])) continue;
    std::u16string entry = UpperCase(list[i]);
    ComPortNameFromNumber(entry);
    list[i] = entry;
  }
}

void CmdLineBaudRateList(std::u16string_view name, TStringList& list) {
  const std::u16string value = CmdLineAppendedValueNoSign(name);
  if (value.empty()) return;
  bool first = true;
  for (const auto& item : SplitDelimitedText(value, u',', u'"')) {
    if (StrToEffectiveComBaudRate(item, 0) <= 0) break;
    if (first) list.Clear();
    first = false;
    list.Add(NormalizeComBaudRateStr(item));
  }
}

bool CmdLineSwitchSequenceGiven(const std::vector<std::u16string>& words) {
  if (words.empty()) return false;
  const auto& params = cmdLine();
  const auto first = std::find_if(params.begin(), params.end(), [&](const auto& p) { return IsCmdLineSwitchParam(p, words[0]); });
  if (first == params.end()) return false;
  size_t at = static_cast<size_t>(first - params.begin());
  for (size_t k = 1; k < words.size(); ++k)
    if (++at >= params.size() || !IsCmdLineSwitchParam(params[at], words[k])) return false;
  return true;
}

bool FindCmdLineFileByExt(const std::vector<std::u16string>& exts, std::u16string& foundExt, std::u16string& foundPath,
                          TCmdLineFileOrder order) {
  foundExt.clear();
  foundPath.clear();
  bool found = false;
  for (const auto& p : cmdLine()) {
    const std::u16string lower = LowerCase(p);
    for (const auto& ext : exts) {
      const std::u16string lowerExt = LowerCase(ext);
      if (lowerExt.empty() || lower.size() < lowerExt.size() || lower.compare(lower.size() - lowerExt.size(), lowerExt.size(), lowerExt) != 0)
        continue;
      std::error_code ec;
      if (!fs::is_regular_file(SystemPath(p), ec)) continue;
      foundExt = ext;
      foundPath = p;
      found = true;
      break;
    }
    if (found && order == TCmdLineFileOrder::FirstMatch) break;
  }
  return found;
}

bool ApplDataInExeDirSwitchGiven() { return CmdLineExactSwitch(u"APPDATAINEXEDIR"); }
bool ShowDebugInfoSwitchGiven() { return CmdLineExactSwitch(u"SHOWDEBUGINFO"); }
bool DeveloperModeSwitchGiven() { return CmdLineExactSwitch(u"KALMIR"); }
bool ExpertWordSwitchGiven() { return CmdLineExactSwitch(u"QUAB"); }
bool ExpertModeSwitchGiven() { return CmdLineExactSwitch(ExpertModeSwitchLetter); }
bool DeveloperWordSwitchGiven() { return CmdLineSwitchSequenceGiven({u"QUAB", DeveloperSwitchLetter}); }

// ---- Stamps ----

std::u16string TimeStampMs(TDateTime time) {
  const auto p = PartsOf(time);
  return Digits(p.Hour, 2) + TimeSep() + Digits(p.Minute, 2) + TimeSep() + Digits(p.Second, 2) + TimeSep() + Digits(p.MilliSecond, 3);
}

std::u16string NowTimeStampMs() { return TimeStampMs(NowDateTime()); }

std::u16string DateTimeToStamp(TDateTime time) {
  const auto p = PartsOf(time);
  return Digits(p.Day, 2) + u"." + Digits(p.Month, 2) + u"." + Digits(p.Year, 4) + u" " + Digits(p.Hour, 2) + TimeSep() +
         Digits(p.Minute, 2) + TimeSep() + Digits(p.Second, 2);
}

std::u16string NowDateTimeStamp() { return DateTimeToStamp(NowDateTime()); }

void DateTimeToFileStampParts(TDateTime time, std::u16string& datePart, std::u16string& timePart) {
  const auto p = PartsOf(time);
  datePart = Digits(p.Year, 4) + Digits(p.Month, 2) + Digits(p.Day, 2);
  timePart = Digits(p.Hour, 2) + Digits(p.Minute, 2) + Digits(p.Second, 2);
}

void NowFileStampParts(std::u16string& datePart, std::u16string& timePart) { DateTimeToFileStampParts(NowDateTime(), datePart, timePart); }

std::u16string NowFileStamp() {
  std::u16string date, time;
  NowFileStampParts(date, time);
  return date + time;
}

void NowBuildDateTimeStrs(std::u16string& timeStr, std::u16string& dateStr) {
  const auto p = PartsOf(NowDateTime());
  timeStr = Digits(p.Hour, 2) + TimeSep() + Digits(p.Minute, 2) + TimeSep() + Digits(p.Second, 2);
  dateStr = EnglishMonthAbbrevs[p.Month - 1] + u" " + Digits(p.Day, 2) + u" " + Digits(p.Year, 4);
}

bool EnglishMonthIndex(std::u16string_view text, uint8_t& month) {
  for (uint8_t m = 0; m < 12; ++m)
    if (text == EnglishMonthAbbrevs[m]) {
      month = static_cast<uint8_t>(m + 1);
      return true;
    }
  month = 0;
  return false;
}

bool IsValidBuildDateStr(std::u16string_view text) {
  const size_t monthEnd = text.find(u' ');
  uint8_t month = 0;
  if (monthEnd == std::u16string_view::npos || !EnglishMonthIndex(text.substr(0, monthEnd), month)) return false;
  size_t dayStart = monthEnd;
  while (dayStart < text.size() && text[dayStart] == u' ') ++dayStart;
  const size_t dayEnd = text.find(u' ', dayStart);
  if (dayEnd == std::u16string_view::npos) return false;
  int32_t day = 0, year = 0;
  return TryStrToIntRange(text.substr(dayStart, dayEnd - dayStart), 1, 31, day) &&
         TryStrToIntRange(text.substr(dayEnd + 1), 0, 9999, year);
}

bool IsValidBuildTimeStr(std::u16string_view text) {
  TStringList parts;
  SplitStrAtChar(text, u':', false, &parts);
  int32_t value = 0;
  return parts.Count() == 3 && TryStrToIntRange(parts[0], 0, 23, value) && TryStrToIntRange(parts[1], 0, 59, value) &&
         TryStrToIntRange(parts[2], 0, 59, value);
}

TDateTime StampToDateTime(std::u16string_view text) {
  const std::u16string s = Trim(text);
  const size_t blank = s.find(u' ');
  const std::u16string datePart = s.substr(0, blank);
  const std::u16string timePart = blank == std::u16string::npos ? std::u16string() : Trim(std::u16string_view(s).substr(blank));
  TStringList d, t;
  SplitStrAtChar(datePart, GermanFormatSettings.DateSeparator, false, &d);
  if (d.Count() != 3 || !AllDigits(d[0]) || !AllDigits(d[1]) || !AllDigits(d[2]) || d[0].size() > 2 || d[1].size() > 2 ||
      d[2].size() > 4)
    return TDateTime();
  TDateTimeParts parts{StrToIntDef(d[2], 0), StrToIntDef(d[1], 0), StrToIntDef(d[0], 0)};
  if (d[2].size() <= 2) {
    const int centuryBase = DecodeDateTime(NowDateTime()).Year - GermanFormatSettings.TwoDigitYearCenturyWindow;
    parts.Year += centuryBase / 100 * 100;
    if (parts.Year < centuryBase) parts.Year += 100;
  }
  if (!timePart.empty()) {
    SplitStrAtChar(timePart, GermanFormatSettings.TimeSeparator, false, &t);
    if (t.Count() < 2 || t.Count() > 3) return TDateTime();
    for (int i = 0; i < t.Count(); ++i)
      if (!AllDigits(t[i]) || t[i].size() > 2) return TDateTime();
    parts.Hour = StrToIntDef(t[0], 0);
    parts.Minute = StrToIntDef(t[1], 0);
    parts.Second = t.Count() == 3 ? StrToIntDef(t[2], 0) : 0;
  }
  TDateTime value;
  return TryEncodeDateTime(parts, value) ? value : TDateTime();
}

double SecondsBetween(TDateTime a, TDateTime b) { return std::fabs(a.Value - b.Value) * 86400.0; }

// ---- Files ----

TDateTime FileDateOfPath(const std::u16string& path) {
  for (const auto& match : MatchingPaths(path))
    if (const auto time = ModificationTime(match)) return *time;
  return TDateTime();
}

bool CreateDirsOfPath(const std::u16string& path) {
  const std::string p = SystemPath(path);
  for (size_t at = p.find('/'); at != std::string::npos; at = p.find('/', at + 1)) {
    if (at == 0) continue; // the root
    const std::string dir = p.substr(0, at);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::mkdir(dir.c_str(), 0777) != 0) return false;
  }
  return true;
}

bool FileMissingOrOlder(const std::u16string& path1, const std::u16string& path2) {
  const auto first = MatchingPaths(path1);
  if (first.empty()) return true;
  const auto time1 = ModificationTime(first.front());
  const auto second = MatchingPaths(path2);
  if (!time1 || second.empty()) return !time1;
  const auto time2 = ModificationTime(second.front());
  return time2 && *time2 > *time1;
}

std::u16string FirstFoundFileName(const std::u16string& pattern) {
  const auto matches = MatchingPaths(pattern);
  return matches.empty() ? std::u16string() : ExtractFileName(fromUtf8(matches.front()));
}

bool CopyFileChecked(const std::u16string& src, const std::u16string& dst, bool failIfExists, std::u16string& errorText) {
  errorText.clear();
  const std::u16string head = u"Copy of " + src + u" to " + dst + u" failed: ";
  try {
    const int error = CopyWhole(SystemPath(src), SystemPath(dst), failIfExists);
    if (error == 0) return true;
    errorText = head + u"Error " + IntToStr(error);
  } catch (const std::exception& e) {
    errorText = head + fromUtf8(e.what());
  }
  return false;
}

bool CopyFileReplacing(const std::u16string& src, const std::u16string& dst, std::u16string& errorText) {
  return CopyFileChecked(src, dst, false, errorText);
}

bool CopyFileInFolder(const std::u16string& path, const std::u16string& newName, bool failIfExists, std::u16string& errorText) {
  return CopyFileChecked(path, JoinPath(ExtractFilePath(path), newName), failIfExists, errorText);
}

bool CopyFileWithSuffix(const std::u16string& path, const std::u16string& suffix, TExistingTarget existing,
                        std::u16string& errorText) {
  const std::u16string name = FirstFoundFileName(path);
  return CopyFileInFolder(path, FileNameWithoutExt(name) + suffix + ExtractFileExt(name), existing == TExistingTarget::Fail,
                          errorText);
}

TTextFile::~TTextFile() {
  if (fFile) std::fclose(fFile);
}

void TTextFile::Assign(const std::u16string& path) {
  Close();
  fPath = path;
}

void TTextFile::Rewrite() {
  if (fFile) Close();
  fFile = std::fopen(SystemPath(fPath).c_str(), "wbe");
  if (!fFile) RaiseErrno(errno);
}

void TTextFile::Write(std::string_view bytes) {
  if (!fFile) RaiseErrno(EBADF);
  // Flushed at once, so that a full disk fails the write that did not reach the file.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), fFile) != bytes.size()) RaiseErrno(errno);
  if (std::fflush(fFile) != 0) RaiseErrno(errno);
}

void TTextFile::Close() {
  if (!fFile) return;
  std::FILE* f = fFile;
  fFile = nullptr;
  if (std::fclose(f) != 0) RaiseErrno(errno);
}

void AssignTextFile(TTextFile& f, const std::u16string& path) { f.Assign(path); }

void RewriteTextFile(TTextFile& f, bool useUtf8) {
  f.Rewrite();
  if (useUtf8) f.Write("\xEF\xBB\xBF");
}

std::string EncodeText(std::u16string_view text, bool useUtf8) { return useUtf8 ? toUtf8(text) : TextToAnsi(text); }

void WriteTextEnc(TTextFile& f, std::u16string_view text, bool useUtf8) { f.Write(EncodeText(text, useUtf8)); }

void WriteLnTextEnc(TTextFile& f, std::u16string_view text, bool useUtf8) { f.Write(EncodeText(text, useUtf8) + "\r\n"); }

void CloseTextFile(TTextFile& f) { f.Close(); }

void AppendTextToFile(std::u16string_view text, const std::u16string& path, bool useUtf8) {
  const std::string p = SystemPath(AddLongPathPrefix(path));
  const std::string bytes = EncodeText(text, useUtf8);
  struct stat st {};
  const bool exists = ::stat(p.c_str(), &st) == 0;
  std::FILE* f = std::fopen(p.c_str(), exists ? "abe" : "wbe");
  if (!f) RaiseErrno(errno);
  const std::string data = (!exists && useUtf8 ? std::string("\xEF\xBB\xBF") : std::string()) + bytes;
  const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const int error = errno;
  if (std::fclose(f) != 0 || !written) RaiseErrno(written ? errno : error);
}

// ---- IPv4 ----

TStringList GetLocalIPAddressStrs() {
  TStringList list;
  struct ifaddrs* addrs = nullptr;
  if (getifaddrs(&addrs) == 0) {
    for (const struct ifaddrs* a = addrs; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const struct sockaddr_in*>(a->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) list.Add(fromUtf8(text));
    }
    freeifaddrs(addrs);
  }
  if (ShowDebugInfoSwitchGiven()) {
    std::u16string box = u"GetLocalIPAddressStrs:\r\n\r\n" + IntToStr(list.Count());
    for (const auto& address : list.Items()) box += u"\r\n" + address;
    ShowInformationBox(box);
  }
  return list;
}

bool IsValidIPv4Text(std::u16string_view text) {
  const size_t slash = text.find(u'/');
  uint32_t number = 0;
  if (!ParseIPv4(text.substr(0, slash), number)) return false;
  if (slash == std::u16string_view::npos) return true;
  const std::u16string_view bits = text.substr(slash + 1);
  if (bits.empty() || bits.size() > 2 || !AllDigits(bits) || bits[0] == u'0') return false;
  const int value = bits.size() == 1 ? bits[0] - u'0' : (bits[0] - u'0') * 10 + (bits[1] - u'0');
  return value >= 1 && value <= 32;
}

void SplitIPv4Bits(std::u16string& text, uint8_t& bits) {
  bits = 0;
  const size_t slash = text.find(u'/');
  if (slash == std::u16string::npos) return;
  const std::u16string after = text.substr(slash + 1);
  text.resize(slash);
  uint8_t value = 0;
  if (TryStrToByteRange(after, 1, 32, value)) bits = value;
}

bool IsLocalIPAddressStr(std::u16string_view text) {
  std::u16string address(text);
  uint8_t bits = 0;
  SplitIPv4Bits(address, bits);
  return LocalIPAddressStrs.IndexOf(address) >= 0;
}

uint32_t IPv4TextToLongWord(std::u16string_view text) {
  uint32_t number = 0;
  if (!IsValidIPv4Text(text) || !ParseIPv4(text.substr(0, text.find(u'/')), number)) return 0;
  return number;
}

std::u16string LongWordToIPv4Text(uint32_t n) {
  return IntToStr(n >> 24) + u"." + IntToStr((n >> 16) & 0xFF) + u"." + IntToStr((n >> 8) & 0xFF) + u"." + IntToStr(n & 0xFF);
}

bool IPv4AddToLastOctet(std::u16string_view text, uint32_t offset, std::u16string& res) {
  const uint32_t number = IPv4TextToLongWord(text);
  const uint64_t last = uint64_t{number & 0xFF} + offset;
  if (number == 0 || last >= 255) {
    res = u"0.0.0.0";
    return false;
  }
  res = LongWordToIPv4Text((number & 0xFFFFFF00u) | static_cast<uint32_t>(last));
  return true;
}

// ---- Buffers ----

bool CompareByteBuffers(const void* buf1, const void* buf2, uint32_t len, uint32_t& pos, uint8_t& byte1, uint8_t& byte2) {
  pos = 0;
  byte1 = 0;
  byte2 = 0;
  if (len == 0) return true;
  const auto* a = static_cast<const uint8_t*>(buf1);
  const auto* b = static_cast<const uint8_t*>(buf2);
  uint32_t i = 0;
  while (i + 1 < len && a[i] == b[i]) ++i;
  pos = i + 1;
  byte1 = a[i];
  byte2 = b[i];
  return a[i] == b[i];
}

} // namespace pendlor::foundation
