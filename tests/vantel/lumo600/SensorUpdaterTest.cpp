// The sensor updater against simulated sensors over the UDP driver on loopback, with clocks that
// stand still and a sleeper that records the waits, so that every transcript is exact. Each
// test has a loopback address (127.0.9.N) of its own.

#include "vantel/lumo600/SensorUpdater.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/vantel/lumo600/UpdaterTestSupport.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "tools/sensorsim/UpdateHandlers.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/UtpUpdateMessages.h"

using namespace zent::lumo600;
using zent::sensorsim::Fault;
using zent::sensorsim::UdpSensorHost;
using zent::sensorsim::UpdateError;
using zent::sensorsim::UpdateState;
using zent::testing::CallbackRecord;
using zent::testing::RegisteredDrivers;
using zent::testing::TestTime;

namespace {

const std::string uri = "http://127.0.0.1:8080/Lumo600%20X.l6fc";

// A simulated sensor at ip#1 with the update handlers, optionally a second place for the same
// device at otherIp, and an updater over the driver Sensor, with its callbacks recorded.
class UpdateRig {
public:
  // With otherIp the driver covers both addresses, and both hosts present the same serial number
  // and share one state. The last argument of addUpdateHandlers numbers the places, 0 and 1, and
  // restartPlace picks the one where the sensor comes back after a restart.
  explicit UpdateRig(const std::string& ip, const std::string& otherIp = "")
      : drivers(otherIp.empty() ? ip : ip + "," + otherIp), host(ip), state(std::make_shared<UpdateState>()) {
    // The simulated sensor accepts the URI without fetching it, so no file server has to run. What
    // it reports comes from the scripts and statuses each test sets.
    state->download = false;
    simulated = &host.addSensor(1, "SN-" + ip);
    zent::sensorsim::addUpdateHandlers(*simulated, state, 0);
    if (!otherIp.empty()) {
      other = std::make_unique<UdpSensorHost>(otherIp);
      zent::sensorsim::addUpdateHandlers(other->addSensor(1, "SN-" + ip), state, 1);
      other->start();
    }
    host.start();
    sensor = drivers.registry.getSensorFor("udp://" + ip + "#1");
    updater = std::make_unique<SensorUpdater>(*sensor);
    // The record is a single object shared by all tests. Clearing it before the callbacks are set
    // keeps the texts of an earlier rig out.
    CallbackRecord::instance().clear();
    updater->m_cbStatusMessage = CallbackRecord::status;
    updater->m_cbProgress = CallbackRecord::progressOf;
    updater->setFileUri(uri);
  }

  std::string log() const { return updater->m_updateLog; }
  // The search moves on by one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  int occurrences(const std::string& text) const {
    int n = 0;
    for (size_t at = log().find(text); at != std::string::npos; at = log().find(text, at + 1)) ++n;
    return n;
  }

  // The order of these members matters. The updater is last and goes first, while its Sensor in
  // drivers still exists; time is first and goes last, so the replaced clocks and sleeper stay in
  // place as long as anything can use them.
  TestTime time;
  RegisteredDrivers drivers;
  UdpSensorHost host;
  zent::sensorsim::SimulatedSensor* simulated = nullptr;
  std::unique_ptr<UdpSensorHost> other;
  std::shared_ptr<UpdateState> state;
  zent::drivers::Sensor* sensor = nullptr;
  std::unique_ptr<SensorUpdater> updater;
};

using Progress = std::vector<std::pair<DOWNLOADING_UPDATE_STATE, float>>;

// Copies under the lock, so that the comparison works on a list that no callback can change.
Progress recordedProgress() {
  std::lock_guard<std::mutex> guard(CallbackRecord::instance().mutex);
  return CallbackRecord::instance().progress;
}

// Logged when the connectivity check succeeds and again when a restarted sensor is found at a new
// address.
const std::string ipInfo =
    "\tIP configuration type=Static\n\tIP address=192.168.0.5\n\tIP netmask=255.255.255.0\n\tIP gateway=192.168.0.1\n";

} // namespace

