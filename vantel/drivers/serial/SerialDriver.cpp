/*
 * Carries UTP messages over a serial port and scans it for sensors. A start opens the port in a
 * Session shared with the receive thread, whose read handlers re-arm themselves and feed the bytes
 * to the communicator; messageCallback then unwraps messages and sorts scan answers from those to
 * dispatch. Senders, line changes, the arming of reads and the stop all take portMutex, which
 * guards the session pointer and the port. Answers to the scan's probes are passed from
 * messageCallback to performAddressScan under scanMutex.
 */
#include "vantel/drivers/serial/SerialDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/serial/PortName.h"
#include "vantel/drivers/serial/IbisTelegram.h"
#include "vantel/drivers/serial/WrapperMessage.h"
#include "vantel/runtime/Lock.h"
#include "vantel/utp/UtpCaptureMessages.h"

namespace zent::drivers::serial {

namespace asio = boost::asio;
using synchronization::Lock;
using threads::Thread;

const char* const SerialDriver::PortNameOptionName = "portName";
const char* const SerialDriver::IbisSwitchOptionName = "ibisSwitch";
const char* const SerialDriver::IbisSpeedOptionName = "ibisSpeed";
const char* const SerialDriver::IbisBvgOptionName = "ibisBvg";
const char* const SerialDriver::Ibis8n1OptionName = "ibis8n1";

namespace {

constexpr unsigned utpBaud = 38400;
constexpr int startWaitMs = 1000;
constexpr int probeWaitMs = 200;
constexpr int scanSettleMs = 200;
constexpr int ibisPauseMs = 100;
constexpr int messageTooLong = 10040;  // what a Windows read reports for a full buffer
constexpr uint32_t deviceAddressMask = 0x3FFFF;
// The class begins at bit 19: 1 << 19 is 0x80000 and 5 << 19 is 0x280000. The device address takes
// the low 18 bits.
constexpr uint32_t unicastClass = 0x80000;     // RecClass 1
constexpr uint32_t broadcastIdentifier = 0x280000;  // RecClass 5, no device address

// Drops the class bits and prints at least five hex digits: 0x812AB becomes "012ab#1". sendMessage
// reads the same text back up to the "#".
std::string sensorAddressOf(uint32_t identifier) {
  char text[16];
  std::snprintf(text, sizeof text, "%5.5lx#1", static_cast<unsigned long>(identifier & deviceAddressMask));
  return text;
}

} // namespace

// Everything one run of the port needs, owned jointly by the driver and the receive thread, so
// that buffer, port and timer outlive handlers that hold a plain reference to them. ioService has
// to be declared before the port and the timer, since both are built on it and must be destroyed
// before it.
struct SerialDriver::Session {
  explicit Session(std::string portName) : portName(std::move(portName)) {}
  asio::io_context ioService;
  asio::serial_port port{ioService};
  asio::steady_timer retryTimer{ioService};
  char receiveBuffer[bufferSize];
  const std::string portName;
  // The receive loop's stop flag, one per start.
  std::atomic<bool> finished{false};
  // The receive thread's own: set from the first read failure of a run to the next success.
  bool failing = false;
};

class SerialDriver::ReceiveThread : public LetGoThread {
public:
  ReceiveThread(SerialDriver* driver, std::shared_ptr<Session> session)
      : LetGoThread(driver, "serial receive"), driver(driver), session(std::move(session)) {}

protected:
  void run() override {
    try {
      driver->receiveLoop(*session);
    } catch (...) {
      // Any failure ends the thread; the driver learns of it by receiving nothing.
    }
    // Gives up the thread's share as soon as the loop ends, rather than when the thread object is
    // deleted.
    session.reset();
  }

private:
  SerialDriver* driver;
  std::shared_ptr<Session> session;
};

SerialDriver::SerialDriver()
    : Driver("UTP-over-Serial", "ser", "1.0", "\\b.*\\b"), communicator(std::make_unique<UtpCommunicator>(this)) {
  registerOption(PortNameOptionName, "//./COM1", nullptr);
  registerOption(IbisSwitchOptionName, "off", nullptr);
  registerOption(IbisSpeedOptionName, "1200", nullptr);
  registerOption(IbisBvgOptionName, "off", nullptr);
  registerOption(Ibis8n1OptionName, "off", nullptr);
}

// A close error is dropped here, as a destructor must not throw. After a completed shutdown both
// members are empty and nothing is left to do.
SerialDriver::~SerialDriver() {
  if (session || receiveThread) {
    bool closeFailed = false;
    boost::system::error_code closeError;
    stopReceiving(closeFailed, closeError);
  }
}

// Needs a session, and the caller must hold portMutex. Options are applied one after another, so a
// throw can leave the line half changed; sendIbisSwitch therefore sets the UTP line again when
// this fails.
void SerialDriver::setLine(unsigned baud, LineFormat format) const {
  // Each throws the port's error for "set_option".
  asio::serial_port* port = &session->port;
  port->set_option(asio::serial_port::baud_rate(baud));
  const bool ibis7E2 = format == LineFormat::Ibis7E2;
  port->set_option(asio::serial_port::character_size(ibis7E2 ? 7 : 8));
  port->set_option(asio::serial_port::parity(ibis7E2 ? asio::serial_port::parity::even
                                                     : asio::serial_port::parity::none));
  port->set_option(asio::serial_port::stop_bits(ibis7E2 ? asio::serial_port::stop_bits::two
                                                        : asio::serial_port::stop_bits::one));
  port->set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none));
}

