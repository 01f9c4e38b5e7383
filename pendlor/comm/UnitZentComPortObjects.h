#pragma once

// The program's port objects: `TZentComPort` adds to the serial component what the analyzer
// protocols need (parameter sets, the character time, RTS with settling waits, the local echo of
// half-duplex adapters, sending with a bounded retry, waits that run the event loop, a usage
// text, a deferred close and a log line for every port call), `TComPortReceiver` is the base of
// the protocol receivers, and `TZentComPortList` holds the port objects.

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/comm/UnitZentComPortLibrary.h"

class QComboBox;

namespace pendlor::comm {

class TZentComPort;
class TComPortReceiver;

// A receiver class: how to make one for a port, and whether an object is of it.
struct TComPortReceiverClass {
  std::function<std::unique_ptr<TComPortReceiver>(TZentComPort&)> Create;
  std::function<bool(const TComPortReceiver&)> IsOf;
};
// A port class, likewise.
struct TZentComPortClass {
  std::function<std::unique_ptr<TZentComPort>(const std::u16string& port)> Create;
  std::function<bool(const TZentComPort&)> IsOf;
};

template <class Receiver> TComPortReceiverClass ComPortReceiverClassOf() {
  return {[](TZentComPort& port) { return std::unique_ptr<TComPortReceiver>(new Receiver(port)); },
          [](const TComPortReceiver& r) {
            const TComPortReceiver* object = &r;
            return dynamic_cast<const Receiver*>(object) != nullptr;
          }};
}
template <class Port> TZentComPortClass ZentComPortClassOf() {
  return {[](const std::u16string& port) { return std::unique_ptr<TZentComPort>(new Port(port)); },
          [](const TZentComPort& p) {
            const TZentComPort* object = &p;
            return dynamic_cast<const Port*>(object) != nullptr;
          }};
}

// The consumer of DefOnRxChar: the count, the bytes and whether the echo differed.
using TSpecOnRxCharProc = std::function<void(int32_t count, const std::string& bytes, bool echoError)>;

class TZentComPort : public TCustomComPort {
public:
  // Registers with the log file and logs "Com port object created" when the manager exists.
  explicit TZentComPort(const std::u16string& port);
  ~TZentComPort() override;

  bool ComPortReceiverCreated(const TComPortReceiverClass& receiverClass);
  TComPortReceiver* ComPortReceiver() const { return fComPortReceiver.get(); }

  // The library's error passes to the caller and sets LastOpeningFailed.
  void Open() override;
  // Removes the handlers of the events and timers, logs "Close" and closes; errors are
  // swallowed.
  void Close() override;
  void CloseAndFinishUsage();
  void CloseAndFinishUsageLater();
  void WaitForCloseAndFinishUsage();

  const std::u16string& Usage() const { return fUsage; }
  // Logs "Usage for " + text, or "Usage finished" with a flush of the log file for "".
  void SetUsage(const std::u16string& usage);

  virtual void ComChangeParams(const TComParamSet& comParamSet);
  TComParamSet GetCurrentComParamSet() const;
  void SetupAndOpen(const TComParamSet& comParamSet, const TComTimeouts& comTimeouts);
  // Reads return at once with what is there.
  void SetupAndOpen(const TComParamSet& comParamSet);

  // Runs the event loop for ms on TimerCOMDelay; returns at once on a port that is not open.
  void Wait(uint32_t ms);
  // Writes without blocking; a peer that does not take the bytes gets 100 ms, then false.
  bool COMSend(std::string_view tavoCOMMsg);
  bool ActivateRTS();
  bool DeactivateRTS();
  bool ActivateDTR();
  bool DeactivateDTR();
  void ActivateRTSAndWait();
  void ActivateRTSAndWaitIfLocalEchoExpected();
  bool COMFrameSended(std::string_view comFrame);
  // Refused (false, no log line) while a receive handler is set or the port is closed.
  bool COMSendAndRec(std::string_view tavoCOMMsg, int32_t expectedRespStrLen, bool localEchoExpected, uint32_t addWaitTime,
                     std::string& respStr, int32_t& errorNo);
  int32_t ReadStr100ms(int32_t readTotalConstant, std::string& recStr, int32_t expRecChNo);
  bool LocalEchoFound();
  bool LocalEchoFoundNoRTS();
  virtual void DefOnRxChar(TCustomComPort& sender, int32_t inputCountOnCall);

