// The exported entry points of the stand-in adapter libraries, each a thin call into the one
// board of the process.
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/softing/SoftingApi.h"
#include "platform/softing/SoftingBoard.h"

// C linkage keeps the names unmangled, so they can be looked up as written, and default visibility
// exports them even when the library is built with hidden symbols.
#define SOFTING_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The board is created on the first call, which the language makes thread-safe for a local static.
// Its destructor runs at normal exit and closes the board, which also ends the receive thread.
zent::platform::softing::SoftingBoard& board() {
  static zent::platform::softing::SoftingBoard instance;
  return instance;
}

// Shared result of the entry points that do nothing; they return it whether or not the board is
// open.
constexpr SoftingResult unsupported = SOFTING_ERR_NOT_SUPPORTED;
} // namespace

#ifdef ZENT_SOFTING_SCRIPTED
// Test variant: the entry points count their calls, which ZentSoftingTestCallCount tells, and
// the one named in ZENT_SOFTING_FAILING_ENTRY ("CANPC_set_mode=7", read at each call) returns
// that code without doing anything.
namespace {
// Guards callCounts only, since entry points may be called from several threads. It is separate
// from the board's mutex and is released before the board is called.
std::mutex scriptMutex;
std::map<std::string, int32_t> callCounts;

// Returns the code to hand back in place of the real call, or nullopt to let the call go through.
// The count goes up before that choice, so calls that are made to fail are counted too.
std::optional<SoftingResult> scriptedCall(const char* name) {
  {
    std::lock_guard<std::mutex> guard(scriptMutex);
    ++callCounts[name];
  }
  const char* failing = std::getenv("ZENT_SOFTING_FAILING_ENTRY");
  if (failing == nullptr) return std::nullopt;
  const std::string script(failing);
  const size_t equals = script.find('=');
  // The whole text before the equals sign must match. For "CANPC_set_mode=7" the sign is at index
  // 14, so the 14 characters before it are compared, and CANPC_set_mode2 does not match.
  if (equals == std::string::npos || script.compare(0, equals, name) != 0) return std::nullopt;
  // Base 0 also accepts hexadecimal such as 0x10 and reads a leading 0 as octal. Text without a
  // number gives 0, so the call is skipped and reports success.
  return static_cast<SoftingResult>(std::strtol(script.c_str() + equals + 1, nullptr, 0));
}
} // namespace

