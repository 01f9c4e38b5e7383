#pragma once

// The CAN interface: the adapter library loaded and bound by name, the board and chip brought
// up in their fixed order, the receive and send rings, and the three CAN threads that move
// frames between the adapter and the program: the receive thread reads the adapter into the
// receive ring, the dispatch thread gets the ring worked off on the GUI thread, the send thread
// hands the queued frames to the adapter. Setup, close, the queueing and the dispatcher run on
// the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/comm/UnitTavoCAN.h"
#include "pendlor/comm/UnitTavoCANClRing.h"
#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/StringList.h"

namespace pendlor::comm {

// The procedure that works off the receive ring, with the object it belongs to.
using TCANDispProc = std::function<void()>;

// Result codes of SetupCanInterface.
inline constexpr int32_t CanSetupOk = 0;
inline constexpr int32_t CanSetupRunning = 0x10200;
inline constexpr int32_t CanSetupException = 0x10201;
inline constexpr int32_t CanSetupNoLibrary = 0x10202;
inline constexpr int32_t CanSetupFunctionMissing = 0x10203;
inline constexpr int32_t CanSetupInitializeBoard = 0x10204;
inline constexpr int32_t CanSetupResetBoard = 0x10205;
inline constexpr int32_t CanSetupResetChip = 0x10206;
inline constexpr int32_t CanSetupInitializeChip = 0x10207;
inline constexpr int32_t CanSetupInitializeChip2 = 0x10208;
inline constexpr int32_t CanSetupSetMode = 0x10209;
inline constexpr int32_t CanSetupSetMode2 = 0x1020A;
inline constexpr int32_t CanSetupSetOutputControl = 0x1020B;
inline constexpr int32_t CanSetupSetOutputControl2 = 0x1020C;
inline constexpr int32_t CanSetupSetAcceptance = 0x1020D;
inline constexpr int32_t CanSetupSetAcceptance2 = 0x1020E;
inline constexpr int32_t CanSetupSetInterruptEvent = 0x1020F;
inline constexpr int32_t CanSetupEnableFifo = 0x10210;
inline constexpr int32_t CanSetupEnableErrorFrameDetection = 0x10211;
inline constexpr int32_t CanSetupStartChip = 0x10212;
inline constexpr int32_t CanNoDispatcherProc = 0x10220;

// Results of the frame routines besides the adapter's own codes.
inline constexpr int32_t CanReadInactive = -256;
inline constexpr int32_t CanSendInactive = -257;
inline constexpr int32_t CanReadRingFull = -258;
inline constexpr int32_t CanReadFramesLost = -259;

inline constexpr uint32_t CanReceiveRingSize = 6000;
inline constexpr uint32_t CanSendRingSize = 1000;
// The frames the dispatch thread has taken off the receive ring for the GUI thread: about
// 8 s of a bus at its full rate.
inline constexpr uint32_t CanDispatchRingSize = 60000;
inline constexpr uint32_t CanReadRoomChecks = 1000000;
inline constexpr uint32_t CanQueueRoomChecks = 100000;
inline constexpr uint32_t CanSendCalls = 1000000;
inline constexpr uint32_t CanThreadWaitMs = 100;

// The CAN interface's state and its three threads, as one object: its owner (the main window's
// ride threads, or a test) makes it, and its end closes it, so that the threads end before
// anything they use goes. While it lives, the newest one is the program's, which the functions
// below act on (on the GUI thread); without one the interface is inactive. The frames the
// adapter loses and a CAN thread that fails are failures of the ride whose outcome it is given,
// which outlives it.
class TCanInterface {
public:
  explicit TCanInterface(foundation::TRideOutcome& outcome);
  ~TCanInterface();
  TCanInterface(const TCanInterface&) = delete;
  TCanInterface& operator=(const TCanInterface&) = delete;

  struct TState;

private:
  std::unique_ptr<TState> fState;
};

// Set by the main window before it closes the interface; the threads stop while it is set.
void SetCanStopRequested(bool requested);
bool CanStopRequested();

bool CanInterfaceActive();
// True while the interface is active with the chip timing of that rate setting (kbit/s).
bool CanInterfaceRunsAt(int32_t kbits);
// 0 when the interface is active (at once when it already was); the log list (or a temporary
// one) gets one line per step, and with a temporary list a failure shows the lines in a
// warning box when showErrorDialog is set.
int32_t SetupCanInterface(foundation::TStringList* logList, bool showErrorDialog, TCANDispProc dispatcher);
// Safe in every state: each step acts on what exists.
void CloseCanInterface();
// Binds the adapter library's 21 entry points by name; true only when all were found.
bool BindCanDllFunctions();
bool CanDispatcherProcAssigned();
// Whether any of the three CAN threads still runs its loop.
bool CanThreadsRunning();

// "Softing CAN-ACx-PCI", "Softing CANusb" or "Softing CAN", from the upper-cased file name.
std::u16string CanAdapterDisplayName(std::u16string_view upperFileName);

// Puts a copy of the frame into the send ring; false when the interface is not active or the
// ring stays full.
[[nodiscard]] bool QueueCanFrame(const TCanTavoFrame& frame);
// One frame of the send ring to the adapter: its last return code (0: sent), 0 at program end,
// CanSendInactive.
int32_t SendNextCanFrame();
// One adapter event into the receive ring: 0 when there was none, the event code,
// CanReadFramesLost (the frame stored all the same), CanReadInactive or CanReadRingFull.
int32_t ReadCanFrameIntoRing();

// The rings while they exist, else null. The dispatcher works off the dispatch ring, which
// the dispatch thread fills from the receive ring.
TCANBuffer* CanReceiveRing();
TCANBuffer* CanDispatchRing();
TCANBuffer* CanSendRing();
// The frames waiting for the dispatcher in both rings, in percent of the receive ring's
// capacity (at most 100).
uint8_t CanWaitingFramesStatus();
// The frames the adapter reported lost since the interface was made.
uint64_t CanFramesLost();

// What "let the message loop run once" does; the default processes the GUI thread's pending
// events. An empty procedure restores the default.
void SetCanProcessMessagesProc(std::function<void()> proc);

// The program's CAN-TAVO receiver (CanTavoReceiver) on this interface, with the CAN function
// areas' class registered; made by the unit's start-up and gone at its end.
void CreateCanTavoReceiver();
void DestroyCanTavoReceiver();

// The unit's start-up (no library, no dispatcher, the message table, the receiver) and its end.
void InitializeUnitTavoCANCl();
void FinalizeUnitTavoCANCl();

} // namespace pendlor::comm