TEST(SensorUpdaterTest, ASensorThatNeverAnswersUsesEveryAttempt) {
  struct Case {
    // Counts the further attempts: 1 gives Attempt=1, Remaining=1 and then Attempt=2, Remaining=0,
    // while 0 gives a single attempt.
    uint32_t retries;
    std::string attempts;
    // INITIAL appears once more than there are attempts (2 + 1 with one retry, 1 + 1 with none).
    // FAILED comes once, at the very end: a failed attempt that another one follows is not
    // reported as such.
    Progress progress;
  } cases[] = {
      {1,
       "\tState=UPDATER_STATE_START\n[start]\n\tAttempt=1, Remaining=1\n"
       "\tState=UPDATER_STATE_CONNECTIVITY_CHECK\n\tConnection to sensor not established.\n\tStep 1 took 0ms\n"
       "\tState=UPDATER_STATE_FAILED\n"
       "\tState=UPDATER_STATE_START\n[start]\n\tAttempt=2, Remaining=0\n"
       "\tState=UPDATER_STATE_CONNECTIVITY_CHECK\n\tConnection to sensor not established.\n\tStep 1 took 0ms\n"
       "\tState=UPDATER_STATE_FAILED\n",
       {{DL_UPDATE_STATE_INITIAL, 0.0f},
        {DL_UPDATE_STATE_INITIAL, 0.0f},
        {DL_UPDATE_STATE_INITIAL, 0.0f},
        {DL_UPDATE_STATE_FAILED, 1.0f}}},
      {0,
       "\tState=UPDATER_STATE_START\n[start]\n\tAttempt=1, Remaining=0\n"
       "\tState=UPDATER_STATE_CONNECTIVITY_CHECK\n\tConnection to sensor not established.\n\tStep 1 took 0ms\n"
       "\tState=UPDATER_STATE_FAILED\n",
       {{DL_UPDATE_STATE_INITIAL, 0.0f}, {DL_UPDATE_STATE_INITIAL, 0.0f}, {DL_UPDATE_STATE_FAILED, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    UpdateRig rig("127.0.9.1");
    // The fault names no command, so even the connectivity check stays unanswered and each attempt
    // ends in its step 1.
    rig.simulated->setFault(Fault{Fault::Kind::NoReply});
    rig.updater->runUpdate(c.retries);
    const std::string expected = "[runUpdate]\n\tStarted updater\n" + c.attempts +
                                 "\tNo more attempts remaining, giving up.\n\tReached final state.\n\tTotal time=0ms\n";
    EXPECT_EQ(rig.log(), expected);
    EXPECT_EQ(CallbackRecord::instance().statusText, expected) << "every log text reaches the callback";
    EXPECT_EQ(recordedProgress(), c.progress);
    EXPECT_TRUE(rig.updater->m_done);
    EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FAILED);
    EXPECT_EQ(rig.updater->m_downloadState, DL_UPDATE_STATE_FAILED);

    // Once finished, a second run runs no state.
    rig.updater->runUpdate(c.retries);
    EXPECT_EQ(rig.log(), expected + "[runUpdate]\n\tStarted updater\n\tTotal time=0ms\n");
    EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FAILED);
  }
}

TEST(SensorUpdaterTest, UpdateNotNecessaryGoesStraightToFinalized) {
  UpdateRig rig("127.0.9.2");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    // One entry for each status request: the cleaning check gets 0 (no update), the first poll 2
    // (download running), the second 25 (not necessary), which ends the run.
    rig.state->pollScript = {0, 2, 25};
  }
  rig.updater->runUpdate(1);

  // The id is generated during the run, so the expected transcript has to take it from the
  // updater.
  const std::string& id = rig.updater->m_updateId;
  EXPECT_EQ(rig.log(), "[runUpdate]\n\tStarted updater\n"
                       "\tState=UPDATER_STATE_START\n[start]\n\tAttempt=1, Remaining=1\n"
                       "\tState=UPDATER_STATE_CONNECTIVITY_CHECK\n\tConnection to sensor is working.\n" +
                           ipInfo + "\tStep 1 took 0ms\n"
                           "\tState=UPDATER_STATE_CLEANING_CHECK\n[checkUnfinalizedUpdate]\n"
                           "\tReturned status=No update\n\tStep 2 took 0ms\n"
                           "\tState=UPDATER_STATE_REQUESTING_INSTALL\n[requestInstallUpdate]\n"
                           "\tGenerating update id\n\tUpdate id=" +
                           id + "\n\tFile URI=" + uri +
                           "\n\tAccept status=Accepted\n\tStep 3 took 0ms\n"
                           "\tState=UPDATER_STATE_RUNNING\n[waitDuringInstallation]\n"
                           "\tStatus=Download of update file is running\n\tStatus=Update not necessary\n"
                           "\tStep 4 took 2000ms\n"
                           "\tState=UPDATER_STATE_FINALIZED\n\tReached final state.\n\tTotal time=2000ms\n");
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FINALIZED);
  EXPECT_TRUE(rig.updater->m_done);
  // Each poll costs one wait of 1 s. The two polls make up the 2000 ms of step 4 and the whole
  // total, as nothing else moves the clocks.
  EXPECT_EQ(rig.time.waits(), (std::vector<int>{1000, 1000}));
  EXPECT_EQ(recordedProgress(), (Progress{{DL_UPDATE_STATE_INITIAL, 0.0f},
                                          {DL_UPDATE_STATE_INITIAL, 0.0f},
                                          {DL_UPDATE_STATE_DOWNLOADING, 0.5f},
                                          {DL_UPDATE_STATE_DONE, 1.0f}}));
  // No finalize request; the sensor got the id and the URI.
  std::lock_guard<std::mutex> guard(rig.state->mutex);
  EXPECT_TRUE(rig.state->finalizedIds.empty());
  EXPECT_EQ(rig.state->updateId, id);
  EXPECT_EQ(rig.state->installedUris, std::vector<std::string>{uri});
}

