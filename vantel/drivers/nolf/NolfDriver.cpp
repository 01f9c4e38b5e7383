/*
 * Carries UTP messages over two pipes to a helper service. A receive thread blocks on the inbound
 * pipe and queues records, a mailbox thread decodes and dispatches them, and senders write to the
 * outbound pipe on their own thread under outboundMutex. Start-up opens both pipes before the
 * receive thread starts; shutdown interrupts the blocked read and waits for a limited time.
 * Address scans broadcast a request and collect the answers through the normal reception path.
 */
#include "vantel/drivers/nolf/NolfDriver.h"

#include <algorithm>
#include <cstring>

#include "vantel/drivers/nolf/MailboxThread.h"
#include "vantel/drivers/nolf/NolfPipeMessage.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/QtServiceController.h"
#include "vantel/utp/FrameCodec.h"
#include "vantel/utp/UtpCaptureMessages.h"

// The service framework's log sink; this library keeps no service log.
void serviceLogCallback(const char*) {}

namespace zent::drivers::nolf {

using synchronization::Lock;

namespace {

const char* const nolfAddressPattern = "\\b([0-9a-f]{2}:){5}[0-9a-f]{2}#[1-8]\\b";

[[noreturn]] void fail(const char* text) { throw exceptions::Exception(0, text); }

} // namespace

NolfDriver::ReceiveThread::ReceiveThread(NolfDriver* driver, ReadingNolfPipeClient& pipe)
    : Thread(nullptr, "NolfReceiveThread"), driver(driver), pipe(pipe) {}

NolfDriver::ReceiveThread::~ReceiveThread() = default;

int NolfDriver::ReceiveThread::execute() {
  // Owned by this function, so the mailbox thread is ended here even when shutdownDriver() has
  // stopped waiting and let this thread go.
  auto mailboxThread = std::make_unique<MailboxThread>(mailboxCapacity, driver, &NolfDriver::receptionCallback);
  mailboxThread->start();
  uint8_t message[pipemessage::readSize];
  while (!isTerminated()) {
    int length = 0;
    if (!pipe.readData(message, sizeof message, &length)) break;
    // The length test comes first so that the kind is read only from received bytes; other kinds
    // are skipped without counting as dropped.
    if (length < pipemessage::kindSize || getLe32(message) != pipemessage::inboundFrame) continue;
    // A short message would leave part of the record undefined.
    if (length < pipemessage::recordMessageSize) {
      ++driver->dropped;
      continue;
    }
    NolfFrame record;
    std::memcpy(&record, message + pipemessage::recordOffset, sizeof record);
    if (!mailboxThread->put(record)) ++driver->dropped;
  }
  // The mailbox thread sees this request after its current callback, or within about 100 ms when
  // idle. Draining comes last, when nothing else takes from the queue.
  mailboxThread->terminate();
  pipe.closePipe();
  // Its objects may go only once it has ended; a callback that blocks delays the stop.
  while (!mailboxThread->waitFor(mailboxThreadStopMs)) {
  }
  mailboxThread->discardQueued();
  return 0;
}

NolfDriver::NolfDriver() : Driver("UTP-on-NOLF", "nolf", "1.0", nolfAddressPattern) {}

NolfDriver::~NolfDriver() {
  if (isActive()) shutdownDriver();
}

std::string NolfDriver::getExclusionGroupName() const { return "udp-nolf"; }

bool NolfDriver::supportsParallelAccess() const { return false; }

void NolfDriver::prepareServices() {
  service::QtServiceController protocol(u"NolfProt");
  if (!protocol.isInstalled()) fail("NOLF protocol NDIS driver is not installed");
  if (!protocol.isRunning()) fail("NOLF protocol NDIS driver is not running");
  service::QtServiceController helper(u"NolfProtHelper");
  if (!helper.isInstalled()) fail("NOLF protocol helper service is not installed");
  if (!helper.isRunning()) fail("NOLF protocol helper service is not running");
}

void NolfDriver::startupDriver() {
  if (isActive()) return;
  // Throws before anything is opened, so a failed check leaves nothing to undo.
  prepareServices();
  Driver::startupDriver();
  {
    // sendMessage() tests this pointer under the same mutex, so a pipe that fails to open is
    // removed before the lock is released.
    Lock guard(outboundMutex);
    outboundPipe = std::make_unique<WritingNolfPipeClient>();
    if (!outboundPipe->openPipe()) {
      outboundPipe.reset();
      fail("Cannot establish outbound communication with NOLF protocol helper service");
    }
  }
  inboundPipe = std::make_unique<ReadingNolfPipeClient>();
  if (!inboundPipe->openPipe()) {
    inboundPipe.reset();
    Lock guard(outboundMutex);
    outboundPipe.reset();
    fail("Cannot establish inbound communication with NOLF protocol helper service");
  }
  // The thread keeps a reference to the inbound pipe, so the pipe must outlive it.
  receiveThread = std::make_unique<ReceiveThread>(this, *inboundPipe);
  receiveThread->start();
  setActive();
}

void NolfDriver::shutdownDriver() {
  if (!isActive()) return;
  setInactive();
  // Set before the mutex is taken below, so that senders arriving from now on return early instead
  // of waiting for a pipe about to close.
  stopping = true;
  if (receiveThread) {
    receiveThread->terminate();
    // The read has no time limit; shutting the socket down ends it now.
    inboundPipe->interrupt();
    {
      Lock guard(outboundMutex);
      outboundPipe->closePipe();
    }
    if (receiveThread->waitFor(receiveThreadStopMs)) {
      receiveThread.reset();
    } else {
      // Still running: it keeps its thread object and its pipe, which are let go, not freed.
      (void)receiveThread.release();
      (void)inboundPipe.release();
    }
  }
  Driver::shutdownDriver();
  stopping = false;
}

// Takes ownership: the message is freed once framed, so callers must not touch it afterwards, even
// if the frame is then dropped.
void NolfDriver::sendMessage(int level, const std::string& connectionAddress, const Utp20Message* message) const {
  if (message == nullptr) return;
  char body[framingBufferSize];
  char frame[framingBufferSize];
  // The body is the command byte followed by the payload, so 4 payload bytes give n = 5.
  const uint16_t n = static_cast<uint16_t>(message->getPayloadLen() + 1);
  body[0] = static_cast<char>(message->getCommand());
  if (message->getPayloadLen() > 0) std::memcpy(body + 1, message->getPayload(), message->getPayloadLen());
  const uint16_t length = makeFrame(frame, message->getReceiver(), senderAddress.load(), message->getType(),
                                    message->getVersion(), body, n, static_cast<uint8_t>(level + 1));
  delete message;

  uint8_t destination[6];
  parseMacAddress(connectionAddress, destination);
  NolfFrame record;
  if (!fillNolfFrame(record, destination, static_cast<uint16_t>(level), reinterpret_cast<const uint8_t*>(frame),
                     length)) {
    ++dropped;
    return;
  }
  // The stop closes the pipe anyway; what it has begun would be lost like a failed write.
  if (stopping) return;
  Lock guard(outboundMutex);
  // Before the first start there is no pipe; the message is lost like a failed write.
  if (outboundPipe) (void)outboundPipe->forwardOutboundFrameToServer(record);
}

void NolfDriver::sendBroadcastMessage(int level, const Utp20Message* message) const {
  sendMessage(level, "ff:ff:ff:ff:ff:ff", message);
}

std::list<std::string> NolfDriver::performAddressScan(void*, FoundCallback) const {
  // Comes before the request because answers arrive on the mailbox thread, possibly before the
  // sleep starts. The scan blocks its caller for scanWaitMs.
  scanAnswers.begin();
  sendBroadcastMessage(0, new utp::UtpBroadcastRequestMessage(255, senderAddress.load()));
  threads::Thread::sleep(scanWaitMs);
  return scanAnswers.collect();
}

void NolfDriver::receptionCallback(const NolfFrame& record) {
  std::string address;
  int level = 0;
  std::unique_ptr<Utp20Message> message = decodeNolfFrame(record, address, level);
  if (!message || message->getReceiver() != senderAddress.load()) return;
  // Level-0 scan answers with an empty payload go only to the collector; one with a payload is
  // dispatched like other messages.
  if (level == 0 && ScanAnswers::isAnswer(*message) && message->getPayloadLen() == 0) {
    scanAnswers.record(address);
    return;
  }
  dispatchMessage(level, address, message.release());
}

} // namespace zent::drivers::nolf
