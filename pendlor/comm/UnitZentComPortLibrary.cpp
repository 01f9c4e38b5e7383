/*
 * Runs one serial port on top of the platform's SerialPort and turns its readiness into events.
 * The socket notifier calls OnReadable, which moves bytes from the line into fInQueue and then
 * raises the receive event; Read takes from that queue first and goes to the line only for what is
 * lacking. When the queue is full the notifier is switched off, and taking bytes or clearing the
 * input switches it on again. A failing read from the line ends in HandleLineLost, which reports
 * the error and closes the port.
 */
#include "pendlor/comm/UnitZentComPortLibrary.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <system_error>

#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"

namespace pendlor::comm {

namespace {

[[noreturn]] void RaisePortError(const std::exception& e) { throw EZentComPortError(zent::platform::fromUtf8(e.what())); }

zent::platform::serial::PortSettings PortSettingsOf(const TComParamSet& set, bool xonXoff) {
  zent::platform::serial::PortSettings settings;
  settings.baudRate = set.BaudRate;
  // The stored data bits are an offset from 5. Values above the last known setting are cut to it
  // here and for the parity, so the cast stays within the enumeration.
  settings.dataBits = 5 + std::min<int>(set.DataBits, dbEight);
  settings.parity = static_cast<zent::platform::serial::Parity>(std::min<int>(set.ParityBits, prSpace));
  // Every setting other than one stop bit is sent to the line as 2.
  settings.stopBits = set.StopBits == sbOneStopBit ? 1 : 2;
  settings.softwareFlow = xonXoff;
  return settings;
}

// A call on the open line, its failure raised as the component's error.
template <class Call> void LineCall(bool connected, Call call) {
  if (!connected) throw EZentComPortError(u"Port not open");
  try {
    call();
  } catch (const std::exception& e) {
    RaisePortError(e);
  }
}

// Only this exact combination makes Read return without waiting; a ReadInterval with any other
// value counts as a waiting read.
bool ReturnsAtOnce(const TComTimeouts& t) {
  return t.ReadInterval == 0xFFFFFFFF && t.ReadTotalConstant == 0 && t.ReadTotalMultiplier == 0;
}

} // namespace

TCustomComPort::TCustomComPort() = default;

TCustomComPort::~TCustomComPort() {
  // The notifier watches the port's descriptor, so it has to go before the descriptor is closed.
  DropNotifier();
  fSerial.close();
}

// The notifier may be the one whose event runs now (a handler that closes the port): it is
// switched off at once and deleted by the event loop.
void TCustomComPort::DropNotifier() {
  if (!fNotifier) return;
  // Ownership is given up first, so that fNotifier is already empty and the unique_ptr cannot
  // delete the object during its own event.
  QSocketNotifier* notifier = fNotifier.release();
  notifier->setEnabled(false);
  QObject::disconnect(notifier, nullptr, nullptr, nullptr);
  // deleteLater needs an application's event loop; without an application the notifier is deleted
  // directly.
  if (QCoreApplication::instance()) notifier->deleteLater();
  else delete notifier;
}

void TCustomComPort::Open() {
  if (Connected()) return;
  try {
    fSerial.open(zent::platform::toUtf8(fPort));
    fSerial.configure(PortSettingsOf(fSettings, fXonXoff));
  } catch (const std::exception& e) {
    // A port that opened but refused its settings is closed again, so a failed Open leaves
    // Connected() false.
    fSerial.close();
    RaisePortError(e);
  }
  fInQueue.clear();
  fLastErrors.reset();
  fRxPending = false;
  // These counter values are the baseline: line errors counted before the port was opened are not
  // reported.
  fHasCounters = fSerial.lineCounters(fCounters);
  fNotifier = std::make_unique<QSocketNotifier>(fSerial.descriptor(), QSocketNotifier::Read);
  QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

void TCustomComPort::Close() {
  DropNotifier();
  fSerial.close();
  fInQueue.clear();
}

// Brackets nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1, and
// the second applies all changes in one configure call.
void TCustomComPort::EndUpdate() {
  if (fUpdateCount > 0) --fUpdateCount;
  ApplySettings();
}

void TCustomComPort::ApplySettings() {
  if (fUpdateCount > 0 || !Connected()) return;
  try {
    fSerial.configure(PortSettingsOf(fSettings, fXonXoff));
  } catch (const std::exception& e) {
    RaisePortError(e);
  }
}

void TCustomComPort::SetDataBits(uint8_t value) {
  fSettings.DataBits = value;
  ApplySettings();
}

void TCustomComPort::SetParity(uint8_t value) {
  fSettings.ParityBits = value;
  ApplySettings();
}

void TCustomComPort::SetStopBits(uint8_t value) {
  fSettings.StopBits = value;
  ApplySettings();
}

void TCustomComPort::SetCustomBaudRate(int32_t value) {
  fSettings.BaudRate = value;
  ApplySettings();
}

void TCustomComPort::SetInputBufferSize(int32_t size) { fInputBufferSize = std::clamp(size, 1, ComInputQueueMax); }

// Polling first brings in errors that have not raised an event yet, so this call can itself run
// OnBreak and OnError.
TComErrors TCustomComPort::LastErrors() {
  PollLineCounters();
  const TComErrors errors = fLastErrors;
  fLastErrors.reset();
  return errors;
}

void TCustomComPort::PollLineCounters() {
  if (!fHasCounters || !Connected()) return;
  zent::platform::serial::SerialPort::LineCounters now;
  if (!fSerial.lineCounters(now)) return;
  TComErrors errors;
  if (now.frameErrors != fCounters.frameErrors) errors.set(ceFrame);
  if (now.parityErrors != fCounters.parityErrors) errors.set(ceRxParity);
  if (now.overruns != fCounters.overruns) errors.set(ceOverrun);
  if (now.bufferOverruns != fCounters.bufferOverruns) errors.set(ceRxOver);
  const bool breakSeen = now.breaks != fCounters.breaks;
  if (breakSeen) errors.set(ceBreak);
  // The baseline moves before the handlers run, so a handler that calls LastErrors does not get
  // the same changes reported as new events.
  fCounters = now;
  fLastErrors |= errors;
  if (breakSeen && OnBreak) OnBreak(*this);
  // A break has its own event and is left out of OnError, but it stays in fLastErrors.
  errors.reset(ceBreak);
  if (errors.any() && OnError) OnError(*this, errors);
}

void TCustomComPort::FillQueueFromLine() {
  // The min keeps the unsigned subtraction from wrapping when the queue size was lowered below
  // what is already queued: size 100 with 150 bytes queued gives room 0.
  const size_t room = static_cast<size_t>(fInputBufferSize) - std::min(fInQueue.size(), static_cast<size_t>(fInputBufferSize));
  if (room == 0 || !Connected()) return;
  uint8_t buffer[4096];
  try {
    for (size_t left = room; left > 0;) {
      const size_t n = fSerial.read(buffer, std::min(left, sizeof buffer));
      if (n == 0) break;
      fInQueue.append(reinterpret_cast<const char*>(buffer), n);
      left -= n;
    }
  } catch (const std::exception& e) {
    HandleLineLost(zent::platform::fromUtf8(e.what()));
  }
}

void TCustomComPort::OnReadable() {
  const size_t before = fInQueue.size();
  FillQueueFromLine();
  // FillQueueFromLine closes the port when the line is lost, and then there is nothing to deliver.
  if (!Connected()) return;
  // A full queue leaves further bytes in the kernel until a reader makes room.
  if (fInQueue.size() >= static_cast<size_t>(fInputBufferSize) && fNotifier) fNotifier->setEnabled(false);
  PollLineCounters();
  if (fInQueue.size() > before) {
    fRxPending = true;
    DeliverRxChar();
  }
}

void TCustomComPort::DeliverRxChar() {
  // A handler that waits runs the event loop: bytes arriving meanwhile are queued, and the
  // event is delivered again once the handler has returned, never inside it.
  if (fInRxChar) return;
  while (fRxPending && Connected() && !fInQueue.empty()) {
    // Cleared before the handler runs, so that only bytes arriving during the handler set it again
    // and cause another round. Bytes the handler merely leaves in the queue do not.
    fRxPending = false;
    fInRxChar = true;
    // Nothing may leave the notifier's event: a failing handler is logged, and the port goes on.
    try {
      DoRxChar(InputCount());
    } catch (const std::exception& e) {
      foundation::AddLogLine(zent::platform::fromUtf8(e.what()));
    }
    fInRxChar = false;
  }
}

void TCustomComPort::DoRxChar(int32_t count) {
  if (OnRxChar) OnRxChar(*this, count);
}

// The notifier goes first, so that a handler running the event loop gets no further read events
// from the dead line. OnError and LineLost run before the close, and the queue is still filled
// then.
void TCustomComPort::HandleLineLost(const std::u16string& message) {
  DropNotifier();
  fLastErrors.set(ceIO);
  TComErrors errors;
  errors.set(ceIO);
  if (OnError) OnError(*this, errors);
  LineLost(message);
  // The qualified name bypasses an override of Close in a derived class.
  TCustomComPort::Close();
}

int32_t TCustomComPort::TakeFromQueue(char* buffer, int32_t count) {
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), fInQueue.size());
  std::copy_n(fInQueue.data(), n, buffer);
  fInQueue.erase(0, n);
  // Room has been made, so a notifier that a full queue switched off may report again.
  if (n > 0 && fNotifier && !fNotifier->isEnabled()) fNotifier->setEnabled(true);
  return static_cast<int32_t>(n);
}