TEST(SensorUpdaterTest, AFullUpdateWithRestartAndFinalize) {
  UpdateRig rig("127.0.9.3");
  // Installed, waiting for the restart; after it the sensor reports success.
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    // status answers once pollScript is used up. The cleaning check gets 0, the first poll 3 and
    // the second 23, which leads to the restart.
    rig.state->status = 23;
    rig.state->pollScript = {0, 3};
  }
  rig.updater->runUpdate(0);
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FINALIZED) << rig.log();
  EXPECT_NE(rig.log().find("[restartSensor]\n\tRestart initiated.\n\tPing successful\n\tStep 5 took 12000ms\n"
                           "\tState=UPDATER_STATE_RUNNING\n[waitDuringInstallation]\n"
                           "\tStatus=Installation successful\n\tStep 6 took 1000ms\n"
                           "\tState=UPDATER_STATE_RUNNING_FINALIZABLE\n[finalizeInstallation]\n\tUpdate id=" +
                           rig.updater->m_updateId +
                           "\n\tResponse received.\n\tStatus=Installation successful\n\tStep 7 took 0ms\n"
                           "\tState=UPDATER_STATE_FINALIZED\n\tReached final state.\n"),
            std::string::npos)
      << rig.log();
  // Two polls of 1 s (3, then 23), the 12 s pass of the restart, and one more poll that finds the
  // installation successful.
  EXPECT_EQ(rig.time.waits(), (std::vector<int>{1000, 1000, 12000, 1000}));
  std::lock_guard<std::mutex> guard(rig.state->mutex);
  EXPECT_EQ(rig.state->restarts, 1);
  // The id sent with the finalize request is the one generated for this update.
  EXPECT_EQ(rig.state->finalizedIds, std::vector<std::string>{rig.updater->m_updateId});
}

TEST(SensorUpdaterTest, CleaningAttemptsAreSharedByAllAttempts) {
  UpdateRig rig("127.0.9.4");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    rig.state->status = 23;
    rig.state->updateId = "OLDUPDATE";
    // Each 21 (accepted) sends the updater back to the check, which finds the same old update
    // again, so check and finalize alternate until a budget runs out. Seven entries are more than
    // the five that get used.
    rig.state->finalizeScript = {21, 21, 21, 21, 21, 21, 21};
    // The fourth check of the first attempt fails it, after three finalize attempts.
    rig.state->errors['s'] = UpdateError{1, "", 3, 1};
  }
  rig.updater->runUpdate(3);

  // The budget of five is not refilled by a new attempt: three finalizes in the first and two in
  // the second use it up.
  EXPECT_EQ(rig.occurrences("[finalizeUnfinalizedUpdate]\n\tUpdate id=OLDUPDATE\n\tReturned status=Update was accepted\n"),
            5);
  EXPECT_EQ(rig.occurrences("[start]\n"), 2) << "running out ends the update whatever attempts remain";
  const std::string end = "\tState=UPDATER_STATE_CLEANING_FINALIZE\n\tNo more cleaning attempts remaining, giving up.\n";
  const size_t at = rig.log().find(end);
  ASSERT_NE(at, std::string::npos) << rig.log();
  // The second attempt has its own step count: 1 is the connectivity check, 2, 4 and 6 are checks,
  // 3 and 5 are finalizes, and 7 finds the budget empty. Cleaning does not wait between its
  // requests, hence 0ms.
  EXPECT_EQ(rig.log().substr(at + end.size()), "\tStep 7 took 0ms\n\tReached final state.\n\tTotal time=0ms\n");
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FAILED);
  // runUpdate(3) starts with 3 remaining, and the second attempt brought that down to 2.
  EXPECT_EQ(rig.updater->m_attemptsRemaining, 2u);
  EXPECT_EQ(rig.updater->m_cleaningAttemptsRemaining, 0u);
}

TEST(SensorUpdaterTest, IpInformationThatCannotBeReadFailsTheAttempt) {
  UpdateRig rig("127.0.9.5");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    // The sensor still answers the connectivity check. The query for its IP settings belongs to
    // the same step, so its silence alone fails the attempt.
    rig.state->ipInfoAnswered = false;
  }
  rig.updater->runUpdate(0);
  EXPECT_NE(rig.log().find("\tConnection to sensor is working.\n\tQuerying of IP info failed.\n\tStep 1 took 0ms\n"
                           "\tState=UPDATER_STATE_FAILED\n\tNo more attempts remaining, giving up.\n"),
            std::string::npos)
      << rig.log();
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FAILED);
}

