/*
 * Drives a Softing CAN adapter through a library loaded at run time, with three threads and three
 * rings between the adapter and the GUI thread. A received frame goes through the receive ring to
 * the dispatch ring, and a queued call then runs the dispatcher on the GUI thread; a frame to send
 * waits in the send ring for the send thread. Setup loads the library, opens the board, makes
 * events and rings, starts the chip and last the threads; Close stops the threads before it frees
 * what they use. The free functions at the end act on the newest living interface.
 */
#include "pendlor/comm/UnitTavoCANCl.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/process/Utf16.h"
#include "platform/softing/ReceptionEvent.h"

namespace pendlor::comm {

namespace {

namespace dynlib = zent::platform::dynlib;
using zent::platform::softing::ReceptionEvent;
using foundation::IntToStr;
using foundation::LongWordToHex;

// The board record's DPRAM size is the 32-bit value 8 bytes into it.
static_assert(offsetof(SoftingBoardRecord, dpramSize) == 8);

// The adapter library's entry points, bound by their decorated names.
struct CanDllFunctions {
  // The pointers are null until BindDllFunctions fills them, and Close sets them back to null when
  // the library is unloaded.
  INIPC_initialize_board_t initializeBoard = nullptr;
  INIPC_close_board_t closeBoard = nullptr;
  CANPC_reset_board_t resetBoard = nullptr;
  CANPC_reset_chip_t resetChip = nullptr;
  CANPC_initialize_chip_t initializeChip = nullptr;
  CANPC_initialize_chip2_t initializeChip2 = nullptr;
  CANPC_set_mode_t setMode = nullptr;
  CANPC_set_mode2_t setMode2 = nullptr;
  CANPC_set_output_control_t setOutputControl = nullptr;
  CANPC_set_output_control2_t setOutputControl2 = nullptr;
  CANPC_set_acceptance_t setAcceptance = nullptr;
  CANPC_set_acceptance2_t setAcceptance2 = nullptr;
  CANPC_set_interrupt_event_t setInterruptEvent = nullptr;
  CANPC_enable_fifo_t enableFifo = nullptr;
  CANPC_enable_error_frame_detection_t enableErrorFrameDetection = nullptr;
  CANPC_start_chip_t startChip = nullptr;
  CANPC_send_data_t sendData = nullptr;
  CANPC_read_ac_t readAc = nullptr;
  CANPC_get_version_t getVersion = nullptr;
  CANPC_get_bus_state_t getBusState = nullptr;
  CANPC_get_time_t getTime = nullptr;
};

template <typename F>
void** slot(F& f) {
  // Gives each differently typed function pointer the same void** shape, so that one loop can
  // store the looked-up addresses.
  return reinterpret_cast<void**>(&f);
}

struct DllFunctionName {
  const char* name;
  // A lambda without captures converts to this plain function pointer; it picks the member in
  // whatever CanDllFunctions it is given.
  void** (*slotOf)(CanDllFunctions&);
};

#define ZENT_CAN_DLL_FUNCTION(decorated, member) {decorated, [](CanDllFunctions& f) { return slot(f.member); }}
// The number after the @ is the stdcall count of argument bytes: @20 means five 4-byte arguments,
// as in the chip initialisation. A name that does not match the library's export exactly is not
// found, and a single missing one ends the setup.
const DllFunctionName dllFunctionNames[] = {
    ZENT_CAN_DLL_FUNCTION("_INIPC_initialize_board@4", initializeBoard),
    ZENT_CAN_DLL_FUNCTION("_INIPC_close_board@0", closeBoard),
    ZENT_CAN_DLL_FUNCTION("_CANPC_reset_board@0", resetBoard),
    ZENT_CAN_DLL_FUNCTION("_CANPC_reset_chip@0", resetChip),
    ZENT_CAN_DLL_FUNCTION("_CANPC_initialize_chip@20", initializeChip),
    ZENT_CAN_DLL_FUNCTION("_CANPC_initialize_chip2@20", initializeChip2),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_mode@8", setMode),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_mode2@8", setMode2),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_output_control@4", setOutputControl),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_output_control2@4", setOutputControl2),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_acceptance@16", setAcceptance),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_acceptance2@16", setAcceptance2),
    ZENT_CAN_DLL_FUNCTION("_CANPC_set_interrupt_event@4", setInterruptEvent),
    ZENT_CAN_DLL_FUNCTION("_CANPC_enable_fifo@0", enableFifo),
    ZENT_CAN_DLL_FUNCTION("_CANPC_enable_error_frame_detection@0", enableErrorFrameDetection),
    ZENT_CAN_DLL_FUNCTION("_CANPC_start_chip@0", startChip),
    ZENT_CAN_DLL_FUNCTION("_CANPC_send_data@16", sendData),
    ZENT_CAN_DLL_FUNCTION("_CANPC_read_ac@4", readAc),
    ZENT_CAN_DLL_FUNCTION("_CANPC_get_version@20", getVersion),
    ZENT_CAN_DLL_FUNCTION("_CANPC_get_bus_state@4", getBusState),
    ZENT_CAN_DLL_FUNCTION("_CANPC_get_time@4", getTime),
};
#undef ZENT_CAN_DLL_FUNCTION
// One row for each pointer in CanDllFunctions. A new entry point needs a member, a row and a new
// count here; without its row the pointer would stay null.
static_assert(std::size(dllFunctionNames) == 21);