  // Logged pass-throughs: each call is followed by one log line.
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  void SetXonXoff(bool on) override;
  void SetBreak(bool on) override;
  void ClearBuffer(bool input, bool output) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t WriteStr(std::string_view str) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t ReadStr(std::string& str, int32_t count) override;
  int32_t WriteAsync(const void* buffer, int32_t count);
  int32_t WriteStrAsync(std::string_view str);
  int32_t ReadAsync(void* buffer, int32_t count);
  int32_t ReadStrAsync(std::string& str, int32_t count);
  void AbortAllAsync();
  void TransmitChar(char ch) override;

  void Log(const std::u16string& eventMsg);
  // While set, the log shows "[withheld]" in place of received bytes (secrets on the line).
  bool WithholdReceivedFromLog() const { return fWithholdReceivedFromLog; }
  void SetWithholdReceivedFromLog(bool withhold) { fWithholdReceivedFromLog = withhold; }

  // A library error caught by an operation: kept, and the port closed.
  void RecordLibraryError(const std::exception& e);

  uint8_t COMBitCnt() const { return fCOMBitCnt; }
  uint8_t COMBitMask() const { return fCOMBitMask; }
  int32_t COMChTime() const { return fCOMChTime; }
  void SetCOMChTime(int32_t ms) { fCOMChTime = ms; }
  TSpecOnRxCharProc fSpecOnRxCharProc;
  const std::string& EchoTestStr() const { return fEchoTestStr; }
  void SetEchoTestStr(std::string_view s) { fEchoTestStr = s; }
  bool LocalEchoExpected() const { return fLocalEchoExpected; }
  void SetLocalEchoExpected(bool expected) { fLocalEchoExpected = expected; }
  bool SuppressEcho() const { return fSuppressEcho; }
  void SetSuppressEcho(bool suppress) { fSuppressEcho = fLocalEchoExpected = suppress; }
  bool COMOccupiedByOtherTask() const { return fCOMOccupiedByOtherTask; }
  void SetCOMOccupiedByOtherTask(bool occupied) { fCOMOccupiedByOtherTask = occupied; }
  bool CriticalCommuRunning() const { return fCriticalCommuRunning; }
  bool ExceptionRaised() const { return fExceptionRaised; }
  const std::u16string& ExceptionMessage() const { return fExceptionMessage; }
  bool LastOpeningFailed() const { return fLastOpeningFailed; }
  void SetLastOpeningFailed(bool failed) { fLastOpeningFailed = failed; }
  const TComFrameEcho& COMFrameEcho() const { return fCOMFrameEcho; }

  QTimer& TimerCOMRecTimeOut() { return *fTimerCOMRecTimeOut; }
  QTimer& TimerCOMDelay() { return *fTimerCOMDelay; }
  // The timers' handlers; Open assigns the ones that only disable their timer, Close removes
  // them.
  std::function<void()> OnTimerCOMRecTimeOut;
  std::function<void()> OnTimerCOMDelay;
  // The port's user hears of a line that hung up, with the text for its failure, before the
  // port closes; it must not close or free the port from inside.
  std::function<void(const std::u16string& text)> OnLineLost;

protected:
  void DoRxChar(int32_t count) override;
  void LineLost(const std::u16string& message) override;
  void SetCriticalCommuRunning(bool running) { fCriticalCommuRunning = running; }

private:
  void RemoveHandlers();
  std::u16string ReceivedForLog(std::string_view bytes) const;
  bool SetLine(void (TCustomComPort::*set)(bool), bool on);

