/*
 * Checks the system layer against the real machine and against replaceable sources for OS facts,
 * ticks, command line parameters and message boxes. The fixtures redirect environment variables
 * and work in temporary folders, so folder and file functions run for real without touching the
 * user's data. Much of the tested code reads global values such as ExeDDir, the parameters and the
 * local address list; a test that changes one has to put it back, or later tests in the same
 * process see it. The start-up test at the end runs the real initialization, and then finalization
 * releases the version information.
 */
#include "pendlor/foundation/UnitZentSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "platform/process/Utf16.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;
namespace fs = std::filesystem;

// Collects message box texts instead of showing them. Creating the object installs it as the
// receiver, and destroying it leaves no receiver, not the previous one, so two of these must not
// overlap.
class RecordingBoxes : public IZentMessageBoxes {
public:
  RecordingBoxes() { SetMessageBoxes(this); }
  ~RecordingBoxes() override { SetMessageBoxes(nullptr); }
  void ShowInformation(const std::u16string& text) override { shown.push_back(text); }
  std::vector<std::u16string> shown;
};

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
  void set(const char* name, const std::string& value) {
    // The old value must be stored before setenv replaces it.
    remember(name);
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    remember(name);
    unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    // The C library caches the time zone, so a restored TZ takes effect for local time only after
    // this call.
    tzset();
  }

private:
  void remember(const char* name) {
    // Only the first value seen for a name is kept. A test that sets XDG_DATA_HOME twice still
    // gets back the value from before the test.
    if (saved.count(name)) return;
    const char* old = getenv(name);
    // The text is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv. An empty optional records that the variable did not exist, which differs from an
    // empty value.
    saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Operating system ----

TEST(UnitZentSystemTest, OsValuesFromTheProvider) {
  SetOsFactsSource([] { return std::optional<TOsFacts>(TOsFacts{"6.1.0-13-amd64", "Debian GNU/Linux 12 (bookworm)"}); });
  std::u16string version, name;
  bool nt = false, xp = false;
  GetOSVersionInfo(version, name, nt, xp);
  EXPECT_EQ(version, u"6.1.0-13-amd64");
  EXPECT_EQ(name, u"Debian GNU/Linux 12 (bookworm) ") << "the empty service pack leaves a blank at the end";
  EXPECT_TRUE(nt);
  EXPECT_TRUE(xp);

  // A source that returns nothing stands for failed detection: the version becomes empty, the name
  // falls back to a fixed text and both flags are cleared, although the call before had set them.
  SetOsFactsSource([] { return std::optional<TOsFacts>(); });
  GetOSVersionInfo(version, name, nt, xp);
  EXPECT_EQ(version, u"");
  EXPECT_EQ(name, u"Unknown Windows");
  EXPECT_FALSE(nt || xp);
  SetOsFactsSource({});

  const auto facts = ReadSystemOsFacts();
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->release.empty());
  EXPECT_FALSE(facts->prettyName.empty());
}

TEST(UnitZentSystemTest, WindowsNameTable) {
  const struct {
    uint32_t major, minor;
    bool nt;
    const char16_t* name;
  } cases[] = {
      {5, 0, true, u"Microsoft Windows 2000"}, {5, 1, true, u"Microsoft Windows XP"},
      {5, 2, true, u"Microsoft Windows XP Professional x64 Edition"}, {5, 3, true, u"Unknown Windows"},
      {6, 0, true, u"Microsoft Windows Vista"}, {6, 1, true, u"Microsoft Windows 7"}, {6, 2, true, u"Microsoft Windows 8"},
      {6, 3, true, u"Microsoft Windows 8.1"},   {6, 4, true, u"Unknown Windows"},     {10, 0, true, u"Microsoft Windows 10"},
      {10, 7, true, u"Microsoft Windows 10"},   {4, 0, true, u"legacy Windows"},      {11, 0, true, u"legacy Windows"},
      {5, 1, false, u"legacy Windows"},
  };
  // The minor number matters for major 5 and 6, where an unlisted one such as 6.4 is "Unknown
  // Windows". For major 10 it is ignored, and a false nt flag overrules both numbers.
  for (const auto& c : cases) EXPECT_EQ(WindowsOSName(c.major, c.minor, c.nt), c.name) << c.major << "." << c.minor;
}

// ---- Folders ----

class FolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.set("HOME", folder / "home");
    env.set("XDG_DATA_HOME", folder / "data");
    env.set("XDG_CONFIG_HOME", folder / "config");
    savedExeDDir = ExeDDir;
    savedXP = IsWinXPOrLater;
    // With this flag false GetApplDataDDir returns the program folder straight away, so the folder
    // rules are reachable only with true.
    IsWinXPOrLater = true;
    SetCmdLineParams({});
  }
  void TearDown() override {
    ExeDDir = savedExeDDir;
    IsWinXPOrLater = savedXP;
    SetCmdLineParams({});
  }

  zent::testing::TempFolder folder{"folders"};
  ScopedEnv env;
  RecordingBoxes boxes;
  std::u16string savedExeDDir;
  bool savedXP = false;
  const std::u16string company = COMPANY_FOLDER_NAME;
};

