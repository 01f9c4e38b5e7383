/*
 * Drives the service controller against a test service program that runs in its own process, and
 * checks the errors of the service API underneath. Each test points two environment variables at
 * fresh folders: the state folder holds what the service API keeps, and the report folder holds
 * what the program writes about its arguments and commands. Tests install first, then start, and
 * wait on the reports, because the other process writes them in its own time. Where the controller
 * only answers true or false, a raw handle on the same service shows the error code behind the
 * failure.
 */
#include "vantel/runtime/QtServiceController.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/OtherProcess.h"
#include "tests/support/TempFolder.h"
#include "vantel/runtime/QFlags.h"
#include "vantel/runtime/ServiceApi.h"

using zent::service::loadServiceApi;
using zent::service::QtServiceController;
using zent::service::serviceApi;
using zent::service::StringList;
using zent::testing::eventually;
using zent::testing::readFile;

namespace {

const std::u16string serviceName = u"ZentTestService";
const char* const password = "s3cr3t-pw";

// Uses lstat, so a symbolic link is judged itself and not its target. A path that cannot be read
// gives 0, which fails the comparisons with 0600 and 0700. The mask keeps the set-id and sticky
// bits too, so an extra one of those also fails them.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Each test has its own state folder and report folder; a service left running is stopped.
class QtServiceControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    stateDir = root / "state";
    reportDir = root / "report";
    // Only the report folder is made here. The state folder is left to the service API, and the
    // first test checks the mode it is created with.
    std::filesystem::create_directory(reportDir);
    ::setenv("ZENT_SERVICE_STATE_DIR", stateDir.c_str(), 1);
    ::setenv("ZENT_TEST_REPORT_DIR", reportDir.c_str(), 1);
    ::unsetenv("ZENT_TEST_SERVICE_NAME");
  }
  void TearDown() override {
    if (controller.isRunning()) {
      // Command 1 goes before the stop because a service started with "hold" refuses a stop until
      // it has had that command. A service left stop-pending by "slowstop" also ends on it. Both
      // results are ignored, since only the end of the service matters here.
      controller.sendCommand(1);
      controller.stop();
      EXPECT_TRUE(eventually([&] { return !controller.isRunning(); }));
    }
  }

  void installService(const std::u16string& account = u"", const std::u16string& secret = u"") {
    ASSERT_TRUE(QtServiceController::install(fixture, account, secret));
    // install() can succeed before the report is complete, so wait for the result line, which
    // comes last in the reports compared below.
    ASSERT_TRUE(eventually([&] { return report("install.txt").find("result=") != std::string::npos; }));
  }

  std::string report(const char* file) const { return readFile(reportDir / file); }

  // The service's main function writes its arguments once it takes controls.
  void startService(const StringList& args, const std::string& expectedArgs) {
    // Without the removal, the report of an earlier start with the same arguments would satisfy
    // the wait at once.
    std::filesystem::remove(reportDir / "main.txt");
    ASSERT_TRUE(controller.start(args));
    ASSERT_TRUE(eventually([&] { return report("main.txt") == expectedArgs; })) << report("main.txt");
  }

  // The empty u"" literal joins with the macro's literal and makes the whole path UTF-16, so the
  // macro must expand to a string literal.
  std::u16string fixture = u"" ZENT_TEST_SERVICE;
  zent::testing::TempFolder temp{"zent-svc-"};
  // Initialised from temp, so it has to stay declared after it.
  std::filesystem::path root = temp.path, stateDir, reportDir;
  QtServiceController controller{serviceName};
};

// A raw handle on the test service, for what the controller does not show.
class RawService {
public:
  // The caller picks the access rights, so a test can ask for too few and see a call refused. If
  // the service cannot be opened, service stays null while manager remains usable. The check is an
  // EXPECT because a fatal gtest assertion cannot return from a constructor.
  RawService(const std::u16string& name, ADV_DWORD access) {
    EXPECT_TRUE(loadServiceApi());
    manager = serviceApi().OpenSCManagerW(nullptr, nullptr, 0xF003F);
    if (manager != nullptr) service = serviceApi().OpenServiceW(manager, name.c_str(), access);
  }
  ~RawService() {
    if (service != nullptr) serviceApi().CloseServiceHandle(service);
    if (manager != nullptr) serviceApi().CloseServiceHandle(manager);
  }
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
};