// Chip timing: prescaler, synchronisation jump width, time segments 1 and 2, sampling mode.
struct ChipTiming {
  int32_t prescaler, jumpWidth, segment1, segment2, sampling;
};
struct BitRateTiming {
  int32_t kbits;
  ChipTiming timing;
};
// A CAN bit lasts 1 + segment 1 + segment 2 time quanta. The first three rows have 16 quanta and
// double the rate by halving the prescaler; 1000 keeps prescaler 1 and halves the bit to 8 quanta.
constexpr BitRateTiming bitRateTimings[] = {
    {125, {4, 1, 11, 4, 0}}, {250, {2, 1, 11, 4, 0}}, {500, {1, 1, 11, 4, 0}}, {1000, {1, 1, 5, 2, 0}}};
constexpr ChipTiming defaultTiming = {1, 1, 11, 4, 0};   // 500 kbit/s
// Fixed: the second channel does not follow the configured bit rate.
constexpr ChipTiming secondChannelTiming = {1, 1, 5, 2, 0};

ChipTiming timingOf(int32_t kbits) {
  // A rate without a row falls back to the default, so a setting of 800 runs with the timing of
  // 500.
  for (const auto& entry : bitRateTimings)
    if (entry.kbits == kbits) return entry.timing;
  return defaultTiming;
}

bool sameTiming(const ChipTiming& a, const ChipTiming& b) {
  return a.prescaler == b.prescaler && a.jumpWidth == b.jumpWidth && a.segment1 == b.segment1 &&
         a.segment2 == b.segment2 && a.sampling == b.sampling;
}

class CanThread;

} // namespace

// Everything the interface owns. Setup and close change it on the GUI thread only; the threads
// read it only between their start and their join.
struct TCanInterface::TState {
  explicit TState(foundation::TRideOutcome& rideOutcome);
  ~TState();

  int32_t Setup(foundation::TStringList* logList, bool showErrorDialog, TCANDispProc dispatcher);
  void Close();
  bool BindDllFunctions();
  bool QueueFrame(const TCanTavoFrame& frame);
  int32_t SendNextFrame();
  int32_t ReadFrameIntoRing();
  uint8_t WaitingFramesStatus() const;
  bool ThreadsMayRun() const;
  void NoteLossRun(uint64_t frames);
  void TakeDispatchWakeUp();

  int32_t BringUp(foundation::TStringList& log, TCANDispProc& dispatcher);
  void CreateEventsAndRings();
  void StartThreads();
  void ProcessMessages();
  void ReportLosses();

  dynlib::LibraryHandle library = nullptr;
  CanDllFunctions dll;
  bool eventsCreated = false;
  std::unique_ptr<ReceptionEvent> rcvEvent;
  std::unique_ptr<TCanManualResetEvent> dispEvent;
  std::unique_ptr<TCanManualResetEvent> sendEvent;
  std::unique_ptr<TCANBufferClass> rcvRing;
  std::unique_ptr<TCANBufferClass> dispRing;
  std::unique_ptr<TCANBufferClass> sendRing;
  std::unique_ptr<CanThread> rcvThrd, dispThrd, sendThrd;
  TCANDispProc dispatcher;
  // The ride the losses and the threads' failures are reported into.
  foundation::TRideOutcome& outcome;
  // The rate setting the chip of the active interface was started with.
  int32_t activeKbits = 0;
  // Set before the threads start and cleared first by the close. The threads and the send and read
  // functions test it before they touch rings or library.
  std::atomic<bool> interfaceActive{false};
  // The dispatch thread's view of the dispatcher. It reads this flag because the function object
  // itself is changed on the GUI thread without a lock.
  std::atomic<bool> dispatcherAssigned{false};
  // Neither setup nor close clears it. While it is set, the thread loops end although the
  // interface still counts as active.
  std::atomic<bool> stopRequested{false};
  std::u16string adapterDisplayName;
  std::function<void()> processMessagesProc;
  // Raised before a thread starts and lowered as its body ends, whether normally or by an
  // exception.
  std::atomic<int> threadsRunning{0};
  // A total that is only added to, so it survives a close and a new setup of the same interface.
  std::atomic<uint64_t> framesLost{0};

  // The rings' storage, made with the interface, so that moving a frame allocates nothing.
  std::vector<TCANFrame> inBuffer, outBuffer, dispatchBuffer;
  // Filled by the receive thread only.
  SoftingReadRecord readRecord{};

  // The dispatch thread's one outstanding wake-up of the GUI thread, posted to a receiver of the
  // interface's own, so that a wake-up still queued when the interface goes is dropped with it.
  std::mutex wakeMutex;
  // Waits on it are limited to CanThreadWaitMs, so the dispatch thread sees a termination request
  // even when no notification comes.
  std::condition_variable wakeTaken;
  // Guarded by wakeMutex. It keeps the queue down to one wake-up however many frames arrive before
  // the GUI thread takes it.
  bool wakePending = false;
  std::unique_ptr<QObject> wakeReceiver;