TEST_F(FolderTest, ApplicationDataFollowsTheCompanyFolderRule) {
  const std::u16string data = fromUtf8(folder / "data") + u"/";
  const struct {
    std::u16string exeDDir;
    std::vector<std::u16string> params;
    std::u16string expected;
  } cases[] = {
      {u"/opt/" + company + u"/Pendlor/", {}, data + company + u"/Pendlor/"},
      {u"/opt/bin/", {}, data + company + u"/"},
      {u"/opt/" + company + u"/Pendlor/", {u"/APPDATAINEXEDIR"}, u"/opt/" + company + u"/Pendlor/"},
  };
  // If the program lies under the company folder, the path from there on is repeated below the
  // data folder; otherwise only the company folder is added. The switch /APPDATAINEXEDIR overrides
  // both and returns the program folder.
  for (const auto& c : cases) {
    ExeDDir = c.exeDDir;
    SetCmdLineParams(c.params);
    std::u16string dDir;
    GetApplDataDDir(dDir);
    EXPECT_EQ(dDir, c.expected) << toUtf8(c.exeDDir);
    // The switch case is left out because its result is the made-up program folder under /opt,
    // which the test does not expect to exist.
    if (c.params.empty()) {
      EXPECT_TRUE(fs::is_directory(toUtf8(dDir))) << "created with its missing levels";
    }
  }
  IsWinXPOrLater = false;
  std::u16string dDir;
  GetApplDataDDir(dDir);
  EXPECT_EQ(dDir, ExeDDir);
  EXPECT_TRUE(boxes.shown.empty()) << "no box without SHOWDEBUGINFO";
}

TEST_F(FolderTest, DefaultsWithoutXdgVariables) {
  env.unset("XDG_DATA_HOME");
  env.unset("XDG_CONFIG_HOME");
  ExeDDir = u"/opt/bin/";
  std::u16string apps, docs;
  GetApplDataDDir(apps);
  GetUserDocsDDir(docs);
  const std::u16string home = fromUtf8(folder / "home");
  EXPECT_EQ(apps, home + u"/.local/share/" + company + u"/");
  EXPECT_EQ(docs, home + u"/Documents/" + company + u"/");
  env.set("XDG_DATA_HOME", "relative/data");
  GetApplDataDDir(apps);
  EXPECT_EQ(apps, home + u"/.local/share/" + company + u"/") << "a relative XDG_DATA_HOME is ignored";
}

TEST_F(FolderTest, DocumentsFromUserDirs) {
  fs::create_directories(folder.path / "config");
  // The documents folder is taken from this file in the configuration folder, with $HOME replaced
  // by the variable's value. The comment line and the desktop entry must be skipped.
  std::ofstream(folder / "config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  ExeDDir = u"/opt/" + company + u"/Pendlor/";
  std::u16string docs;
  GetUserDocsDDir(docs);
  EXPECT_EQ(docs, fromUtf8(folder / "home/Dokumente/") + company + u"/Pendlor/");
}

TEST_F(FolderTest, UncreatableFolderFallsBackToTheProgramFolderAndShowsTheError) {
  // A plain file stands where a folder level is needed, so creating "file/data" fails with ENOTDIR
  // whatever rights the test runs with.
  std::ofstream(folder / "file") << "x";
  env.set("XDG_DATA_HOME", folder / "file/data");
  ExeDDir = u"/opt/bin/";
  SetCmdLineParams({u"-showdebuginfo"});
  std::u16string dDir;
  GetApplDataDDir(dDir);
  EXPECT_EQ(dDir, u"/opt/bin/");
  ASSERT_EQ(boxes.shown.size(), 1u);
  // On failure the path in the box is empty, although the function returns the program folder. The
  // error number is written in hexadecimal.
  EXPECT_EQ(boxes.shown[0], u"GetApplDataDDir:\r\n\r\nSHGetSpecialFolderPath(CSIDL_APPDATA) = \r\nError no.: " +
                                IntToHexMin(ENOTDIR) + u"\r\nException message: ");

  boxes.shown.clear();
  env.set("XDG_DATA_HOME", folder / "data");
  GetApplDataDDir(dDir);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], u"GetApplDataDDir:\r\n\r\nSHGetSpecialFolderPath(CSIDL_APPDATA) = " + dDir +
                                u"\r\nError no.: 0\r\nException message: ");

  boxes.shown.clear();
  // Both switches are given, so the missing box shows that the early return comes before the debug
  // output.
  SetCmdLineParams({u"-showdebuginfo", u"/APPDATAINEXEDIR"});
  GetUserDocsDDir(dDir);
  EXPECT_TRUE(boxes.shown.empty()) << "no box for a folder that returns early";

  std::u16string prog;
  GetWindowsProgDDir(prog);
  ASSERT_FALSE(prog.empty());
  EXPECT_EQ(prog.back(), u'/');
  ASSERT_EQ(boxes.shown.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text and leaves the error number open.
  EXPECT_EQ(boxes.shown[0].rfind(u"GetWindowsProgDDir:\r\n\r\nSHGetSpecialFolderPath(CSIDL_PROGRAM_FILES) = " + prog, 0), 0u);
}

TEST(UnitZentSystemTest, UserAndComputerNames) {
  std::u16string user, computer;
  GetWindowsUserName(user);
  // The expected name belongs to the effective user, which can differ from the login name or from
  // USER in the environment.
  EXPECT_EQ(toUtf8(user), getpwuid(geteuid())->pw_name);
  GetWindowsComputerName(computer);
  // The extra byte leaves room for the terminating NUL behind a host name of full length.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host);
  EXPECT_EQ(toUtf8(computer), host) << "the whole host name";
}