// Read it directly after the failing call, as a later API call may replace the value.
ADV_DWORD lastError() { return serviceApi().GetLastError(); }

} // namespace

TEST_F(QtServiceControllerTest, EveryCallOnAServiceThatDoesNotExistFails) {
  QtServiceController missing(u"NolfProt");
  EXPECT_EQ(missing.serviceName(), u"NolfProt");
  EXPECT_FALSE(missing.isInstalled());
  EXPECT_FALSE(missing.isRunning());
  EXPECT_EQ(missing.serviceFilePath(), u"");
  EXPECT_EQ(missing.serviceDescription(), u"");
  // StartOnDemand is also the answer when there is no service to ask, so it does not prove that
  // one exists.
  EXPECT_EQ(missing.startupType(), QtServiceController::StartOnDemand);
  EXPECT_FALSE(missing.uninstall());
  EXPECT_FALSE(missing.start());
  EXPECT_FALSE(missing.start(StringList{u"a"}));
  EXPECT_FALSE(missing.stop());
  EXPECT_FALSE(missing.pause());
  EXPECT_FALSE(missing.resume());
  EXPECT_FALSE(missing.sendCommand(0));
  EXPECT_EQ(modeOf(stateDir), 0700u) << "the state folder is made private";
}

TEST_F(QtServiceControllerTest, InstallRunsTheProgramWithFourArgumentsAndKeepsItsConfiguration) {
  installService();
  // argc counts the program name. The other three are -i, the account and a last argument that is
  // empty; an empty account is still passed, so positions do not shift.
  EXPECT_EQ(report("install.txt"), "argc=4\narg=-i\narg=\narg=\nresult=0\n");
  EXPECT_FALSE(controller.isRunning());
  EXPECT_EQ(controller.serviceFilePath(), fixture);
  EXPECT_EQ(controller.serviceDescription(), u"Zent test service");
  EXPECT_EQ(controller.startupType(), QtServiceController::StartOnDemand);
  EXPECT_TRUE(QtServiceController(u"zenttestservice").isInstalled()) << "names ignore case";
  // Covers whatever install left in the folder, so a new kind of state file must be private to its
  // owner as well.
  for (const auto& entry : std::filesystem::directory_iterator(stateDir))
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
}

TEST_F(QtServiceControllerTest, APasswordTravelsOnStandardInputAndIsNeverStored) {
  installService(u"user", u"s3cr3t-pw");
  // Even with a password the last argument stays empty and the password arrives as the stdin line,
  // which keeps it off the command line, where other processes could read it.
  EXPECT_EQ(report("install.txt"), std::string("argc=4\narg=-i\narg=user\narg=\nstdin=") + password + "\nresult=0\n");
  for (const auto& entry : std::filesystem::directory_iterator(stateDir))
    EXPECT_EQ(readFile(entry.path()).find(password), std::string::npos) << entry.path();
}

TEST_F(QtServiceControllerTest, InstallOfAMissingProgramFails) {
  EXPECT_FALSE(QtServiceController::install(u"/nowhere/service", u"", u""));
}

TEST_F(QtServiceControllerTest, StartControlStopAndUninstall) {
  installService();
  startService({}, "ZentTestService\n");
  EXPECT_TRUE(controller.isRunning());
  // The socket is named after the service in lower case, in line with names that ignore case. The
  // mask compares only the permission bits.
  EXPECT_EQ(modeOf(stateDir / "zenttestservice.sock") & 0777, 0600u);

  EXPECT_TRUE(controller.sendCommand(5));
  EXPECT_TRUE(controller.sendCommand(127));
  // User commands travel as controls 128 to 255, so the service sees code + 128: 5 arrives as 133
  // and 127 as 255.
  EXPECT_EQ(report("commands.txt"), "133\n255\n");
  EXPECT_TRUE(controller.pause());
  EXPECT_TRUE(controller.isRunning()) << "paused counts as running";
  EXPECT_TRUE(controller.resume());
  EXPECT_TRUE(controller.stop());
  EXPECT_FALSE(controller.isRunning());

  // A stopped service can be started again, and "b c" must arrive as one argument, not split at
  // the space.
  startService({u"a", u"b c"}, "ZentTestService\na\nb c\n");
  EXPECT_TRUE(controller.stop());

  EXPECT_TRUE(controller.uninstall());
  EXPECT_FALSE(controller.isInstalled());
  EXPECT_FALSE(controller.uninstall());
  // Uninstall must take every file of the service with it, including what the two runs left
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(stateDir));
}