  // Frames the adapter reported lost, in runs: the receive thread notes them, the GUI thread
  // logs each run once with its count and reports it as the ride's failure.
  std::mutex lossMutex;
  // Guarded by lossMutex.
  std::vector<uint64_t> lossRuns;
};

namespace {

using TState = TCanInterface::TState;

// The interfaces that live, the program's last (GUI thread only).
std::vector<TState*>& livingInterfaces() {
  static std::vector<TState*> living;
  return living;
}

TState* programInterface() {
  const std::vector<TState*>& living = livingInterfaces();
  // The newest interface counts as the program's. When it goes, the one made before it takes its
  // place again.
  return living.empty() ? nullptr : living.back();
}

// The adapter's lost-frame counter only grows (until a reset): each read's new losses join the
// current run, and a frame without new losses, or the end of a drain, ends it.
class LossRun {
public:
  explicit LossRun(TState& owner) : fOwner(owner) {}
  void Read(int32_t result, uint32_t counter) {
    uint32_t fresh = 0;
    if (result == CanReadFramesLost) {
      // A counter below the last one means the adapter was reset, so its whole value is new. The
      // counters 3, 5 and then 2 give 3, 2 and 2 fresh losses.
      fresh = counter >= fLastCounter ? counter - fLastCounter : counter;
      fLastCounter = counter;
    }
    // A read with fresh losses extends the run and a nonzero result without any closes it. Result
    // 0 leaves the run open for the receive thread to close after its drain.
    if (fresh > 0) fRun += fresh;
    else if (result != 0) End();
  }
  void End() {
    if (fRun == 0) return;
    fOwner.NoteLossRun(fRun);
    fRun = 0;
  }

private:
  TState& fOwner;
  uint32_t fLastCounter = 0;
  uint64_t fRun = 0;
};

// A CAN thread: created by the setup, asked to terminate and joined by the close, before it
// goes: joined in its own destructor, its derived part would be gone under the running body.
class CanThread {
public:
  CanThread(TState& owner, const char16_t* name) : fOwner(owner), fName(name) {}
  virtual ~CanThread() = default;
  CanThread(const CanThread&) = delete;
  CanThread& operator=(const CanThread&) = delete;

  void Start() {
    // Counted here and not in the thread, so CanThreadsRunning can already answer true when Start
    // returns.
    ++fOwner.threadsRunning;
    fThread = std::thread([this] {
      // An exception that left the thread function would end the program. Caught here, it ends
      // this one thread and becomes a failure of the ride.
      try {
        Execute();
      } catch (const std::exception& e) {
        fOwner.outcome.NoteFailure(std::u16string(fName) + u" thread: " + zent::platform::fromUtf8(e.what()));
      } catch (...) {
        fOwner.outcome.NoteFailure(std::u16string(fName) + u" thread: unknown exception");
      }
      --fOwner.threadsRunning;
    });
  }
  // Sets the flag and does not wait. A thread blocked in a timed wait notices it once that wait
  // ends.
  void Terminate() { fTerminated = true; }
  void Join() {
    // A thread that was not started or is already joined is not joinable, so a repeated call does
    // nothing.
    if (fThread.joinable()) fThread.join();
  }

protected:
  virtual void Execute() = 0;
  bool Running() const { return !fTerminated.load() && fOwner.ThreadsMayRun(); }

