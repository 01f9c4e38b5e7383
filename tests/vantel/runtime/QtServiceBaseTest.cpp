/*
 * Runs a real service program as a child process and checks its command line switches, its states
 * and its installation data. The service notes its calls in a report folder; the tests read these
 * notes, the program's output and the service manager's view and compare them. Gate files in the
 * same folder let a test hold a call and look at the state in between. Environment variables set
 * in the test process reach the program through run, which passes on the whole environment. The
 * last test needs no process and looks at the service object itself.
 */
#include "vantel/runtime/QtServiceBase.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/Utf16.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/vantel/runtime/RecordingService.h"
#include "vantel/runtime/QtServiceController.h"
#include "vantel/runtime/ServiceApi.h"

extern char** environ;

using zent::platform::fromUtf8;
using zent::service::loadServiceApi;
using zent::service::QtServiceController;
using zent::service::serviceApi;
using zent::testing::eventually;
using zent::testing::readFile;

namespace {

const std::string program = ZENT_TEST_BASE_SERVICE;
const std::string defaultName = "ZentBaseService";

// A status of -1 means that the program was not run or did not exit by itself.
struct Outcome {
  int status = -1; // the exit status, as the shell sees it
  std::string out;
  std::string err;
};

// What exec's result becomes as a process's exit status.
int statusOf(int result) { return result & 0xFF; }

// The expected help repeats the program path, so it matches only when the program is started by
// this same path.
std::string helpText() {
  return "\n" + program +
         " -[i|u|e|s|v|h]\n"
         "\t-i(nstall) [account] [password]\t: Install the service, optionally using given account and password\n"
         "\t-u(ninstall)\t: Uninstall the service.\n"
         "\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n"
         "\t-t(erminate)\t: Stop the service.\n"
         "\t-c(ommand) num\t: Send command code num to the service.\n"
         "\t-v(ersion)\t: Print version and status information.\n"
         "\t-h(elp)   \t: Show this help\n"
         "\tNo arguments\t: Start the service.\n";
}

std::string versionText(const std::string& name, const char* installed, const char* running) {
  return "The service\n\t" + name + "\n\t" + program + "\n\nis " + installed + " and " + running + "\n\n";
}

// Each test has its own state and report folders. Whatever service processes it started are
// stopped, and killed by their ids when they do not stop.
class QtServiceBaseTest : public ::testing::Test {
protected:
  // Settings left by an earlier test in this process, such as gates or a service name, are
  // removed, because they would be handed on to the next program started.
  void SetUp() override {
    reportDir = root / "report";
    std::filesystem::create_directory(reportDir);
    ::setenv("ZENT_SERVICE_STATE_DIR", (root / "state").c_str(), 1);
    ::setenv("ZENT_TEST_REPORT_DIR", reportDir.c_str(), 1);
    ::unsetenv("ZENT_TEST_SERVICE_NAME");
    ::unsetenv("ZENT_TEST_GATES");
    ::unsetenv("ZENT_SERVICE_PASSWORD_STDIN");
    ASSERT_TRUE(loadServiceApi());
  }

  void TearDown() override {
    // A service held at a gate could not handle the stop below, so all gates are opened first.
    for (const char* call : {"start", "stop", "pause", "resume"}) openGate(call);
    if (controller.isRunning()) {
      controller.stop();
      EXPECT_TRUE(eventually([&] { return !controller.isRunning(); }));
    }
    std::ifstream pids(reportDir / "pids");
    for (pid_t pid; pids >> pid;) {
      auto alive = [&] {
        std::error_code error;
        // Comparing the executable guards against a process id that has since been given to some
        // other program. For a process that is gone the link cannot be read, the path comes back
        // empty and the comparison is false.
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program;
      };
      if (!eventually([&] { return !alive(); })) {
        ADD_FAILURE() << "service process " << pid << " was left running";
        ::kill(pid, SIGKILL);
      }
    }
  }