TEST(SensorUpdaterTest, TheUnfinalizedUpdateAndItsId) {
  // Zero bytes in the id field are dropped wherever they stand and do not end the text:
  // "ab\0\0cd\0e" becomes "abcde". The explicit length 8 is needed because a string built from the
  // bare literal would stop after "ab".
  struct Case {
    std::string name;
    std::string idField;
    uint8_t status;
    std::string log;
    bool found;
    std::string id;
  } cases[] = {
      {"all zero", std::string(32, '\0'), 0, "[checkUnfinalizedUpdate]\n\tReturned status=No update\n", false, ""},
      {"zero bytes inside", std::string("ab\0\0cd\0e", 8), 23,
       "[checkUnfinalizedUpdate]\n\tReturned update id=abcde\n"
       "\tReturned status=Update of firmware successful, waiting for restart\n",
       true, "abcde"},
      {"an id without an update", "STALE", 0, "[checkUnfinalizedUpdate]\n\tReturned update id=STALE\n"
                                              "\tReturned status=No update\n",
       false, ""},
  };
  UpdateRig rig("127.0.9.6");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.updater->m_updateLog.clear();
    {
      std::lock_guard<std::mutex> guard(rig.state->mutex);
      rig.state->updateId = c.idField;
      rig.state->status = c.status;
    }
    // The result is 0 whether or not an update was found; it only says that the exchange worked.
    // The finding itself is in the two members checked below.
    EXPECT_EQ(rig.updater->checkUnfinalizedUpdate(), 0);
    EXPECT_EQ(rig.log(), c.log);
    EXPECT_EQ(rig.updater->m_unfinalizedUpdateFound, c.found);
    // In the last case the id is logged but not kept, because status 0 means there is no update.
    // It also shows that "abcde" from the case before does not linger.
    EXPECT_EQ(rig.updater->m_unfinalizedUpdateId, c.id);
  }
}

TEST(SensorUpdaterTest, FinalizeAndAcceptStatusesChooseTheNextState) {
  UpdateRig rig("127.0.9.7");
  // 5 means the old update is settled and the install can start; 23 and 14 need a restart first.
  // 21 and the unknown 99 lead back to the check, and 99 has no text, so its log line ends after
  // the equals sign.
  struct Finalize {
    uint8_t status;
    int32_t state;
    std::string text;
  } finalizes[] = {
      {21, UPDATER_STATE_CLEANING_CHECK, "Update was accepted"},
      {5, UPDATER_STATE_REQUESTING_INSTALL, "Installation successful"},
      {23, UPDATER_STATE_CLEANING_RESTARTABLE, "Update of firmware successful, waiting for restart"},
      {14, UPDATER_STATE_CLEANING_RESTARTABLE, "Update of config successful, waiting for restart"},
      {99, UPDATER_STATE_CLEANING_CHECK, ""},
  };
  // The step is called without the check that would normally fill in this id.
  rig.updater->m_unfinalizedUpdateId = "OLD";
  for (const Finalize& f : finalizes) {
    SCOPED_TRACE(int(f.status));
    rig.updater->m_updateLog.clear();
    {
      std::lock_guard<std::mutex> guard(rig.state->mutex);
      rig.state->finalizeScript = {f.status};
    }
    EXPECT_EQ(rig.updater->finalizeUnfinalizedUpdate(), 0);
    EXPECT_EQ(rig.log(), "[finalizeUnfinalizedUpdate]\n\tUpdate id=OLD\n\tReturned status=" + f.text + "\n");
    EXPECT_EQ(rig.updater->m_state, f.state);
  }

  // Only accept status 1 lets the step succeed. Unknown values such as 7 count as a refusal, with
  // a log line of their own.
  struct Accept {
    uint8_t accept;
    int result;
    std::string line;
  } accepts[] = {
      {1, 0, "\tAccept status=Accepted\n"},
      {2, 1, "\tAccept status=URL type unknown\n"},
      {3, 1, "\tAccept status=No updates allowed\n"},
      {7, 1, "\tUnexpected accept status\n"},
  };
  for (const Accept& a : accepts) {
    SCOPED_TRACE(int(a.accept));
    rig.updater->m_updateLog.clear();
    {
      std::lock_guard<std::mutex> guard(rig.state->mutex);
      rig.state->acceptStatus = a.accept;
    }
    EXPECT_EQ(rig.updater->requestInstallUpdate(), a.result);
    EXPECT_EQ(rig.log(), "[requestInstallUpdate]\n\tGenerating update id\n\tUpdate id=" + rig.updater->m_updateId +
                             "\n\tFile URI=" + uri + "\n" + a.line);
  }

  // A refused install fails the attempt.
  rig.updater->m_updateLog.clear();
  // Setting the state by hand starts processStates at the install step, without the checks before
  // it. This is where the step's result of 1 turns into the failed state.
  rig.updater->m_state = UPDATER_STATE_REQUESTING_INSTALL;
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    rig.state->acceptStatus = 3;
  }
  rig.updater->processStates();
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FAILED);
}