  TState& fOwner;

private:
  // Kept as a pointer without a copy, so the text must outlive the thread; the derived classes
  // pass literals.
  const char16_t* fName;
  std::thread fThread;
  std::atomic<bool> fTerminated{false};
};

// After a reset the ring is looked at again, so a frame put in between is not left waiting.
void resetUnlessFilled(TCanManualResetEvent& event, const TCANBuffer& ring) {
  event.ResetEvent();
  if (!ring.IsEmpty()) event.SetEvent();
}

class TtavoRcvThrd : public CanThread {
public:
  explicit TtavoRcvThrd(TState& owner) : CanThread(owner, u"CAN receive") {}

protected:
  void Execute() override {
    // The reference stays valid for the whole run because Close joins the threads before it frees
    // the events and rings.
    ReceptionEvent& event = *fOwner.rcvEvent;
    LossRun losses(fOwner);
    while (Running()) {
      // The time limit makes the loop look at Running regularly even on a silent bus. The second
      // look after the wait keeps a thread that is being stopped away from the adapter.
      if (!event.waitFor(CanThreadWaitMs) || !Running()) continue;
      // Drain everything the adapter holds; an inactive interface or a stop ends the run.
      for (;;) {
        const int32_t result = fOwner.ReadFrameIntoRing();
        // The record is passed on after every result, but its counter is used for
        // CanReadFramesLost alone, so an old record left by an empty read does no harm.
        losses.Read(result, fOwner.readRecord.lostMessages);
        if (result == 0 || !Running()) break;
      }
      losses.End();
    }
    losses.End();
  }
};

class TtavoDispThrd : public CanThread {
public:
  explicit TtavoDispThrd(TState& owner) : CanThread(owner, u"CAN dispatch") {}

protected:
  void Execute() override {
    TState& owner = fOwner;
    TCanManualResetEvent& event = *owner.dispEvent;
    TCANBuffer& ring = *owner.rcvRing;
    TCANBuffer& dispatchRing = *owner.dispRing;
    while (Running()) {
      if (!event.WaitFor(CanThreadWaitMs) || !Running()) continue;
      // The received frames move on at once, so that neither the receive ring nor the adapter
      // fills while the GUI thread is busy elsewhere (a door close writing its files); the GUI
      // thread works the dispatch ring off when it takes the wake-up.
      TCANFrame frame;
      // Room in the dispatch ring is tested before a frame is taken off the receive ring, so no
      // frame is removed without a place to go.
      while (!ring.IsEmpty() && dispatchRing.BufferFits()) {
        ring.GetBuffer(frame);
        dispatchRing.SetBuffer(frame);
      }
      // Frames left here mean that the dispatch ring is full. The event then stays signalled for
      // the next pass, and the wait at the end of the loop keeps that from becoming a busy loop.
      const bool backedUp = !ring.IsEmpty();
      if (!backedUp) resetUnlessFilled(event, ring);
      if (dispatchRing.IsEmpty()) continue;
      // Held from the look at wakePending to the wait. TakeDispatchWakeUp needs the same lock to
      // clear the flag, so its notification cannot fall between the two and be missed.
      std::unique_lock<std::mutex> lock(owner.wakeMutex);
      if (!owner.dispatcherAssigned.load()) {
        // Nothing to wake yet: wait one pass rather than spin on the signalled event.
        owner.wakeTaken.wait_for(lock, std::chrono::milliseconds(CanThreadWaitMs));
        continue;
      }
      if (!owner.wakePending) {
        // Without a Qt application there is no event loop to deliver a wake-up, so the frames stay
        // in the dispatch ring and the thread tries again later.
        if (QCoreApplication::instance() == nullptr) {
          owner.wakeTaken.wait_for(lock, std::chrono::milliseconds(CanThreadWaitMs));
          continue;
        }
        owner.wakePending = true;
        // The queued call runs on the thread the receiver belongs to, the one that made the
        // interface, and not on this one.
        QMetaObject::invokeMethod(owner.wakeReceiver.get(), [&owner] { owner.TakeDispatchWakeUp(); },
                                  Qt::QueuedConnection);
      }
      // Only a full dispatch ring waits for the GUI thread; otherwise new frames are taken on.
      if (backedUp) owner.wakeTaken.wait_for(lock, std::chrono::milliseconds(CanThreadWaitMs));
    }
  }
};

class TtavoSendThrd : public CanThread {
public:
  explicit TtavoSendThrd(TState& owner) : CanThread(owner, u"CAN send") {}

protected:
  void Execute() override {
    TCanManualResetEvent& event = *fOwner.sendEvent;
    const TCANBuffer& ring = *fOwner.sendRing;
    while (Running()) {
      if (!event.WaitFor(CanThreadWaitMs) || !Running()) continue;
      // The event is reset only once the ring is empty. Until then it stays signalled and each
      // pass sends one frame without waiting, with a look at Running in between. The result of a
      // send is not used here.
      if (ring.IsEmpty()) resetUnlessFilled(event, ring);
      else fOwner.SendNextFrame();
    }
  }
};

void appendLine(foundation::TStringList& list, const std::u16string& line) { list.Add(line); }

// A negative code is shown by its 32-bit pattern: -1 is passed on as 0xFFFFFFFF.
std::u16string hexResult(SoftingResult result) { return LongWordToHex(static_cast<uint32_t>(result)); }

int32_t configuredBitRate() { return foundation::TavoIni ? foundation::TavoIni->CANBaudRate : 500; }

// The board and chip calls after the board is open, in their order; the first nonzero return
// ends the setup with its code.
struct ChipStep {
  int32_t failureCode;
  int okMsg;    // -1: the start, whose success line follows the threads
  int errorMsg;
  bool processMessagesAfter;
  // One signature for every step, so the setup can call them in a loop; the event handle is used
  // by the interrupt step alone.
  SoftingResult (*call)(const CanDllFunctions&, SoftingEventHandle);
};

// The order of the rows is the order of the calls. The success messages count up from 3 while the
// error messages count down from 30, so a row put in between needs its own numbers from the
// message table.
const ChipStep chipSteps[] = {
    {CanSetupResetBoard, 3, 30, true, [](const CanDllFunctions& f, SoftingEventHandle) { return f.resetBoard(); }},
    {CanSetupResetChip, 4, 29, true, [](const CanDllFunctions& f, SoftingEventHandle) { return f.resetChip(); }},
    {CanSetupInitializeChip, 5, 28, false,
     [](const CanDllFunctions& f, SoftingEventHandle) {
       // Looked up when the step runs, so the setting in force at that moment decides.
       const ChipTiming t = timingOf(configuredBitRate());
       return f.initializeChip(t.prescaler, t.jumpWidth, t.segment1, t.segment2, t.sampling);
     }},
    {CanSetupInitializeChip2, 6, 27, true,
     [](const CanDllFunctions& f, SoftingEventHandle) {
       const ChipTiming t = secondChannelTiming;
       return f.initializeChip2(t.prescaler, t.jumpWidth, t.segment1, t.segment2, t.sampling);
     }},
    {CanSetupSetMode, 7, 26, false, [](const CanDllFunctions& f, SoftingEventHandle) { return f.setMode(0, 0); }},
    {CanSetupSetMode2, 8, 25, false, [](const CanDllFunctions& f, SoftingEventHandle) { return f.setMode2(0, 0); }},
    {CanSetupSetOutputControl, 9, 24, false,
     [](const CanDllFunctions& f, SoftingEventHandle) { return f.setOutputControl(-1); }},
    {CanSetupSetOutputControl2, 10, 23, false,
     [](const CanDllFunctions& f, SoftingEventHandle) { return f.setOutputControl2(-1); }},
    {CanSetupSetAcceptance, 11, 22, false,
     [](const CanDllFunctions& f, SoftingEventHandle) { return f.setAcceptance(0, 0, 0, 0); }},
    {CanSetupSetAcceptance2, 12, 21, false,
     [](const CanDllFunctions& f, SoftingEventHandle) { return f.setAcceptance2(0, 0, 0, 0); }},
    {CanSetupSetInterruptEvent, 13, 20, true,
     [](const CanDllFunctions& f, SoftingEventHandle event) { return f.setInterruptEvent(event); }},
    {CanSetupEnableFifo, 14, 19, false, [](const CanDllFunctions& f, SoftingEventHandle) { return f.enableFifo(); }},
    {CanSetupEnableErrorFrameDetection, 15, 18, false,
     [](const CanDllFunctions& f, SoftingEventHandle) { return f.enableErrorFrameDetection(); }},
    {CanSetupStartChip, -1, 17, false, [](const CanDllFunctions& f, SoftingEventHandle) { return f.startChip(); }},
};


} // namespace

