/*
 * Cuts outgoing UTP messages into CAN frames and rebuilds incoming frames into messages, one
 * recombiner for each device address. Sends run on the caller's thread under implementationMutex.
 * Received frames are filtered and reassembled under receptionMutex, and a finished message ends
 * either as a scan answer or in dispatchMessage. The sending flag, not the presence of an
 * implementation, decides whether the bus may be used: it is true only from a completed start-up
 * until the next stop or restart, and messages sent outside that time are freed without being
 * transmitted.
 */
#include "vantel/drivers/can/CanDriver.h"

#include <cstdio>
#include <cstdlib>

#include "vantel/drivers/can/CanTavoIdentifier.h"
#include "vantel/drivers/can/SoftingCanPciImplementation.h"
#include "vantel/drivers/can/SoftingCanUsbImplementation.h"
#include "vantel/drivers/can/UtpCanSegmenter.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/Thread.h"
#include "vantel/utp/UtpCaptureMessages.h"

namespace zent::drivers::can {

using exceptions::Exception;

const char* const CanDriver::BusSpeedOptionName = "busSpeed";
const char* const CanDriver::ImplementationOptionName = "implementation";
const char* const CanDriver::CanTavoServicePcOptionName = "canTavoServicePc";
const char* const CanDriver::CanInterfaceOptionName = "canInterface";

namespace {

constexpr int scanWaitMs = 250;

// Shared by every CAN driver; constructors on several threads register into it.
synchronization::Mutex factoryMutex;
// The map is built on the first call. The returned reference carries no lock, so callers hold
// factoryMutex for as long as they use it.
std::map<std::string, CanDriver::ImplementationFactory>& implementationFactoryMap() {
  static std::map<std::string, CanDriver::ImplementationFactory> map;
  return map;
}

} // namespace

// An address is five lower-case hex digits, "#" and a UTP address from 1 to 8, such as "01234#1".
// The largest device address, 3ffff, fits the 19-bit field of the identifier.
CanDriver::CanDriver() : Driver("UTP-over-CAN", "can", "1.1", "\\b[0-3][0-9a-f]{4}#[1-8]\\b") {
  registerOption(BusSpeedOptionName, "125", nullptr);
  registerOption(ImplementationOptionName, "softingCanUsb", nullptr);
  registerOption(CanTavoServicePcOptionName, "true", nullptr);
  registerCanDriverImplementation(SoftingCanUsbImplementation::ImplementationOptionValue,
                                  &SoftingCanUsbImplementation::makeInstance);
  registerCanDriverImplementation(SoftingCanPciImplementation::ImplementationOptionValue,
                                  &SoftingCanPciImplementation::makeInstance);
}

CanDriver::~CanDriver() {
  // The implementation's threads are the only callers of the recombiners: end them first.
  std::unique_ptr<CanDriverImplementation> old;
  bool running = false;
  {
    synchronization::Lock lock(implementationMutex);
    // Still true only when a start-up completed and no shutdown followed, so an implementation
    // that was already stopped is not stopped a second time.
    running = sending;
    sending = false;
    old = std::move(implementation);
  }
  if (old && running) {
    try {
      old->shutdown();
    } catch (...) {
      // A board that fails to close must not take the process down with it.
    }
  }
  retire(std::move(old));
  // A forwarding thread that was let go of may have used them last.
  synchronization::Lock lock(receptionMutex);
  recombiners.clear();
}

void CanDriver::retire(std::unique_ptr<CanDriverImplementation> old) {
  // Ownership is released before letGo, otherwise the unique_ptr would delete the object a second
  // time. In the other cases the parameter frees it on return, and null is accepted.
  if (old && old->threadsStillRunning()) old.release()->letGo();
}

void CanDriver::registerCanDriverImplementation(const std::string& name, ImplementationFactory factory) {
  if (name.empty()) throw Exception(0, "Implementation name must not be empty");
  if (factory == nullptr) throw Exception(0, "Factory function pointer must not be null");
  synchronization::Lock lock(factoryMutex);
  // A later registration under the same name replaces the earlier one, and each new CanDriver
  // registers the two Softing factories again.
  implementationFactoryMap()[name] = factory;
}

void CanDriver::startupDriver() {
  if (isActive()) return;
  ImplementationFactory factory = nullptr;
  {
    synchronization::Lock lock(factoryMutex);
    // Looked up before the old implementation is taken down, so an unknown name throws and leaves
    // the driver's state as it was.
    auto found = implementationFactoryMap().find(getOption(ImplementationOptionName, true));
    if (found == implementationFactoryMap().end()) throw Exception(0, "Unknown CAN driver implementation name");
    factory = found->second;
  }
  // The object of an earlier start-up goes first: it unloads the vendor library, which the new
  // one loads again. Sends that run meanwhile are dropped.
  std::unique_ptr<CanDriverImplementation> old;
  {
    synchronization::Lock lock(implementationMutex);
    sending = false;
    old = std::move(implementation);
  }
  retire(std::move(old));
  std::unique_ptr<CanDriverImplementation> fresh(factory(*this));
  if (!fresh) throw Exception(0, "Implementation factory has returned a null pointer");
  // The timeout is handed over only here, so a later setStopTimeout takes effect with the next
  // start-up.
  fresh->setStopTimeout(stopTimeoutMs);
  Driver::startupDriver();
  const int busSpeed = std::atoi(getOption(BusSpeedOptionName, true).c_str());
  // Only the exact text "true" selects service PC mode; "1" or "TRUE" gives false.
  servicePcMode = getOption(CanTavoServicePcOptionName, true) == "true";
  {
    // A failed start leaves the object for the next start-up or the destructor to free.
    synchronization::Lock lock(implementationMutex);
    implementation = std::move(fresh);
  }
  (void)implementation->startup(busSpeed);
  {
    // The implementation's startup runs without the lock, so a callback that sends during it
    // cannot deadlock. Its message is dropped, because sending turns true only after startup has
    // returned; if startup throws, it stays false.
    synchronization::Lock lock(implementationMutex);
    sending = true;
  }
  setActive();
}

void CanDriver::shutdownDriver() {
  if (!isActive()) return;
  setInactive();
  CanDriverImplementation* stopping = nullptr;
  {
    synchronization::Lock lock(implementationMutex);
    sending = false;
    stopping = implementation.get();
  }
  // Outside the lock: a callback that the stop waits for may itself send. Only a start-up
  // replaces the object, and start-up and shutdown are not called at the same time.
  if (stopping) stopping->shutdown();
  Driver::shutdownDriver();
}

std::list<CanFrame*> CanDriver::splitUtpMessage(int level, const std::string& address, const Utp20Message* message,
                                                bool broadcast) const {
  uint32_t identifier;
  if (broadcast) {
    identifier = CanTavoIdentifier::broadcast(servicePcMode);
  } else {
    unsigned int device = 0;
    // Reading stops at the "#": "01234#2" gives 0x1234, and the UTP address does not enter the
    // identifier. Text without leading hex digits leaves device 0.
    std::sscanf(address.c_str(), "%x", &device);
    identifier = CanTavoIdentifier::unicast(servicePcMode, device);
  }
  std::list<CanFrame*> frames;
  for (const CanFrame& frame : UtpCanSegmenter::split(level, *message, identifier)) frames.push_back(new CanFrame(frame));
  return frames;
}

void CanDriver::send(int level, const std::string& address, const Utp20Message* message, bool broadcast) const {
  // Takes ownership first, so the message is freed on every way out, including a drop or an
  // exception while it is being cut.
  std::unique_ptr<const Utp20Message> owned(message);
  if (!message) return;
  std::list<std::unique_ptr<CanFrame>> frames;
  for (CanFrame* frame : splitUtpMessage(level, address, message, broadcast)) frames.emplace_back(frame);
  // Never started, stopped or restarting: there is no bus to send on, and the message is dropped.
  synchronization::Lock lock(implementationMutex);
  if (!sending || !implementation) return;
  // One lock spans all frames of a message, so messages sent from two threads cannot mix their
  // frames on the way to the implementation.
  for (auto& frame : frames) implementation->sendFrame(*frame);
}

void CanDriver::sendMessage(int level, const std::string& address, const Utp20Message* message) const {
  send(level, address, message, false);
}

void CanDriver::sendBroadcastMessage(int level, const Utp20Message* message) const { send(level, "", message, true); }

void CanDriver::canReceptionCallback(const CanFrame& frame) {
  synchronization::Lock lock(receptionMutex);
  // This listener sees every frame, before the checks below discard remote, error and 11-bit ones.
  rawCanDebugListener.call(frame);
  if (frame.frameKind != CanFrame::DATA_FRAME || !frame.extended) return;
  const auto msgType = static_cast<int>(CanTavoIdentifier::msgType(frame.identifier));
  const auto recClass = static_cast<int>(CanTavoIdentifier::recClass(frame.identifier));
  const auto devAddr = static_cast<int>(CanTavoIdentifier::devAddr(frame.identifier));
  canTavoDebugListener.call(frame, msgType, recClass, devAddr);
  if (!CanTavoIdentifier::isFromSensor(frame.identifier, servicePcMode)) return;
  auto& recombiner = recombiners[devAddr];
  // Made on the first frame of a device and kept, so interleaved frames of several sensors are
  // assembled apart. The cast is needed here because Owner is a private base, which make_unique
  // could not convert to.
  if (!recombiner) recombiner = std::make_unique<Recombiner>(static_cast<Recombiner::Owner&>(*this), devAddr);
  recombiner->processPartialFrame(frame);
}

void CanDriver::recombinerStatus(const CanFrame& frame, UtpCanTavoRecombinerStatus status) {
  utpCanTavoDebugListener.call(frame, status);
}

void CanDriver::utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) {
  char address[32];
  // Pads the device address to five digits, the form the address pattern expects: device 0x1234
  // and sender 1 give "01234#1".
  std::snprintf(address, sizeof address, "%5.5x#%d", static_cast<unsigned>(deviceAddress), message->getSender());
  if (level == 0 && ScanAnswers::isAnswer(*message)) {
    // A scan answer ends here: it is recorded and freed, and never reaches a Sensor's callback or
    // mailbox.
    notifyDebugListener(0, address, message);
    scanAnswers.record(address);
    delete message;
    return;
  }
  dispatchMessage(level, address, message);
}