TEST(UnitZentSystemTest, LocalAddressesLeaveLoopbackOut) {
  RecordingBoxes boxes;
  SetCmdLineParams({u"/SHOWDEBUGINFO"});
  const TStringList addresses = GetLocalIPAddressStrs();
  SetCmdLineParams({});
  // The expected text is built from the returned list, so the test holds on a machine with any
  // number of addresses, even none.
  std::u16string box = u"GetLocalIPAddressStrs:\r\n\r\n" + IntToStr(addresses.Count());
  for (const auto& a : addresses.Items()) {
    EXPECT_TRUE(IsValidIPv4Text(a)) << toUtf8(a);
    EXPECT_NE(a.rfind(u"127.", 0), 0u) << toUtf8(a);
    box += u"\r\n" + a;
  }
  EXPECT_EQ(boxes.shown, std::vector<std::u16string>{box});
}

// ---- Tick counter ----

TEST(UnitZentSystemTest, TickCounterWrapsAndIsInjectable) {
  const uint32_t a = GetTickCount();
  const uint32_t b = GetTickCount();
  // The difference is unsigned, so it stays right even if the counter wraps between the two reads.
  EXPECT_LT(b - a, 1000u);
  uint32_t fake = 0xFFFFFFF0u;
  // The lambda refers to the local variable, so later changes to it move the clock. The source has
  // to be reset before the variable goes out of scope.
  SetTickSource([&fake] { return fake; });
  const uint32_t start = GetTickCount();
  fake = 0x10;
  // From 0xFFFFFFF0 it takes 0x10 ticks to reach the wrap and 0x10 more to reach the new value,
  // 0x20 in total.
  EXPECT_EQ(TicksSince(start), 0x20u);
  SetTickSource({});
  EXPECT_LT(GetTickCount() - b, 1000u);
}

// ---- Command line ----

class CmdLineTest : public ::testing::Test {
protected:
  // The parameters are global, so they are cleared after each test, even one that failed.
  void TearDown() override { SetCmdLineParams({}); }
  void given(std::vector<std::u16string> params) { SetCmdLineParams(std::move(params)); }
};

TEST_F(CmdLineTest, SwitchForms) {
  EXPECT_TRUE(IsCmdLineSwitchParam(u"/name", u"NAME"));
  EXPECT_TRUE(IsCmdLineSwitchParam(u"-Name", u"name"));
  EXPECT_FALSE(IsCmdLineSwitchParam(u"name", u"name"));
  EXPECT_FALSE(IsCmdLineSwitchParam(u"", u"name"));
  EXPECT_FALSE(IsCmdLineSwitchParam(u"/", u""));

  given({u"/NAME", u"-name-", u"/OTHER+"});
  // The variable is set to the opposite of the expected result before each call, so a call that
  // writes nothing cannot pass by chance.
  bool value = true;
  EXPECT_TRUE(CmdLineBoolSwitch(u"name", value));
  EXPECT_FALSE(value) << "/NAME- wins over /NAME";
  value = false;
  EXPECT_TRUE(CmdLineBoolSwitch(u"OTHER", value));
  EXPECT_TRUE(value);
  value = true;
  EXPECT_FALSE(CmdLineBoolSwitch(u"MISSING", value));
  EXPECT_TRUE(value) << "left alone";
  EXPECT_FALSE(CmdLineSwitchOn(u"NAME"));
  EXPECT_TRUE(CmdLineSwitchOn(u"OTHER"));
  EXPECT_TRUE(CmdLineBoolSwitchDef(u"MISSING", true));
  EXPECT_FALSE(CmdLineBoolSwitchDef(u"MISSING", false));
  EXPECT_TRUE(CmdLineExactSwitch(u"name"));
  EXPECT_FALSE(CmdLineExactSwitch(u"OTHER")) << "the whole parameter";
}