void SerialDriver::startupDriver() {
  if (isActive()) return;
  Driver::startupDriver();
  std::shared_ptr<Session> started;
  {
    Lock lock(portMutex);
    const std::string portName = getOption(PortNameOptionName, true);
    session = std::make_shared<Session>(portName);
    try {
      session->port.open(platform::serial::devicePathOf(portName));
      setLine(utpBaud, LineFormat::Utp);
    } catch (...) {
      // A failed start leaves nothing open, so that the next start begins afresh.
      session.reset();
      throw;
    }
    started = session;
  }
  probeAddresses = {1, 2, 3, 4, 5, 6, 7, 8};
  // Must precede the thread's start: a reset afterwards could wipe out the new thread's signal,
  // and without it a signal from an earlier run would end the wait at once.
  startEvent.reset();
  receiveThread = std::make_unique<ReceiveThread>(this, std::move(started));
  receiveThread->start();
  // Gives the thread up to a second to arm its first read. The result is not used, so the driver
  // becomes active even when the time runs out.
  waitForStart(startWaitMs);
  setActive();
}

// Takes the session away from the senders, closes the port and then waits for the thread. It
// reports a close error instead of throwing, so that both the destructor and shutdownDriver can
// use it.
void SerialDriver::stopReceiving(bool& closeFailed, boost::system::error_code& closeError) {
  std::shared_ptr<Session> ending;
  {
    Lock lock(portMutex);
    ending = std::move(session);
    if (ending) {
      // Set before the close, so that the handler of the aborted read sees it and does not
      // schedule a retry.
      ending->finished = true;
      ending->port.close(closeError);
      // Ends the read loop also when the close left a read or a retry pending.
      ending->ioService.stop();
    }
  }
  closeFailed = static_cast<bool>(closeError);
  // The wait happens outside portMutex, because the receive thread may need that lock in
  // request_receive before it can end.
  if (receiveThread) {
    if (receiveThread->waitFor(stopTimeoutMs)) {
      receiveThread.reset();
    } else {
      // Held, for example by a dispatch callback: it keeps its session and frees it when it ends.
      receiveThread.release()->letGo();
    }
  }
}

void SerialDriver::shutdownDriver() {
  if (!isActive()) return;
  setInactive();
  bool closeFailed = false;
  boost::system::error_code closeError;
  stopReceiving(closeFailed, closeError);
  Driver::shutdownDriver();
  // The thread is joined first: a driver whose close failed must not leave it running.
  if (closeFailed) throw boost::system::system_error(closeError, "close");
}

// The handlers keep the io_context busy by arming the next read or the retry timer, so run returns
// only when it is stopped or out of work. It then needs the restart before it can run again. The
// start signal comes after the first attempt to arm a read, even if that attempt ended in a retry.
void SerialDriver::receiveLoop(Session& s) {
  bool first = true;
  while (!s.finished) {
    request_receive(s);
    if (first) {
      signalStart();
      first = false;
    }
    s.ioService.restart();
    s.ioService.run();
  }
}

// Arms one read. Holding portMutex keeps a stop from closing the port between the check and the
// call. Once the session is finished nothing is armed, which lets run return. A failure is only
// noted inside the lock and handled after its release.
void SerialDriver::request_receive(Session& s) {
  boost::system::error_code failure;
  try {
    Lock lock(portMutex);
    if (s.finished || !s.port.is_open()) return;
    s.port.async_read_some(asio::buffer(s.receiveBuffer, bufferSize),
                           [this, &s](const boost::system::error_code& error, std::size_t bytesRead) {
                             handle_receive(s, error, bytesRead);
                           });
    return;
  } catch (const boost::system::system_error& e) {
    failure = e.code();
  } catch (...) {
    failure = asio::error::fault;
  }
  retryReceive(s, failure);
}