TEST_F(QtServiceControllerTest, CommandsOutsideTheUserRangeNeverReachTheService) {
  installService();
  startService({}, "ZentTestService\n");
  // Shifted by 128, these codes would become 256, 127 and 1128, all outside the user controls 128
  // to 255.
  for (int code : {128, -1, 1000}) EXPECT_FALSE(controller.sendCommand(code)) << code;
  EXPECT_FALSE(std::filesystem::exists(reportDir / "commands.txt"));
}

TEST_F(QtServiceControllerTest, AStartPendingServiceCountsAsRunning) {
  installService();
  // "hold" keeps the service start-pending after it has written its report, until command 1 lets
  // the start finish. That is why the same stop fails before the command and succeeds after it.
  startService({u"hold"}, "ZentTestService\nhold\n");
  EXPECT_TRUE(controller.isRunning());
  EXPECT_FALSE(controller.stop()) << "a starting service cannot take a stop";
  EXPECT_TRUE(controller.sendCommand(1));
  EXPECT_TRUE(controller.stop());
}

TEST_F(QtServiceControllerTest, AStopThatTakesLongerThanTwoSecondsGivesFalse) {
  installService();
  startService({u"slowstop"}, "ZentTestService\nslowstop\n");
  // False here means not stopped in time, not that the request was refused: after command 1 the
  // service ends without a second stop.
  EXPECT_FALSE(controller.stop());
  EXPECT_TRUE(controller.isRunning()) << "still stop-pending";
  EXPECT_TRUE(controller.sendCommand(1));
  EXPECT_TRUE(eventually([&] { return !controller.isRunning(); }));
}