  uint8_t fCOMBitCnt = 10;
  uint8_t fCOMBitMask = 255;
  int32_t fCOMChTime = 0;
  bool fToHandleLocalEcho = false;
  std::string fEchoTestStr = "\r\r";
  bool fLocalEchoExpected = false;
  uint32_t fBeforeRTSSetWaitTime = 1;
  uint32_t fAfterRTSSetWaitTime = 1;
  TComFrameEcho fCOMFrameEcho;
  bool fSuppressEcho = false;
  bool fCOMOccupiedByOtherTask = false;
  bool fExceptionRaised = false;
  std::u16string fExceptionMessage;
  std::u16string fUsage;
  std::unique_ptr<TComPortReceiver> fComPortReceiver;
  bool fLastOpeningFailed = false;
  bool fCriticalCommuRunning = false;
  bool fWithholdReceivedFromLog = false;
  std::unique_ptr<QTimer> fTimerCOMRecTimeOut;
  std::unique_ptr<QTimer> fTimerCOMDelay;
};

class TComPortReceiver {
public:
  explicit TComPortReceiver(TZentComPort& zentComPort) : fZentComPort(zentComPort) {}
  virtual ~TComPortReceiver() = default;
  TComPortReceiver(const TComPortReceiver&) = delete;
  TComPortReceiver& operator=(const TComPortReceiver&) = delete;

  virtual void StartComPortReceiver();
  virtual void StopComPortReceiver() { fComPortReceiverStarted = false; }
  // Appends up to count characters of the port to RecStr; 0 after an error, which closes the
  // port.
  int32_t ReadStr(int32_t count);

  bool ComPortReceiverStarted() const { return fComPortReceiverStarted; }
  const std::string& RecStr() const { return fRecStr; }
  TComErrors ComErrors() const { return fComErrors; }
  bool BreakReceived() const { return fBreakReceived; }
  bool FirstLocalEchoDetected() const { return fFirstLocalEchoDetected; }
  int32_t LastRecCode() const { return fLastRecCode; }
  const std::u16string& LastRecMsg() const { return fLastRecMsg; }
  TZentComPort& ZentComPort() const { return fZentComPort; }

protected:
  bool fComPortReceiverStarted = false;
  std::string fRecStr;
  TComErrors fComErrors;
  bool fBreakReceived = false;
  TZentComPort& fZentComPort;
  bool fLocalEchoDetected = false;
  bool fFirstLocalEchoDetected = false;
  int32_t fLastRecCode = 0;
  std::u16string fLastRecMsg;
};

class TZentComPortList {
public:
  TZentComPortList() = default;
  TZentComPortList(const TZentComPortList&) = delete;
  TZentComPortList& operator=(const TZentComPortList&) = delete;
  // Every open port gets RTS and DTR cleared and is closed; errors are ignored.
  ~TZentComPortList();
  // Frees every port, closing the open ones.
  void Clear();

  // Only a name of ComPortNames makes a port: a name from the settings or the command line
  // reaches no other device. Created tells whether the port (with its receiver) was made.
  void Add(const std::u16string& zentComPortName, const TZentComPortClass& zentComPortClass,
           const TComPortReceiverClass* comPortReceiverClass, bool& created);
  int Count() const { return static_cast<int>(fItems.size()); }
  TZentComPort* operator[](int index) const { return fItems.at(static_cast<size_t>(index)).get(); }

  bool IsPhysComPort(std::u16string_view name) const;
  // The search ends at the first entry of another class. Names compare without regard to case.
  TZentComPort* GetZentComPortByNameAndClass(std::u16string_view name, const TZentComPortClass& zentComPortClass) const;
  // The index of the object, searched in the same way with the object's own class; -1 if none.
  int GetZentComPortIdx(const TZentComPort* port) const;
  bool CheckZentComPortOccupancy(std::u16string_view name) const;
  bool InitializeComboBoxComPort(QComboBox& comboBox, const std::u16string& presetComPort) const;

private:
  std::vector<std::unique_ptr<TZentComPort>> fItems;
};

} // namespace pendlor::comm