TEST(SensorUpdaterTest, PollingGoesOnUntilAFinalStatus) {
  UpdateRig rig("127.0.9.8");
  // 11 and 13 keep it polling; 2, 3 and 4 move the download state.
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    rig.state->pollScript = {11, 13, 2, 3, 4, 1, 5};
  }
  EXPECT_EQ(rig.updater->waitDuringInstallation(), 0);
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_RUNNING_FINALIZABLE);
  // Status 11 reads like a failure, yet it does not end the polling.
  EXPECT_EQ(rig.log(), "[waitDuringInstallation]\n\tStatus=Preparation of update failed\n"
                       "\tStatus=Update of firmware, switching boot flags\n\tStatus=Download of update file is running\n"
                       "\tStatus=Update of firmware is running\n\tStatus=Update of config is running\n"
                       "\tStatus=Preparation of update is running\n\tStatus=Installation successful\n");
  // Seven polls give six entries: the final status 5 adds none. Status 1 comes after 4 and leaves
  // the configuration state in place, so a status without a download state of its own does not set
  // progress back.
  EXPECT_EQ(recordedProgress(), (Progress{{DL_UPDATE_STATE_INITIAL, 0.5f},
                                          {DL_UPDATE_STATE_INITIAL, 0.5f},
                                          {DL_UPDATE_STATE_DOWNLOADING, 0.5f},
                                          {DL_UPDATE_STATE_UPDATE_FIRMWARE, 0.5f},
                                          {DL_UPDATE_STATE_UPDATE_CONFIGURATION, 0.5f},
                                          {DL_UPDATE_STATE_UPDATE_CONFIGURATION, 0.5f}}));

  // A state of -1 means that the step leaves m_state alone: with result 1 it is up to the caller
  // to fail the attempt. Status 0 belongs here, since a sensor that knows of no update while one
  // should be running is an error.
  struct Case {
    uint8_t status;
    int result;
    int32_t state;
  } cases[] = {{0, 1, -1},  {12, 1, -1}, {15, 1, -1}, {22, 1, -1}, {32, 1, -1},
               {14, 0, UPDATER_STATE_RUNNING_RESTARTABLE}, {24, 0, UPDATER_STATE_RUNNING_RESTARTABLE},
               {25, 0, UPDATER_STATE_FINALIZED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.status));
    // Set again for each case, because a case that succeeds moves the state on.
    rig.updater->m_state = UPDATER_STATE_RUNNING;
    {
      std::lock_guard<std::mutex> guard(rig.state->mutex);
      rig.state->pollScript = {c.status};
    }
    EXPECT_EQ(rig.updater->waitDuringInstallation(), c.result);
    EXPECT_EQ(rig.updater->m_state, c.state < 0 ? UPDATER_STATE_RUNNING : c.state);
  }
}

TEST(SensorUpdaterTest, EightyPollsOfARunningDownloadTimeOut) {
  UpdateRig rig("127.0.9.9");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    // With no script every poll gets this status, so only the limit on the polls can end the loop.
    rig.state->status = 2;
  }
  EXPECT_EQ(rig.updater->waitDuringInstallation(), 1);
  const std::vector<int> waits = rig.time.waits();
  ASSERT_EQ(waits.size(), 80u);
  // The first nine waits are 1 s and the other 71 are 10 s: 9000 + 710000 = 719000 ms. The waits
  // are recorded and not slept, so the test does not take these twelve minutes.
  EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 9), std::vector<int>(9, 1000));
  EXPECT_EQ(std::vector<int>(waits.begin() + 9, waits.end()), std::vector<int>(71, 10000));
  EXPECT_EQ(rig.time.totalWaitMs(), 719000);
  EXPECT_EQ(rig.occurrences("\tStatus=Download of update file is running\n"), 80);
  EXPECT_TRUE(rig.log().ends_with("\tStatus=Download of update file is running\n"
                                  "\tTimed out while waiting during installation.\n"));
  // The time-out sets this state without a progress callback of its own: there are 80 entries, one
  // for each poll.
  EXPECT_EQ(rig.updater->m_downloadState, DL_UPDATE_STATE_FAILED);
  EXPECT_EQ(recordedProgress().size(), 80u);
}