TEST_F(CmdLineTest, Values) {
  // The order matters here: a parameter may serve as the value of the one before it, and /EMPTY:
  // comes last so that nothing follows it.
  given({u"/IP=10.0.0.1", u"/IP:192.168.1.2", u"-SENDADDR=12", u"/BAD:x", u"/A", u"box7", u"/LAST", u"/CANBAUDx250",
         u"/CANDLL+", u"/CANDLLcanusb.dll", u"/EMPTY:"});
  std::u16string value = u"junk";
  EXPECT_TRUE(CmdLineSepValue(u"IP", u'=', value));
  EXPECT_EQ(value, u"10.0.0.1");
  EXPECT_TRUE(CmdLineAssignedValue(u"IP", value));
  EXPECT_EQ(value, u"192.168.1.2") << "':' is tried first";
  EXPECT_FALSE(CmdLineAssignedValue(u"NONE", value));
  EXPECT_EQ(value, u"");
  int32_t number = 5;
  EXPECT_TRUE(CmdLineIntValue(u"SENDADDR", number));
  EXPECT_EQ(number, 12);
  // The return value says only that the switch was found. Its text "x" is no number, so the result
  // is set to 0, not left at 12.
  EXPECT_TRUE(CmdLineIntValue(u"BAD", number));
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(CmdLineIntValue(u"NONE", number));
  EXPECT_TRUE(CmdLineNextParamValue(u"a", value));
  EXPECT_EQ(value, u"box7");
  EXPECT_TRUE(CmdLineNextParamValue(u"LAST", value));
  EXPECT_EQ(value, u"/CANBAUDx250") << "whatever the parameter behind it is";
  EXPECT_TRUE(CmdLineNextParamValue(u"EMPTY:", value));
  EXPECT_EQ(value, u"") << "none behind the last";
  EXPECT_FALSE(CmdLineNextParamValue(u"NONE", value));
  // The value is what follows the name in the same parameter, converted to upper case. The first
  // match counts, which is why CANDLL yields "+" here, while the NoSign form passes over it and
  // finds the file name.
  EXPECT_EQ(CmdLineAppendedValue(u"CANBAUD"), u"X250");
  EXPECT_EQ(CmdLineAppendedValue(u"CANDLL"), u"+");
  EXPECT_EQ(CmdLineAppendedValueNoSign(u"CANDLL"), u"CANUSB.DLL");
  EXPECT_EQ(CmdLineAppendedValue(u"NONE"), u"");
  // "X250" is not a number, so the default comes back. The plain /CANBAUD250 at the end of the
  // test gives 250.
  EXPECT_EQ(CmdLineAppendedInt(u"CANBAUD", 500), 500);
  EXPECT_EQ(CmdLineIPAddress(u"IP", u"1.1.1.1"), u"192.168.1.2");
  // A switch with an empty value gives the zero address, while an invalid value or a missing
  // switch gives the caller's default.
  EXPECT_EQ(CmdLineIPAddress(u"EMPTY", u"1.1.1.1"), u"0.0.0.0");
  EXPECT_EQ(CmdLineIPAddress(u"BAD", u"1.1.1.1"), u"1.1.1.1");
  EXPECT_EQ(CmdLineIPAddress(u"NONE", u"1.1.1.1"), u"1.1.1.1");
  given({u"/CANBAUD250"});
  EXPECT_EQ(CmdLineAppendedInt(u"CANBAUD", 500), 250);
}

TEST_F(CmdLineTest, ComPortAndBaudRateLists) {
  TStringList list{u"COM9"};
  given({u"/COM1,3"});
  // A bare number gets the prefix COM, so "1,3" becomes COM1 and COM3. Items found replace the old
  // list instead of adding to it.
  CmdLineComPortList(u"COM", list);
  EXPECT_EQ(list, (TStringList{u"COM1", u"COM3"}));

  list = {u"COM9"};
  given({u"/COM"});
  CmdLineComPortList(u"COM", list);
  EXPECT_EQ(list, (TStringList{u"COM9"})) << "/COM alone leaves the list";
  given({u"/COM-"});
  CmdLineComPortList(u"COM", list);
  EXPECT_EQ(list, (TStringList{u"COM9"}));

  given({u"/COMcom2 ttyusb0,,4"});
  // A blank separates items as a comma does, and names are put in upper case. The 4 is lost
  // because reading ends at the empty item before it.
  CmdLineComPortList(u"COM", list);
  EXPECT_EQ(list, (TStringList{u"COM2", u"TTYUSB0"})) << "stops at the empty item";

  // A device path keeps its case: Linux device names are case-sensitive.
  given({u"/COM/dev/ttyUSB0,3,/dev/pts/4"});
  CmdLineComPortList(u"COM", list);
  EXPECT_EQ(list, (TStringList{u"/dev/ttyUSB0", u"COM3", u"/dev/pts/4"}));

  given({u"/BAUD9600,46080,x,19200"});
  list = {u"old"};
  // 46080 is stored as 57600, and the unreadable "x" ends the list, so the 19200 behind it is not
  // reached.
  CmdLineBaudRateList(u"BAUD", list);
  EXPECT_EQ(list, (TStringList{u"9600", u"57600"}));
  given({u"/BAUDx"});
  CmdLineBaudRateList(u"BAUD", list);
  EXPECT_EQ(list, (TStringList{u"9600", u"57600"})) << "no rate leaves the list";
}

TEST_F(CmdLineTest, SequencesAndHiddenSwitches) {
  given({u"/QUAB", u"/KALMIR", u"/QUAB", u"-" + DeveloperSwitchLetter});
  // Only the first place where the leading word occurs is tried. The second /QUAB is followed by
  // the right switch, but the search does not go on to it.
  EXPECT_FALSE(CmdLineSwitchSequenceGiven({u"QUAB", DeveloperSwitchLetter})) << "the first /QUAB is not followed by it";
  EXPECT_TRUE(CmdLineSwitchSequenceGiven({u"KALMIR", u"QUAB", DeveloperSwitchLetter}));
  EXPECT_FALSE(CmdLineSwitchSequenceGiven({u"KALMIR", u"QUAB", DeveloperSwitchLetter, u"MORE"})) << "parameters end first";
  EXPECT_FALSE(CmdLineSwitchSequenceGiven({}));
  EXPECT_TRUE(DeveloperModeSwitchGiven());
  EXPECT_TRUE(ExpertWordSwitchGiven());
  EXPECT_FALSE(ExpertModeSwitchGiven());
  EXPECT_FALSE(DeveloperWordSwitchGiven());
  given({u"/quab", u"/" + DeveloperSwitchLetter, u"/" + ExpertModeSwitchLetter, u"/APPDATAINEXEDIR", u"/SHOWDEBUGINFO"});
  EXPECT_TRUE(DeveloperWordSwitchGiven());
  EXPECT_TRUE(ExpertModeSwitchGiven());
  EXPECT_TRUE(ApplDataInExeDirSwitchGiven());
  EXPECT_TRUE(ShowDebugInfoSwitchGiven());
}

