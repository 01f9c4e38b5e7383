#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vantel/lumo600/FirmwareUpdateTypes.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"

namespace zent::drivers {
class Sensor;
}

namespace zent::utp {
class UtpUpdateErrorMessage;
}

namespace zent::lumo600 {

class Lumo600;

enum UPDATER_STATE : int32_t {
  UPDATER_STATE_START = 0,
  UPDATER_STATE_CONNECTIVITY_CHECK = 1,
  UPDATER_STATE_CLEANING_CHECK = 2,
  UPDATER_STATE_CLEANING_FINALIZE = 3,
  UPDATER_STATE_CLEANING_RESTARTABLE = 4,
  UPDATER_STATE_REQUESTING_INSTALL = 5,
  UPDATER_STATE_RUNNING = 6,
  UPDATER_STATE_RUNNING_FINALIZABLE = 7,
  UPDATER_STATE_RUNNING_RESTARTABLE = 8,
  UPDATER_STATE_RUNNING_RESTART_ERROR = 9,
  UPDATER_STATE_RUNNING_FINALIZING_ERROR = 10,
  UPDATER_STATE_FINALIZED = 11,
  UPDATER_STATE_FAILED = 12,
};

// Carries out the downloading update of one sensor: the sensor is told the URI of the update
// file, fetches and installs it itself, and the updater watches it, finalizes the update and
// restarts the sensor where it asks for that, after first cleaning up an update that an
// earlier run left unfinalized. Everything runs in the thread that calls runUpdate.
//
// Step results are 0 success, 1 failure or error reply, 2 unexpected reply, 3 no reply.
class VANTEL_API SensorUpdater : public virtual Lumo600Base {
public:
  using StatusMessageCallback = void (*)(const std::string& text);
  using ProgressCallback = void (*)(DOWNLOADING_UPDATE_STATE state, float progress);
  // Nanoseconds of the monotonic clock; microseconds of UTC calendar time since 1970.
  using ClockSource = std::function<int64_t()>;

  static constexpr uint32_t cleaningAttempts = 5;
  static constexpr uint32_t restartAttempts = 5;

  explicit SensorUpdater(drivers::Sensor& sensor);
  ~SensorUpdater() override;

  void setFileUri(const std::string& uri) { m_fileUri = uri; }
  // Runs the machine to a final state, in at most retries + 1 attempts.
  void runUpdate(uint32_t retries);
  void processStates();
  void logStatus(const std::string& text);
  void nextStep();
  void setProgress(float progress);

  int64_t getElapsedMsSinceBoot() const;
  int64_t getElapsedMsInEpoch() const;
  int64_t getElapsedMsInStep() const;
  int64_t getElapsedMsInAttempt() const;

  // For every updater of the process; an empty source puts the system clock back.
  static void setClockSources(ClockSource monotonicNs, ClockSource calendarUs);

  // The steps of the machine.
  int checkConnection();
  bool printSensorIpInfo(Lumo600& sensor);
  int checkUnfinalizedUpdate();
  int finalizeUnfinalizedUpdate();
  void generateUpdateId();
  int requestInstallUpdate();
  int waitDuringInstallation();
  int finalizeInstallation();
  int restartSensor();
  // The caller keeps and deletes the message.
  void logUpdateError(const utp::UtpUpdateErrorMessage* message);
  static std::string stringFromUpdateStatus(uint8_t status);
  // Recovery of a sensor that a failed update left behind.
  void finalizeFailedUpdate();

  static const char* stateName(int32_t state);

  synchronization::Mutex m_mutex;
  StatusMessageCallback m_cbStatusMessage = nullptr;
  ProgressCallback m_cbProgress = nullptr;
  std::string m_updateLog;
  std::string m_fileUri;
  int32_t m_state = UPDATER_STATE_START;
  DOWNLOADING_UPDATE_STATE m_downloadState = DL_UPDATE_STATE_INITIAL;
  int32_t m_stepNumber = 1;
  float m_progress = 0.0f;
  int64_t m_attemptStartMs = 0;
  int64_t m_stepStartMs = 0;
  bool m_done = false;
  int32_t m_attemptNumber = 0;
  uint32_t m_attemptsRemaining = 1;
  uint32_t m_cleaningAttemptsRemaining = cleaningAttempts;
  uint32_t m_restartAttemptsRemaining = restartAttempts;
  std::string m_updateId;
  std::string m_unfinalizedUpdateId;
  bool m_unfinalizedUpdateFound = false;
  uint8_t m_senderAddress = 0;
  // Restarts that a running installation may ask for; a sensor that asks again after every
  // restart would otherwise keep the caller blocked for ever.
  uint32_t m_runningRestartAttemptsRemaining = restartAttempts;

private:
  // One request of the update family to the sensor; the caller holds m_mutex.
  std::unique_ptr<Utp20Message> requestUpdateState();
  std::unique_ptr<Utp20Message> requestFinalize(const std::string& updateId);
  // Logs the reply and answers true when it is the sensor's update error.
  bool loggedErrorReply(const Utp20Message& reply);
  void finalReport();
  void giveUp(const char* text);
};

// "a.b.c.d" of four bytes in decimal.
VANTEL_API std::string ipAddressStringFromFourChars(const unsigned char* bytes);

} // namespace zent::lumo600
