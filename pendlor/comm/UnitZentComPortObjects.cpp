/*
 * Drives a serial port for half-duplex request and answer traffic and keeps the list that owns the
 * port objects. Opening a port resets its echo state and installs the timer handlers that the
 * waits and the send retry depend on, so echo settings and the byte consumer have to be set after
 * it. Arriving bytes go first to a started receiver, then to the port's own event, where
 * DefOnRxChar takes off the echo of the last frame before handing on the rest. Library errors
 * caught during an operation are stored and close the port. Log lines go through the shared
 * ComPortManager, whose file failures stop the log but not the port.
 */
#include "pendlor/comm/UnitZentComPortObjects.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <thread>
#include <typeinfo>

#include "pendlor/comm/UnitZentComPortManager.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"

namespace pendlor::comm {

using namespace pendlor::foundation;

namespace {

// The limit covers one whole COMSend, not each partial write: the timer starts at the first short
// write and is not restarted when more bytes go out.
constexpr uint32_t comSendRetryMs = 100;
// Added to the pure character time of the test string, to leave room for the delay of the adapter
// and driver.
constexpr uint32_t echoTestAddWaitMs = 40;

std::u16string BoolText(bool b) { return b ? u"true" : u"false"; }

std::u16string ErrorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const EZentComPortError*>(&e)) return own->Message();
  return zent::platform::fromUtf8(e.what());
}

// Blocks the thread without running the event loop, unlike Wait. It suits only the few
// milliseconds of RTS settling.
void SleepMs(uint32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A failure of the log file stops the log for the run; the port goes on.
template <class Call> bool GuardLogFile(Call call) {
  // A missing manager counts as success, so callers may use ComPortManager inside the call without
  // testing it, and the constructor does not try a second time.
  if (!ComPortManager) return true;
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    ComPortManager->StopLoggingAfterFailure(ErrorText(e));
    return false;
  }
}

} // namespace

// ---- TZentComPort ------------------------------------------------------------------------------

TZentComPort::TZentComPort(const std::u16string& port)
    : fTimerCOMRecTimeOut(std::make_unique<QTimer>()), fTimerCOMDelay(std::make_unique<QTimer>()) {
  // The name has to be set before the first Log, which puts Port() into the line.
  SetPort(port);
  // Qt's default coarse timers may be off by about 5 percent, too much for waits counted in
  // character times.
  for (QTimer* timer : {fTimerCOMRecTimeOut.get(), fTimerCOMDelay.get()}) timer->setTimerType(Qt::PreciseTimer);
  // The handler is looked up when the timer fires, so Open and RemoveHandlers can exchange or
  // clear it without touching the connection.
  QObject::connect(fTimerCOMRecTimeOut.get(), &QTimer::timeout, [this] {
    if (OnTimerCOMRecTimeOut) OnTimerCOMRecTimeOut();
  });
  QObject::connect(fTimerCOMDelay.get(), &QTimer::timeout, [this] {
    if (OnTimerCOMDelay) OnTimerCOMDelay();
  });
  // When the file could not be opened, logging is off now and the second call only counts, so
  // that the count still matches the port objects.
  if (!GuardLogFile([] { ComPortManager->CheckLogFileOpening(); })) GuardLogFile([] { ComPortManager->CheckLogFileOpening(); });
  Log(u"Com port object created");
}

TZentComPort::~TZentComPort() {
  // Written before this object's count is given back, because the file stays open only while port
  // objects are counted.
  Log(u"Com port object destroyed");
  GuardLogFile([] { ComPortManager->CheckLogFileClosing(); });
  // Without this a deferred close could still run on the freed port.
  if (ComPortManager) ComPortManager->ForgetPort(this);
  // The receiver holds a reference to this port, so it goes while the port's members still exist.
  fComPortReceiver.reset();
  fTimerCOMRecTimeOut->stop();
  fTimerCOMDelay->stop();
  OnTimerCOMRecTimeOut = nullptr;
  OnTimerCOMDelay = nullptr;
}

bool TZentComPort::ComPortReceiverCreated(const TComPortReceiverClass& receiverClass) {
  // The old receiver is destroyed before the new one is made, so two receivers are not attached to
  // the port at the same time.
  fComPortReceiver.reset();
  if (receiverClass.Create) fComPortReceiver = receiverClass.Create(*this);
  return fComPortReceiver && receiverClass.IsOf && receiverClass.IsOf(*fComPortReceiver);
}

