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

struct Outcome {
  int status = -1; // the exit status, as the shell sees it
  std::string out;
  std::string err;
};

// What exec's result becomes as a process's exit status.
int statusOf(int result) { return result & 0xFF; }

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
  void SetUp() override {
    char pattern[] = "/tmp/zent-base-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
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
    for (const char* call : {"start", "stop", "pause", "resume"}) openGate(call);
    if (controller.isRunning()) {
      controller.stop();
      EXPECT_TRUE(eventually([&] { return !controller.isRunning(); }));
    }
    std::ifstream pids(reportDir / "pids");
    for (pid_t pid; pids >> pid;) {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program) {
        ADD_FAILURE() << "service process " << pid << " was left running";
        ::kill(pid, SIGKILL);
      }
    }
    std::filesystem::remove_all(root);
  }

  // Runs the service program with args; env entries are added to the environment and input is
  // its standard input. A run that does not end within a few seconds is killed and fails.
  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& input = "") {
    std::filesystem::path in = root / "stdin", out = root / "stdout", err = root / "stderr";
    std::ofstream(in) << input;
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot run " << program;
      return outcome;
    }
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{pidFd, POLLIN, 0};
    if (pidFd < 0 || ::poll(&ended, 1, 10000) != 1) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid, SIGKILL);
    }
    if (pidFd >= 0) ::close(pidFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
  }

  std::string events() const { return readFile(reportDir / "events.txt"); }
  bool noted(const std::string& line) const { return events().find(line + "\n") != std::string::npos; }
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
    return known ? status.dwCurrentState : 0;
  }

  std::filesystem::path root, reportDir;
  QtServiceController controller{fromUtf8(defaultName)};
};

} // namespace

// Rows run in order against one state folder; each row's events are those that the service
// program notes because of it, in order.
TEST_F(QtServiceBaseTest, TheSwitchTable) {
  const std::string name = defaultName;
  const std::string notInstalled = "The service " + name + " is not installed\n";
  const std::string couldNotStart = "The service " + name + " could not start\n";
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
    EXPECT_TRUE(eventually([&] { return events() == expectedEvents; })) << events();
  }
}