int32_t TCustomComPort::Read(void* buffer, int32_t count) {
  if (!Connected()) throw EZentComPortError(u"Port not open");
  if (count <= 0) return 0;
  char* out = static_cast<char*>(buffer);
  // Queued bytes go out before newer ones from the line, which keeps the order of arrival.
  int32_t have = TakeFromQueue(out, count);
  if (have < count) {
    FillQueueFromLine();
    have += TakeFromQueue(out + have, count - have);
  }
  if (have < count && !ReturnsAtOnce(fTimeouts)) {
    // Computed in 64 bits so that large time-outs do not overflow. A constant of 50 and a
    // multiplier of 2 give 70 ms for 10 bytes.
    const uint64_t total = fTimeouts.ReadTotalConstant + static_cast<uint64_t>(fTimeouts.ReadTotalMultiplier) * count;
    const uint32_t start = foundation::GetTickCount();
    // Connected() is tested in each round because a lost line closes the port during the wait; the
    // bytes read until then are still returned.
    while (have < count && Connected() && foundation::TicksSince(start) < total) {
      foundation::DelayWithMessages(1);
      FillQueueFromLine();
      have += TakeFromQueue(out + have, count - have);
    }
  }
  return have;
}

int32_t TCustomComPort::ReadStr(std::string& str, int32_t count) {
  // The string is sized for the full count so that Read can write into it, then cut to the bytes
  // that came.
  str.assign(static_cast<size_t>(std::max(count, 0)), '\0');
  const int32_t n = Read(str.data(), count);
  str.resize(static_cast<size_t>(n));
  return n;
}