namespace {

// A step of the updater called by itself, and how its log must end when the sensor stays silent.
struct NoReplyCase {
  const char* name;
  std::function<int(SensorUpdater&)> step;
  std::string lastLine;
};

// Without retries every silent request costs one time-out.
void expectNoReplyTexts(const std::string& ip, const std::vector<NoReplyCase>& cases) {
  UpdateRig rig(ip);
  // This switch is static and so reaches beyond this rig. The guard below turns retries on again
  // however the function is left; otherwise later tests would run without them.
  zent::lumo600::Lumo600Base::disableAutomaticRetries();
  struct Restore {
    ~Restore() { zent::lumo600::Lumo600Base::enableAutomaticRetries(); }
  } restore;
  // Checking and polling share 's', and the two finalize steps share 'f', so one fault silences
  // both. The restart request has version 0x10 and needs a line of its own.
  for (uint8_t command : {'s', 'i', 'f'}) rig.simulated->setFault('W', 0x20, command, Fault{Fault::Kind::NoReply});
  rig.simulated->setFault('W', 0x10, 'r', Fault{Fault::Kind::NoReply});
  for (const NoReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    rig.updater->m_updateLog.clear();
    // 3 stands for no reply, as opposed to 1 for an answer that reports an error.
    EXPECT_EQ(c.step(*rig.updater), 3);
    EXPECT_TRUE(rig.log().ends_with(c.lastLine)) << rig.log();
  }
}

} // namespace

TEST(SensorUpdaterTest, EachStepSpellsNoReplyItsOwnWay) {
  expectNoReplyTexts("127.0.9.10", {
      {"check", [](SensorUpdater& u) { return u.checkUnfinalizedUpdate(); }, "\tNo reply\n"},
      {"install", [](SensorUpdater& u) { return u.requestInstallUpdate(); }, "\tNo reply\n"},
      {"poll", [](SensorUpdater& u) { return u.waitDuringInstallation(); }, "No reply!\n"},
      {"restart", [](SensorUpdater& u) { return u.restartSensor(); }, "\tNo response.\n"},
  });
}

TEST(SensorUpdaterTest, EachFinalizeSpellsNoReplyItsOwnWay) {
  // Two waits of 20 s.
  expectNoReplyTexts("127.0.9.21", {
      {"finalize old", [](SensorUpdater& u) { return u.finalizeUnfinalizedUpdate(); }, "\tNo reply\n"},
      {"finalize", [](SensorUpdater& u) { return u.finalizeInstallation(); }, "\tNo reply.\n"},
  });
}

TEST(SensorUpdaterTest, UpdateErrorRepliesAreLogged) {
  UpdateRig rig("127.0.9.11");
  // The code is read as unsigned 16 bits: 0xFF95 is logged as 65429, where a signed reading would
  // give -107. Empty details keep their quotes.
  struct Case {
    UpdateError error;
    std::string line;
  } cases[] = {
      {UpdateError{7, "abc"}, "\tUpdate error, code=7 details=\"abc\"\n"},
      {UpdateError{0xFF95, ""}, "\tUpdate error, code=65429 details=\"\"\n"},
  };
  for (const Case& c : cases) {
    rig.updater->m_updateLog.clear();
    {
      std::lock_guard<std::mutex> guard(rig.state->mutex);
      rig.state->errors['s'] = c.error;
    }
    EXPECT_EQ(rig.updater->checkUnfinalizedUpdate(), 1);
    EXPECT_EQ(rig.log(), "[checkUnfinalizedUpdate]\n" + c.line);
  }
  // A details length that claims more than the message holds gives what it holds.
  rig.simulated->setFault('W', 0x20, 'f', zent::sensorsim::Fault::replacing('W', 0x10, '!', {0, 7, 0, 10, 0, 'x', 'y', 'z'}));
  rig.updater->m_updateLog.clear();
  EXPECT_EQ(rig.updater->finalizeInstallation(), 1);
  // The reply claims ten bytes of details but only three follow, so the text ends at "xyz" and
  // nothing beyond the message is read.
  EXPECT_TRUE(rig.log().ends_with("\tUpdate error, code=7 details=\"xyz\"\n")) << rig.log();
}

TEST(SensorUpdaterTest, ARestartThatNeverComesBackWaitsTenPasses) {
  UpdateRig rig("127.0.9.12");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    // Ten minutes of silence outlast the test, because the updater's waits are recorded instead of
    // slept.
    rig.state->restartSilentMs = 600000;
  }
  EXPECT_EQ(rig.updater->restartSensor(), 1);
  std::string expected = "[restartSensor]\n\tRestart initiated.\n";
  // The count in the text is what remains after the pass, so ten passes run from 9 down to 0.
  for (int left = 9; left >= 0; --left) {
    expected += "\tNot yet responding, waiting 12s before new broadcast. Broadcast attempts remaining: " +
                std::to_string(left) + "\n";
  }
  EXPECT_EQ(rig.log(), expected + "\tFailed to detect sensor.\n");
  // One wait of 12 s for each pass: the updater gives up after 120 s on its own clock.
  EXPECT_EQ(rig.time.waits(), std::vector<int>(10, 12000));
}

