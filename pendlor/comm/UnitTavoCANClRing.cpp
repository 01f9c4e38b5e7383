/*
 * Frames pass from a producer to a consumer through a fixed ring whose two indexes are atomic. The
 * producer turns a driver read record into a frame, stores it and publishes the new write index,
 * and the ring then signals an optional event that a waiting thread can sleep on. The ring checks
 * neither for room nor for content when a frame is stored or taken, so callers ask BufferFits or
 * IsEmpty first. A message table with built-in texts, overlaid by a language file, supplies the
 * wording for status output.
 */
#include "pendlor/comm/UnitTavoCANClRing.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::comm {

// The fields of the read record that the program takes.
static_assert(sizeof(SoftingReadRecord) == 52);
// A member added or repacked in the record stops the build here instead of silently shifting the
// fields read from it.
static_assert(offsetof(SoftingReadRecord, identifier) == 0);
static_assert(offsetof(SoftingReadRecord, dataLength) == 4);
static_assert(offsetof(SoftingReadRecord, lostMessages) == 12);
static_assert(offsetof(SoftingReadRecord, data) == 16);
static_assert(offsetof(SoftingReadRecord, time) == 48);

// ---- TCanManualResetEvent --------------------------------------------------------------------

void TCanManualResetEvent::SetEvent() {
  std::lock_guard<std::mutex> guard(fMutex);
  fSignalled = true;
  fChanged.notify_all();
}

// The event stays signalled after a successful wait, so the waiting side has to call this before
// it can block again.
void TCanManualResetEvent::ResetEvent() {
  std::lock_guard<std::mutex> guard(fMutex);
  fSignalled = false;
}

// Returns true at once if the event is already set and false when the time runs out. The predicate
// keeps a spurious wake-up from counting as a signal.
bool TCanManualResetEvent::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(fMutex);
  return fChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return fSignalled; });
}

// ---- TCANBuffer ------------------------------------------------------------------------------

TCANBuffer::TCANBuffer(TCANFrame* storage, uint32_t capacity, TCanManualResetEvent* event)
    : uBuffer(storage), uBufferMax(capacity), uBufferEventP(event) {}

// Needs a free slot: storing into a full ring would bring the write index onto the read index,
// which reads as empty. The slot is filled before the release store, so a consumer that sees the
// new index also sees the whole frame. The relaxed load relies on there being one producer.
void TCANBuffer::SetBuffer(const TCANFrame& frame) {
  const uint32_t write = uBufferWriteIdx.load(std::memory_order_relaxed);
  uBuffer[write] = frame;
  uBufferWriteIdx.store(next(write), std::memory_order_release);
  if (uBufferEventP != nullptr) uBufferEventP->SetEvent();
}

// Call only when IsEmpty is false, as the read index moves on regardless. It advances after the
// copy, so the producer cannot reuse the slot while it is being read.
void TCANBuffer::GetBuffer(TCANFrame& frame) {
  const uint32_t read = uBufferReadIdx.load(std::memory_order_relaxed);
  // The acquire pairs with the producer's release, so the slot is seen whole.
  (void)uBufferWriteIdx.load(std::memory_order_acquire);
  frame = uBuffer[read];
  uBufferReadIdx.store(next(read), std::memory_order_release);
}

bool TCANBuffer::IsEmpty() const {
  return uBufferReadIdx.load(std::memory_order_acquire) == uBufferWriteIdx.load(std::memory_order_acquire);
}

// One slot always stays free, because equal indexes already mean empty.
bool TCANBuffer::BufferFits() const {
  return next(uBufferWriteIdx.load(std::memory_order_acquire)) != uBufferReadIdx.load(std::memory_order_acquire);
}

uint32_t TCANBuffer::GetBufferCount() const {
  const uint32_t write = uBufferWriteIdx.load(std::memory_order_acquire);
  const uint32_t read = uBufferReadIdx.load(std::memory_order_acquire);
  // Indexes run from 0 to uBufferMax, hence the extra 1 after a wrap. With uBufferMax 9, write 2
  // and read 8 the count is 9 + 2 - 8 + 1 = 4: slots 8, 9, 0 and 1.
  return write >= read ? write - read : uBufferMax + write - read + 1;
}

// Fill level in percent, for example 33 for 1 frame of 3. The zero check avoids a division by
// zero.
uint8_t TCANBuffer::GetBufferStatus() const {
  if (uBufferMax == 0) return 0;
  const int64_t percent = foundation::RoundHalfEvenToInt64(GetBufferCount() * 100.0 / uBufferMax);
  return static_cast<uint8_t>(std::clamp<int64_t>(percent, 0, 100));
}

std::u16string TCANBuffer::GetInfo() const {
  return TavoCANClMsg(40) + foundation::IntToStr(uBufferWriteIdx.load()) + u"  R:" +
         foundation::IntToStr(uBufferReadIdx.load());
}