// The result can be smaller than count, since the line may take only a part; the caller has to
// compare the two.
int32_t TCustomComPort::Write(const void* buffer, int32_t count) {
  size_t written = 0;
  LineCall(Connected(), [&] {
    if (count > 0) written = fSerial.write(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
  });
  return static_cast<int32_t>(written);
}

int32_t TCustomComPort::WriteStr(std::string_view str) { return Write(str.data(), static_cast<int32_t>(str.size())); }

void TCustomComPort::ClearBuffer(bool input, bool output) {
  LineCall(Connected(), [&] { fSerial.purge(input, output); });
  if (!input) return;
  // Bytes already moved out of the kernel are not reached by the purge and are dropped here. The
  // emptied queue has room, so the notifier is switched on again.
  fInQueue.clear();
  if (fNotifier) fNotifier->setEnabled(true);
}

void TCustomComPort::SetDTR(bool on) { LineCall(Connected(), [&] { fSerial.setDtr(on); }); }
void TCustomComPort::SetRTS(bool on) { LineCall(Connected(), [&] { fSerial.setRts(on); }); }
void TCustomComPort::SetBreak(bool on) { LineCall(Connected(), [&] { fSerial.setBreak(on); }); }

void TCustomComPort::SetXonXoff(bool on) {
  fXonXoff = on;
  ApplySettings();
}

void TCustomComPort::TransmitChar(char ch) {
  if (Write(&ch, 1) != 1) throw EZentComPortError(u"Output queue full");
}

} // namespace pendlor::comm