TEST(SensorUpdaterTest, ARestartedSensorIsFoundAgainThroughTheShepherd) {
  UpdateRig rig("127.0.9.13", "127.0.9.14");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    rig.state->restartPlace = 1;
  }
  // A sensor object of the caller's over the same driver Sensor keeps its spontaneous messages.
  static std::atomic<int> spontaneous{0};
  Lumo600 callers(*rig.sensor);
  // The lambda captures nothing, which works because the counter is static. The counter is atomic
  // since the handler can run on another thread than the test.
  callers.getSpontaneousHandlers().registerHandler('x', 0x10, [](Lumo600Base*, const Utp20Message*) { ++spontaneous; });

  EXPECT_EQ(rig.updater->restartSensor(), 0);
  EXPECT_EQ(rig.log(), "[restartSensor]\n\tRestart initiated.\n"
                       "\tSensor detected via shepherd (sensor changed its address).\n" + ipInfo);
  // The Sensor object stays the same and only its address changes, so pointers and references to
  // it, such as those in callers and the updater, go on working.
  EXPECT_EQ(rig.sensor->getUrl(), "udp://127.0.9.14#1");
  // The next exchange reaches the sensor at its new place.
  rig.updater->m_updateLog.clear();
  EXPECT_EQ(rig.updater->checkUnfinalizedUpdate(), 0);
  EXPECT_EQ(rig.log(), "[checkUnfinalizedUpdate]\n\tReturned status=No update\n");

  const Utp20Message message(252, 1, 'x', 0x10, '*', 0, nullptr);
  // The check above was answered by the other host, which made the driver its last peer. Without
  // that exchange there would be nobody to send to.
  ASSERT_TRUE(rig.other->sendToLastPeer(message, 2));
  EXPECT_TRUE(zent::testing::eventually([&] { return spontaneous > 0; }));
  // Exactly one: a handler left registered twice would count the message twice.
  EXPECT_EQ(spontaneous, 1) << "the caller's object serves the Sensor again";
}

TEST(SensorUpdaterTest, RestartsWhileRunningAreBounded) {
  UpdateRig rig("127.0.9.15");
  // The sensor asks for a restart again after every restart.
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    rig.state->status = 23;
    rig.state->restartCompletes = false;
    // The single 0 tells the cleaning check that there is no update. Each poll after it gets 23
    // from status, and restartCompletes keeps that status in place across the restarts.
    rig.state->pollScript = {0};
  }
  rig.updater->runUpdate(2);
  EXPECT_EQ(rig.occurrences("[restartSensor]\n\tRestart initiated.\n\tPing successful\n"), 5);
  // Steps 1 to 3 lead up to the install. Then polls (4, 6, 8, 10, 12, 14) alternate with restarts
  // (5, 7, 9, 11, 13), and step 15 finds no restart left. Six polls of 1 s and five passes of 12 s
  // make 66000 ms.
  EXPECT_TRUE(rig.log().ends_with("\tState=UPDATER_STATE_RUNNING_RESTARTABLE\n"
                                  "\tNo more restart attempts remaining, giving up.\n\tStep 15 took 0ms\n"
                                  "\tReached final state.\n\tTotal time=66000ms\n"))
      << rig.log();
  EXPECT_EQ(rig.occurrences("[start]\n"), 1) << "the whole update ends, whatever attempts remain";
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_FAILED);
  EXPECT_EQ(rig.updater->m_downloadState, DL_UPDATE_STATE_FAILED);
  EXPECT_TRUE(rig.updater->m_done);
}

TEST(SensorUpdaterTest, ARecoveryFinalizesWhatAFailedUpdateLeft) {
  UpdateRig rig("127.0.9.17");
  {
    std::lock_guard<std::mutex> guard(rig.state->mutex);
    rig.state->status = 5;
    rig.state->updateId = "LEFT";
  }
  // Runs one check and one finalize, outside the state loop and without generating an id. The
  // finalize step still sets m_state, as it would within a run.
  rig.updater->finalizeFailedUpdate();
  EXPECT_EQ(rig.log(), "[finalizeFailedUpdate]\n[checkUnfinalizedUpdate]\n\tReturned update id=LEFT\n"
                       "\tReturned status=Installation successful\n[finalizeUnfinalizedUpdate]\n\tUpdate id=LEFT\n"
                       "\tReturned status=Installation successful\n");
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_REQUESTING_INSTALL);

  rig.updater->m_updateLog.clear();
  // The first call settled the update on the sensor, so the check now finds none and no finalize
  // request follows.
  rig.updater->finalizeFailedUpdate();
  EXPECT_EQ(rig.log(), "[finalizeFailedUpdate]\n[checkUnfinalizedUpdate]\n\tReturned status=No update\n"
                       "\tNo update found, no further finalize necessary.\n");
}

