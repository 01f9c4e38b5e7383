/*
 * Runs a sensor's self-update as a state machine: runUpdate calls processStates until m_done is
 * set, and one call handles one value of m_state. An attempt checks the connection, cleans up an
 * unfinished earlier update, requests the install, polls its status and finalizes it, restarting
 * the sensor where a status asks for that. Steps talk to the sensor by request and reply and
 * report through a result code, and some also choose the next m_state themselves. A failed attempt
 * starts again from the beginning while attempts remain. setFileUri has to come before runUpdate,
 * and m_updateId links an install request to its later finalize. finalizeFailedUpdate reuses the
 * cleaning steps outside the machine.
 */
#include "vantel/lumo600/SensorUpdater.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/SensorShepherd.h"
#include "vantel/firmware/FirmwareSleep.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/Lock.h"
#include "vantel/utp/UtpDspResetMessages.h"
#include "vantel/utp/UtpErrorMessages.h"
#include "vantel/utp/UtpUpdateMessages.h"

namespace zent::lumo600 {

using synchronization::Lock;
using namespace utp;

namespace {

constexpr char pingText[] = "SensorUpdaterCheckConnection";
constexpr int pingTimeoutMs = 1000;
constexpr int stateTimeoutMs = 4000;
constexpr int finalizeTimeoutMs = 20000;
constexpr int installTimeoutMs = 1000;
constexpr int resetTimeoutMs = 1000;
// The first shortPolls polls wait 1 s and the remaining 71 wait 10 s, so one wait sleeps 9 + 710 =
// 719 s before it times out, not counting the time for replies.
constexpr int installationPolls = 80;
constexpr int shortPolls = 9;
constexpr int shortPollMs = 1000;
constexpr int longPollMs = 10000;
// Ten passes of 12 s give a restarting sensor 120 s of waiting, plus the time that pings and
// broadcasts take.
constexpr int restartPasses = 10;
constexpr int restartWaitMs = 12000;

constexpr uint16_t communicationGroup = 1280;
constexpr uint16_t ipConfigurationParameter = 515;
constexpr uint16_t ipAddressParameter = 256;
constexpr uint16_t netmaskParameter = 257;
constexpr uint16_t gatewayParameter = 258;

constexpr char idAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The subtraction drops the terminating zero of the literal, leaving 62 characters; without it an
// id could contain a zero byte.
constexpr int idAlphabetSize = sizeof(idAlphabet) - 1;
// One less than the 32-byte id field, so a generated id leaves a zero byte at the end of the
// zero-filled IdField.
constexpr size_t idLength = 31;
// What the request carries before the URI's bytes: id, time stamp and the URI's length.
constexpr size_t installHeadLength = updateTextLength + 4 + 2;

// Update statuses the steps act on.
constexpr uint8_t statusNoUpdate = 0;
// These values have to agree with the texts in stringFromUpdateStatus, which uses the bare
// numbers.
constexpr uint8_t statusDownloading = 2;
constexpr uint8_t statusUpdatingFirmware = 3;
constexpr uint8_t statusUpdatingConfiguration = 4;
constexpr uint8_t statusSuccessful = 5;
constexpr uint8_t statusDownloadFailed = 12;
constexpr uint8_t statusConfigurationWaitsForRestart = 14;
constexpr uint8_t statusInstallationFailed = 15;
constexpr uint8_t statusCorrupted = 22;
constexpr uint8_t statusFirmwareWaitsForRestart = 23;
constexpr uint8_t statusConfigurationFailedWaitsForRestart = 24;
constexpr uint8_t statusNotNecessary = 25;
constexpr uint8_t statusUrlTypeUnknown = 32;

// Status 24 reports a failed configuration, yet it belongs here because the sensor still waits for
// a restart. waitDuringInstallation lists the same three statuses in its switch, so a change here
// has to be made there too.
bool asksForRestart(uint8_t status) {
  return status == statusConfigurationWaitsForRestart || status == statusFirmwareWaitsForRestart ||
         status == statusConfigurationFailedWaitsForRestart;
}

// Guards both clock sources, which are shared by the whole process. A source runs while this mutex
// is held, and std::mutex is not recursive, so a source must not read these clocks or call
// setClockSources.
std::mutex clockMutex;
SensorUpdater::ClockSource monotonicSource;
SensorUpdater::ClockSource calendarSource;

int64_t monotonicNs() {
  {
    std::lock_guard<std::mutex> guard(clockMutex);
    if (monotonicSource) return monotonicSource();
  }
  // The steady clock does not jump when the calendar time is set, which suits the measuring of
  // attempts. Its zero point is arbitrary, so differences are what counts.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t calendarUs() {
  {
    std::lock_guard<std::mutex> guard(clockMutex);
    if (calendarSource) return calendarSource();
  }
  // Calendar time feeds the step times, the time stamp of the install request and the seed of the
  // update id.
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The id of a reply's 32-byte field: its non-zero bytes in order.
std::string idOfField(const char (&field)[updateTextLength]) {
  // No terminator is needed, since the loop visits the whole field; an all-zero field gives an
  // empty id.
  std::string id;
  for (char c : field) {
    if (c != '\0') id += c;
  }
  return id;
}

// The id zero-padded to the request's field.
struct IdField {
  char bytes[updateTextLength] = {};
  // The min keeps a long id from running past the field. An id of the full field size is copied
  // whole and then has no zero after it.
  explicit IdField(const std::string& id) { std::memcpy(bytes, id.data(), std::min(id.size(), sizeof bytes)); }
};

// Names the reply by type, version and command; type and command are put in as characters, the
// version as a decimal number.
std::string unexpectedResponseText(const Utp20Message& reply) {
  return "\tError: Unexpected sensor response (" + std::string(1, static_cast<char>(reply.getType())) + "," +
         std::to_string(reply.getVersion()) + "," + std::string(1, static_cast<char>(reply.getCommand())) + ").\n";
}

// The generator of the platform's C library where the system came from, kept local so that
// no other user of the C library's generator sees its state change.
class IdGenerator {
public:
  explicit IdGenerator(uint32_t seed) : state(seed) {}
  int next() {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state would
    // overflow with undefined behaviour.
    state = state * 214013u + 2531011u;
    // Takes bits 16 to 30, so the result is 0 to 32767 and cannot be a negative index. From seed 0
    // the state becomes 2531011, which gives 38, and 38 % 62 picks 'M' from idAlphabet.
    return static_cast<int>((state >> 16) & 0x7FFF);
  }

private:
  uint32_t state;
};

} // namespace

// Construction.

SensorUpdater::SensorUpdater(drivers::Sensor& sensor) : Lumo600Base(sensor) {
  m_updateLog.reserve(1024);
  m_updateId.reserve(32);
  m_unfinalizedUpdateId.reserve(32);
  // The two start times come from different clocks: attempts are measured on the monotonic one,
  // steps on the calendar one. Each start must be read from the clock that its getElapsedMsIn
  // method subtracts from.
  m_attemptStartMs = getElapsedMsSinceBoot();
  m_stepStartMs = getElapsedMsInEpoch();
}

SensorUpdater::~SensorUpdater() = default;

// Both sources are replaced together, so passing an empty one for either puts that clock back to
// the system's. Inside this function the parameters hide the clock functions of the same names.
void SensorUpdater::setClockSources(ClockSource monotonicNs, ClockSource calendarUs) {
  std::lock_guard<std::mutex> guard(clockMutex);
  monotonicSource = std::move(monotonicNs);
  calendarSource = std::move(calendarUs);
}

// Clocks.

int64_t SensorUpdater::getElapsedMsSinceBoot() const { return monotonicNs() / 1000000; }

int64_t SensorUpdater::getElapsedMsInEpoch() const { return calendarUs() / 1000; }

int64_t SensorUpdater::getElapsedMsInStep() const { return getElapsedMsInEpoch() - m_stepStartMs; }

int64_t SensorUpdater::getElapsedMsInAttempt() const { return getElapsedMsSinceBoot() - m_attemptStartMs; }

// Log and progress.

void SensorUpdater::logStatus(const std::string& text) {
  // The log grows by every text and is not cleared between attempts, while the callback receives
  // just the new piece.
  m_updateLog += text;
  // Called in the updater's own thread, in several steps while m_mutex is held, so a slow callback
  // holds up the step and the lock.
  if (m_cbStatusMessage != nullptr) m_cbStatusMessage(text);
}

void SensorUpdater::setProgress(float progress) {
  m_progress = progress;
  // The callback gets the current m_downloadState along with the number, so a caller has to set
  // that state before it calls here.
  if (m_cbProgress != nullptr) m_cbProgress(m_downloadState, progress);
}

// Closes the step that has just run, so processStates calls it after the step's work. The progress
// goes back to zero without a callback.
void SensorUpdater::nextStep() {
  // Read before the logging, so that time spent in the status callback counts towards the next
  // step.
  const int64_t now = getElapsedMsInEpoch();
  const int64_t duration = getElapsedMsInStep();
  logStatus("\tStep " + std::to_string(m_stepNumber) + " took " + std::to_string(duration) + "ms\n");
  m_stepStartMs = now;
  ++m_stepNumber;
  m_progress = 0.0f;
}

// Serves success and failure alike: progress reaches 1.0 in both cases, and m_downloadState tells
// them apart.
void SensorUpdater::finalReport() {
  logStatus("\tReached final state.\n");
  setProgress(1.0f);
}

// Ends the whole run, not just the attempt, even when m_attemptsRemaining is not yet zero. The
// final report follows at the end of processStates.
void SensorUpdater::giveUp(const char* text) {
  logStatus(text);
  m_downloadState = DL_UPDATE_STATE_FAILED;
  m_done = true;
}

// The table is indexed by the enum value, so its order must follow UPDATER_STATE; 5, for example,
// gives UPDATER_STATE_REQUESTING_INSTALL.
const char* SensorUpdater::stateName(int32_t state) {
  static constexpr const char* names[] = {
      "UPDATER_STATE_START",
      "UPDATER_STATE_CONNECTIVITY_CHECK",
      "UPDATER_STATE_CLEANING_CHECK",
      "UPDATER_STATE_CLEANING_FINALIZE",
      "UPDATER_STATE_CLEANING_RESTARTABLE",
      "UPDATER_STATE_REQUESTING_INSTALL",
      "UPDATER_STATE_RUNNING",
      "UPDATER_STATE_RUNNING_FINALIZABLE",
      "UPDATER_STATE_RUNNING_RESTARTABLE",
      "UPDATER_STATE_RUNNING_RESTART_ERROR",
      "UPDATER_STATE_RUNNING_FINALIZING_ERROR",
      "UPDATER_STATE_FINALIZED",
      "UPDATER_STATE_FAILED",
  };
  return state >= 0 && state < static_cast<int32_t>(std::size(names)) ? names[state] : "";
}

// The machine.

void SensorUpdater::runUpdate(uint32_t retries) {
  logStatus("[runUpdate]\n");
  // These budgets hold for the whole run: the START state does not refill them, so a new attempt
  // goes on with what the earlier ones left.
  m_restartAttemptsRemaining = restartAttempts;
  m_cleaningAttemptsRemaining = cleaningAttempts;
  m_runningRestartAttemptsRemaining = restartAttempts;
  logStatus("\tStarted updater\n");
  m_downloadState = DL_UPDATE_STATE_INITIAL;
  setProgress(0.0f);
  // The first try counts as an attempt: retries of 2 gives 3, and START takes one off each time it
  // is entered, leaving 2, 1 and 0.
  m_attemptsRemaining = retries + 1;
  // With no URI the machine does not start and nothing is sent to the sensor.
  if (m_fileUri.empty()) {
    logStatus("\tFile URI is empty, aborted.\n");
  } else {
    while (!m_done) processStates();
  }
  logStatus("\tTotal time=" + std::to_string(getElapsedMsSinceBoot() - m_attemptStartMs) + "ms\n");
}

// Steps with more than one good outcome (both finalize steps and waitDuringInstallation) write
// m_state themselves, and their case overrides it just on a non-zero result. For the other steps
// the case picks the next state.
void SensorUpdater::processStates() {
  logStatus(std::string("\tState=") + stateName(m_state) + "\n");
  switch (m_state) {
    case UPDATER_STATE_START:
      logStatus("[start]\n");
      m_stepNumber = 1;
      m_downloadState = DL_UPDATE_STATE_INITIAL;
      setProgress(0.0f);
      ++m_attemptNumber;
      // The counter is unsigned, so the test keeps it from wrapping round when it is already zero.
      if (m_attemptsRemaining > 0) --m_attemptsRemaining;
      logStatus("\tAttempt=" + std::to_string(m_attemptNumber) + ", Remaining=" + std::to_string(m_attemptsRemaining) +
                "\n");
      m_attemptStartMs = getElapsedMsSinceBoot();
      m_state = UPDATER_STATE_CONNECTIVITY_CHECK;
      break;

    case UPDATER_STATE_CONNECTIVITY_CHECK: {
      // An answered ping is not enough: the IP parameters must be readable too, or the attempt
      // fails.
      bool ipInfoRead = false;
      if (checkConnection() == SENSOR_OK) {
        logStatus("\tConnection to sensor is working.\n");
        // Declared before the temporary object and therefore destroyed after it; restartSensor
        // keeps the same order.
        drivers::Sensor::DispatchCallbackKeeper keeper(*getSensor());
        Lumo600 temporary(*getSensor());
        ipInfoRead = printSensorIpInfo(temporary);
      } else {
        logStatus("\tConnection to sensor not established.\n");
      }
      nextStep();
      m_state = ipInfoRead ? UPDATER_STATE_CLEANING_CHECK : UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_CLEANING_CHECK: {
      const int result = checkUnfinalizedUpdate();
      nextStep();
      if (result != 0) {
        m_state = UPDATER_STATE_FAILED;
      } else {
        m_state = m_unfinalizedUpdateFound ? UPDATER_STATE_CLEANING_FINALIZE : UPDATER_STATE_REQUESTING_INSTALL;
      }
      break;
    }

    case UPDATER_STATE_CLEANING_FINALIZE: {
      // Starts as a failure, so that an exhausted budget falls through to the FAILED state below.
      int result = 1;
      if (m_cleaningAttemptsRemaining == 0) {
        giveUp("\tNo more cleaning attempts remaining, giving up.\n");
      } else {
        // This budget bounds the loop between checking and finalizing: an update that stays
        // unfinalized uses up five tries, and the sixth visit gives up.
        --m_cleaningAttemptsRemaining;
        result = finalizeUnfinalizedUpdate();
      }
      nextStep();
      if (result != 0) m_state = UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_CLEANING_RESTARTABLE: {
      int result = 1;
      if (m_restartAttemptsRemaining == 0) {
        giveUp("\tNo more restart attempts remaining, giving up.\n");
      } else {
        --m_restartAttemptsRemaining;
        result = restartSensor();
      }
      nextStep();
      // A restart leads back to finalizing, because the sensor has to confirm the update after it
      // has come up again. That uses another cleaning attempt, so both budgets shrink in such a
      // loop.
      m_state = result == 0 ? UPDATER_STATE_CLEANING_FINALIZE : UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_REQUESTING_INSTALL: {
      const int result = requestInstallUpdate();
      nextStep();
      m_state = result == 0 ? UPDATER_STATE_RUNNING : UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_RUNNING: {
      const int result = waitDuringInstallation();
      nextStep();
      // On success the state was already set by waitDuringInstallation and must not be overwritten
      // here.
      if (result != 0) m_state = UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_RUNNING_FINALIZABLE: {
      const int result = finalizeInstallation();
      nextStep();
      if (result != 0) m_state = UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_RUNNING_RESTARTABLE: {
      int result = 1;
      if (m_runningRestartAttemptsRemaining == 0) {
        giveUp("\tNo more restart attempts remaining, giving up.\n");
      } else {
        --m_runningRestartAttemptsRemaining;
        result = restartSensor();
      }
      nextStep();
      // Goes back to polling rather than straight to finalizing, since the status after the
      // restart decides what comes next. The new wait begins with a full count of polls.
      m_state = result == 0 ? UPDATER_STATE_RUNNING : UPDATER_STATE_FAILED;
      break;
    }

    case UPDATER_STATE_RUNNING_RESTART_ERROR:
      m_state = UPDATER_STATE_FAILED;
      break;

    case UPDATER_STATE_RUNNING_FINALIZING_ERROR:
      m_downloadState = DL_UPDATE_STATE_FAILED;
      m_state = UPDATER_STATE_FAILED;
      break;

    case UPDATER_STATE_FINALIZED:
      m_downloadState = DL_UPDATE_STATE_DONE;
      m_done = true;
      break;

    case UPDATER_STATE_FAILED:
      // With attempts left the machine starts over at START. The cleaning check of the new attempt
      // then meets whatever the failed one left on the sensor.
      if (m_attemptsRemaining == 0) {
        giveUp("\tNo more attempts remaining, giving up.\n");
      } else {
        m_state = UPDATER_STATE_START;
      }
      break;

    default:
      // No step leads to a state outside the table; it ends the attempt.
      m_state = UPDATER_STATE_FAILED;
      break;
  }
  // The loop in runUpdate ends once m_done is set, so the report is made once per run.
  if (m_done) finalReport();
}

// Steps.

int SensorUpdater::checkConnection() {
  // The length leaves out the terminating zero. Two pings are sent and the result of the second
  // one counts, so a silent sensor costs two timeouts.
  const uint16_t length = sizeof(pingText) - 1;
  (void)pingSensor(pingText, length, pingTimeoutMs);
  return pingSensor(pingText, length, pingTimeoutMs);
}

bool SensorUpdater::printSensorIpInfo(Lumo600& sensor) {
  // getConfigurationParameter receives a bare pointer and no size, so each buffer has room for a
  // whole message. The zero fill gives defined bytes where a value is shorter than what is read
  // below.
  std::vector<char> type(Utp20Message::capacity, 0), address(Utp20Message::capacity, 0),
      netmask(Utp20Message::capacity, 0), gateway(Utp20Message::capacity, 0);
  // All four are read, also after one has failed.
  const SENSOR_RESULT results[] = {
      sensor.getConfigurationParameter(communicationGroup, ipConfigurationParameter, type.data(), false),
      sensor.getConfigurationParameter(communicationGroup, ipAddressParameter, address.data(), false),
      sensor.getConfigurationParameter(communicationGroup, netmaskParameter, netmask.data(), false),
      sensor.getConfigurationParameter(communicationGroup, gatewayParameter, gateway.data(), false),
  };
  // One failed parameter makes the whole query fail, and none of the values are logged then.
  for (SENSOR_RESULT result : results) {
    if (result != SENSOR_OK) {
      logStatus("\tQuerying of IP info failed.\n");
      return false;
    }
  }
  // A type other than 0 or 1 is logged as an empty text and does not count as an error.
  const char* typeText = type[0] == 0 ? "Static" : type[0] == 1 ? "DHCP" : "";
  // Plain char may be signed; without the cast a byte of 192 could print as -64.
  auto bytes = [](const std::vector<char>& value) { return reinterpret_cast<const unsigned char*>(value.data()); };
  logStatus(std::string("\tIP configuration type=") + typeText + "\n" + "\tIP address=" +
            ipAddressStringFromFourChars(bytes(address)) + "\n" + "\tIP netmask=" +
            ipAddressStringFromFourChars(bytes(netmask)) + "\n" + "\tIP gateway=" +
            ipAddressStringFromFourChars(bytes(gateway)) + "\n");
  return true;
}

// Asks the sensor for its update state and stores the answer in m_unfinalizedUpdateId and
// m_unfinalizedUpdateFound for the finalize step. On a non-zero result the id is empty and the
// flag keeps its earlier value, so callers must look at the result or clear the flag first.
int SensorUpdater::checkUnfinalizedUpdate() {
  logStatus("[checkUnfinalizedUpdate]\n");
  m_unfinalizedUpdateId.clear();
  // Held from the request until the reply has been evaluated, as requestUpdateState demands of its
  // caller.
  Lock lock(m_mutex);
  std::unique_ptr<Utp20Message> reply(requestUpdateState());
  if (!reply) {
    logStatus("\tNo reply\n");
    return 3;
  }
  if (loggedErrorReply(*reply)) return 1;
  if (!UtpUpdateRetrieveUpdateStateResponseMessage::isMatchingClass(reply.get())) return 1;
  const UtpUpdateRetrieveUpdateStateResponseMessage response(reply.get());
  char field[updateTextLength] = {};
  TypedEnum<__update_status_enumeration, unsigned char> status;
  // A reply too short for its id and status tells nothing.
  if (!response.getUpdateID(field) || !response.getUpdateStatusEnumeration(status)) return 1;
  m_unfinalizedUpdateId = idOfField(field);
  if (!m_unfinalizedUpdateId.empty()) logStatus("\tReturned update id=" + m_unfinalizedUpdateId + "\n");
  logStatus("\tReturned status=" + stringFromUpdateStatus(status.getValue()) + "\n");
  // Anything but status 0 counts as found, including an update that is still running or has
  // succeeded without being finalized.
  m_unfinalizedUpdateFound = status.getValue() != statusNoUpdate;
  if (!m_unfinalizedUpdateFound) m_unfinalizedUpdateId.clear();
  return 0;
}

int SensorUpdater::finalizeUnfinalizedUpdate() {
  logStatus("[finalizeUnfinalizedUpdate]\n");
  logStatus("\tUpdate id=" + m_unfinalizedUpdateId + "\n");
  Lock lock(m_mutex);
  // Uses the id from the latest checkUnfinalizedUpdate, so that check has to come first.
  std::unique_ptr<Utp20Message> reply(requestFinalize(m_unfinalizedUpdateId));
  if (!reply) {
    logStatus("\tNo reply\n");
    return 3;
  }
  if (loggedErrorReply(*reply)) return 1;
  TypedEnum<__update_status_enumeration, unsigned char> status;
  if (!UtpUpdateFinalizeUpdateResponseMessage::isMatchingClass(reply.get()) ||
      !UtpUpdateFinalizeUpdateResponseMessage(reply.get()).getUpdateStatusEnumeration(status)) {
    logStatus(unexpectedResponseText(*reply));
    return 1;
  }
  logStatus("\tReturned status=" + stringFromUpdateStatus(status.getValue()) + "\n");
  // Success clears the way for the new install. A status that is neither success nor a restart
  // request leads back to the check, which asks the sensor again; it is not an error here, whereas
  // finalizeInstallation fails on it.
  if (status.getValue() == statusSuccessful) {
    m_state = UPDATER_STATE_REQUESTING_INSTALL;
  } else if (asksForRestart(status.getValue())) {
    m_state = UPDATER_STATE_CLEANING_RESTARTABLE;
  } else {
    m_state = UPDATER_STATE_CLEANING_CHECK;
  }
  return 0;
}

void SensorUpdater::generateUpdateId() {
  // Keeps the low 32 bits of the calendar milliseconds. The id depends on nothing else, so a fixed
  // calendar source makes it reproducible.
  const auto seed = static_cast<uint32_t>(getElapsedMsInEpoch());
  logStatus("\tGenerating update id\n");
  IdGenerator generator(seed);
  m_updateId.clear();
  for (size_t i = 0; i < idLength; ++i) m_updateId += idAlphabet[generator.next() % idAlphabetSize];
}

// Sends the install request and answers 0 once the sensor has accepted it; the download and
// installation are then followed by waitDuringInstallation.
int SensorUpdater::requestInstallUpdate() {
  logStatus("[requestInstallUpdate]\n");
  const int64_t now = getElapsedMsInEpoch();
  // Every request gets a new id, which finalizeInstallation later sends back, so the id must not
  // be regenerated in between.
  generateUpdateId();
  logStatus("\tUpdate id=" + m_updateId + "\n" + "\tFile URI=" + m_fileUri + "\n");
  // A longer URI would be left out of the message while its length still announced it.
  if (m_fileUri.size() > Utp20Message::capacity - installHeadLength) {
    logStatus("\tFile URI does not fit into one message.\n");
    return 1;
  }
  const IdField id(m_updateId);
  // The request is handed over to sendAndGetApplReply and is not deleted here; the reply belongs
  // to this function. The time stamp is in whole seconds, so 1999 ms becomes 1.
  auto* request = new UtpUpdateInstallUpdateRequestMessage(
      getUtpAddress(), m_senderAddress, id.bytes, static_cast<uint32_t>(now / 1000),
      static_cast<uint16_t>(m_fileUri.size()), reinterpret_cast<const uint8_t*>(m_fileUri.data()));
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(request, installTimeoutMs, 1, true));
  if (!reply) {
    logStatus("\tNo reply\n");
    return 3;
  }
  if (loggedErrorReply(*reply)) return 1;
  TypedEnum<__update_accept_enumeration, unsigned char> accept;
  // The class is tested before the reply is read as an install response; a response too short for
  // its accept value takes the same path.
  if (!UtpUpdateInstallUpdateResponseMessage::isMatchingClass(reply.get()) ||
      !UtpUpdateInstallUpdateResponseMessage(reply.get()).getUpdateAcceptEnumeration(accept)) {
    logStatus(unexpectedResponseText(*reply));
    return 2;
  }
  switch (accept.getValue()) {
    case 1:
      logStatus("\tAccept status=Accepted\n");
      return 0;
    case 2:
      logStatus("\tAccept status=URL type unknown\n");
      return 1;
    case 3:
      logStatus("\tAccept status=No updates allowed\n");
      return 1;
    default:
      logStatus("\tUnexpected accept status\n");
      return 1;
  }
}

// Polls the sensor until its status settles the installation. Result 0 means that m_state already
// holds the next step: finalizing, restarting or, when no update was necessary, the end.
int SensorUpdater::waitDuringInstallation() {
  logStatus("[waitDuringInstallation]\n");
  for (int poll = 1; poll <= installationPolls; ++poll) {
    // The sleep comes before the request, so even the first poll follows the accepted install by 1
    // s. Poll 9 is the last short one and poll 10 the first to wait 10 s.
    firmware::sleepMs(poll <= shortPolls ? shortPollMs : longPollMs);
    {
      // The lock lives in its own block, so that it is released while the loop sleeps.
      Lock lock(m_mutex);
      std::unique_ptr<Utp20Message> reply(requestUpdateState());
      // One missing reply ends the wait at once; the remaining polls are not used.
      if (!reply) {
        logStatus("No reply!\n");
        return 3;
      }
      if (loggedErrorReply(*reply)) return 1;
      TypedEnum<__update_status_enumeration, unsigned char> status;
      // A reply of another class, or one too short for a status, is passed over, and the loop
      // polls again.
      if (UtpUpdateRetrieveUpdateStateResponseMessage::isMatchingClass(reply.get()) &&
          UtpUpdateRetrieveUpdateStateResponseMessage(reply.get()).getUpdateStatusEnumeration(status)) {
        const uint8_t value = status.getValue();
        logStatus("\tStatus=" + stringFromUpdateStatus(value) + "\n");
        switch (value) {
          // No update is a failure at this point, because the install request was accepted before
          // the wait began.
          case statusNoUpdate:
          case statusDownloadFailed:
          case statusInstallationFailed:
          case statusCorrupted:
          case statusUrlTypeUnknown:
            return 1;
          case statusSuccessful:
            m_state = UPDATER_STATE_RUNNING_FINALIZABLE;
            return 0;
          case statusConfigurationWaitsForRestart:
          case statusFirmwareWaitsForRestart:
          case statusConfigurationFailedWaitsForRestart:
            m_state = UPDATER_STATE_RUNNING_RESTARTABLE;
            return 0;
          case statusNotNecessary:
            // Skips the finalize request, since the sensor installed nothing that would need it.
            m_state = UPDATER_STATE_FINALIZED;
            return 0;
          case statusDownloading:
            // The break leaves just the switch; setProgress below then passes the new download
            // state to the callback.
            m_downloadState = DL_UPDATE_STATE_DOWNLOADING;
            break;
          case statusUpdatingFirmware:
            m_downloadState = DL_UPDATE_STATE_UPDATE_FIRMWARE;
            break;
          case statusUpdatingConfiguration:
            m_downloadState = DL_UPDATE_STATE_UPDATE_CONFIGURATION;
            break;
          // Other statuses, such as 1 (preparation) or 13 (switching boot flags), mean waiting on
          // with the download state unchanged.
          default:
            break;
        }
      }
    }
    // Still running.
    setProgress(0.5f);
  }
  logStatus("\tTimed out while waiting during installation.\n");
  // Reported as failed if this was the last attempt; otherwise START sets the state back to
  // initial.
  m_downloadState = DL_UPDATE_STATE_FAILED;
  return 1;
}

// Closes the update that requestInstallUpdate started, using the same m_updateId. Unlike the
// cleaning step, it accepts no status besides success and the restart requests.
int SensorUpdater::finalizeInstallation() {
  logStatus("[finalizeInstallation]\n");
  logStatus("\tUpdate id=" + m_updateId + "\n");
  Lock lock(m_mutex);
  std::unique_ptr<Utp20Message> reply(requestFinalize(m_updateId));
  if (!reply) {
    logStatus("\tNo reply.\n");
    return 3;
  }
  if (loggedErrorReply(*reply)) return 1;
  TypedEnum<__update_status_enumeration, unsigned char> status;
  if (!UtpUpdateFinalizeUpdateResponseMessage::isMatchingClass(reply.get()) ||
      !UtpUpdateFinalizeUpdateResponseMessage(reply.get()).getUpdateStatusEnumeration(status)) {
    return 1;
  }
  const std::string text = stringFromUpdateStatus(status.getValue());
  logStatus("\tResponse received.\n");
  logStatus("\tStatus=" + text + "\n");
  if (status.getValue() == statusSuccessful) {
    m_state = UPDATER_STATE_FINALIZED;
    return 0;
  }
  if (asksForRestart(status.getValue())) {
    // After the restart the machine polls again and, if the status is then successful, comes back
    // here for a second finalize with the same id.
    m_state = UPDATER_STATE_RUNNING_RESTARTABLE;
    return 0;
  }
  logStatus("\tUnexpected status: " + text + "\n");
  return 1;
}

// Resets the sensor and waits until it answers again, either at its old address or at a new one
// found by broadcast. It is used both for cleaning and for a running installation; the caller's
// budget limits how often.
int SensorUpdater::restartSensor() {
  logStatus("[restartSensor]\n");
  drivers::Sensor& sensor = *getSensor();
  SensorShepherd shepherd;
  drivers::Sensor::DispatchCallbackKeeper keeper(sensor);
  Lumo600 temporary(sensor);
  SensorShepherd::Lumo600List list{&temporary};
  // Has to come before the reset, while the sensor can still be reached at its current address;
  // the broadcast search below uses the same shepherd.
  shepherd.fillSerialLookupCurrent(list);

  // Stays locked through the whole wait, so another thread that needs m_mutex may be blocked for
  // two minutes or more.
  Lock lock(m_mutex);
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpUpdateResetDspRequestMessage(getUtpAddress(), m_senderAddress), resetTimeoutMs, 1, true));
  if (!reply) {
    logStatus("\tNo response.\n");
    return 3;
  }
  // Any other reply counts as a refused restart; an update error is not logged in detail here.
  if (!UtpUpdateResetDspResponseMessage::isMatchingClass(reply.get())) {
    logStatus("\tRestart failed.\n");
    return 1;
  }
  logStatus("\tRestart initiated.\n");
  for (int pass = 1; pass <= restartPasses; ++pass) {
    // Waiting first gives the sensor 12 s before the first ping, and the same again before each
    // further one.
    firmware::sleepMs(restartWaitMs);
    // The ping goes to the known address first, so a sensor that kept it needs no broadcast.
    if (checkConnection() == SENSOR_OK) {
      logStatus("\tPing successful\n");
      return 0;
    }
    // The list holds one object, so 1 means that this sensor was found.
    if (shepherd.updateSensorConnectionsViaBroadcast() == 1) {
      logStatus("\tSensor detected via shepherd (sensor changed its address).\n");
      // The shepherd moved the Sensor and the temporary object; this updater follows them.
      setUtpAddress(static_cast<uint8_t>(sensor.getUtpAddress()));
      return printSensorIpInfo(temporary) ? 0 : 1;
    }
    // The count is what remains after this pass: pass 1 announces 9 more, pass 10 announces 0.
    logStatus("\tNot yet responding, waiting " + std::to_string(restartWaitMs / 1000) +
              "s before new broadcast. Broadcast attempts remaining: " + std::to_string(restartPasses - pass) + "\n");
  }
  logStatus("\tFailed to detect sensor.\n");
  return 1;
}

// Gives null when no reply arrives, which the steps turn into result 3.
std::unique_ptr<Utp20Message> SensorUpdater::requestUpdateState() {
  return std::unique_ptr<Utp20Message>(sendAndGetApplReply(
      new UtpUpdateRetrieveUpdateStateRequestMessage(getUtpAddress(), m_senderAddress), stateTimeoutMs, 1, true));
}

// Finalizing is allowed 20 s, five times as long as a status request. The id is padded to the full
// field, whether it was generated here or came from the sensor.
std::unique_ptr<Utp20Message> SensorUpdater::requestFinalize(const std::string& updateId) {
  const IdField id(updateId);
  return std::unique_ptr<Utp20Message>(sendAndGetApplReply(
      new UtpUpdateFinalizeUpdateRequestMessage(getUtpAddress(), m_senderAddress, id.bytes), finalizeTimeoutMs, 1,
      true));
}

// Has to run before the reply is matched against the expected response class, so that an update
// error is logged with its code and not as an unexpected response.
bool SensorUpdater::loggedErrorReply(const Utp20Message& reply) {
  if (!UtpUpdateErrorMessage::isMatchingClass(&reply)) return false;
  const UtpUpdateErrorMessage error(&reply);
  logUpdateError(&error);
  return true;
}

void SensorUpdater::logUpdateError(const UtpUpdateErrorMessage* message) {
  // Stays 0 if the message does not yield a code.
  uint16_t code = 0;
  (void)message->getErrorCode(code);
  std::vector<uint8_t> details(Utp20Message::capacity, 0);
  uint16_t copied = 0;
  // As many as the length field gives, never more than the payload holds.
  if (!message->getDetails(details.data(), static_cast<uint16_t>(details.size()), &copied)) copied = 0;
  // The string is built from the copied length, not up to a terminator, so the details may contain
  // zero bytes and need none at their end.
  logStatus("\tUpdate error, code=" + std::to_string(code) + " details=\"" +
            std::string(reinterpret_cast<const char*>(details.data()), copied) + "\"\n");
}

// Covers more codes than the constants above, since the log names statuses that no step acts on.
// An unknown code gives an empty text, so the log line then ends after its label.
std::string SensorUpdater::stringFromUpdateStatus(uint8_t status) {
  switch (status) {
    case 0: return "No update";
    case 1: return "Preparation of update is running";
    case 2: return "Download of update file is running";
    case 3: return "Update of firmware is running";
    case 4: return "Update of config is running";
    case 5: return "Installation successful";
    case 11: return "Preparation of update failed";
    case 12: return "Download of update file has failed";
    case 13: return "Update of firmware, switching boot flags";
    case 14: return "Update of config successful, waiting for restart";
    case 15: return "Installation failed";
    case 21: return "Update was accepted";
    case 22: return "Update file is corrupted";
    case 23: return "Update of firmware successful, waiting for restart";
    case 24: return "Update of config failed, waiting for restart";
    case 25: return "Update not necessary";
    case 32: return "URL type is unknown";
    case 255: return "Invalid";
    default: return "";
  }
}

// Runs the cleaning steps in at most three passes, using m_state but not processStates, so the
// attempt budgets and step times do not apply. For example, a finalize that asks for a restart in
// pass 1 leads to a restart in pass 2 and to a new check in pass 3.
void SensorUpdater::finalizeFailedUpdate() {
  logStatus("[finalizeFailedUpdate]\n");
  (void)checkConnection();
  m_state = UPDATER_STATE_CONNECTIVITY_CHECK;
  for (int pass = 0; pass < 3; ++pass) {
    switch (m_state) {
      case UPDATER_STATE_CONNECTIVITY_CHECK:
        if (checkConnection() != SENSOR_OK) {
          logStatus("\tNo connectivity.\n");
          // Leaves the switch with m_state unchanged, so the next pass tries the connection again.
          break;
        }
        m_state = UPDATER_STATE_CLEANING_CHECK;
        [[fallthrough]];
      case UPDATER_STATE_CLEANING_CHECK:
        // checkUnfinalizedUpdate leaves the flag alone when it gets no usable reply but has
        // already emptied the id; a stale true would then finalize with an empty id.
        m_unfinalizedUpdateFound = false;
        (void)checkUnfinalizedUpdate();
        if (!m_unfinalizedUpdateFound) {
          logStatus("\tNo update found, no further finalize necessary.\n");
          return;
        }
        (void)finalizeUnfinalizedUpdate();
        // finalizeUnfinalizedUpdate has set m_state for the next pass; if it failed, the state is
        // unchanged and the check is repeated.
        break;
      case UPDATER_STATE_CLEANING_RESTARTABLE:
        (void)restartSensor();
        m_state = UPDATER_STATE_CLEANING_CHECK;
        break;
      case UPDATER_STATE_REQUESTING_INSTALL:
        // In this method the state means that the old update was finalized; no install is
        // requested.
        return;
      default:
        break;
    }
  }
  logStatus("\tAborted after too many attempts.\n");
}

// Reads exactly four bytes in the order given, so the pointer must not be null and needs at least
// that many behind it; no terminator is expected.
std::string ipAddressStringFromFourChars(const unsigned char* bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

} // namespace zent::lumo600