  // Runs the service program with args; env entries are added to the environment and input is
  // its standard input. A run that does not end within a few seconds is killed and fails.
  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& input = "") {
    std::filesystem::path in = root / "stdin", out = root / "stdout", err = root / "stderr";
    std::ofstream(in) << input;
    // argv and envp hold pointers into these strings, so each vector is filled completely before
    // the first pointer is taken; later growth would move the strings.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    // The extra entries go ahead of the inherited ones, so a lookup that stops at the first match
    // finds them even when the name occurs twice.
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // Plain files take the output, so the child cannot block on a full pipe while the test merely
    // waits for it to end.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, an error number, and leaves no child
    // to wait for in that case.
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot run " << program;
      return outcome;
    }
    // A process descriptor becomes readable when the process ends, which gives a wait with a time
    // limit. It does not collect the exit status, so waitpid is still needed, also after a kill.
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{pidFd, POLLIN, 0};
    if (pidFd < 0 || ::poll(&ended, 1, 10000) != 1) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid, SIGKILL);
    }
    if (pidFd >= 0) ::close(pidFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS has meaning only for a normal exit; a child ended by a signal is reported as -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
  }

  std::string events() const { return readFile(reportDir / "events.txt"); }
  // The line feed is part of the search, so "command 9" is not found in "command 90" nor in a line
  // that is still being written.
  bool noted(const std::string& line) const { return events().find(line + "\n") != std::string::npos; }
  // Creating the empty file is what opens the gate. It stays in place, so later calls of the same
  // name pass without being held.
  void openGate(const std::string& call) const { std::ofstream(reportDir / ("open-" + call)); }

  // The state as the service manager reports it.
  ADV_DWORD state() const {
    const auto& api = serviceApi();
    SC_HANDLE manager = api.OpenSCManagerW(nullptr, nullptr, 0);
    SC_HANDLE service = api.OpenServiceW(manager, fromUtf8(defaultName).c_str(), 0x4);
    SERVICE_STATUS status{};
    bool known = service != nullptr && api.QueryServiceStatus(service, &status);
    if (service != nullptr) api.CloseServiceHandle(service);
    api.CloseServiceHandle(manager);
    // Zero stands for a service that cannot be opened or queried; it differs from the states 1 to
    // 7 that the tests expect.
    return known ? status.dwCurrentState : 0;
  }

  // Must be declared before root, which is initialised from its path.
  zent::testing::TempFolder temp{"zent-base-"};
  std::filesystem::path root = temp.path, reportDir;
  QtServiceController controller{fromUtf8(defaultName)};
};

} // namespace

// Rows run in order against one state folder; each row's events are those that the service
// program notes because of it, in order.
TEST_F(QtServiceBaseTest, TheSwitchTable) {
  const std::string name = defaultName;
  const std::string notInstalled = "The service " + name + " is not installed\n";
  const std::string couldNotStart = "The service " + name + " could not start\n";
  // The result column holds what the program's exec returns; the shell sees only its low byte, so
  // -4 is compared as 252 and -1 as 255. The rows depend on each other: "-p" leaves no event
  // before the service runs and one event after, and the version texts follow the install, start
  // and stop rows. A command number is read from the leading digits, so " +12abc" gives 12 and a
  // missing one gives 0, while 128 does not reach the service.
  struct Row {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int result;
    std::vector<std::string> events;
    std::vector<std::string> env = {};
  } rows[] = {
      {{"-h"}, helpText(), "", 0, {}},
      {{"-help"}, helpText(), "", 0, {}},
      {{"-v"}, versionText(name, "not installed", "not running"), "", 0, {}},
      {{"-u"}, "", notInstalled, 0, {}},
      {{}, "", couldNotStart, -4, {}},
      {{"-x"}, "", couldNotStart, -4, {}},
      {{"-I"}, "", couldNotStart, -4, {}},
      {{"-i"}, "The service " + name + " has been installed under: " + program + "\n", "", 0, {}},
      {{"-install"}, "", "The service " + name + " is already installed\n", 0, {}},
      {{"-version"}, versionText(name, "installed", "not running"), "", 0, {}},
      {{"-e", "exit=3", "x"}, "", "", 3, {"args " + program + " exit=3 x", "start"}},
      {{"-exec", "noapp"}, "", "", -1, {"args " + program + " noapp"}},
      {{"-t"}, "", "", 0, {}},
      {{"-p"}, "", "", 0, {}},
      {{"-c", "5"}, "", "", 0, {}},
      // Not started by the service manager: the program has the manager start it.
      {{"-x", "y"}, "", "", 0, {"args " + name + " " + program + " -x y", "start"}},
      {{"-v"}, versionText(name, "installed", "running"), "", 0, {}},
      {{"-c"}, "", "", 0, {"command 0"}},
      {{"-command", " +12abc"}, "", "", 0, {"command 12"}},
      {{"-c", "128"}, "", "", 0, {}},
      {{"-p"}, "", "", 0, {"pause"}},
      {{"-pause"}, "", "", 0, {"pause"}}, // the handler decides what a second pause means
      {{"-r"}, "", "", 0, {"resume"}},
      {{"-resume"}, "", "", 0, {"resume"}},
      {{"-t"}, "", "", 0, {"stop"}},
      {{"-v"}, versionText(name, "installed", "not running"), "", 0, {}},
      {{"-terminate"}, "", "", 0, {}},
      {{"-uninstall"}, "The service " + name + " has been uninstalled.\n", "", 0, {}},
      {{"-u"}, "", notInstalled, 0, {}},
      // A name that the service manager refuses.
      {{"-i"}, "", "The service bad/name could not be installed\n", -1, {}, {"ZENT_TEST_SERVICE_NAME=bad/name"}},
  };

  // The report file is not emptied between rows, so each check compares the whole history. An
  // unexpected event noted late by one row still shows up in the check of a later one.
  std::string expectedEvents;
  for (const auto& row : rows) {
    std::string line;
    for (const auto& a : row.args) line += " [" + a + "]";
    SCOPED_TRACE("command line:" + line);
    Outcome outcome = run(row.args, row.env);
    EXPECT_EQ(outcome.status, statusOf(row.result));
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, row.err);
    for (const auto& e : row.events) expectedEvents += e + "\n";
    // The service runs in a process of its own and may note an event after the program that caused
    // it has ended, hence the wait.
    EXPECT_TRUE(eventually([&] { return events() == expectedEvents; })) << events();
  }
}