TEST_F(QtServiceControllerTest, TheServiceManagerReportsItsErrors) {
  installService();
  startService({}, "ZentTestService\n");
  const auto& api = serviceApi();
  SERVICE_STATUS status{};
  {
    RawService raw(serviceName, 0x1);
    ASSERT_NE(raw.service, nullptr);
    EXPECT_FALSE(api.QueryServiceStatus(raw.service, &status));
    EXPECT_EQ(lastError(), ADV_ERROR_ACCESS_DENIED) << "the handle lacks the query-status right";
    ADV_DWORD needed = 0;
    QUERY_SERVICE_CONFIGW small{};
    // This handle does have the right to read the configuration, so the call gets as far as the
    // size check. needed then exceeds the bare structure.
    EXPECT_FALSE(api.QueryServiceConfigW(raw.service, &small, sizeof small, &needed));
    EXPECT_EQ(lastError(), ADV_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GT(needed, sizeof small);
    EXPECT_FALSE(api.QueryServiceConfig2W(raw.service, 2, nullptr, 0, &needed));
    EXPECT_EQ(lastError(), ADV_ERROR_INVALID_LEVEL);

    EXPECT_EQ(api.OpenServiceW(raw.manager, u"NoSuchService", 0x1), nullptr);
    EXPECT_EQ(lastError(), ADV_ERROR_SERVICE_DOES_NOT_EXIST);
    // A slash makes the name itself invalid, which is reported differently from a valid name that
    // is not installed.
    EXPECT_EQ(api.OpenServiceW(raw.manager, u"a/b", 0x1), nullptr);
    EXPECT_EQ(lastError(), ADV_ERROR_INVALID_NAME);
    // Differs from the installed name only in case, so it counts as the same service.
    EXPECT_EQ(api.CreateServiceW(raw.manager, u"zentTESTservice", nullptr, 0xF01FF, 0x10, 3, 1, u"/bin/true", nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(lastError(), ADV_ERROR_SERVICE_EXISTS);
  }
  {
    RawService raw(serviceName, 0xF01FF);
    EXPECT_FALSE(api.StartServiceW(raw.service, 0, nullptr));
    EXPECT_EQ(lastError(), ADV_ERROR_SERVICE_ALREADY_RUNNING);
    EXPECT_FALSE(api.ControlService(raw.service, 7, &status));
    EXPECT_EQ(lastError(), ADV_ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_TRUE(api.ControlService(raw.service, 4, &status));
    EXPECT_EQ(status.dwCurrentState, 4u);
    EXPECT_TRUE(controller.stop());
    // The handle outlives the run of the service, so the error is about the stopped service and
    // not about the handle.
    EXPECT_FALSE(api.ControlService(raw.service, 1, &status));
    EXPECT_EQ(lastError(), ADV_ERROR_SERVICE_NOT_ACTIVE);
    // The address of a local variable was never given out as a handle, and must be refused rather
    // than used.
    EXPECT_FALSE(api.CloseServiceHandle(&status));
    EXPECT_EQ(lastError(), ADV_ERROR_INVALID_HANDLE);
  }
  SERVICE_TABLE_ENTRYW table[] = {{u"x", [](ADV_DWORD, char16_t**) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(api.StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(lastError(), ADV_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) << "this process was not started as a service";
}

TEST_F(QtServiceControllerTest, StartTypesAndUnstartableServices) {
  ASSERT_TRUE(loadServiceApi());
  const auto& api = serviceApi();
  // Only start type 3 reads back as StartOnDemand; 2 and the disabled 4 both give StartAutomatic.
  // The last row names a program that exists but exits without connecting as a service, so its
  // start fails later than that of the missing file.
  struct Case {
    const char16_t* name;
    ADV_DWORD startType;
    const char16_t* binary;
    QtServiceController::StartupType startup;
    ADV_DWORD startError;
  } cases[] = {
      {u"Disabled", 4, u"/bin/true", QtServiceController::StartAutomatic, ADV_ERROR_SERVICE_DISABLED},
      {u"Automatic", 2, u"/nowhere/service -x", QtServiceController::StartAutomatic, ADV_ERROR_FILE_NOT_FOUND},
      {u"NoDispatcher", 3, u"/bin/true", QtServiceController::StartOnDemand, ADV_ERROR_PROCESS_ABORTED},
  };
  // The test service is not installed in this test, so only the manager handle is used.
  RawService raw(serviceName, 0);
  for (const auto& c : cases) {
    SC_HANDLE service = api.CreateServiceW(raw.manager, c.name, nullptr, 0xF01FF, 0x10, c.startType, 1, c.binary,
                                           nullptr, nullptr, nullptr, nullptr, u"unused");
    ASSERT_NE(service, nullptr);
    QtServiceController other(c.name);
    EXPECT_EQ(other.startupType(), c.startup);
    EXPECT_EQ(other.serviceDescription(), u"") << "none set";
    EXPECT_FALSE(api.StartServiceW(service, 0, nullptr));
    EXPECT_EQ(lastError(), c.startError);
    EXPECT_FALSE(other.start());
    EXPECT_FALSE(other.isRunning());
    api.CloseServiceHandle(service);
  }
}

TEST(QFlagsTest, CombinesAndTestsBits) {
  enum Flag { None = 0, A = 1, B = 2, C = 4 };
  using Flags = zent::service::QFlags<Flag>;
  Flags flags = Flags(A) | B;
  EXPECT_EQ(static_cast<int>(flags), 3);
  EXPECT_TRUE(flags.testFlag(A));
  EXPECT_FALSE(flags.testFlag(C));
  // None has no bits to look for, so it tests true only on an empty set: false for 3, true for a
  // default Flags.
  EXPECT_FALSE(flags.testFlag(None));
  EXPECT_TRUE(Flags().testFlag(None));
  flags &= ~Flags(A);
  EXPECT_EQ(flags, Flags(B));
}