// Each vector has one element more than the size its ring is later given. The rings work on bare
// pointers into them, so the vectors must not be resized while a ring exists. The wake-up receiver
// is made here because a QObject belongs to the thread that creates it.
TCanInterface::TState::TState(foundation::TRideOutcome& rideOutcome)
    : outcome(rideOutcome), inBuffer(CanReceiveRingSize + 1), outBuffer(CanSendRingSize + 1), dispatchBuffer(CanDispatchRingSize + 1),
      wakeReceiver(std::make_unique<QObject>()) {}

// After an earlier close this finds no active interface, no events and no library, and at most
// reports losses still waiting.
TCanInterface::TState::~TState() { Close(); }

bool TCanInterface::TState::ThreadsMayRun() const {
  return interfaceActive.load() && !foundation::ProgramClosing.load() && !stopRequested.load();
}

void TCanInterface::TState::NoteLossRun(uint64_t frames) {
  // The total rises at once, so CanFramesLost may already include a run that the GUI thread has
  // yet to log.
  framesLost += frames;
  std::lock_guard<std::mutex> guard(lossMutex);
  lossRuns.push_back(frames);
}

void TCanInterface::TState::ReportLosses() {
  std::vector<uint64_t> runs;
  {
    std::lock_guard<std::mutex> guard(lossMutex);
    // The runs are swapped out under the lock and logged after it, so writing the log does not
    // hold up the receive thread.
    runs.swap(lossRuns);
  }
  for (const uint64_t n : runs) {
    const std::u16string text = u"CAN adapter lost " + IntToStr(static_cast<int64_t>(n)) + u" frames";
    foundation::AddLogLine(text);
    outcome.NoteFailure(text);
  }
}

void TCanInterface::TState::ProcessMessages() {
  // A procedure that was set replaces Qt's event processing. Either way other GUI code may run in
  // here, including a close of this interface, so callers have to check their state afterwards.
  if (processMessagesProc) processMessagesProc();
  else if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void TCanInterface::TState::TakeDispatchWakeUp() {
  {
    std::lock_guard<std::mutex> guard(wakeMutex);
    // Cleared before the dispatcher runs, so frames that arrive while it works can post a wake-up
    // of their own.
    wakePending = false;
  }
  // Releases a dispatch thread that waits on a full dispatch ring.
  wakeTaken.notify_all();
  ReportLosses();
  // A wake-up queued before a close may arrive after it; the losses are still reported, but
  // nothing is dispatched.
  if (!interfaceActive.load() || !dispatcher) return;
  // A copy: a close inside the dispatcher's own waits forgets the stored one.
  TCANDispProc proc = dispatcher;
  // An exception must not travel through Qt's event loop, so it ends here with a line on stderr.
  try {
    proc();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CAN dispatcher: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "CAN dispatcher: unknown exception\n");
  }
}