void SerialDriver::handle_receive(Session& s, const boost::system::error_code& error, std::size_t bytesRead) {
  // Bytes that arrive with the "buffer full" error are still good and are parsed; a completion
  // without bytes counts as a failure even when it carries no error.
  const bool received = bytesRead > 0 && (!error || error.value() == messageTooLong);
  if (received) {
    s.failing = false;
    Lock lock(parseMutex);
    communicator->processBytes(s.receiveBuffer, 0, static_cast<int>(bytesRead));
  }
  // Checked again after parsing, since a stop may have come in the meantime.
  if (s.finished) return;
  if (received) {
    request_receive(s);
  } else {
    // A hang-up (EIO) or end of file completes every read at once: re-arming now would spin.
    retryReceive(s, error ? error : asio::error::eof);
  }
}

void SerialDriver::retryReceive(Session& s, const boost::system::error_code& error) {
  if (s.finished) return;
  // Only the first failure of a run is logged; the flag is cleared by the next successful read, so
  // a lost device does not fill the log with a line per retry.
  if (!s.failing) {
    s.failing = true;
    std::fprintf(stderr, "serial: reading %s failed: %s; retrying every %d ms\n", s.portName.c_str(),
                 error.message().c_str(), readRetryMs);
  }
  s.retryTimer.expires_after(std::chrono::milliseconds(readRetryMs));
  s.retryTimer.async_wait([this, &s](const boost::system::error_code& cancelled) {
    if (!cancelled) request_receive(s);
  });
}

// The caller must hold portMutex. Without a session the bytes are dropped, more than bufferSize
// bytes are cut off, and a write error is not reported to the caller.
void SerialDriver::writeBytes(const char* bytes, std::size_t count) const {
  if (count == 0 || !session) return;
  boost::system::error_code ignored;
  asio::write(session->port, asio::buffer(bytes, std::min<std::size_t>(count, bufferSize)), ignored);
}

void SerialDriver::writeFrame(const Utp20Message& message, std::array<char, bufferSize>& buffer) const {
  // Taken before the frame is made, because the buffer is a member shared by all senders of the
  // same kind.
  Lock lock(portMutex);
  const int length = communicator->makeFrame(&message, buffer.data(), senderAddress.load());
  writeBytes(buffer.data(), static_cast<std::size_t>(length));
}

void SerialDriver::sendMessage(int level, const std::string& address, const Utp20Message* message) const {
  if (message == nullptr) return;
  unsigned long value = 0;
  if (std::sscanf(address.c_str(), "%lx", &value) != 1) value = 0;
  // "012ab#1" reads as 0x12ab and gives 0x812ab. A zero or unreadable address, such as "00000#1",
  // goes to the broadcast identifier.
  const uint32_t identifier = value != 0 ? static_cast<uint32_t>(value) | unicastClass : broadcastIdentifier;
  const uint16_t innerLength = message->getPayloadLen();
  WrapperMessage wrapper(message->getReceiver(), message->getSender(), identifier, message, level);
  wrapper.setLevel(2);
  // A message too long to wrap would reach the sensor cut short.
  if (innerLength > WrapperMessage::maxInnerPayload) return;
  writeFrame(wrapper, wrappedBuffer);
}

// Takes ownership of the message and deletes it after the write, so it must come from new. The
// frame goes out without a wrapper.
void SerialDriver::sendBroadcastMessage(int /*level*/, const Utp20Message* message) const {
  if (message == nullptr) return;
  std::unique_ptr<const Utp20Message> owned(message);
  writeFrame(*owned, broadcastBuffer);
}

void SerialDriver::sendIbisSwitch(uint8_t address) const {
  if (getOption(IbisSwitchOptionName, true) != "on") return;
  // The first probe address needs no pause; later ones follow a probe that was just sent.
  if (address != 1) Thread::sleep(ibisPauseMs);
  const unsigned speed = static_cast<unsigned>(std::atoi(getOption(IbisSpeedOptionName, true).c_str()));
  const LineFormat format = getOption(Ibis8n1OptionName, true) == "on" ? LineFormat::Ibis8N1 : LineFormat::Ibis7E2;
  const std::vector<uint8_t> telegram = makeIbisTelegram(address, getOption(IbisBvgOptionName, true) == "on");
  // The port stays ours for the whole switch, so that no frame goes out at the IBIS speed.
  Lock lock(portMutex);
  if (!session) return;
  try {
    setLine(speed, format);
  } catch (...) {
    // Back to the UTP line before the error goes to the caller.
    try {
      setLine(utpBaud, LineFormat::Utp);
    } catch (...) {
    }
    throw;
  }
  Thread::sleep(ibisPauseMs);
  writeBytes(reinterpret_cast<const char*>(telegram.data()), telegram.size());
  // The bytes may still be leaving the port when the write returns, and a speed change would
  // garble them. Nine bytes at 1200 baud in 7E2, 11 bits each, take about 83 ms, and ten take
  // about 92 ms, both within the pause.
  Thread::sleep(ibisPauseMs);
  setLine(utpBaud, LineFormat::Utp);
}

