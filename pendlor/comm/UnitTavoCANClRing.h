#pragma once

// The CAN frame rings between the CAN threads and the GUI thread, the manual-reset events they
// signal, the frame made of the adapter's read record, and the message table of the CAN
// interface. Plain code without Qt.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "pendlor/comm/UnitZentCAN.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "platform/softing/SoftingApi.h"

namespace pendlor::comm {

// An in-process event that stays signalled until it is reset.
class TCanManualResetEvent {
public:
  void SetEvent();
  void ResetEvent();
  // True when the event is or becomes signalled within ms milliseconds.
  bool WaitFor(uint32_t ms);

private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  bool fSignalled = false;
};

// A ring of CAN frames over storage of capacity + 1 frames that it does not own, for one
// producer and one consumer thread: the producer writes a slot before it publishes the write
// index, the consumer copies a slot out before it publishes the read index.
class TCANBuffer {
public:
  TCANBuffer(TCANFrame* storage, uint32_t capacity, TCanManualResetEvent* event);
  virtual ~TCANBuffer() = default;
  TCANBuffer(const TCANBuffer&) = delete;
  TCANBuffer& operator=(const TCANBuffer&) = delete;

  // Writes without testing for room and signals the event.
  void SetBuffer(const TCANFrame& frame);
  // Reads without testing for emptiness.
  void GetBuffer(TCANFrame& frame);
  bool IsEmpty() const;
  // The ring holds fewer than its capacity.
  bool BufferFits() const;
  uint32_t GetBufferCount() const;
  // The fill level in percent, a half rounded to the even neighbour.
  uint8_t GetBufferStatus() const;
  // "W:<write index>  R:<read index>".
  std::u16string GetInfo() const;
  bool Lock();
  void Unlock() { uBufferLocked = false; }
  void BufferClr();
  uint32_t Capacity() const { return uBufferMax; }

private:
  uint32_t next(uint32_t index) const { return index == uBufferMax ? 0 : index + 1; }

  TCANFrame* uBuffer;
  uint32_t uBufferMax;
  std::atomic<uint32_t> uBufferWriteIdx{0};
  std::atomic<uint32_t> uBufferReadIdx{0};
  std::atomic<bool> uBufferLocked{false};
  TCanManualResetEvent* uBufferEventP;
};

class TCANBufferClass : public TCANBuffer {
public:
  using TCANBuffer::TCANBuffer;
};

// The read-call codes that come with the adapter's count of lost frames.
bool CanReadCodeReportsLostFrames(int32_t code);
// The frame of one adapter event: the record's identifier, length (as a byte), data and time,
// and the event code.
TCANFrame CanFrameFromReadRecord(const SoftingReadRecord& record, int32_t code);

// The unit's 73 texts; LoadUnitTavoCANClMsgs fills them and then takes the translations of the
// language library file.
inline constexpr int TavoCANClMsgCount = 73;
extern foundation::TMsgs TavoCANClMsgs;
void LoadUnitTavoCANClMsgs(const std::u16string& languageLibFilePath);
std::u16string TavoCANClMsg(int index);

} // namespace pendlor::comm