// Each gated call holds its control until the test opens the gate, so the pending states can be
// seen; the state that follows is reported only once the call has run.
TEST_F(QtServiceBaseTest, StatesSeenByTheServiceManager) {
  ASSERT_EQ(run({"-i"}).status, 0);
  ::setenv("ZENT_TEST_GATES", "start,pause,resume,stop", 1);
  std::vector<ADV_DWORD> seen;

  ASSERT_TRUE(controller.start({u"alpha"}));
  // Once the call is noted the service stands at its gate, so the state read next is the pending
  // one.
  ASSERT_TRUE(eventually([&] { return noted("start"); }));
  seen.push_back(state());
  openGate("start");
  // start returned while the call was still held, so there is no request to wait for and the
  // running state has to be polled.
  ASSERT_TRUE(eventually([&] { return state() == 4; }));
  seen.push_back(state());

  // One gated control: the pending state while the call holds, the final one as soon as the
  // controller's request has returned.
  auto gated = [&](const char* call, const std::function<bool()>& request) {
    // The request returns only after the service has handled it, so it needs a thread of its own
    // while this one inspects the state and opens the gate.
    auto result = std::async(std::launch::async, request);
    ASSERT_TRUE(eventually([&] { return noted(call); })) << call;
    seen.push_back(state());
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << call << " was answered before the service had handled it";
    openGate(call);
    EXPECT_TRUE(result.get()) << call;
    // Read once without polling: when the request has returned, the final state must already be
    // reported.
    seen.push_back(state());
  };
  gated("pause", [&] { return controller.pause(); });
  EXPECT_TRUE(controller.sendCommand(9));
  EXPECT_TRUE(noted("command 9")) << "a command returns once the service has run it";
  gated("resume", [&] { return controller.resume(); });

  // In the test service, command 100 withdraws the acceptance of pause and command 101 restores
  // it. The refused pause leaves no note, so the two commands follow each other directly in the
  // expected events.
  EXPECT_TRUE(controller.sendCommand(100));
  EXPECT_FALSE(controller.pause()) << "the service no longer accepts pause";
  EXPECT_TRUE(controller.sendCommand(101));
  // The gates for pause and resume were opened above and stay open, so these calls run through
  // without a helper thread.
  EXPECT_TRUE(controller.pause());
  EXPECT_TRUE(controller.resume());

  gated("stop", [&] { return controller.stop(); });

  // Start held and done give 2 and 4, pause 6 and 7, resume 5 and 4, stop 3 and 1.
  EXPECT_EQ(seen, (std::vector<ADV_DWORD>{2, 4, 6, 7, 5, 4, 3, 1}));
  EXPECT_EQ(events(), "args " + defaultName +
                          " alpha\nstart\npause\ncommand 9\nresume\ncommand 100\ncommand 101\npause\nresume\nstop\n");
  EXPECT_EQ(run({"-u"}).status, 0);
  EXPECT_FALSE(controller.isInstalled());
}

// The account of an installation, as the service manager keeps it.
struct Installed {
  std::u16string account;
  ADV_DWORD serviceType = 0;
  ADV_DWORD startType = 0;
  std::u16string binaryPath;
};

Installed installedAs(const std::u16string& name) {
  const auto& api = serviceApi();
  SC_HANDLE manager = api.OpenSCManagerW(nullptr, nullptr, 0);
  SC_HANDLE service = api.OpenServiceW(manager, name.c_str(), 0x1);
  // Elements of 64 bits give the structure the alignment it needs, and 1024 of them provide 8192
  // bytes. The texts it points to lie in this same buffer, so they are copied into the result
  // before the buffer goes away.
  std::vector<uint64_t> buffer(1024);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  ADV_DWORD needed = 0;
  Installed result;
  if (service != nullptr && api.QueryServiceConfigW(service, config, buffer.size() * 8, &needed))
    result = {config->lpServiceStartName, config->dwServiceType, config->dwStartType, config->lpBinaryPathName};
  if (service != nullptr) api.CloseServiceHandle(service);
  api.CloseServiceHandle(manager);
  return result;
}