// Owns the message, so each early return frees it. Wrapped messages are unpacked and either
// recorded as a scan answer or dispatched; plain identification answers only feed the running
// scan; all others are dropped.
void SerialDriver::messageCallback(int /*level*/, const std::string& /*address*/, Utp20Message* message) {
  std::unique_ptr<Utp20Message> owned(message);
  if (message->getType() == WrapperMessage::wrapperType && message->getVersion() == WrapperMessage::wrapperVersion) {
    if (message->getCommand() != WrapperMessage::receivedCommand || message->getPayloadLen() <= 8) return;
    uint32_t identifier = 0;
    uint8_t levelByte = 0, type = 0, version = 0, command = 0;
    uint16_t length = 0;
    char payload[WrapperMessage::maxInnerPayload];
    if (!WrapperMessage::getComponents(*message, identifier, levelByte, length, type, version, command, payload))
      return;
    const std::string address = sensorAddressOf(identifier);
    auto inner = std::make_unique<Utp20Message>(message->getReceiver(), message->getSender(), type, version, command,
                                                static_cast<uint16_t>(length - 3), payload);
    if (ScanAnswers::isAnswer(*inner)) {
      scanAnswers.record(address);
      return;
    }
    const int levelNibble = levelByte & 0x0F;
    inner->setLevel(static_cast<uint8_t>(levelNibble));
    // The inner message keeps the nibble as its level, while the dispatch gets one less: nibble 1
    // is dispatched as level 0. The release hands the message over to dispatchMessage.
    dispatchMessage(levelNibble - 1, address, inner.release());
    return;
  }
  if (message->getType() == 'I' && message->getVersion() == 0x10) {
    Lock lock(scanMutex);
    answeringAddresses.push_back(message->getSender());
    answerEvent.signal();
  }
}

// Works in two stages: short probes find out which UTP addresses answer, then one wrapped
// broadcast request for each of them collects the sensor addresses. It blocks the caller for all
// the waits in between.
std::list<std::string> SerialDriver::performAddressScan(void* /*context*/, FoundCallback /*callback*/) const {
  {
    Lock lock(scanMutex);
    answeringAddresses.clear();
  }
  // Probes go out in the short form; everything else in the 2.0 form, also after a failure.
  communicator->setForceUtp20(false);
  // Covers a throw out of sendIbisSwitch, which would otherwise leave the communicator in the
  // short form.
  struct Restore {
    UtpCommunicator& communicator;
    ~Restore() { communicator.setForceUtp20(true); }
  } restore{*communicator};

  for (uint8_t address : probeAddresses) {
    sendIbisSwitch(address);
    // Each probe waits for an answer of its own.
    answerEvent.reset();
    sendBroadcastMessage(0, new Utp20Message(address, senderAddress.load(), 'I', 0x10, 0, 0, nullptr));
    // The first address without an answer ends the probing: if 1 and 2 answer and 3 does not, 4 to
    // 8 are never tried.
    if (!answerEvent.waitFor(probeWaitMs)) break;
  }
  Thread::sleep(scanSettleMs);
  // Needed before the second stage, whose requests use the same communicator; the guard would act
  // only on return.
  communicator->setForceUtp20(true);

  std::vector<uint8_t> answering;
  {
    Lock lock(scanMutex);
    // Works on a copy, so that scanMutex is not held during the sends and sleeps below, when
    // messageCallback may need it.
    answering = answeringAddresses;
  }
  std::list<std::string> result;
  for (uint8_t device : answering) {
    // Opens a new collection before the request goes out, so that even a quick answer falls into
    // it.
    scanAnswers.begin();
    auto* request = new utp::UtpBroadcastRequestMessage(device, senderAddress.load());
    request->setLevel(2);
    sendMessage(0, "00000#1", request);
    Thread::sleep(scanSettleMs);
    std::list<std::string> found = scanAnswers.collect();
    result.splice(result.end(), found);
  }
  return result;
}

} // namespace zent::drivers::serial