TEST_F(CmdLineTest, FilesOnTheCommandLine) {
  zent::testing::TempFolder folder("cmdline");
  std::ofstream(folder / "a.plr") << "x";
  std::ofstream(folder / "b.CSV") << "x";
  // A folder with a matching extension comes last on the command line. If folders counted as
  // files, it would win over b.CSV.
  fs::create_directories(folder.path / "dir.plr");
  const std::u16string a = fromUtf8(folder / "a.plr");
  const std::u16string b = fromUtf8(folder / "b.CSV");
  given({a, fromUtf8(folder / "missing.csv"), b, fromUtf8(folder / "dir.plr")});
  std::u16string ext, path;
  EXPECT_TRUE(FindCmdLineFileByExt({u".Plr", u".csv"}, ext, path));
  EXPECT_EQ(ext, u".csv") << "the extension as the caller wrote it";
  EXPECT_EQ(path, b) << "the last existing match wins";
  EXPECT_TRUE(FindCmdLineFileByExt({u".Plr", u".csv"}, ext, path, TCmdLineFileOrder::FirstMatch));
  EXPECT_EQ(ext, u".Plr");
  EXPECT_EQ(path, a) << "asked for the first match";
  EXPECT_TRUE(FindCmdLineFileByExt({u".PLR"}, ext, path));
  EXPECT_EQ(path, a);
  EXPECT_FALSE(FindCmdLineFileByExt({u".txt"}, ext, path));
  EXPECT_EQ(path, u"");

  // A path is no switch, even where its text reads as one.
  const std::u16string lib = fromUtf8(folder / "lib");
  std::ofstream(toUtf8(lib)) << "x";
  // The first character behind the root slash is taken as a switch name, so the rest of the path
  // would read as its appended value.
  const std::u16string letter = lib.substr(1, 1);
  given({lib, u"/" + lib.substr(1) + u"-missing"});
  EXPECT_EQ(CmdLineAppendedValue(letter), UpperCase(lib.substr(2) + u"-missing")) << "a path that does not exist may be a switch";
  given({lib});
  EXPECT_EQ(CmdLineAppendedValue(letter), u"");
  EXPECT_FALSE(CmdLineExactSwitch(lib.substr(1)));
  given({u"/tmp"});
  EXPECT_FALSE(CmdLineExactSwitch(u"TMP"));
}

// ---- Stamps ----

class StampTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The zone is spelled out with its rules: one hour ahead of UTC, two in summer, changing in
    // March and October. The results then depend neither on the machine's setting nor on its zone
    // files.
    env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }
  ScopedEnv env;
};

// Builds a time from its parts for the stamp tests. It uses EXPECT because ASSERT works only in
// functions that return void, so an invalid date is reported but the caller carries on.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  TDateTime t;
  EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, ms}, t));
  return t;
}

TEST_F(StampTest, TextsOfATime) {
  const TDateTime t = At(2014, 3, 7, 9, 5, 3, 42);
  EXPECT_EQ(DateTimeToStamp(t), u"07.03.2014 09:05:03");
  EXPECT_EQ(TimeStampMs(t), u"09:05:03:042");
  std::u16string date, time;
  DateTimeToFileStampParts(t, date, time);
  EXPECT_EQ(date, u"20140307");
  EXPECT_EQ(time, u"090503");
  EXPECT_DOUBLE_EQ(At(1899, 12, 30, 0, 0, 0).Value, 0.0);
  // Days count from 30 December 1899. The first of January 1900 is two days later, and noon adds
  // half a day.
  EXPECT_DOUBLE_EQ(At(1900, 1, 1, 12, 0, 0).Value, 2.5);
  EXPECT_EQ(DateTimeToStamp(TDateTime(2.5)), u"01.01.1900 12:00:00");
  // The value lies about 9 microseconds before midnight. Rounding to milliseconds reaches
  // 24:00:00, which must appear as zero and not as hour 24.
  EXPECT_EQ(TimeStampMs(TDateTime(0.9999999999)), u"00:00:00:000") << "rounded up to the next day";

  // Local time: 09:05:03 UTC is 10:05:03 in winter in Central Europe, 11:05:03 in summer.
  EXPECT_EQ(DateTimeToStamp(LocalDateTimeOf({1394183103, 0})), u"07.03.2014 10:05:03");
  EXPECT_EQ(DateTimeToStamp(LocalDateTimeOf({1404723903, 0})), u"07.07.2014 11:05:03");
  // The clock is read twice, once by each argument, so a difference of up to a second is allowed.
  EXPECT_NEAR(SecondsBetween(NowDateTime(), LocalDateTimeOf([] {
                struct timespec ts {};
                clock_gettime(CLOCK_REALTIME, &ts);
                return ts;
              }())),
              0, 1);
  // Eight digits for the date and six for the time, with no separator.
  EXPECT_EQ(NowFileStamp().size(), 14u);
  EXPECT_NEAR(SecondsBetween(At(2014, 3, 7, 9, 5, 3), At(2014, 3, 7, 9, 4, 0)), 63, 1e-3);
}

