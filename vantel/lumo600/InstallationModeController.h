#pragma once

#include <bitset>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Thread.h"
#include "vantel/utp/UtpDeviceRecords.h"

namespace zent::lumo600 {

// Installation mode of one sensor: the sensor streams live pictures, register values and debug
// data while it is mounted and adjusted. The controller starts and stops the stream, limits it
// by a picture count or a time span, tells two caller callbacks of start, stop and progress,
// and lets the library's one request thread re-trigger the sensor about every four seconds.
//
// The picture source comes first among the bases, so that the address of a sensor object is
// also the address of its picture source.
//
// Threads: requests run on the caller's thread or the request thread; the spontaneous handlers,
// the sinks and both callbacks run on the driver's receive thread. Callbacks are called with the
// controller's run state locked: they may call discardCallbacks, but must not wait for another
// thread that enables or disables this controller.
class VANTEL_API InstallationModeController : public virtual Lumo600Base,
                                              public PictureSource,
                                              public RegisterValuesSource,
                                              public DebugDataSource {
public:
  enum InstallationModeType : int {
    Full16 = 0,
    Distance16 = 1,
    Amplitude16 = 2,
    Full8 = 3,
    Distance8 = 4,
    Amplitude8 = 5,
  };

  using StateCallback = void (*)(void* context, bool on);
  // delivered and pictureLimit are the original's 32-bit longs.
  using ProgressCallback = void (*)(void* context, int32_t delivered, int32_t pictureLimit, uint64_t elapsed,
                                    uint64_t timeLimit);

  static constexpr uint16_t maxRegisters = 32;
  static constexpr uint32_t retriggerPictureLimit = 400;
  static constexpr int ticksPerRetrigger = 40;
  static constexpr int tickMs = 100;
  static constexpr int singleShotTimeoutMs = 1000;
  static constexpr int threadEndWaitMs = 10000;
  // 1 + 9 x count payload bytes must fit one request.
  static constexpr size_t maxSelectors = (Utp20Message::capacity - 1) / 9;
  // A listing ends after this many responses, as the sensor numbers them in one byte.
  static constexpr size_t maxListResponses = 255;

  class VANTEL_API DataSourceInfo {
  public:
    DataSourceInfo() = default;
    DataSourceInfo(int sourceId, std::string name, int maxDataSize)
        : sourceId(sourceId), name(std::move(name)), maxDataSize(maxDataSize) {}

    int getSourceId() const { return sourceId; }
    std::string getName() const { return name; }
    int getMaxDataSize() const { return maxDataSize; }

  private:
    int sourceId = 0;
    std::string name;
    int maxDataSize = 0;
  };

  class VANTEL_API DataSourceSelector {
  public:
    DataSourceSelector(int sourceId, bool enabled, int notificationFlags)
        : sourceId(sourceId), enabled(enabled), notificationFlags(notificationFlags) {}

    int getSourceId() const { return sourceId; }
    bool isEnabled() const { return enabled; }
    int getNotificationFlags() const { return notificationFlags; }

  private:
    int sourceId;
    bool enabled;
    int notificationFlags;
  };

  // Re-triggers the running controllers every 40 ticks of 100 ms and disables the stopping
  // ones; it ends on the first tick after which neither set holds a controller.
  class VANTEL_API RequestThread : public threads::Thread {
  public:
    RequestThread() : Thread(nullptr, nullptr) {}

  protected:
    int execute() override;
  };

  explicit InstallationModeController(drivers::Sensor& sensor);
  ~InstallationModeController() override;

  // The type code of the enable request: 'F', 'D', 'A', 'f', 'd', 'a'; 'F' for any other value.
  static uint8_t typeCode(int type);

  int enableInstallationMode(int type, void* context, StateCallback stateCallback, ProgressCallback progressCallback,
                             unsigned int pictureLimit, uint64_t timeLimit);
  int continueInstallationMode();
  // Always 0; the active mark stays set, so later pictures still reach the sinks.
  int disableInstallationMode();
  void enableInstallationModeRetrigger();
  void disableInstallationModeRetrigger();
  // The library clock's time (ms since 1970, UTC) of the first re-trigger that went unanswered,
  // while nothing has answered since; 0 while the sensor answers. The caller logs the changes.
  uint64_t getRetriggerUnansweredSince();
  // False, changing nothing, while active; otherwise keeps the 32 smallest numbers.
  bool setInstallationModeRegisterSet(const std::set<uint16_t>& registers);
  bool waitForInstallationModeEnd(int milliseconds);
  void discardCallbacks();
  int singleShot(uint32_t& pictureNumber, uint64_t& timestamp, uint16_t* pixels);
  int enableTestrideMode();
  int disableTestrideMode();

  int listDebugDataSources(std::list<DataSourceInfo>& sources);
  int _listDebugDataSources(std::list<DataSourceInfo>& sources, std::bitset<1024>& received);
  int selectDebugDataSources(const std::list<DataSourceSelector>& selectors);
  int selectDebugDataSources(const std::list<DataSourceSelector>& selectors, std::list<DataSourceSelector>& answer);

  // Each starts the request thread when none runs; unregistering starts nothing.
  static void registerRunningSensor(InstallationModeController* controller);
  static void unregisterRunningSensor(InstallationModeController* controller);
  static void registerStoppingSensor(InstallationModeController* controller);
  // In either set, or held by a pass of the request thread.
  static bool isSensorInUse(InstallationModeController* controller);
  // Ends and frees the request thread as the library goes.
  static void shutdownRequestThread();

  static void handleSpontaneousPictureMessage30(Lumo600Base* base, const Utp20Message* message);
  static void handleSpontaneousPictureMessage31(Lumo600Base* base, const Utp20Message* message);
  static void handleSpontaneousPictureMessage32(Lumo600Base* base, const Utp20Message* message);
  static void handleSpontaneousDebugDataMessage(Lumo600Base* base, const Utp20Message* message);

  void firePictureCallback(uint8_t subPictureNumber, uint8_t subPictureTotal, char subPictureType,
                           uint32_t pictureNumber, uint64_t timestamp, const uint16_t* pixels);
  void fireRegisterValuesCallback(uint32_t pictureNumber, uint64_t timestamp, uint16_t count,
                                  const uint16_t* numbers, const uint16_t* values);

protected:
  // Takes this controller out of the request thread's sets and waits until no pass of that
  // thread holds it. The composite calls it before its other parts go, so that no pass runs on
  // a half-destroyed object; the destructor calls it again.
  void leaveRequestThread();

private:
  struct RegisterSet {
    uint16_t count;
    uint16_t numbers[maxRegisters];
  };

  // The debug data pieces of the set under way.
  struct DebugDataAssembly {
    std::vector<uint8_t> buffer;
    std::bitset<256> received;
    uint32_t pictureNumber = 0;
    uint64_t timestamp = 0;
  };

  int sendEnableRequest(uint8_t code, uint32_t pictureLimit, uint32_t timeLimit);
  // Keeps the time of the first re-trigger that got no answer until the first answer after it
  // (to a re-trigger or a new enable).
  void noteRetriggerAnswer(int result, bool retriggered);
  int modeRequest(Utp20Message* request, uint8_t answer);
  void registerStepOf(uint8_t number, uint8_t total, uint32_t pictureNumber, uint64_t timestamp, uint16_t count,
                      const utp::_reg* pairs, uint16_t held);
  void handleDebugDataPiece(const Utp20Message& message);

  static void registerSensor(std::set<InstallationModeController*>& set, InstallationModeController* controller);
  static void reapEndedThreads();

  synchronization::Event endEvent;
  // Guards every field below up to the registers: the caller's thread, the request thread
  // and the receive thread share them.
  synchronization::Mutex runMutex;
  uint16_t pixelBuffer[utp::pixelsPerPicture] = {};
  Picture currentPicture;
  uint32_t lastPictureNumber = 0xFFFFFFFF;
  uint64_t firstTimestamp = 0;
  uint32_t delivered = 0;
  uint32_t pictureLimit = 0;
  uint64_t timeLimit = 0;
  bool retrigger = true;
  int type = Full16;
  StateCallback stateCallback = nullptr;
  ProgressCallback progressCallback = nullptr;
  void* context = nullptr;
  bool active = false;
  // When a re-trigger went unanswered with nothing answered since; 0 while answering.
  uint64_t unansweredSince = 0;
  RegisterSet registers{2, {9, 11}};

  synchronization::Mutex debugMutex;
  DebugDataAssembly debugData;

  static synchronization::Mutex requestMutex;
  static RequestThread* requestThread;
  static std::set<InstallationModeController*> runningSensors;
  static std::set<InstallationModeController*> stoppingSensors;
  // The controllers that the running pass works on, outside requestMutex.
  static std::set<InstallationModeController*> passSensors;
  // Threads that have ended themselves, to be joined and freed outside requestMutex.
  static std::vector<RequestThread*> endedThreads;
};

} // namespace zent::lumo600