TEST(SensorUpdaterTest, EmptyUriAbortsWithoutRunning) {
  UpdateRig rig("127.0.9.18");
  rig.updater->setFileUri("");
  // The URI is looked at before the first state runs. Unlike a failed run, this one leaves m_done
  // false and the state at the start.
  rig.updater->runUpdate(1);
  EXPECT_EQ(rig.log(), "[runUpdate]\n\tStarted updater\n\tFile URI is empty, aborted.\n\tTotal time=0ms\n");
  EXPECT_FALSE(rig.updater->m_done);
  EXPECT_EQ(rig.updater->m_state, UPDATER_STATE_START);
  EXPECT_TRUE(rig.simulated->seenRequests().empty());

  // A URI too long for one message is refused before anything is sent.
  rig.updater->setFileUri("http://127.0.0.1/" + std::string(1500, 'a'));
  rig.updater->m_updateLog.clear();
  // The URI has 17 + 1500 = 1517 characters. setFileUri takes it, and the refusal comes in the
  // install step, with the same result 1 as a refusal by the sensor.
  EXPECT_EQ(rig.updater->requestInstallUpdate(), 1);
  EXPECT_TRUE(rig.log().ends_with("\tFile URI does not fit into one message.\n"));
  EXPECT_TRUE(rig.simulated->seenRequests().empty());
}

TEST(SensorUpdaterTest, UpdateIdsComeFromALocalGenerator) {
  UpdateRig rig("127.0.9.19");
  // first is what rand() gives right after srand(42). Seeding again and generating an id in
  // between must leave that value next in line; an id drawn from rand(), or a new seed, would
  // change it.
  std::srand(42);
  const int first = std::rand();
  std::srand(42);
  rig.updater->generateUpdateId();
  EXPECT_EQ(std::rand(), first) << "the C library's generator is left alone";

  const std::string id = rig.updater->m_updateId;
  // One character less than the 32 bytes of the all-zero id field used further up.
  ASSERT_EQ(id.size(), 31u);
  EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);
  rig.updater->generateUpdateId();
  EXPECT_EQ(rig.updater->m_updateId, id) << "the same millisecond gives the same id";
  // This goes to the recording sleeper, which moves the stopped clocks on by 1 ms. That alone is
  // enough for another id.
  zent::firmware::sleepMs(1);
  rig.updater->generateUpdateId();
  EXPECT_NE(rig.updater->m_updateId, id);
  EXPECT_EQ(rig.log(), "\tGenerating update id\n\tGenerating update id\n\tGenerating update id\n");
}

TEST(SensorUpdaterTest, ClocksAndTexts) {
  {
    // The first source counts nanoseconds since boot and the second microseconds since the epoch.
    // Both are cut to whole milliseconds, not rounded: 2999999999 ns gives 2999 and 1500999 us
    // gives 1500.
    zent::lumo600::SensorUpdater::setClockSources([] { return int64_t{2999999999}; }, [] { return int64_t{1500999}; });
    zent::testing::RegisteredDrivers drivers("127.0.9.20");
    SensorUpdater updater(*drivers.registry.getSensorFor("udp://127.0.9.20#1"));
    EXPECT_EQ(updater.getElapsedMsInEpoch(), 1500) << "1970-01-01 00:00:01.500999";
    EXPECT_EQ(updater.getElapsedMsSinceBoot(), 2999);
    // The constructor takes the current time as the start of step and attempt, and these clocks
    // never move.
    EXPECT_EQ(updater.getElapsedMsInStep(), 0);
    EXPECT_EQ(updater.getElapsedMsInAttempt(), 0);
    EXPECT_EQ(updater.m_updateLog.capacity() >= 1024, true);
    // The sources are static, so the fixed clocks would otherwise stay in force for later
    // updaters.
    zent::lumo600::SensorUpdater::setClockSources(nullptr, nullptr);
  }
  // Unsigned bytes keep values above 127 positive, such as 192 and 255, and the numbers are
  // written without padding.
  const unsigned char bytes[] = {192, 168, 0, 5};
  EXPECT_EQ(ipAddressStringFromFourChars(bytes), "192.168.0.5");
  const unsigned char extremes[] = {0, 255, 10, 100};
  EXPECT_EQ(ipAddressStringFromFourChars(extremes), "0.255.10.100");
  EXPECT_EQ(SensorUpdater::stringFromUpdateStatus(255), "Invalid");
  EXPECT_EQ(SensorUpdater::stringFromUpdateStatus(32), "URL type is unknown");
  // A status without a text gives an empty string, while 255 has the text "Invalid".
  EXPECT_EQ(SensorUpdater::stringFromUpdateStatus(6), "");
  EXPECT_EQ(SensorUpdater::stateName(UPDATER_STATE_RUNNING_FINALIZING_ERROR), std::string("UPDATER_STATE_RUNNING_FINALIZING_ERROR"));
}