void TCanInterface::TState::CreateEventsAndRings() {
  eventsCreated = true;
  rcvEvent = std::make_unique<ReceptionEvent>();
  if (!rcvEvent->isValid()) throw std::runtime_error("the CAN reception event cannot be created");
  dispEvent = std::make_unique<TCanManualResetEvent>();
  sendEvent = std::make_unique<TCanManualResetEvent>();
  // The events come first because the rings take pointers to them. The receive ring gets the event
  // the dispatch thread waits on and the send ring that of the send thread; the dispatch ring gets
  // none, since the GUI thread is woken by a queued call.
  rcvRing = std::make_unique<TCANBufferClass>(inBuffer.data(), CanReceiveRingSize, dispEvent.get());
  dispRing = std::make_unique<TCANBufferClass>(dispatchBuffer.data(), CanDispatchRingSize, nullptr);
  sendRing = std::make_unique<TCANBufferClass>(outBuffer.data(), CanSendRingSize, sendEvent.get());
}

void TCanInterface::TState::StartThreads() {
  // A "higher" priority of the dispatch thread needs privileges here and is left out.
  sendThrd = std::make_unique<TtavoSendThrd>(*this);
  dispThrd = std::make_unique<TtavoDispThrd>(*this);
  rcvThrd = std::make_unique<TtavoRcvThrd>(*this);
  // All three objects exist before the first thread runs, and the receiving thread starts last,
  // after the thread that takes frames over from it.
  sendThrd->Start();
  dispThrd->Start();
  rcvThrd->Start();
}

// Steps 3 to 8 of the setup; the result code.
int32_t TCanInterface::TState::BringUp(foundation::TStringList& log, TCANDispProc& proc) {
  // What a setup that failed earlier left (events, rings, the library) goes first, so that
  // nothing leaks and no thread waits on a freed event.
  if (library != nullptr || eventsCreated) Close();

  library = dynlib::LoadLibrary(zent::platform::toUtf8(CANDLLName));
  if (library == nullptr) {
    appendLine(log, TavoCANClMsg(33) + u" (" + CANDLLName + u")");
    return CanSetupNoLibrary;
  }
  // This return and the later failures leave the library loaded; the next setup or the close frees
  // it.
  if (!BindDllFunctions()) {
    appendLine(log, TavoCANClMsg(32));
    return CanSetupFunctionMissing;
  }
  SoftingBoardRecord board{};
  board.boardType = 0xFFFF;
  if (const SoftingResult r = dll.initializeBoard(&board); r != 0) {
    dll.closeBoard();
    appendLine(log, TavoCANClMsg(31) + hexResult(r));
    return CanSetupInitializeBoard;
  }
  // Needs to stand before the chip steps, one of which hands the reception event's handle to the
  // adapter.
  CreateEventsAndRings();
  appendLine(log, TavoCANClMsg(2) + u"  DPRAM-Size=" + IntToStr(board.dpramSize));

  for (const ChipStep& step : chipSteps) {
    const SoftingResult r = step.call(dll, rcvEvent->handle());
    // The first failing step closes the board and skips the rest. No thread has been started yet,
    // so there is none to stop.
    if (r != 0) {
      dll.closeBoard();
      std::u16string line = TavoCANClMsg(step.errorMsg) + hexResult(r);
      // A failed board reset shows its code twice, in hexadecimal and then in decimal within
      // brackets.
      if (step.failureCode == CanSetupResetBoard) line += u"(" + IntToStr(r) + u")";
      appendLine(log, line);
      return step.failureCode;
    }
    if (step.okMsg >= 0) appendLine(log, TavoCANClMsg(step.okMsg));
    if (step.processMessagesAfter) ProcessMessages();
  }

  activeKbits = configuredBitRate();
  // Must precede StartThreads: the thread loops test it first and would end at once if it were
  // still false.
  interfaceActive = true;
  StartThreads();
  ProcessMessages();
  // The function is stored before the flag that lets the dispatch thread post wake-ups. Frames
  // received until then wait in the dispatch ring, and an empty dispatcher leaves the flag false.
  dispatcher = std::move(proc);
  dispatcherAssigned = static_cast<bool>(dispatcher);
  appendLine(log, TavoCANClMsg(16));
  return CanSetupOk;
}

bool TCanInterface::TState::BindDllFunctions() {
  // The loop goes on after a missing name, so every slot is written and none keeps an address from
  // an earlier binding.
  bool all = true;
  for (const DllFunctionName& entry : dllFunctionNames) {
    void* address = dynlib::GetProcAddress(library, entry.name);
    *entry.slotOf(dll) = address;
    all = all && address != nullptr;
  }
  return all;
}

int32_t TCanInterface::TState::Setup(foundation::TStringList* logList, bool showErrorDialog, TCANDispProc proc) {
  // An active interface is left as it is: the new dispatcher is not taken over and nothing is
  // logged.
  if (interfaceActive.load()) return CanSetupOk;
  int32_t result = CanSetupRunning;
  foundation::TStringList temporary;
  // Without a list from the caller the lines are collected here, which is what the error box shows
  // later.
  foundation::TStringList& log = logList != nullptr ? *logList : temporary;
  adapterDisplayName = CanAdapterDisplayName(foundation::UpperCase(foundation::ExtractFileName(CANDLLName)));
  appendLine(log, TavoCANClMsg(0) + adapterDisplayName + u":");
  try {
    result = BringUp(log, proc);
  } catch (const std::exception& e) {
    result = CanSetupException;
    appendLine(log, TavoCANClMsg(34) + zent::platform::fromUtf8(e.what()));
  }
  appendLine(log, adapterDisplayName + u":" + TavoCANClMsg(result == CanSetupOk ? 35 : 36) + u".");
  // The box appears only if the caller passed no list, since otherwise the caller has the lines.
  // It shows the whole log including the successful steps, so the closing line has to be added
  // before it.
  if (logList == nullptr && result != CanSetupOk && showErrorDialog) {
    std::u16string text = TavoCANClMsg(41) + u"\n\r\n\r";
    for (const std::u16string& line : temporary.Items()) text += line + u"\r\n";
    foundation::ShowWarningBox(text);
  }
  ProcessMessages();
  return result;
}

