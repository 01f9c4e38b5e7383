#pragma once

// The serial component under the program's port objects: settings, buffers, events and I/O of
// one port. Its events reach the handlers on the GUI thread through a socket notifier: bytes
// that arrive go into an input queue of at most 32767 bytes (further bytes wait in the kernel),
// and the receive event gets the queue's size. Writes never block.

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/comm/UnitZentComPort.h"
#include "platform/serial/SerialPort.h"

class QSocketNotifier;

namespace pendlor::comm {

enum TComError : uint8_t { ceFrame, ceRxParity, ceOverrun, ceBreak, ceIO, ceMode, ceRxOver, ceTxFull };
using TComErrors = std::bitset<8>;

// Read time-outs as the component takes them: all bits of ReadInterval with the two totals 0
// return at once with what is there; otherwise a read waits up to
// ReadTotalConstant + ReadTotalMultiplier x count ms for the missing bytes.
struct TComTimeouts {
  uint32_t ReadInterval = 0xFFFFFFFF;
  uint32_t ReadTotalMultiplier = 0;
  uint32_t ReadTotalConstant = 0;
  uint32_t WriteTotalMultiplier = 0;
  uint32_t WriteTotalConstant = 0;
};

inline constexpr int32_t ComInputQueueMax = 32767;

class TCustomComPort;
using TRxCharEvent = std::function<void(TCustomComPort& sender, int32_t count)>;
using TComErrorEvent = std::function<void(TCustomComPort& sender, TComErrors errors)>;
using TComNotifyEvent = std::function<void(TCustomComPort& sender)>;

class TCustomComPort {
public:
  TCustomComPort();
  TCustomComPort(const TCustomComPort&) = delete;
  TCustomComPort& operator=(const TCustomComPort&) = delete;
  virtual ~TCustomComPort();

  const std::u16string& Port() const { return fPort; }
  void SetPort(const std::u16string& port) { fPort = port; }
  bool Connected() const { return fSerial.isOpen(); }

  // Failures of the operations below throw EZentComPortError with the system's text.
  virtual void Open();
  virtual void Close();

  // Settings, applied at once while the port is open and no update bracket is running.
  void BeginUpdate() { ++fUpdateCount; }
  void EndUpdate();
  uint8_t DataBits() const { return fSettings.DataBits; }
  uint8_t Parity() const { return fSettings.ParityBits; }
  uint8_t StopBits() const { return fSettings.StopBits; }
  int32_t CustomBaudRate() const { return fSettings.BaudRate; }
  void SetDataBits(uint8_t value);
  void SetParity(uint8_t value);
  void SetStopBits(uint8_t value);
  void SetCustomBaudRate(int32_t value);
  // The input queue's size is clamped to 1..32767; the output queue is the kernel's.
  int32_t InputBufferSize() const { return fInputBufferSize; }
  void SetInputBufferSize(int32_t size);
  int32_t OutputBufferSize() const { return fOutputBufferSize; }
  void SetOutputBufferSize(int32_t size) { fOutputBufferSize = size; }
  const TComTimeouts& Timeouts() const { return fTimeouts; }
  void SetTimeouts(const TComTimeouts& timeouts) { fTimeouts = timeouts; }

  TRxCharEvent OnRxChar;
  TComErrorEvent OnError;
  TComNotifyEvent OnBreak;

  // The characters waiting in the input queue.
  int32_t InputCount() const { return static_cast<int32_t>(fInQueue.size()); }
  // The line errors seen since the last call.
  TComErrors LastErrors();

  virtual int32_t Read(void* buffer, int32_t count);
  virtual int32_t ReadStr(std::string& str, int32_t count);
  virtual int32_t Write(const void* buffer, int32_t count);
  virtual int32_t WriteStr(std::string_view str);
  virtual void ClearBuffer(bool input, bool output);
  virtual void SetDTR(bool on);
  virtual void SetRTS(bool on);
  virtual void SetXonXoff(bool on);
  virtual void SetBreak(bool on);
  virtual void TransmitChar(char ch);

protected:
  // The receive notification; the default calls OnRxChar.
  virtual void DoRxChar(int32_t count);
  // The line was lost (the device is gone, the peer hung up): the error event has run, and the
  // port is closed afterwards. The default does nothing more.
  virtual void LineLost(const std::u16string& message) {}

private:
  void ApplySettings();
  void DropNotifier();
  void OnReadable();
  void DeliverRxChar();
  void PollLineCounters();
  void HandleLineLost(const std::u16string& message);
  int32_t TakeFromQueue(char* buffer, int32_t count);
  void FillQueueFromLine();

  std::u16string fPort;
  zent::platform::serial::SerialPort fSerial;
  TComParamSet fSettings{dbEight, prNone, sbOneStopBit, 9600};
  bool fXonXoff = false;
  int fUpdateCount = 0;
  int32_t fInputBufferSize = ComInputQueueMax;
  int32_t fOutputBufferSize = 8191;
  TComTimeouts fTimeouts;
  std::string fInQueue;
  std::unique_ptr<QSocketNotifier> fNotifier;
  bool fInRxChar = false;
  bool fRxPending = false;
  TComErrors fLastErrors;
  zent::platform::serial::SerialPort::LineCounters fCounters;
  bool fHasCounters = false;
};

} // namespace pendlor::comm