// Never waits: false means the ring is already locked.
bool TCANBuffer::Lock() {
  bool expected = false;
  return uBufferLocked.compare_exchange_strong(expected, true);
}

// The indexes are reset one after the other, so neither side may use the ring meanwhile. It also
// releases the lock, whoever holds it, and leaves the event as it is.
void TCANBuffer::BufferClr() {
  uBufferReadIdx.store(0, std::memory_order_release);
  uBufferWriteIdx.store(0, std::memory_order_release);
  uBufferLocked = false;
}

// ---- Read records ----------------------------------------------------------------------------

bool CanReadCodeReportsLostFrames(int32_t code) {
  return code == 1 || code == 2 || code == 8 || code == 9 || code == 11 || code == 12;
}

TCANFrame CanFrameFromReadRecord(const SoftingReadRecord& record, int32_t code) {
  TCANFrame frame;
  frame.Identifier = record.identifier;
  frame.DataLen = static_cast<uint8_t>(record.dataLength);
  // Copies the full array whatever the length says, so bytes past DataLen hold whatever the record
  // held.
  std::memcpy(frame.Data.data(), record.data, frame.Data.size());
  frame.TimeStamp = record.time;
  frame.ReadResp = code;
  return frame;
}

// ---- Message table ---------------------------------------------------------------------------

foundation::TMsgs TavoCANClMsgs;

namespace {
// Entries 43..49 are empty.
const char16_t* const builtInMsgs[] = {
    u"Setup ", u"CAN event", u"Initialization ok:", u"Board reset ok:", u"Chip reset ok:",
    u"CAN-initialize-chip  Ok.", u"CAN-initialize-chip2  Ok.", u"CAN-set-mode  Ok.", u"CAN-set-mode2  Ok.",
    u"CAN-set-output-control  Ok.", u"CAN-set-output-control2  Ok.", u"CAN-set-acceptance  Ok.",
    u"CAN-set-acceptance2  Ok.", u"CAN-set-interrupt-event  Ok.", u"CAN-enable-fifo  Ok.",
    u"CAN-enable-error-frame-detection  Ok.", u"CAN-start-chip  Ok.", u"set-start-chip-err-ret:  ",
    u"enable-error-frame-detection-err-ret:  ", u"enable-fifo-err-ret:  ", u"set-interrupt-event-err-ret:  ",
    u"set-acceptance2-err-ret:  ", u"set-acceptance-err-ret:  ", u"set-output-control2-err-ret:  ",
    u"set-output-control-err-ret:  ", u"set-mode2-err-ret:  ", u"set-mode-err-ret:  ", u"ini-chip-err-ret:  ",
    u"ini-chip-err-ret:  ", u"Chip reset result:  ", u"Board reset result:  ", u"Initialization result:  ",
    u"DLL function missing", u"No DLL handle / File not available", u"CAN setup failure:  ", u"  Ok / Active",
    u"  Error / Not active", u"SendBufOvfl", u"SendRes.: ", u"No CAN-DispatcherProc. assigned.", u"W:",
    u"CAN Setup Error:", u"unknown", u"", u"", u"", u"", u"", u"", u"", u"No CAN device found", u"Internal Error",
    u"General Error", u"Time out", u"Driver call pending", u"Driver call canceled", u"Illegal driver call",
    u"Driver call not supported", u"Wrong driver DLL verson", u"Wrong driver version", u"Driver not found",
    u"Not enough memory", u"Too many devices", u"Unknown device", u"Device already exists", u"Device already open",
    u"Resource in use", u"Resource conflict", u"Resource access error", u"Invalid access to physical Memory",
    u"Too many I/O ports", u"Unkwown resource", u"undefined"};
// The load loop indexes the array up to this count. The check also catches a lost comma, which
// would join two texts and shift all later numbers.
static_assert(std::size(builtInMsgs) == TavoCANClMsgCount);
} // namespace

void LoadUnitTavoCANClMsgs(const std::u16string& languageLibFilePath) {
  TavoCANClMsgs.Clear();
  // The built-in texts go in first, so the table is already full when the language file is
  // applied.
  for (int i = 0; i < TavoCANClMsgCount; ++i) TavoCANClMsgs.SetMsg(i, builtInMsgs[i]);
  LoadUnitLanguageTexts(languageLibFilePath, u"UnitTavoCANCl", nullptr, &TavoCANClMsgs);
}

std::u16string TavoCANClMsg(int index) {
  // A table that was never loaded still gives the built-in texts.
  if (TavoCANClMsgs.MsgCount() == 0 && index >= 0 && index < TavoCANClMsgCount) return builtInMsgs[index];
  return TavoCANClMsgs.GetMsg(index);
}

} // namespace pendlor::comm