void TCanInterface::TState::Close() {
  // Reads and clears in one step: the threads see the interface go, and a nested or repeated close
  // skips the part for the threads.
  const bool wasActive = interfaceActive.exchange(false);
  if (wasActive) {
    // All are told to stop before the first join, so their remaining waits run side by side and do
    // not add up.
    for (CanThread* t : {rcvThrd.get(), dispThrd.get(), sendThrd.get()}) t->Terminate();
    for (CanThread* t : {rcvThrd.get(), sendThrd.get(), dispThrd.get()}) t->Join();
  }
  if (eventsCreated) {
    rcvEvent->set();
    sendEvent->SetEvent();
    dispEvent->SetEvent();
    // The board is closed while the library is still loaded and before the reception event, whose
    // handle the adapter was given, is destroyed.
    if (dll.closeBoard != nullptr) dll.closeBoard();
    eventsCreated = false;
    // The rings go before the events they point to.
    rcvRing.reset();
    dispRing.reset();
    sendRing.reset();
    rcvEvent.reset();
    dispEvent.reset();
    sendEvent.reset();
  }
  if (library != nullptr) {
    dynlib::FreeLibrary(library);
    library = nullptr;
    // Leaves no pointer into the unloaded library; the null closeBoard is also what a later close
    // tests.
    dll = CanDllFunctions{};
  }
  if (wasActive) {
    rcvThrd.reset();
    dispThrd.reset();
    sendThrd.reset();
  }
  dispatcher = nullptr;
  dispatcherAssigned = false;
  // Losses that no wake-up took up are reported at the close at the latest.
  ReportLosses();
  // A wake-up may still be queued at this point. With the flag cleared, the dispatch thread of a
  // new setup can post its own without waiting for the old one.
  std::lock_guard<std::mutex> guard(wakeMutex);
  wakePending = false;
}

bool TCanInterface::TState::QueueFrame(const TCanTavoFrame& frame) {
  if (!interfaceActive.load()) return false;
  uint32_t failedChecks = 0;
  // A full ring is waited out by handling messages, which keeps the GUI alive. With a
  // CanQueueRoomChecks of 3 the messages would be handled four times before the frame is refused.
  while (!sendRing->BufferFits()) {
    ProcessMessages();
    // The message loop may have closed the interface.
    if (!interfaceActive.load()) return false;
    if (++failedChecks > CanQueueRoomChecks) return false;
  }
  sendRing->SetBuffer(frame.CANFrame());
  return true;
}

// 0 means that the frame was sent or that there was nothing to do; otherwise the result is
// CanSendInactive or the adapter's last code.
int32_t TCanInterface::TState::SendNextFrame() {
  if (foundation::ProgramClosing.load()) return 0;
  if (!interfaceActive.load()) return CanSendInactive;
  // Taking a frame off an empty ring would send a stale slot and break the ring's count.
  if (sendRing->IsEmpty()) return 0;
  TCANFrame frame;
  // The frame leaves the ring before it is sent, so one the adapter keeps refusing is dropped and
  // does not block those behind it.
  sendRing->GetBuffer(frame);
  SoftingResult result;
  uint32_t calls = 0;
  // The count is compared after the call, so a CanSendCalls of 3 would allow four attempts.
  do {
    result = dll.sendData(frame.Identifier, 1, frame.DataLen, frame.Data.data());
    ++calls;
  } while (result != 0 && calls <= CanSendCalls);
  return result;
}

int32_t TCanInterface::TState::ReadFrameIntoRing() {
  if (!interfaceActive.load()) return CanReadInactive;
  uint32_t failedChecks = 0;
  // Room is secured before the adapter is read, because a frame already read would have no place.
  // When the checks run out nothing has been read, and the frame stays with the adapter.
  while (!rcvRing->BufferFits()) {
    if (++failedChecks > CanReadRoomChecks) return CanReadRingFull;
    std::this_thread::yield();
  }
  const SoftingResult code = dll.readAc(&readRecord);
  // 0 means that the adapter holds nothing more. Every other code puts an entry made from record
  // and code into the ring.
  if (code == 0) return 0;
  rcvRing->SetBuffer(CanFrameFromReadRecord(readRecord, code));
  // The frame that brings the loss report is already in the ring, so it is delivered like any
  // other.
  if (CanReadCodeReportsLostFrames(code) && readRecord.lostMessages > 0) return CanReadFramesLost;
  return code;
}