void TZentComPort::Open() {
  try {
    TCustomComPort::Open();
  } catch (...) {
    // The flag is set and the error passed on before anything below runs, so a failed opening
    // leaves handlers, echo state and the stored exception message as they were.
    fLastOpeningFailed = true;
    throw;
  }
  fSuppressEcho = false;
  // A consumer or an echo expectation set before Open is lost here; callers set them, or run the
  // echo test, once the port is open.
  fSpecOnRxCharProc = nullptr;
  fLocalEchoExpected = false;
  fCOMFrameEcho = TComFrameEcho{};
  fToHandleLocalEcho = true;
  // The timers repeat by default; stopping them in the handler makes each start fire once. A set
  // OnTimerCOMDelay also serves Wait and COMSend as the sign that the port is open. A handler put
  // in its place must stop the timer too, or Wait does not end.
  OnTimerCOMRecTimeOut = [this] { fTimerCOMRecTimeOut->stop(); };
  OnTimerCOMDelay = [this] { fTimerCOMDelay->stop(); };
  fExceptionRaised = false;
  fExceptionMessage.clear();
  Log(u"Open");
  fLastOpeningFailed = false;
}

void TZentComPort::RemoveHandlers() {
  OnRxChar = nullptr;
  OnError = nullptr;
  OnBreak = nullptr;
  // Stopping the timers also releases a Wait that is still looping further up the call stack,
  // since it runs only while its timer is active. OnLineLost is left in place.
  fTimerCOMRecTimeOut->stop();
  fTimerCOMDelay->stop();
  OnTimerCOMRecTimeOut = nullptr;
  OnTimerCOMDelay = nullptr;
}

void TZentComPort::Close() {
  RemoveHandlers();
  Log(u"Close");
  try {
    TCustomComPort::Close();
  } catch (const std::exception&) {
  }
}

void TZentComPort::LineLost(const std::u16string& message) {
  // Message and flag are stored before OnLineLost is called, so the port's user can already query
  // them from inside the handler.
  fExceptionMessage = message;
  fExceptionRaised = true;
  RemoveHandlers();
  Log(u"Line lost: " + message);
  if (OnLineLost) OnLineLost(u"COM port " + Port() + u": line lost");
}

void TZentComPort::CloseAndFinishUsage() {
  // Closing first puts the "Close" line into the log ahead of "Usage finished", so the flush in
  // SetUsage covers both.
  Close();
  SetUsage(u"");
}

void TZentComPort::CloseAndFinishUsageLater() {
  // Without a manager there is no timer to defer the close, so it happens at once.
  if (ComPortManager) ComPortManager->StartPortCloseWaiting(this);
  else CloseAndFinishUsage();
}

void TZentComPort::WaitForCloseAndFinishUsage() {
  CloseAndFinishUsageLater();
  if (ComPortManager) ComPortManager->WaitForPortClosing();
}

void TZentComPort::SetUsage(const std::u16string& usage) {
  fUsage = usage;
  Log(usage.empty() ? u"Usage finished" : u"Usage for " + usage);
  if (!usage.empty()) return;
  GuardLogFile([] {
    const int32_t result = ComPortManager->FlushLogFile();
    // Thrown only to reach the catch in GuardLogFile, which ends logging; the error does not leave
    // SetUsage.
    if (result != 0) throw EZentComPortError(u"Flush to COM port log file failed: " + IntToHexMin(result));
  });
}

void TZentComPort::ComChangeParams(const TComParamSet& comParamSet) {
  BeginUpdate();
  SetDataBits(comParamSet.DataBits);
  SetParity(comParamSet.ParityBits);
  SetStopBits(comParamSet.StopBits);
  SetCustomBaudRate(comParamSet.BaudRate);
  EndUpdate();
  fCOMBitCnt = ComBitCntAndMask(comParamSet, fCOMBitMask);
  // COMSendAndRec computes its wait from this value, so a baud rate changed by another way than
  // this method leaves that wait at the old character time.
  fCOMChTime = ComCharTimeMs(comParamSet.BaudRate);
  Log(u"COMChangeParams " + IntToStr(comParamSet.BaudRate) + u" " + ComParamSetToStr(comParamSet));
}

