#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/thread/thread.hpp>

#include "platform/softing/ReceptionEvent.h"
#include "platform/softing/SoftingApi.h"
#include "vantel/drivers/can/CanDriver.h"
#include "vantel/drivers/can/CanDriverImplementation.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/MailBox.h"
#include "vantel/runtime/SharedLib.h"

namespace zent::drivers::can {

// The CAN bus through Softing's CAN layer-2 library, loaded by name at run time. A receive
// thread wakes on the event that the library sets, drains it into a mailbox, and a forward
// thread hands the frames to the driver; frames are sent on the caller's thread.
class SoftingImplementation : public CanDriverImplementation {
public:
  // Chip timing: prescaler, synchronisation jump width, time segments 1 and 2, sampling mode.
  struct _TimingParameters {
    _TimingParameters(int32_t prescaler, int32_t jumpWidth, int32_t segment1, int32_t segment2, int32_t sampling)
        : prescaler(prescaler), jumpWidth(jumpWidth), segment1(segment1), segment2(segment2), sampling(sampling) {}
    int32_t prescaler;
    int32_t jumpWidth;
    int32_t segment1;
    int32_t segment2;
    int32_t sampling;
  };

  // Bus speed in kbit/s to chip timing, for the speeds the adapter supports.
  class PrefilledTimingParametersMap : public std::map<int, _TimingParameters> {
  public:
    PrefilledTimingParametersMap();
    // An entry that exists is kept.
    void registerParams(int speed, const _TimingParameters& parameters);
  };
  static const PrefilledTimingParametersMap timingParams;

  class SoftingCanErrorCondition : public CanDriver::CanErrorCondition {
  public:
    explicit SoftingCanErrorCondition(const SoftingReadRecord& record);
    bool firstErrorFlag;
    uint32_t lostMessageCount;
    bool secondErrorFlag;
    uint32_t statusWords[4];
  };

  // Function objects that the two threads run.
  class ReceiveThread {
  public:
    explicit ReceiveThread(SoftingImplementation* implementation) : implementation(implementation) {}
    void operator()() const;

  private:
    SoftingImplementation* implementation;
  };
  class ForwardThread {
  public:
    explicit ForwardThread(SoftingImplementation* implementation) : implementation(implementation) {}
    void operator()() const;

  private:
    SoftingImplementation* implementation;
  };

  // Loads "canchd.dll" (and unloads it again), then the named library, and resolves every
  // entry point; a library or entry point that is missing fails the construction.
  SoftingImplementation(CanDriver& driver, const std::string& libraryName);
  ~SoftingImplementation() override;

  // False when the receive thread did not report its start within a second.
  bool startup(int busSpeed) override;
  void shutdown() override;
  void sendFrame(CanFrame& frame) override;
  bool threadsStillRunning() const override { return receiveThread || forwardThread; }
  void letGo() override;

  // A nonzero result of an entry point throws.
  static void checkResult(int result);

  void putToMailBox(const CanFrame& frame);
  // Returns once the mailbox stays empty for 250 ms.
  void forwardMailBoxFrames();
  bool waitForStart(int ms);
  void signalStart();

private:
  struct EntryPoints {
#define SOFTING_ENTRY_POINT_MEMBER(name, params) name##_t name = nullptr;
    SOFTING_ENTRY_POINTS(SOFTING_ENTRY_POINT_MEMBER)
#undef SOFTING_ENTRY_POINT_MEMBER
  };

  void bringUp(const _TimingParameters& timing);
  void receiveLoop();
  void readAll();
  void clearMailBox();
  // Called by each thread as its last step; the last one frees an object that was let go of.
  void threadEnded();

  EntryPoints api;
  platform::softing::ReceptionEvent receptionEvent;
  sharedlibs::SharedLib* vendorLibrary = nullptr;
  std::atomic<bool> stopFlag{false};
  utilities::MailBox mailbox{1000};
  synchronization::Event startEvent;
  std::unique_ptr<boost::thread> receiveThread;
  std::unique_ptr<boost::thread> forwardThread;
  uint32_t lastLostCount = 0;  // the receive thread's own
  std::mutex fateMutex;
  int runningThreads = 0;
  bool letGoOf = false;
};

} // namespace zent::drivers::can