uint8_t TCanInterface::TState::WaitingFramesStatus() const {
  uint64_t waiting = 0;
  if (rcvRing) waiting += rcvRing->GetBufferCount();
  if (dispRing) waiting += dispRing->GetBufferCount();
  // Both rings together in percent of the receive ring's size, rounded to the nearest: with a size
  // of 200, 3 waiting frames give (300 + 100) / 200 = 2. The sum can exceed that size, hence the
  // cap at 100. Before a setup the rings are null and the result is 0.
  return static_cast<uint8_t>(std::min<uint64_t>(100, (waiting * 100 + CanReceiveRingSize / 2) / CanReceiveRingSize));
}

TCanInterface::TCanInterface(foundation::TRideOutcome& outcome) : fState(std::make_unique<TState>(outcome)) { livingInterfaces().push_back(fState.get()); }

TCanInterface::~TCanInterface() {
  // Closed while still on the list, so the free functions keep finding this interface while its
  // threads end.
  fState->Close();
  std::vector<TState*>& living = livingInterfaces();
  living.erase(std::remove(living.begin(), living.end(), fState.get()), living.end());
}

void SetCanStopRequested(bool requested) {
  if (TState* can = programInterface()) can->stopRequested = requested;
}

bool CanStopRequested() {
  const TState* can = programInterface();
  return can != nullptr && can->stopRequested.load();
}

bool CanInterfaceActive() {
  const TState* can = programInterface();
  return can != nullptr && can->interfaceActive.load();
}

bool CanInterfaceRunsAt(int32_t kbits) {
  const TState* can = programInterface();
  // Compares timings and not numbers: an interface started with an unlisted rate counts as running
  // at 500, because that is the timing it got.
  return can != nullptr && can->interfaceActive.load() && sameTiming(timingOf(can->activeKbits), timingOf(kbits));
}

// Expects the bare file name in upper case, as Setup prepares it; any other spelling gets the
// general name.
std::u16string CanAdapterDisplayName(std::u16string_view upperFileName) {
  if (upperFileName == u"CANACPCI.DLL") return u"Softing CAN-ACx-PCI";
  if (upperFileName == u"CANUSB.DLL") return u"Softing CANusb";
  return u"Softing CAN";
}

bool BindCanDllFunctions() {
  TState* can = programInterface();
  return can != nullptr && can->BindDllFunctions();
}

bool CanDispatcherProcAssigned() {
  const TState* can = programInterface();
  return can != nullptr && static_cast<bool>(can->dispatcher);
}

bool CanThreadsRunning() {
  const TState* can = programInterface();
  return can != nullptr && can->threadsRunning.load() > 0;
}

int32_t SetupCanInterface(foundation::TStringList* logList, bool showErrorDialog, TCANDispProc dispatcher) {
  TState* can = programInterface();
  // Having no interface is an error here, while the other functions then do nothing or return a
  // neutral value.
  if (can == nullptr) throw std::logic_error("no CAN interface has been made");
  return can->Setup(logList, showErrorDialog, std::move(dispatcher));
}

void CloseCanInterface() {
  if (TState* can = programInterface()) can->Close();
}

bool QueueCanFrame(const TCanTavoFrame& frame) {
  TState* can = programInterface();
  return can != nullptr && can->QueueFrame(frame);
}

int32_t SendNextCanFrame() {
  TState* can = programInterface();
  return can != nullptr ? can->SendNextFrame() : CanSendInactive;
}

int32_t ReadCanFrameIntoRing() {
  TState* can = programInterface();
  return can != nullptr ? can->ReadFrameIntoRing() : CanReadInactive;
}

TCANBuffer* CanReceiveRing() {
  // Null before a setup and after a close. A close destroys the ring, so the pointer must not be
  // kept beyond it.
  TState* can = programInterface();
  return can != nullptr ? can->rcvRing.get() : nullptr;
}

TCANBuffer* CanDispatchRing() {
  TState* can = programInterface();
  return can != nullptr ? can->dispRing.get() : nullptr;
}

TCANBuffer* CanSendRing() {
  TState* can = programInterface();
  return can != nullptr ? can->sendRing.get() : nullptr;
}

uint8_t CanWaitingFramesStatus() {
  const TState* can = programInterface();
  return can != nullptr ? can->WaitingFramesStatus() : 0;
}

uint64_t CanFramesLost() {
  const TState* can = programInterface();
  return can != nullptr ? can->framesLost.load() : 0;
}

void SetCanProcessMessagesProc(std::function<void()> proc) {
  // Belongs to the interface that is the newest at the time of the call; one made later starts
  // without it.
  if (TState* can = programInterface()) can->processMessagesProc = std::move(proc);
}

void InitializeUnitTavoCANCl() {
  // Without settings the path is empty. The messages are loaded before the receiver is made, and
  // the finalisation goes the opposite way.
  LoadUnitTavoCANClMsgs(foundation::TavoIni ? foundation::TavoIni->LanguageLibFilePath : std::u16string());
  CreateCanTavoReceiver();
}

void FinalizeUnitTavoCANCl() {
  DestroyCanTavoReceiver();
  TavoCANClMsgs.Clear();
}

} // namespace pendlor::comm