TEST_F(StampTest, StampsParseBack) {
  const TDateTime t = At(2014, 3, 7, 9, 5, 3);
  EXPECT_EQ(StampToDateTime(u"07.03.2014 09:05:03"), t);
  EXPECT_EQ(StampToDateTime(DateTimeToStamp(t)), t);
  EXPECT_EQ(StampToDateTime(u" 7.3.2014 9:05 "), At(2014, 3, 7, 9, 5, 0));
  EXPECT_EQ(StampToDateTime(u"07.03.2014"), At(2014, 3, 7, 0, 0, 0));
  EXPECT_EQ(StampToDateTime(u"07.03.14 09:05:03"), t) << "two-digit years within 50 years of now";
  // Failure is reported as value 0, the same value as midnight on 30 December 1899, so a caller
  // cannot tell the two apart.
  for (const char16_t* bad : {u"", u"31.02.2014", u"07/03/2014", u"07.03.2014 25:00", u"07.03.2014 09", u"x", u"07.03.2014 9:5:3:1",
                              u"07.13.2014", u"-1.03.2014"})
    EXPECT_EQ(StampToDateTime(bad).Value, 0.0) << toUtf8(bad);
}

TEST_F(StampTest, BuildDatesAndTimes) {
  uint8_t month = 9;
  EXPECT_TRUE(EnglishMonthIndex(u"Dec", month));
  EXPECT_EQ(month, 12);
  // Month names are compared with regard to case. On failure the index is set to 0, so the earlier
  // 12 does not survive.
  EXPECT_FALSE(EnglishMonthIndex(u"dec", month));
  EXPECT_EQ(month, 0);
  for (const char16_t* good : {u"Mar 07 2014", u"Mar  7 2014", u"Jan 31 0", u"Dec 1 9999"})
    EXPECT_TRUE(IsValidBuildDateStr(good)) << toUtf8(good);
  for (const char16_t* bad : {u"mar 07 2014", u"Mar 32 2014", u"Mar 07", u"Mar 07 10000", u"Mrz 07 2014", u"", u"Mar 0 2014"})
    EXPECT_FALSE(IsValidBuildDateStr(bad)) << toUtf8(bad);
  for (const char16_t* good : {u"23:59:59", u"0:0:0", u"1:2:3"}) EXPECT_TRUE(IsValidBuildTimeStr(good)) << toUtf8(good);
  for (const char16_t* bad : {u"24:00:00", u"12:60:00", u"12:00", u"12:00:00:00", u"a:b:c", u""})
    EXPECT_FALSE(IsValidBuildTimeStr(bad)) << toUtf8(bad);
  std::u16string time, date;
  NowBuildDateTimeStrs(time, date);
  EXPECT_TRUE(IsValidBuildTimeStr(time)) << toUtf8(time);
  EXPECT_TRUE(IsValidBuildDateStr(date)) << toUtf8(date);
  EXPECT_EQ(GermanFormatSettings.ShortMonthNames[2], u"Mrz");
  EXPECT_EQ(GermanFormatSettings.DecimalSeparator, u',');
  EXPECT_EQ(GermanFormatSettings.ShortDateFormat, u"dd.MM.yyyy");
}

// ---- Files ----

class FileTest : public ::testing::Test {
protected:
  std::u16string at(const std::string& name) const { return fromUtf8(folder / name); }
  // Writes a file with exact bytes. A time of 0 means that the file keeps the moment of writing;
  // otherwise access and modification time are both set to the given second.
  void write(const std::string& name, const std::string& bytes, time_t mtime = 0) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    if (mtime) {
      const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
      utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
    }
  }
  zent::testing::TempFolder folder{"files"};
};

TEST_F(FileTest, PatternsDatesAndFolders) {
  write("b.log", "b", 1400000000);
  write("a.log", "a", 1300000000);
  write("c.txt", "c", 1500000000);
  // b.log was written first, yet a.log is returned, so the choice does not follow the order of
  // creation.
  EXPECT_EQ(FirstFoundFileName(at("*.log")), u"a.log");
  EXPECT_EQ(FirstFoundFileName(at("?.txt")), u"c.txt");
  EXPECT_EQ(FirstFoundFileName(at("*.csv")), u"");
  EXPECT_EQ(FirstFoundFileName(at("b.log")), u"b.log");
  EXPECT_EQ(FileDateOfPath(at("*.log")), LocalDateTimeOf({1300000000, 0}));
  EXPECT_EQ(FileDateOfPath(at("missing")).Value, 0.0);
  EXPECT_TRUE(FileMissingOrOlder(at("missing"), at("a.log")));
  EXPECT_TRUE(FileMissingOrOlder(at("a.log"), at("b.log")));
  EXPECT_FALSE(FileMissingOrOlder(at("c.txt"), at("b.log")));
  // A missing second file never makes the first one count as older; only a missing first file
  // does, as checked above.
  EXPECT_FALSE(FileMissingOrOlder(at("a.log"), at("missing")));

  EXPECT_TRUE(CreateDirsOfPath(at("x/y/z/file.txt")));
  EXPECT_TRUE(fs::is_directory(folder.path / "x/y/z"));
  EXPECT_FALSE(fs::exists(folder.path / "x/y/z/file.txt")) << "the part after the last delimiter is not made";
  // a.log is a file, so no folder can be made below it and the call reports failure.
  EXPECT_FALSE(CreateDirsOfPath(at("a.log/sub/file")));
}