TComParamSet TZentComPort::GetCurrentComParamSet() const { return {DataBits(), Parity(), StopBits(), CustomBaudRate()}; }

void TZentComPort::SetupAndOpen(const TComParamSet& comParamSet, const TComTimeouts& comTimeouts) {
  SetInputBufferSize(32767);
  SetOutputBufferSize(8191);
  // The parameters are set before Open, so the port opens with them and the character time is
  // already known for the first exchange.
  ComChangeParams(comParamSet);
  SetTimeouts(comTimeouts);
  Open();
}

void TZentComPort::SetupAndOpen(const TComParamSet& comParamSet) { SetupAndOpen(comParamSet, TComTimeouts{}); }

// Runs a nested event loop until the handler of TimerCOMDelay stops the timer. Other events are
// handled meanwhile, so the port may have been closed when this returns, and a second Wait started
// from such an event restarts the same timer.
void TZentComPort::Wait(uint32_t ms) {
  // A timer of interval 0 never fires: such a wait ends at once.
  if (!OnTimerCOMDelay || ms == 0) return;
  fTimerCOMDelay->stop();
  // QTimer takes an int, so larger values are cut to 2147483647; a plain cast of 0xFFFFFFFF would
  // give -1.
  fTimerCOMDelay->setInterval(static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)));
  fTimerCOMDelay->start();
  while (fTimerCOMDelay->isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TZentComPort::RecordLibraryError(const std::exception& e) {
  // The text is taken before Close, which leaves it alone; it can be read until the next
  // successful Open clears it.
  fExceptionMessage = ErrorText(e);
  fExceptionRaised = true;
  Close();
}

bool TZentComPort::COMSend(std::string_view tavoCOMMsg) {
  bool result = false;
  try {
    std::string_view rest = tavoCOMMsg;
    bool retrying = false;
    for (;;) {
      const int32_t written = TCustomComPort::WriteStr(rest);
      if (written >= static_cast<int32_t>(rest.size())) {
        result = true;
        break;
      }
      // Only the bytes not yet taken are sent again: of 10 bytes with 4 accepted, the next round
      // writes the last 6. A negative result counts as nothing written.
      rest.remove_prefix(static_cast<size_t>(std::max(written, 0)));
      if (!retrying) {
        // The first short write starts the time limit; later rounds only check whether it has run
        // out. On a port without the timer handler there is no limit to wait for, so sending ends
        // as failed.
        if (!OnTimerCOMDelay) break;
        fTimerCOMDelay->stop();
        fTimerCOMDelay->setInterval(static_cast<int>(ScaledComFixedWait(comSendRetryMs)));
        fTimerCOMDelay->start();
        retrying = true;
      } else if (!fTimerCOMDelay->isActive()) {
        break;
      }
      // The peer gets the event loop's time to take bytes; the GUI thread goes on meanwhile.
      DelayWithMessages(1);
      // The event loop ran during the delay and may have closed the port, so the next write must
      // not be tried blindly.
      if (!Connected()) break;
    }
    fTimerCOMDelay->stop();
    // Logs the whole message, also when only a part of it was sent.
    Log(u"COMSend " + ComLogHexStr(tavoCOMMsg) + u" -> " + BoolText(result));
  } catch (const std::exception& e) {
    RecordLibraryError(e);
    result = false;
  }
  return result;
}

// The call through the member pointer is virtual, so the SetRTS and SetDTR of this class run and
// write their log lines. A library error closes the port and gives false.
bool TZentComPort::SetLine(void (TCustomComPort::*set)(bool), bool on) {
  try {
    (this->*set)(on);
    return true;
  } catch (const std::exception& e) {
    RecordLibraryError(e);
    return false;
  }
}

bool TZentComPort::ActivateRTS() { return SetLine(&TCustomComPort::SetRTS, true); }
bool TZentComPort::DeactivateRTS() { return SetLine(&TCustomComPort::SetRTS, false); }
bool TZentComPort::ActivateDTR() { return SetLine(&TCustomComPort::SetDTR, true); }
bool TZentComPort::DeactivateDTR() { return SetLine(&TCustomComPort::SetDTR, false); }

void TZentComPort::ActivateRTSAndWait() {
  SleepMs(fBeforeRTSSetWaitTime);
  ActivateRTS();
  SleepMs(fAfterRTSSetWaitTime);
}

void TZentComPort::ActivateRTSAndWaitIfLocalEchoExpected() {
  // Only a line with local echo needs the settling times around RTS; others switch at once.
  if (fLocalEchoExpected) SleepMs(fBeforeRTSSetWaitTime);
  ActivateRTS();
  if (fLocalEchoExpected) SleepMs(fAfterRTSSetWaitTime);
}

bool TZentComPort::COMFrameSended(std::string_view comFrame) {
  ActivateRTSAndWaitIfLocalEchoExpected();
  // The expected echo must be recorded before sending: COMSend may run the event loop, and the
  // first echo bytes can reach DefOnRxChar before it returns. RTS stays on here and is switched
  // off there when the echo has ended.
  fCOMFrameEcho.Frame = comFrame;
  fCOMFrameEcho.Echo.clear();
  fCOMFrameEcho.Received = false;
  return COMSend(comFrame);
}

bool TZentComPort::COMSendAndRec(std::string_view tavoCOMMsg, int32_t expectedRespStrLen, bool localEchoExpected,
                                 uint32_t addWaitTime, std::string& respStr, int32_t& errorNo) {
  respStr.clear();
  errorNo = 0;
  // A receive handler could take the answer out of the buffer during Wait, before it is read
  // below. Library errors are not caught in this method; LocalEchoFound handles them for its own
  // call.
  if (OnRxChar || !Connected()) return false;
  bool ok = false;
  // The length goes out in one byte: a longer message is refused before anything is sent.
  if (tavoCOMMsg.size() <= 255) {
    // One write without the retry of COMSend; a short write skips the wait and the read. The base
    // method is called so that the exchange gives a single log line.
    ok = TCustomComPort::WriteStr(tavoCOMMsg) == static_cast<int32_t>(tavoCOMMsg.size());
    if (ok && expectedRespStrLen > 0) {
      const int32_t count = static_cast<int32_t>(tavoCOMMsg.size()) + expectedRespStrLen;
      // The time covers sent and expected characters, with or without echo: 3 sent, 5 expected, 2
      // ms each and 40 ms extra give 40 + 8 * 2 = 56 ms.
      Wait(addWaitTime + static_cast<uint32_t>(count) * static_cast<uint32_t>(std::max(fCOMChTime, 0)));
      std::string received;
      if (localEchoExpected) {
        ok = TCustomComPort::ReadStr(received, count) == count;
        // The echo comes first, so the answer is the tail: of 3 + 5 bytes the last 5 are kept. If
        // only 4 arrive, all 4 are returned, echo bytes included, and the result is false.
        respStr = received.substr(received.size() - std::min(received.size(), static_cast<size_t>(expectedRespStrLen)));
      } else {
        ok = TCustomComPort::ReadStr(received, expectedRespStrLen) == expectedRespStrLen;
        respStr = received;
      }
    }
  }
  Log(u"COMSendAndRec " + ComLogHexStr(tavoCOMMsg) + u"/" + IntToStr(expectedRespStrLen) + u": " + ReceivedForLog(respStr) +
      u"/" + IntToHexMin(errorNo) + u" -> " + BoolText(ok));
  return ok;
}

int32_t TZentComPort::ReadStr100ms(int32_t readTotalConstant, std::string& recStr, int32_t expRecChNo) {
  recStr.clear();
  if (OnRxChar || !Connected()) return 0;
  try {
    // Rounds up to whole steps of 100: 250 gives 3 rounds, 100 gives 1, and 0 or less gives none.
    // The loop does not sleep; a round lasts as long as its read does.
    const int32_t rounds = std::max(readTotalConstant, 0) / 100 + (readTotalConstant > 0 && readTotalConstant % 100 > 0 ? 1 : 0);
    for (int32_t round = 0; round < rounds && static_cast<int32_t>(recStr.size()) < expRecChNo; ++round) {
      std::string part;
      // Asks only for what is still missing, so the result does not grow past expRecChNo: with 4
      // of 10 there, it requests 6.
      TCustomComPort::ReadStr(part, expRecChNo - static_cast<int32_t>(recStr.size()));
      recStr += part;
    }
  } catch (const std::exception& e) {
    RecordLibraryError(e);
    // Parts read before the error are dropped, so a count of 0 goes with an empty string.
    recStr.clear();
    return 0;
  }
  const int32_t count = static_cast<int32_t>(recStr.size());
  Log(u"ReadStr100ms " + IntToStr(readTotalConstant) + u"/" + IntToStr(expRecChNo) + u": " + ReceivedForLog(recStr) + u" -> " +
      IntToStr(count));
  return count;
}

bool TZentComPort::LocalEchoFound() {
  // COMSendAndRec refuses to work while a receive handler is set, so the handler is parked for the
  // test. A moved-from std::function has no defined content, hence the explicit nullptr.
  TRxCharEvent saved = std::move(OnRxChar);
  OnRxChar = nullptr;
  std::string received;
  try {
    TCustomComPort::ClearBuffer(true, true);
    ActivateRTSAndWait();
    int32_t errorNo = 0;
    // The test string is requested back as if it were an answer, with no echo announced; otherwise
    // COMSendAndRec would expect the string twice.
    COMSendAndRec(fEchoTestStr, static_cast<int32_t>(fEchoTestStr.size()), false, ScaledComFixedWait(echoTestAddWaitMs),
                  received, errorNo);
    DeactivateRTS();
  } catch (const std::exception& e) {
    RecordLibraryError(e);
  }
  OnRxChar = std::move(saved);
  // Only an exact match counts: missing, extra or changed bytes mean that no echo is expected from
  // now on.
  fLocalEchoExpected = received == fEchoTestStr;
  return fLocalEchoExpected;
}

bool TZentComPort::LocalEchoFoundNoRTS() {
  TRxCharEvent saved = std::move(OnRxChar);
  OnRxChar = nullptr;
  std::string received;
  try {
    // Old input is discarded first, as leftover bytes would be compared with the test string. RTS
    // is left as it is during this test.
    TCustomComPort::ClearBuffer(true, true);
    int32_t errorNo = 0;
    COMSendAndRec(fEchoTestStr, static_cast<int32_t>(fEchoTestStr.size()), false, ScaledComFixedWait(echoTestAddWaitMs),
                  received, errorNo);
  } catch (const std::exception& e) {
    RecordLibraryError(e);
  }
  OnRxChar = std::move(saved);
  fLocalEchoExpected = received == fEchoTestStr;
  return fLocalEchoExpected;
}

void TZentComPort::DefOnRxChar(TCustomComPort& sender, int32_t inputCountOnCall) {
  std::string str;
  ReadStr(str, inputCountOnCall);
  if (str.empty()) return;
  bool echoError = false;
  if (fToHandleLocalEcho && fLocalEchoExpected && !fCOMFrameEcho.Received) {
    const TComEchoStep step = StripComFrameEcho(fCOMFrameEcho, str);
    str = step.HandOn;
    echoError = step.EchoError;
    // The end of the echo shows that the frame has left the line, so RTS can be released for the
    // peer's answer.
    if (step.Ended) DeactivateRTS();
  }
  // A block made up only of echo bytes is empty by now and does not reach the consumer.
  if (!str.empty() && fSpecOnRxCharProc) fSpecOnRxCharProc(static_cast<int32_t>(str.size()), str, echoError);
}

void TZentComPort::DoRxChar(int32_t count) {
  // The receiver reads before the port's event is raised, so a handler of that event finds only
  // what the receiver left in the buffer.
  if (fComPortReceiver && fComPortReceiver->ComPortReceiverStarted()) fComPortReceiver->ReadStr(count);
  TCustomComPort::DoRxChar(count);
}

// ---- Logged pass-throughs ----------------------------------------------------------------------

std::u16string TZentComPort::ReceivedForLog(std::string_view bytes) const {
  return fWithholdReceivedFromLog ? std::u16string(u"[withheld]") : ComLogHexStr(bytes);
}

void TZentComPort::SetDTR(bool on) {
  TCustomComPort::SetDTR(on);
  // Here and in the methods below the line is written after the call, so a call that throws leaves
  // no line.
  Log(u"SetDTR " + BoolText(on));
}

void TZentComPort::SetRTS(bool on) {
  TCustomComPort::SetRTS(on);
  Log(u"SetRTS " + BoolText(on));
}

void TZentComPort::SetXonXoff(bool on) {
  TCustomComPort::SetXonXoff(on);
  Log(u"SetXonXoff " + BoolText(on));
}

void TZentComPort::SetBreak(bool on) {
  TCustomComPort::SetBreak(on);
  Log(u"SetBreak " + BoolText(on));
}

void TZentComPort::ClearBuffer(bool input, bool output) {
  TCustomComPort::ClearBuffer(input, output);
  Log(u"ClearBuffer " + BoolText(input) + u"/" + BoolText(output));
}

int32_t TZentComPort::Write(const void* buffer, int32_t count) {
  const int32_t written = TCustomComPort::Write(buffer, count);
  // A negative count is logged as no bytes; cast directly to size_t it would become a huge length.
  Log(u"Write " + ComLogHexStr({static_cast<const char*>(buffer), static_cast<size_t>(std::max(count, 0))}) + u"/" +
      IntToStr(count) + u" -> " + IntToStr(written));
  return written;
}

int32_t TZentComPort::WriteStr(std::string_view str) {
  const int32_t written = TCustomComPort::WriteStr(str);
  Log(u"WriteStr " + ComLogHexStr(str) + u" -> " + IntToStr(written));
  return written;
}

int32_t TZentComPort::Read(void* buffer, int32_t count) {
  const int32_t read = TCustomComPort::Read(buffer, count);
  Log(u"Read " + IntToStr(count) + u" -> " + ReceivedForLog({static_cast<const char*>(buffer), static_cast<size_t>(read)}) + u"/" +
      IntToStr(read));
  return read;
}

int32_t TZentComPort::ReadStr(std::string& str, int32_t count) {
  const int32_t read = TCustomComPort::ReadStr(str, count);
  Log(u"ReadStr " + IntToStr(count) + u" -> " + ReceivedForLog(str) + u"/" + IntToStr(read));
  return read;
}

// Writes and reads never block here, so the asynchronous forms complete at once.
int32_t TZentComPort::WriteAsync(const void* buffer, int32_t count) {
  // Calls the base class rather than this class's Write, which would add a second log line.
  const int32_t result = TCustomComPort::Write(buffer, count);
  Log(u"WriteASync " + ComLogHexStr({static_cast<const char*>(buffer), static_cast<size_t>(std::max(count, 0))}) + u"/" +
      IntToStr(count) + u" -> " + IntToStr(result));
  return result;
}

int32_t TZentComPort::WriteStrAsync(std::string_view str) {
  const int32_t result = TCustomComPort::WriteStr(str);
  Log(u"WriteStrASync " + ComLogHexStr(str) + u" -> " + IntToStr(result));
  return result;
}

int32_t TZentComPort::ReadAsync(void* buffer, int32_t count) {
  const int32_t result = TCustomComPort::Read(buffer, count);
  // Logs the counts alone, so received bytes do not appear here whether or not they are to be
  // withheld.
  Log(u"ReadASync " + IntToStr(count) + u" -> " + IntToStr(result));
  return result;
}

int32_t TZentComPort::ReadStrAsync(std::string& str, int32_t count) {
  const int32_t result = TCustomComPort::ReadStr(str, count);
  Log(u"ReadStrASync " + IntToStr(count) + u" -> " + IntToStr(result));
  return result;
}

void TZentComPort::AbortAllAsync() { Log(u"AbortAllASync"); }

void TZentComPort::TransmitChar(char ch) {
  TCustomComPort::TransmitChar(ch);
  // The cast keeps bytes from 128 up positive where char is signed: 0xFF is logged as 255, not -1.
  Log(u"TransmitChar " + IntToStr(static_cast<uint8_t>(ch)));
}

void TZentComPort::Log(const std::u16string& eventMsg) {
  if (!ComPortManager || !ComPortManager->LoggingEnabled()) return;
  GuardLogFile([&] { ComPortManager->WriteLineToLogFile(Port(), eventMsg); });
}

// ---- TComPortReceiver --------------------------------------------------------------------------

void TComPortReceiver::StartComPortReceiver() {
  // Clears what an earlier run left. DoRxChar feeds the receiver only while
  // fComPortReceiverStarted is true; this base method does not set it and clears it when the
  // buffers cannot be emptied.
  fLocalEchoDetected = false;
  fFirstLocalEchoDetected = false;
  fLastRecCode = 0;
  fLastRecMsg.clear();
  fRecStr.clear();
  fComErrors.reset();
  fBreakReceived = false;
  // Replaces the port's own OnError and OnBreak handlers. Closing the port removes them, so the
  // receiver has to be started again after a new Open.
  fZentComPort.OnError = [this](TCustomComPort&, TComErrors errors) { fComErrors = errors; };
  fZentComPort.OnBreak = [this](TCustomComPort&) { fBreakReceived = true; };
  try {
    fZentComPort.ClearBuffer(true, true);
  } catch (const std::exception& e) {
    fZentComPort.RecordLibraryError(e);
    fComPortReceiverStarted = false;
  }
}

int32_t TComPortReceiver::ReadStr(int32_t count) {
  try {
    std::string str;
    const int32_t read = fZentComPort.ReadStr(str, count);
    // Blocks are collected until the next start clears them, so a message may arrive in several
    // pieces.
    fRecStr += str;
    fComErrors = fZentComPort.LastErrors();
    return read;
  } catch (const std::exception& e) {
    fZentComPort.RecordLibraryError(e);
    return 0;
  }
}

// ---- TZentComPortList --------------------------------------------------------------------------

TZentComPortList::~TZentComPortList() { Clear(); }

void TZentComPortList::Clear() {
  for (auto& port : fItems) {
    if (!port || !port->Connected()) continue;
    try {
      // If clearing RTS fails, DTR is skipped as well, but the port is still closed below.
      port->SetRTS(false);
      port->SetDTR(false);
    } catch (const std::exception&) {
    }
    port->Close();
  }
  fItems.clear();
}

void TZentComPortList::Add(const std::u16string& zentComPortName, const TZentComPortClass& zentComPortClass,
                           const TComPortReceiverClass* comPortReceiverClass, bool& created) {
  created = false;
  if (!ComPortNames.IsItem(zentComPortName) || !zentComPortClass.Create) return;
  std::unique_ptr<TZentComPort> port = zentComPortClass.Create(zentComPortName);
  if (!port) return;
  // The port stays in the local pointer until port and receiver both have the requested class;
  // otherwise it is freed on return and the list is unchanged.
  created = zentComPortClass.IsOf && zentComPortClass.IsOf(*port);
  if (created && comPortReceiverClass) created = port->ComPortReceiverCreated(*comPortReceiverClass);
  if (created) fItems.push_back(std::move(port));
}

bool TZentComPortList::IsPhysComPort(std::u16string_view name) const {
  // Compares exactly, so a name that differs only in case is found by GetZentComPortByNameAndClass
  // but not here.
  return std::any_of(fItems.begin(), fItems.end(), [&](const auto& port) { return port && port->Port() == name; });
}

// Port names of Linux devices are paths, whose case counts: the upper-cased names of the
// original are compared here without regard to case on both sides.
TZentComPort* TZentComPortList::GetZentComPortByNameAndClass(std::u16string_view name,
                                                              const TZentComPortClass& zentComPortClass) const {
  for (const auto& port : fItems) {
    if (!port || !zentComPortClass.IsOf || !zentComPortClass.IsOf(*port)) return nullptr;
    if (SameText(port->Port(), name)) return port.get();
  }
  return nullptr;
}

int TZentComPortList::GetZentComPortIdx(const TZentComPort* port) const {
  if (!port) return -1;
  for (size_t i = 0; i < fItems.size(); ++i) {
    // Compares the exact class, so a derived port ends the search. The IsOf test from
    // ZentComPortClassOf uses dynamic_cast and accepts derived ports too.
    if (!fItems[i] || typeid(*fItems[i]) != typeid(*port)) return -1;
    if (fItems[i].get() == port) return static_cast<int>(i);
  }
  return -1;
}

bool TZentComPortList::CheckZentComPortOccupancy(std::u16string_view name) const {
  if (name.empty()) return false;
  for (const auto& port : fItems) {
    if (!port || port->Port() != name) continue;
    if (port->COMOccupiedByOtherTask()) return true;
    // More than a query: each port of this name that is not marked as occupied is closed on the
    // way, which also removes its handlers.
    port->Close();
  }
  return false;
}

bool TZentComPortList::InitializeComboBoxComPort(QComboBox& comboBox, const std::u16string& presetComPort) const {
  std::vector<std::u16string> names;
  for (const auto& port : fItems) {
    if (port) names.push_back(port->Port());
  }
  return FillComboBox(comboBox, names, presetComPort);
}

} // namespace pendlor::comm
