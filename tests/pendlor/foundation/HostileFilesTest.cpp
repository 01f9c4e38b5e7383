// The foundation against the files, disks and folders a new user may give it: huge language
// and settings files, values with line breaks, a settings file behind a symbolic link or in a
// folder the user may not write, a full disk and a FIFO. Each case makes its file, runs the
// reader or writer that meets it and checks that nothing hangs, nothing is lost and nothing
// is misread. How long the large cases take is measured in bench/HostileFilesBench.cpp.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/SavedProgramValues.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
namespace fs = std::filesystem;
using zent::platform::fromUtf8;
using zent::testing::readFile;

// Exit code by which a child says that it could not set up its surroundings, so that the case is
// skipped. It lies outside the 0 to 3 that the bodies return as results.
constexpr int SkipExit = 77;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on. An existing file is replaced.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs body in a child process and gives its exit code (SkipExit when it could not start).
int inChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return SkipExit;
  if (pid == 0) {
    // Stays 1 when body throws: no exception may leave the child, or a second copy of the test
    // program would go on running.
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    // Unlike exit, this runs no exit handlers and flushes no inherited buffers, and the copied
    // objects of the parent are not destroyed a second time.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137, which no body returns, so a crash is not taken for a
  // result or for a skip.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// While it lives, a writer that the reader of a FIFO would wait for for ever: whenever a
// reader has the FIFO open, it writes an ini text and closes, so that a reader that blocks
// gets through with that text and the case sees that it read the FIFO.
class FifoUnblocker {
public:
  explicit FifoUnblocker(std::string path)
      : fThread([this, path = std::move(path)] {
          // A reader may close between the open and the write. The write would then raise SIGPIPE
          // and end the whole test program; blocked in this thread, it only fails.
          sigset_t pipe;
          sigemptyset(&pipe);
          sigaddset(&pipe, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
          // The loop ends by itself after five seconds, so a reader has to meet the FIFO within
          // that time to be let through.
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!fStop && std::chrono::steady_clock::now() < end) {
            // Without a reader, a non-blocking open for writing fails at once instead of waiting,
            // so the thread keeps looking at fStop and its time limit.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              const std::string text = "[Injected]\r\nk=v\r\n";
              (void)!::write(fd, text.data(), text.size());
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FifoUnblocker() {
    // Must come before the join, which would otherwise wait for the rest of the five seconds.
    fStop = true;
    fThread.join();
  }

private:
  // Declared before fThread because members are initialised in this order and the thread reads the
  // flag as soon as it starts.
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// Needed ahead of its definition: a case takes the fixture as its argument, while the fixture
// takes the case as its parameter type.
class HostileFilesTest;

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The run function is no member of the fixture and reaches only its public part.
struct HostileCase {
  const char* name;
  std::function<void(HostileFilesTest&)> run;
};

// The program's values pointed at a folder of the case's own, and put back afterwards.
class HostileFilesTest : public ::testing::TestWithParam<HostileCase> {
protected:
  void SetUp() override {
    ExeDDir = ApplDataDDir = dir;
    UserDocsDDir = dir + u"Docs/";
    ExeName = u"Pendlor";
    pendlor::comm::ComPortNames.Clear();
    pendlor::comm::ComPortNames.Add(u"COM1");
    FillComBaudRateStrs();
    SetCmdLineParams({});
  }
  // Also reached when an assertion has left a case early, so the log window that the FIFO case
  // creates does not stay for the next one.
  void TearDown() override { CloseLogWindow(); }

public:
  // The values are read from the settings file during construction, so a second call shows what an
  // earlier object has written.
  std::unique_ptr<TTavoIni> settings() {
    auto t = std::make_unique<TTavoIni>();
    t->TavoIniFileWriteProc = nullptr;
    return t;
  }
  std::string at(const std::string& name) const { return folder / name; }
  std::u16string uat(const std::string& name) const { return fromUtf8(at(name)); }
  std::string iniPath() const { return at("Pendlor.ini"); }

  zent::testing::TempFolder folder{"hostile"};
  // Built from folder, which must stay declared before it. The slash at the end lets a file name
  // be appended directly.
  std::u16string dir = fromUtf8(folder.path.string()) + u"/";
  zent::testing::RecordingBoxes boxes;
  zent::testing::SavedProgramValues saved;
};

// A language file of 40,000 keys in one section, "Msg0=Text 0" on.
std::string manyKeys(const std::string& section, const std::string& key, int count) {
  // For the section S, the key Msg and a count of 2 this gives [S], Msg0=Text 0 and Msg1=Text 1;
  // the last number is count - 1.
  std::string text = "[" + section + "]\r\n";
  for (int n = 0; n < count; ++n) text += key + std::to_string(n) + "=Text " + std::to_string(n) + "\r\n";
  return text;
}

void languageFileOf40000Keys(HostileFilesTest& t) {
  writeBytes(t.at("LIB_Deutsch.ZLF"), manyKeys("UnitTavoB47ClConst", "Msg", 40000));
  TMsgs consts;
  // The unit is named without the Const that ends the section's name in the file.
  LoadUnitLanguageTexts(t.uat("LIB_Deutsch.ZLF"), u"UnitTavoB47Cl", &consts, nullptr);
  // Numbers start at 0, so the highest one allowed makes a count of one more.
  ASSERT_EQ(consts.MsgCount(), MaxLanguageMsgNumber + 1) << "key numbers beyond the bound are passed over";
  EXPECT_EQ(consts.GetMsg(0), u"Text 0");
  EXPECT_EQ(consts.GetMsg(MaxLanguageMsgNumber), u"Text " + IntToStr(MaxLanguageMsgNumber));

  // The form's own key stands behind the 40,000 others in the same section, so the title is found
  // only if the section is read to its end.
  writeBytes(t.at("Pendlor_Deutsch.ZLF"), manyKeys("FormMainCaps", "Widget", 40000) + "FormMain=Testfahrt\r\n");
  QWidget form;
  form.setObjectName("FormMain");
  // The children belong to the form, which deletes them when it leaves the scope.
  auto* last = new QLabel(&form);
  last->setObjectName("Widget39999");
  auto* first = new QPushButton(&form);
  first->setObjectName("widget0");
  TranslateForm(t.uat("Pendlor_Deutsch.ZLF"), &form);
  EXPECT_EQ(form.windowTitle(), "Testfahrt");
  EXPECT_EQ(last->text(), "Text 39999");
  EXPECT_EQ(first->text(), "Text 0") << "names are found without regard to case";
}

void baudRateListOf720KB(HostileFilesTest& t) {
  std::string value;
  int rates = 0;
  // A pair of rounds adds 9 + 8 characters. After 43,369 pairs the value has 737,273 of the
  // 737,280 wanted, so one more 9600 is added and rates ends at 86,739.
  while (value.size() < 720 * 1024) {
    value += rates % 2 ? "19200,x," : "9600,abc,";
    ++rates;
  }
  writeBytes(t.iniPath(), "[Com interface interrogation]\r\nComBaudRatesInterrogationIBIS=" + value + "\r\n");
  const auto s = t.settings();
  const auto& list = s->ComBaudRateStrsInterrogationIBIS;
  ASSERT_EQ(list.Count(), rates) << "every text that is no rate is dropped, every rate kept";
  EXPECT_EQ(list[0], u"9600");
  EXPECT_EQ(list[1], u"19200");
  EXPECT_EQ(list[rates - 1], rates % 2 ? u"9600" : u"19200");
}

void lineBreakInAFolderName(HostileFilesTest& t) {
  // Written as it stands, the text after the breaks would be lines of their own in the file: a
  // section Ethernet with an address in it.
  const std::u16string folder = u"/home/op/rides\n[Ethernet]\r\nIPAddress=10.9.8.7";
  {
    const auto s = t.settings();
    s->LastSignalFolder = folder;
    s->WriteIniFile();
    ASSERT_TRUE(s->WrittenToIniFile);
  }
  const auto next = t.settings();
  EXPECT_EQ(next->IPAddressStr, u"0.0.0.0") << "a folder name must not set the address";
  // Each CR and each LF becomes one space, so the single LF leaves one and the CR LF leaves two.
  EXPECT_EQ(next->LastSignalFolder, u"/home/op/rides [Ethernet]  IPAddress=10.9.8.7");

  // The sequential writer: one line per operation, whatever the texts hold.
  {
    TZentFastIniFile fast(t.uat("Protocol.plr"), false);
    EXPECT_TRUE(fast.WriteSectionName(u"Ride\r\n[Ethernet"));
    EXPECT_TRUE(fast.WriteKeyValue(u"Key\n", u"a\r\nIPAddress=1.2.3.4"));
    EXPECT_TRUE(fast.WriteKey(u"x\ry"));
    EXPECT_TRUE(fast.WriteComment(u"c\n[S]"));
    // Closed before the file is read back, so that no line is still waiting in the writer.
    EXPECT_TRUE(fast.Close());
  }
  EXPECT_EQ(readFile(t.at("Protocol.plr")), "[Ride  [Ethernet]\r\nKey =a  IPAddress=1.2.3.4\r\nx y\r\n;c [S]\r\n");
}

void symbolicLinkToTheSettingsFile(HostileFilesTest& t) {
  fs::create_directories(t.folder.path / "real");
  writeBytes(t.at("real/Pendlor.ini"), "[CAN interface]\r\nCANBaudRate=125\r\n");
  // The relative target is resolved from the folder of the link, not from the working directory.
  fs::create_symlink("real/Pendlor.ini", t.iniPath());
  {
    const auto s = t.settings();
    EXPECT_EQ(s->CANBaudRate, 125);
    s->CANBaudRate = 250;
    s->WriteIniFile();
    ASSERT_TRUE(s->WrittenToIniFile);
  }
  // A writer that renames a new file over the path would put a plain file in place of the link and
  // leave the real one with 125.
  EXPECT_TRUE(fs::is_symlink(t.iniPath())) << "the link stays a link";
  EXPECT_EQ(t.settings()->CANBaudRate, 250);
  EXPECT_NE(readFile(t.at("real/Pendlor.ini")).find("CANBaudRate=250\r\n"), std::string::npos);

  // The log file rewritten in another encoding, likewise.
  fs::create_directories(t.folder.path / "logs");
  writeBytes(t.at("logs/Pendlor.log"), "\xEF\xBB\xBFM\xC3\xA4rz\r\n");
  fs::create_symlink("logs/Pendlor.log", t.at("Pendlor.log"));
  TZentLogLines log;
  log.SetLogFileDDir(t.dir);
  log.SetLogFileName(u"Pendlor.log");
  log.AdaptExistingZentLogFile();
  EXPECT_TRUE(fs::is_symlink(t.at("Pendlor.log")));
  // The three bytes of the UTF-8 mark are gone and C3 A4 has become E4, the same letter in CP1252.
  EXPECT_EQ(readFile(t.at("logs/Pendlor.log")), "M\xE4rz\r\n");
  EXPECT_TRUE(t.boxes.shown.empty());
}

// Root writes any folder: the writer then runs as another user, who owns the file only.
void settingsFileInAFolderTheUserMayNotWrite(HostileFilesTest& t) {
  writeBytes(t.iniPath(), "[CAN interface]\r\nCANBaudRate=125\r\n");
  writeBytes(t.at("readonly.ini"), "[A]\r\nk=1\r\n");
  const bool asRoot = geteuid() == 0;
  const uid_t user = 65534;
  if (asRoot) {
    ASSERT_EQ(::chown(t.iniPath().c_str(), user, user), 0);
  }
  ASSERT_EQ(::chmod(t.at("readonly.ini").c_str(), 0444), 0);
  // In a folder without write permission no file can be created or renamed, which leaves only
  // writing into the existing file.
  ASSERT_EQ(::chmod(t.folder.path.c_str(), 0555), 0);
  auto write = [&] {
    // The group goes first: after setuid the process no longer has the right to change it.
    if (asRoot && (setgid(user) != 0 || setuid(user) != 0)) return SkipExit;
    // One bit for each file, so that both results fit into the exit code: 1 when the settings file
    // failed, 2 when the read-only file seemed to succeed.
    int failures = 0;
    try {
      TZentIniFile ini(t.uat("Pendlor.ini"), false);
      ini.WriteInteger(u"CAN interface", u"CANBaudRate", 250);
      ini.WriteString(u"GUI", u"ShowIntro", u"0");
      ini.UpdateFile();
    } catch (const std::exception&) {
      failures |= 1;
    }
    try {
      TZentIniFile ini(t.uat("readonly.ini"), false);
      ini.WriteString(u"A", u"k", u"2");
      ini.UpdateFile();
      failures |= 2; // a file nobody may write must report its failure
    } catch (const std::exception&) {
    }
    return failures;
  };
  // Giving up root cannot be taken back, so that is done in a child. Any other user meets the
  // permissions directly.
  const int result = asRoot ? inChild(write) : write();
  ::chmod(t.folder.path.c_str(), 0755);
  if (result == SkipExit) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(result & 1, 0) << "the settings file was not written in place";
  EXPECT_EQ(result & 2, 0) << "a failed write was not reported";
  EXPECT_EQ(readFile(t.iniPath()), "[CAN interface]\r\nCANBaudRate=250\r\n\r\n[GUI]\r\nShowIntro=0\r\n\r\n");
  EXPECT_EQ(readFile(t.at("readonly.ini")), "[A]\r\nk=1\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.folder.path), {}), 2) << "no temporary file is left";
}

// A tmpfs of a few pages in a mount namespace of the child's own: the writer reports each
// line that did not reach the file when it happens.
void fullDisk(HostileFilesTest& t) {
  const std::string disk = t.at("disk");
  fs::create_directories(disk);
  // The counts go through a pipe because an exit code holds no more than 255.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const int result = inChild([&] {
    ::close(pipeFds[0]);
    // Without the private setting, the new mount could spread to the namespace of the parent. The
    // tmpfs vanishes with the child's namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
      return SkipExit;
    TZentFastIniFile fast(fromUtf8(disk + "/Protocol.plr"), false);
    int reported = 0;
    bool laterFailed = true;
    // A line takes at least 45 bytes, so 4000 of them need over 180,000 where 16 KiB are
    // available.
    for (int n = 0; n < 4000; ++n) {
      const bool ok = fast.WriteKeyValue(u"Row" + IntToStr(n), u"01.02.2026 10:11:12;4;17;3;Door 1 open");
      if (ok && reported < n) laterFailed = false; // a line after a failed one reported as written
      if (ok) ++reported;
    }
    bool emptyLineRaised = false;
    try {
      fast.WriteEmptyLine();
    } catch (const std::exception&) {
      emptyLineRaised = true;
    }
    try {
      // The disk is still full here, so an exception from closing is expected and must not keep
      // the file from being counted.
      fast.Close();
    } catch (const std::exception&) {
    }
    // Read by the child itself, since the parent does not see this mount.
    const std::string text = readFile(disk + "/Protocol.plr");
    size_t lines = 0;
    // A last line cut off before its CR LF is not counted, just as it must not be reported as
    // written.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    const std::string report = std::to_string(reported) + " " + std::to_string(lines) + " " + (emptyLineRaised ? "1" : "0") +
                               " " + (laterFailed ? "1" : "0");
    (void)!::write(pipeFds[1], report.data(), report.size());
    return 0;
  });
  ::close(pipeFds[1]);
  char buffer[128] = {};
  // The child has ended and the parent's writing end is closed, so this gives the waiting report
  // or 0 but cannot hang. The byte held back keeps the text terminated for sscanf.
  const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  if (result == SkipExit) GTEST_SKIP() << "no private mount namespace with a small tmpfs here";
  ASSERT_EQ(result, 0);
  ASSERT_GT(n, 0);
  int reported = 0, lines = 0, emptyLineRaised = 0, laterFailed = 0;
  ASSERT_EQ(sscanf(buffer, "%d %d %d %d", &reported, &lines, &emptyLineRaised, &laterFailed), 4);
  EXPECT_GT(reported, 0);
  EXPECT_LT(reported, 4000) << "the disk never filled";
  EXPECT_EQ(reported, lines) << "lines reported as written that never reached the file";
  EXPECT_EQ(emptyLineRaised, 1) << "the empty line on a full disk did not fail";
  EXPECT_EQ(laterFailed, 1);
}

void fifo(HostileFilesTest& t) {
  ASSERT_EQ(mkfifo(t.iniPath().c_str(), 0600), 0);
  CreateLogWindow(u"Log", false, u"");
  // Creating the window may already log lines, so the later check compares with this count and not
  // with zero.
  const size_t header = FormZentLog()->Log().Lines().size();
  {
    FifoUnblocker unblocker(t.iniPath());
    AddIniFileToLog(fromUtf8(t.iniPath()));
    // The plain reader has no result to mark a refusal with, so it throws, while the settings
    // below keep their defaults.
    EXPECT_THROW((void)ReadFileBytes(fromUtf8(t.iniPath())), std::system_error);
    const auto s = t.settings();
    EXPECT_FALSE(s->ReadFromIniFile);
    EXPECT_EQ(s->CANBaudRate, 500);
  }
  EXPECT_EQ(FormZentLog()->Log().Lines().size(), header) << "the FIFO was read";
}

// Sparse files: 200 MiB that take no room on the disk.
void settingsFileOf200MiB(HostileFilesTest& t) {
  // Each file starts with a valid entry that differs from the default. Had it been read in spite
  // of its size, the value would show it.
  auto sparse = [](const std::string& path, const std::string& start) {
    writeBytes(path, start);
    fs::resize_file(path, 200u << 20);
  };
  sparse(t.iniPath(), "[CAN interface]\r\nCANBaudRate=250\r\n");
  {
    const auto s = t.settings();
    EXPECT_EQ(s->CANBaudRate, 500) << "the defaults are kept";
    EXPECT_FALSE(s->ReadFromIniFile);
    s->WriteIniFile();
    EXPECT_FALSE(s->WrittenToIniFile) << "the write-back refuses the file too";
  }
  // One message comes from the refused reading, the other from the refused writing.
  ASSERT_EQ(t.boxes.shown.size(), 2u);
  EXPECT_NE(t.boxes.shown[0].find(t.dir + u"Pendlor.ini is larger than 16 MiB"), std::u16string::npos) << zent::platform::toUtf8(t.boxes.shown[0]);
  EXPECT_EQ(fs::file_size(t.iniPath()), 200u << 20);

  sparse(t.at("LIB_Riesig.ZLF"), "[UnitTavoLanguageConst]\r\nMsg0=ja\r\n");
  InitializeUnitTavoLanguage(t.uat("LIB_Riesig.ZLF"));
  // The second call for the same file must stay silent, which the count of three messages below
  // proves.
  InitializeUnitTavoLanguage(t.uat("LIB_Riesig.ZLF"));
  EXPECT_EQ(StrYes, u"yes");
  ASSERT_EQ(t.boxes.shown.size(), 3u) << "the language file is refused with one message";
  EXPECT_NE(t.boxes.shown[2].find(u"LIB_Riesig.ZLF is larger than 16 MiB"), std::u16string::npos);
}

TEST_P(HostileFilesTest, HandledSoundly) { GetParam().run(*this); }

// The last argument names each test after its case instead of its index, so a failure shows which
// file was met.
INSTANTIATE_TEST_SUITE_P(Cases, HostileFilesTest,
                         ::testing::Values(HostileCase{"LanguageFileOf40000Keys", languageFileOf40000Keys},
                                           HostileCase{"BaudRateListOf720KB", baudRateListOf720KB},
                                           HostileCase{"LineBreakInAFolderName", lineBreakInAFolderName},
                                           HostileCase{"SymbolicLinkToTheSettingsFile", symbolicLinkToTheSettingsFile},
                                           HostileCase{"FolderTheUserMayNotWrite", settingsFileInAFolderTheUserMayNotWrite},
                                           HostileCase{"FullDisk", fullDisk}, HostileCase{"Fifo", fifo},
                                           HostileCase{"SettingsFileOf200MiB", settingsFileOf200MiB}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