TEST_F(FileTest, CopiesAndTheirErrorTexts) {
  write("src.dat", "content", 1400000000);
  std::u16string error = u"junk";
  // With true an existing target makes the copy fail; with false it is overwritten. The target
  // does not exist yet, so this copy succeeds.
  ASSERT_TRUE(CopyFileChecked(at("src.dat"), at("dst.dat"), true, error));
  EXPECT_EQ(error, u"");
  EXPECT_EQ(slurp(folder / "dst.dat"), "content");
  EXPECT_EQ(FileDateOfPath(at("dst.dat")), FileDateOfPath(at("src.dat"))) << "the modification time is kept";

  // The source changes so that the target shows whether the refused copy touched it.
  write("src.dat", "new");
  EXPECT_FALSE(CopyFileChecked(at("src.dat"), at("dst.dat"), true, error));
  EXPECT_EQ(error, u"Copy of " + at("src.dat") + u" to " + at("dst.dat") + u" failed: Error " + IntToStr(EEXIST));
  EXPECT_EQ(slurp(folder / "dst.dat"), "content");
  EXPECT_TRUE(CopyFileReplacing(at("src.dat"), at("dst.dat"), error));
  EXPECT_EQ(slurp(folder / "dst.dat"), "new");

  EXPECT_FALSE(CopyFileChecked(at("none.dat"), at("dst.dat"), false, error));
  EXPECT_EQ(error, u"Copy of " + at("none.dat") + u" to " + at("dst.dat") + u" failed: Error " + IntToStr(ENOENT));
  EXPECT_FALSE(CopyFileChecked(at("src.dat"), at("nofolder/dst.dat"), false, error));
  // ENOENT is 2 on Linux, so "Error 2" is exactly the last seven characters.
  EXPECT_EQ(error.substr(error.size() - 7), u"Error " + IntToStr(ENOENT));

  EXPECT_TRUE(CopyFileInFolder(at("src.dat"), u"other.dat", false, error));
  EXPECT_EQ(slurp(folder / "other.dat"), "new");
  // The suffix goes between the name and the extension: src.dat becomes src_backup.dat.
  EXPECT_TRUE(CopyFileWithSuffix(at("src.dat"), u"_backup", TExistingTarget::Fail, error));
  EXPECT_EQ(slurp(folder / "src_backup.dat"), "new");
  write("src.dat", "newer");
  EXPECT_FALSE(CopyFileWithSuffix(at("src.dat"), u"_backup", TExistingTarget::Fail, error));
  EXPECT_EQ(slurp(folder / "src_backup.dat"), "new");
  EXPECT_TRUE(CopyFileWithSuffix(at("src.dat"), u"_backup", TExistingTarget::Overwrite, error));
  EXPECT_EQ(slurp(folder / "src_backup.dat"), "newer");
  // The four files are src.dat, dst.dat, other.dat and src_backup.dat. Anything left behind by the
  // failed copies would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 4) << "no temporary file is left";
}

TEST_F(FileTest, TextFilesInCp1252AndUtf8) {
  TTextFile f;
  AssignTextFile(f, at("ansi.txt"));
  RewriteTextFile(f, false);
  WriteTextEnc(f, u"\u00E4\u20AC\u03A9\U0001F600", false);
  WriteLnTextEnc(f, u"!", false);
  CloseTextFile(f);
  EXPECT_EQ(slurp(folder / "ansi.txt"), "\xE4\x80?" "?!\r\n") << "characters without a CP1252 form become \"?\"";

  AssignTextFile(f, at("utf8.txt"));
  RewriteTextFile(f, true);
  WriteLnTextEnc(f, u"\u00E4", true);
  CloseTextFile(f);
  EXPECT_EQ(slurp(folder / "utf8.txt"), "\xEF\xBB\xBF\xC3\xA4\r\n");

  AppendTextToFile(u"a\u00E4", at("app8.txt"), true);
  AppendTextToFile(u"b", at("app8.txt"), true);
  // The literals are split because a hexadecimal escape takes in all hexadecimal digits that
  // follow, and "a" and "b" are such digits.
  EXPECT_EQ(slurp(folder / "app8.txt"), "\xEF\xBB\xBF" "a\xC3\xA4" "b") << "the preamble on a new file only";
  AppendTextToFile(u"a\u00E4", at("appA.txt"), false);
  AppendTextToFile(u"b", at("appA.txt"), false);
  EXPECT_EQ(slurp(folder / "appA.txt"), "a\xE4" "b");
  EXPECT_THROW(AppendTextToFile(u"x", at("nofolder/x.txt"), false), std::system_error);
  AssignTextFile(f, at("nofolder/x.txt"));
  EXPECT_THROW(RewriteTextFile(f, false), std::system_error);
}

// ---- IPv4 and buffers ----