TEST_F(QtServiceBaseTest, InstallAccounts) {
  const std::string secret = "s3cr3t-pw";
  struct Row {
    std::vector<std::string> args;
    std::u16string account;
    ADV_DWORD serviceType;
    bool passwordOnStandardInput = false;
  } rows[] = {
      {{"-i"}, u"LocalSystem", 0x110},
      {{"-i", "", ""}, u"LocalSystem", 0x110},
      {{"-i", "user"}, u".\\user", 0x10},
      {{"-i", "user", secret}, u".\\user", 0x10},
      {{"-i", "user", ""}, u".\\user", 0x10, true},
      {{"-install", "DOMAIN\\user", secret}, u"DOMAIN\\user", 0x10},
      {{"-i", ".\\LocalSystem", secret}, u"LocalSystem", 0x110},
      {{"-i", "LocalSystem"}, u"LocalSystem", 0x110},
  };
  int index = 0;
  for (const auto& row : rows) {
    // A separate service name for each row keeps one installation from being refused because of
    // the previous one.
    std::string name = "Account" + std::to_string(index++);
    SCOPED_TRACE(name);
    std::vector<std::string> env{"ZENT_TEST_SERVICE_NAME=" + name};
    if (row.passwordOnStandardInput) env.push_back("ZENT_SERVICE_PASSWORD_STDIN=1");
    // In the row that sets the variable the password argument is empty and the secret travels on
    // standard input instead.
    Outcome outcome = run(row.args, env, row.passwordOnStandardInput ? secret : "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "The service " + name + " has been installed under: " + program + "\n");
    EXPECT_EQ(outcome.err, "");
    Installed installed = installedAs(fromUtf8(name));
    EXPECT_EQ(installed.account, row.account);
    EXPECT_EQ(installed.serviceType, row.serviceType);
    EXPECT_EQ(installed.startType, 3u) << "on demand";
    EXPECT_EQ(installed.binaryPath, fromUtf8(program));
    EXPECT_EQ(QtServiceController(fromUtf8(name)).serviceDescription(), u"Zent base test service");
  }
  // Looks through what the service manager kept for the rows above, so a password written in plain
  // form to one of these files would be found.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "state"))
    EXPECT_EQ(readFile(entry.path()).find(secret), std::string::npos) << entry.path();

  // The controller's installer hands the password over on standard input.
  ::setenv("ZENT_TEST_SERVICE_NAME", "Installer", 1);
  ASSERT_TRUE(QtServiceController::install(fromUtf8(program), u"user", fromUtf8(secret)));
  // Polled, since the installation may become visible only after install has returned.
  EXPECT_TRUE(eventually([] { return QtServiceController(u"Installer").isInstalled(); }));
  EXPECT_EQ(installedAs(u"Installer").account, u".\\user");
}

TEST_F(QtServiceBaseTest, ANameEndsBeforeItsFirstBackslash) {
  struct Row {
    std::string given;
    std::string used;
  } rows[] = {{"a\\b", "a"}, {"x\\y\\z", "x"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    std::vector<std::string> env{"ZENT_TEST_SERVICE_NAME=" + row.given};
    Outcome outcome = run({"-i"}, env);
    EXPECT_EQ(outcome.out, "The service " + row.used + " has been installed under: " + program + "\n");
    EXPECT_TRUE(QtServiceController(fromUtf8(row.used)).isInstalled());
    // The version switch is given the uncut name again, so it must shorten it in the same way to
    // find the service installed under the short one.
    EXPECT_EQ(run({"-v"}, env).out, versionText(row.used, "installed", "not running"));
  }
}

// The stored name keeps its length and has a zero in place of each backslash, which is why it ends
// there when used as a C string. Replacing and cutting combine: 254 letters followed by "\b" make
// 256 characters, of which the letters and the zero remain. The s suffix keeps a zero inside the
// expected literal.
TEST(QtServiceBaseNameTest, IsCutTo255CharactersAndBackslashesBecomeZeros) {
  using namespace std::string_literals;
  struct Row {
    std::u16string given;
    std::u16string kept;
  } rows[] = {
      {std::u16string(300, u'n'), std::u16string(255, u'n')},
      {u"a\\b", u"a\0b"s},
      {std::u16string(254, u'n') + u"\\b", std::u16string(254, u'n') + u"\0"s},
      {u"plain", u"plain"},
  };
  for (const auto& row : rows) {
    // Destroyed at the end of each round, which clears the instance pointer before the next
    // service registers itself; after the loop it must be null.
    RecordingService service(row.given);
    EXPECT_EQ(service.serviceName(), row.kept);
    EXPECT_EQ(zent::service::QtServiceBase::instance(), &service);
  }
  EXPECT_EQ(zent::service::QtServiceBase::instance(), nullptr);
}