std::list<std::string> CanDriver::performAddressScan(void* /*context*/, FoundCallback /*callback*/) const {
  // Must come before the broadcast, since answers arrive on the forwarding thread and may do so
  // before this thread sleeps.
  scanAnswers.begin();
  sendBroadcastMessage(0, new utp::UtpBroadcastRequestMessage(1, 252));
  // The caller is blocked for the whole wait, however many sensors answer.
  threads::Thread::sleep(scanWaitMs);
  return scanAnswers.collect();
}

// Touches no recombiner, so it does without receptionMutex.
void CanDriver::canErrorConditionCallback(const CanErrorCondition& condition) {
  rawCanErrorListener.call(condition);
}

// The listener runs with receptionMutex held, so a slow one holds up the frames that follow.
void CanDriver::setRawCanDebugListener(RawCanDebugListener listener, void* userData) {
  rawCanDebugListener.set(listener, userData);
}
void CanDriver::clearRawCanDebugListener() { rawCanDebugListener.clear(); }
void CanDriver::setRawCanErrorListener(RawCanErrorListener listener, void* userData) {
  rawCanErrorListener.set(listener, userData);
}
void CanDriver::clearRawCanErrorListener() { rawCanErrorListener.clear(); }
void CanDriver::setCanTavoDebugListener(CanTavoDebugListener listener, void* userData) {
  canTavoDebugListener.set(listener, userData);
}
void CanDriver::clearCanTavoDebugListener() { canTavoDebugListener.clear(); }
void CanDriver::setUtpCanTavoDebugListener(UtpCanTavoDebugListener listener, void* userData) {
  utpCanTavoDebugListener.set(listener, userData);
}
void CanDriver::clearUtpCanTavoDebugListener() { utpCanTavoDebugListener.clear(); }

} // namespace zent::drivers::can