// Uses find rather than the index operator, so asking about a name that was never called gives 0
// without adding an entry.
SOFTING_EXPORT int32_t ZentSoftingTestCallCount(const char* name) {
  std::lock_guard<std::mutex> guard(scriptMutex);
  auto found = callCounts.find(name);
  return found == callCounts.end() ? 0 : found->second;
}
// Contains a return, so it has to stand first in the entry point, before anything touches the
// board. The name is turned into a string, which makes it the key for both the count and the
// environment setting.
#define SOFTING_SCRIPTED_CALL(name) \
  if (auto scripted = scriptedCall(#name)) return *scripted;
#else
// Expands to nothing here, so these builds neither count calls nor read the environment for them.
#define SOFTING_SCRIPTED_CALL(name)
#endif

// Declared from the shared list first, so that a definition below that strays from it fails
// to compile.
#define SOFTING_DECLARE_ENTRY_POINT(name, params) SOFTING_EXPORT SoftingResult name params;
// Two functions with C linkage and the same name cannot be overloads, so a definition with other
// parameters conflicts with its declaration instead of quietly becoming a second function.
SOFTING_ENTRY_POINTS(SOFTING_DECLARE_ENTRY_POINT)
#undef SOFTING_DECLARE_ENTRY_POINT

SOFTING_EXPORT SoftingResult INIPC_initialize_board(SoftingBoardRecord* record) {
  SOFTING_SCRIPTED_CALL(INIPC_initialize_board)
  return board().initializeBoard(record);
}
SOFTING_EXPORT SoftingResult INIPC_close_board(void) {
  SOFTING_SCRIPTED_CALL(INIPC_close_board)
  return board().closeBoard();
}
SOFTING_EXPORT SoftingResult CANPC_reset_board(void) {
  SOFTING_SCRIPTED_CALL(CANPC_reset_board)
  return board().resetBoard();
}
SOFTING_EXPORT SoftingResult CANPC_reset_chip(void) {
  SOFTING_SCRIPTED_CALL(CANPC_reset_chip)
  return board().resetChip();
}
// Does the same as CANPC_reset_chip: reception stops and queued frames go, but timing and filters
// stay for the next start.
SOFTING_EXPORT SoftingResult CANPC_reinitialize(void) { return board().resetChip(); }

SOFTING_EXPORT SoftingResult CANPC_get_version(int32_t* software, int32_t* firmware, int32_t* hardware,
                                               int32_t* license, int32_t* chip) {
  // All five pointers are checked before the first write, so a null among them leaves the others
  // untouched.
  for (int32_t* out : {software, firmware, hardware, license, chip}) {
    if (out == nullptr) return SOFTING_ERR_PARAMETER;
  }
  *software = 100;
  *firmware = 100;
  *hardware = 100;
  *license = 1;
  *chip = 1000;  // SJA1000-like
  // The versions are fixed and already written at this point; the result only tells whether the
  // board is open.
  return board().whileOpen();
}

SOFTING_EXPORT SoftingResult CANPC_get_serial_number(uint32_t* serial) {
  if (serial == nullptr) return SOFTING_ERR_PARAMETER;
  *serial = 1;
  return board().whileOpen();
}

// Sets the timing the bus really uses: startChip takes its bit rate from channel 1 and refuses
// while that is 0.
SOFTING_EXPORT SoftingResult CANPC_initialize_chip(int32_t prescaler, int32_t jumpWidth, int32_t segment1,
                                                   int32_t segment2, int32_t sampling) {
  SOFTING_SCRIPTED_CALL(CANPC_initialize_chip)
  return board().initializeChip(1, prescaler, jumpWidth, segment1, segment2, sampling);
}
// The values are checked and stored for channel 2, but the node runs at channel 1's rate. Calling
// only this one still leaves CANPC_start_chip returning SOFTING_ERR_NOT_INITIALIZED.
SOFTING_EXPORT SoftingResult CANPC_initialize_chip2(int32_t prescaler, int32_t jumpWidth, int32_t segment1,
                                                    int32_t segment2, int32_t sampling) {
  SOFTING_SCRIPTED_CALL(CANPC_initialize_chip2)
  return board().initializeChip(2, prescaler, jumpWidth, segment1, segment2, sampling);
}
// The filter is consulted for each arriving frame, so a change on a running chip applies from the
// next frame on; frames already queued stay.
SOFTING_EXPORT SoftingResult CANPC_set_acceptance(uint32_t codeStd, uint32_t maskStd, uint32_t codeExt,
                                                  uint32_t maskExt) {
  SOFTING_SCRIPTED_CALL(CANPC_set_acceptance)
  return board().setAcceptance(1, codeStd, maskStd, codeExt, maskExt);
}
// Stored only: reception compares against channel 1's filter.
SOFTING_EXPORT SoftingResult CANPC_set_acceptance2(uint32_t codeStd, uint32_t maskStd, uint32_t codeExt,
                                                   uint32_t maskExt) {
  SOFTING_SCRIPTED_CALL(CANPC_set_acceptance2)
  return board().setAcceptance(2, codeStd, maskStd, codeExt, maskExt);
}
// The arguments are unnamed because no mode is kept; the call succeeds whenever the board is open.
SOFTING_EXPORT SoftingResult CANPC_set_mode(int32_t, int32_t) {
  SOFTING_SCRIPTED_CALL(CANPC_set_mode)
  return board().configure(1);
}
SOFTING_EXPORT SoftingResult CANPC_set_mode2(int32_t, int32_t) {
  SOFTING_SCRIPTED_CALL(CANPC_set_mode2)
  return board().configure(2);
}
SOFTING_EXPORT SoftingResult CANPC_set_output_control(int32_t) {
  SOFTING_SCRIPTED_CALL(CANPC_set_output_control)
  return board().configure(1);
}
SOFTING_EXPORT SoftingResult CANPC_set_output_control2(int32_t) {
  SOFTING_SCRIPTED_CALL(CANPC_set_output_control2)
  return board().configure(2);
}
// The handle is read for each queued frame, so it can be set before or after the start. Resetting
// or closing the board puts it back to -1.
SOFTING_EXPORT SoftingResult CANPC_set_interrupt_event(SoftingEventHandle event) {
  SOFTING_SCRIPTED_CALL(CANPC_set_interrupt_event)
  return board().setInterruptEvent(event);
}

// Reception goes through the FIFO with or without this call, so only the open state is checked.
SOFTING_EXPORT SoftingResult CANPC_enable_fifo(void) {
  SOFTING_SCRIPTED_CALL(CANPC_enable_fifo)
  return board().whileOpen();
}
// Without this, frames sent at another bit rate are dropped silently; with it they are queued as
// error records. The setting survives a chip reset but not a board reset.
SOFTING_EXPORT SoftingResult CANPC_enable_error_frame_detection(void) {
  SOFTING_SCRIPTED_CALL(CANPC_enable_error_frame_detection)
  return board().enableErrorFrameDetection();
}
SOFTING_EXPORT SoftingResult CANPC_optimize_rcv_speed(void) { return board().whileOpen(); }
// Records carry a time stamp whether or not this was called.
SOFTING_EXPORT SoftingResult CANPC_enable_timestamps(void) { return board().whileOpen(); }
SOFTING_EXPORT SoftingResult CANPC_start_chip(void) {
  SOFTING_SCRIPTED_CALL(CANPC_start_chip)
  return board().startChip();
}

// Takes one record per call and does not wait; SOFTING_EVENT_NONE tells a draining caller that the
// queue is empty.
SOFTING_EXPORT SoftingResult CANPC_read_ac(SoftingReadRecord* record) {
  SOFTING_SCRIPTED_CALL(CANPC_read_ac)
  return board().readAc(record);
}
SOFTING_EXPORT SoftingResult CANPC_send_data(uint32_t identifier, int32_t extended, int32_t dataLength,
                                             const uint8_t* data) {
  SOFTING_SCRIPTED_CALL(CANPC_send_data)
  return board().send(1, identifier, extended, dataLength, data, false);
}
// The arguments are checked first, so a length of 9 gives SOFTING_ERR_PARAMETER, while a valid
// frame gives SOFTING_ERR_NOT_SUPPORTED, because only channel 1 is on a bus.
SOFTING_EXPORT SoftingResult CANPC_send_data2(uint32_t identifier, int32_t extended, int32_t dataLength,
                                              const uint8_t* data) {
  return board().send(2, identifier, extended, dataLength, data, false);
}
// The null data pointer is accepted because the frame is marked remote; dataLength, still limited
// to 0 to 8, travels with it.
SOFTING_EXPORT SoftingResult CANPC_send_remote(uint32_t identifier, int32_t extended, int32_t dataLength) {
  return board().send(1, identifier, extended, dataLength, nullptr, true);
}
SOFTING_EXPORT SoftingResult CANPC_send_remote2(uint32_t identifier, int32_t extended, int32_t dataLength) {
  return board().send(2, identifier, extended, dataLength, nullptr, true);
}

SOFTING_EXPORT SoftingResult CANPC_get_time(uint32_t* time) { return board().getTime(time); }
SOFTING_EXPORT SoftingResult CANPC_get_bus_state(int32_t channel) { return board().getBusState(channel); }
// Drops the waiting records only; the lost counter has its own reset below.
SOFTING_EXPORT SoftingResult CANPC_reset_rcv_fifo(void) { return board().resetReceiveFifo(); }
SOFTING_EXPORT SoftingResult CANPC_reset_xmt_fifo(void) { return board().whileOpen(); }
SOFTING_EXPORT SoftingResult CANPC_reset_lost_msg_counter(void) { return board().resetLostMessageCounter(); }
// On an open board the result is the number of waiting records, from 0 to 2048, rather than a
// plain success code.
SOFTING_EXPORT SoftingResult CANPC_read_rcv_fifo_level(void) { return board().receiveFifoLevel(); }
// Sending is immediate, so the transmit FIFO is always empty.
SOFTING_EXPORT SoftingResult CANPC_read_xmt_fifo_level(void) { return board().whileOpen(); }

// The object-buffer mode and the transmit acknowledgements are not offered by the stand-in.
SOFTING_EXPORT SoftingResult CANPC_initialize_interface(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                        int32_t, int32_t, int32_t) { return unsupported; }
// These functions keep their full parameter lists to match the shared declarations, though no
// argument is used.
SOFTING_EXPORT SoftingResult CANPC_define_object(uint32_t, int32_t*, int32_t, int32_t, int32_t, int32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_define_object2(uint32_t, int32_t*, int32_t, int32_t, int32_t, int32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_define_cyclic(int32_t, uint32_t, uint32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_define_cyclic2(int32_t, uint32_t, uint32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_enable_dyn_obj_buf(void) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_enable_fifo_transmit_ack(void) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_enable_fifo_transmit_ack2(void) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_send_remote_object(int32_t, int32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_send_remote_object2(int32_t, int32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_supply_object_data(int32_t, int32_t, const uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_supply_object_data2(int32_t, int32_t, const uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_supply_rcv_object_data(int32_t, int32_t, const uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_supply_rcv_object_data2(int32_t, int32_t, const uint8_t*) { return unsupported; }
// The output pointers are not written, so a caller must look at the result before using its
// buffers.
SOFTING_EXPORT SoftingResult CANPC_read_rcv_data(int32_t, uint8_t*, uint32_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_read_rcv_data2(int32_t, uint8_t*, uint32_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_read_xmt_data(int32_t, int32_t*, uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_read_xmt_data2(int32_t, int32_t*, uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_send_object(int32_t, int32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_send_object2(int32_t, int32_t) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_write_object(int32_t, int32_t, const uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_write_object2(int32_t, int32_t, const uint8_t*) { return unsupported; }
SOFTING_EXPORT SoftingResult CANPC_set_trigger(int32_t) { return unsupported; }
#ifndef ZENT_SOFTING_WITHOUT_SET_TRIGGER2
// A test variant leaves this one out: a library that lacks an entry point.
SOFTING_EXPORT SoftingResult CANPC_set_trigger2(int32_t) { return unsupported; }
#endif