TEST(UnitZentSystemTest, IPv4Texts) {
  for (const char16_t* good : {u"192.168.1.10", u"10.0.0.1/8", u"0.0.0.0", u"255.255.255.255/32", u"1.2.3.4/1"})
    EXPECT_TRUE(IsValidIPv4Text(good)) << toUtf8(good);
  for (const char16_t* bad : {u"10.0.0.1/0", u"10.0.0.1/33", u"10.0.0.1x", u"256.1.1.1", u"1.2.3", u"1.2.3.4.5", u"01.2.3.4",
                              u"1..2.3", u"", u"1.2.3.4/", u"1.2.3.4/08", u" 1.2.3.4", u"1.2.3.4/8/8", u"1.2.3.4 "})
    EXPECT_FALSE(IsValidIPv4Text(bad)) << toUtf8(bad);

  std::u16string text = u"10.1.2.3/24";
  uint8_t bits = 9;
  SplitIPv4Bits(text, bits);
  EXPECT_EQ(text, u"10.1.2.3");
  EXPECT_EQ(bits, 24);
  // 40 is above the limit of 32, so the bits become 0, but the suffix is still cut off the
  // address.
  text = u"10.1.2.3/40";
  SplitIPv4Bits(text, bits);
  EXPECT_EQ(text, u"10.1.2.3");
  EXPECT_EQ(bits, 0);

  // The first octet lands in the highest byte: 192, 168, 1 and 10 are C0, A8, 01 and 0A. The
  // suffix has no effect on the result.
  EXPECT_EQ(IPv4TextToLongWord(u"192.168.1.10/16"), 0xC0A8010Au);
  EXPECT_EQ(IPv4TextToLongWord(u"192.168.1"), 0u);
  EXPECT_EQ(LongWordToIPv4Text(0xC0A8010Au), u"192.168.1.10");
  std::u16string res;
  EXPECT_TRUE(IPv4AddToLastOctet(u"192.168.1.250", 4, res));
  EXPECT_EQ(res, u"192.168.1.254");
  // 250 plus 5 is 255, which is refused as a last octet; 254 is the highest result accepted here.
  // In 32 bits, adding 0xFFFFFFFF would wrap round to 249, so the sum must not be tested after
  // wrapping.
  EXPECT_FALSE(IPv4AddToLastOctet(u"192.168.1.250", 5, res));
  EXPECT_EQ(res, u"0.0.0.0");
  EXPECT_FALSE(IPv4AddToLastOctet(u"192.168.1.250", 0xFFFFFFFFu, res)) << "no wrap-around";
  EXPECT_FALSE(IPv4AddToLastOctet(u"0.0.0.0", 1, res));
  EXPECT_FALSE(IPv4AddToLastOctet(u"bad", 1, res));

  // The address list is a global filled from the machine. The test replaces it with known entries
  // and puts it back at the end.
  const TStringList saved = LocalIPAddressStrs;
  LocalIPAddressStrs = {u"10.1.2.3", u"192.168.7.1"};
  EXPECT_TRUE(IsLocalIPAddressStr(u"192.168.7.1"));
  EXPECT_TRUE(IsLocalIPAddressStr(u"10.1.2.3/8"));
  EXPECT_FALSE(IsLocalIPAddressStr(u"10.1.2.4"));
  LocalIPAddressStrs = saved;
}

TEST(UnitZentSystemTest, CompareByteBuffers) {
  const uint8_t a[] = {1, 2, 3, 4};
  const uint8_t b[] = {1, 2, 9, 4};
  uint32_t pos = 99;
  uint8_t x = 99, y = 99;
  EXPECT_FALSE(CompareByteBuffers(a, b, 4, pos, x, y));
  // Positions count from 1, so the difference at index 2 is reported as 3 along with both bytes.
  // If the buffers are equal, the position is the length compared and the bytes are the last pair;
  // with length 0 all three results are 0.
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 9);
  EXPECT_TRUE(CompareByteBuffers(a, b, 2, pos, x, y));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(x, 2);
  EXPECT_TRUE(CompareByteBuffers(a, b, 0, pos, x, y));
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// ---- Start-up ----

TEST(UnitZentSystemTest, StartUpSetsTheProgramValues) {
  SetCmdLineParams({});
  // Initialization reads the command line, so the parameters are cleared first. The globals
  // checked below get their values from this call.
  InitializeUnitZentSystem();
  EXPECT_EQ(toUtf8(ExePath), fs::read_symlink("/proc/self/exe").string());
  ASSERT_FALSE(ExeDDir.empty());
  EXPECT_EQ(ExeDDir.back(), u'/');
  EXPECT_EQ(ExeDDir + ExeName, ExePath);
  EXPECT_EQ(ExeName, u"test_pendlor_foundation");
  // Day 40000 falls in 2009, so this tells a real file date from the 0 that stands for a missing
  // file.
  EXPECT_GT(ExeFileDate.Value, 40000.0);
  EXPECT_GT(ProgramStartTime, ExeFileDate);
  ASSERT_TRUE(ExeVersionInfo);
  EXPECT_EQ(ExeVersionInfo->ProductVersion(), PROJECT_VERSION_TEXT);
  EXPECT_EQ(ExeVersionInfo->ProductName(), u"Pendlor foundation tests");
  EXPECT_FALSE(OSVersionStr.empty());
  // The name ends with a blank because an empty service pack text is appended after it.
  EXPECT_EQ(OSName.back(), u' ');
  EXPECT_FALSE(ApplDataDDir.empty());
  EXPECT_FALSE(ProgramClosing);
  EXPECT_FALSE(ProcessCancelRequested);
  FinalizeUnitZentSystem();
  EXPECT_FALSE(ExeVersionInfo);
}

} // namespace
