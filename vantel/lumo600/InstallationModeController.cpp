/*
 * Runs the sensors' installation mode and passes their pictures, register values and debug data to
 * the sinks. enableInstallationMode sends the enable request and, with re-triggering on, enters
 * the controller in a set that one request thread per process works through, repeating the
 * request. Static handlers take in the pictures; firePictureCallback assembles them and counts
 * them against the limits. At a limit it enters the controller in the stopping set, and the thread
 * sends the disable request. requestMutex guards the sets and the thread pointer, runMutex a
 * controller's run state, debugMutex its debug data assembly.
 */
#include "vantel/lumo600/InstallationModeController.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/TimeSource.h"
#include "vantel/utp/UtpDataSourceMessages.h"
#include "vantel/utp/UtpInstallationModeMessages.h"
#include "vantel/utp/UtpPictureTransferMessages.h"

namespace zent::lumo600 {

using namespace utp;
using synchronization::Lock;
using Controllers = std::set<InstallationModeController*>;

// Guards the static members below. The sets hold plain pointers, so a controller has to be out of
// all three before it is destroyed; leaveRequestThread sees to that.
synchronization::Mutex InstallationModeController::requestMutex;
InstallationModeController::RequestThread* InstallationModeController::requestThread = nullptr;
Controllers InstallationModeController::runningSensors;
Controllers InstallationModeController::stoppingSensors;
// Controllers that the request thread is calling just now without holding requestMutex. Being
// listed here keeps their destructor waiting.
Controllers InstallationModeController::passSensors;
// Threads that ended by themselves. A thread cannot join or delete itself, so reapEndedThreads
// does it later from another one.
std::vector<InstallationModeController::RequestThread*> InstallationModeController::endedThreads;

namespace {

constexpr uint8_t modeType = 'Y';
constexpr uint8_t modeVersion = 0x20;
constexpr uint8_t debugVersion = 0x21;
constexpr uint8_t pictureType = 'P';
constexpr int endedThreadJoinMs = 1000;
constexpr int destructorPollMs = 100;
constexpr int threadEndPollMs = 10;
constexpr uint32_t debugPieceLength = UtpSensorDataTransferMessage::maxPartLength;
// Each record begins with a source id of 4 bytes, a status of 1 and a size of 4.
constexpr uint64_t debugRecordHeader = 9;

bool hasCodes(const Utp20Message& message, uint8_t type, uint8_t version, uint8_t command) {
  return message.getType() == type && message.getVersion() == version && message.getCommand() == command;
}

// Null when the object behind base is not an installation mode controller; the handlers then drop
// the message.
InstallationModeController* controllerOf(Lumo600Base* base) {
  return dynamic_cast<InstallationModeController*>(base);
}

// Least significant byte first, whatever the host's own order: the bytes 2C 01 00 00 give 300.
uint32_t readU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Brings 8-bit pixels to 16 bits, so that both pixel widths share firePictureCallback and one
// buffer.
template <size_t N>
void widen(const uint8_t (&bytes)[N], uint16_t* pixels) {
  for (size_t i = 0; i < N; ++i) pixels[i] = widenPixel(bytes[i]);
}

// Ends a request thread that still runs when the library goes, before the sets it uses.
struct RequestThreadReaper {
  ~RequestThreadReaper();
};

} // namespace

// Request thread and registries.

int InstallationModeController::RequestThread::execute() {
  // Counts sleeps and not elapsed time, so slow exchanges lengthen the period between re-triggers.
  int ticks = 0;
  while (!isTerminated()) {
    sleep(tickMs);
    if (++ticks >= ticksPerRetrigger) {
      // Re-triggers go out without requestMutex, so that a receive thread that registers a stop
      // meanwhile is not held up behind these exchanges.
      std::vector<InstallationModeController*> pass;
      {
        // Copying the set and entering the pass set happen under one lock. Otherwise a controller
        // could leave the running set and be destroyed in between, while its pointer is still in
        // pass.
        Lock lock(requestMutex);
        pass.assign(runningSensors.begin(), runningSensors.end());
        passSensors.insert(pass.begin(), pass.end());
      }
      for (InstallationModeController* controller : pass) {
        bool running = false;
        {
          // Checked again for each controller, because the exchanges before it take time and it
          // may have been unregistered since the copy was made.
          Lock lock(requestMutex);
          running = runningSensors.count(controller) != 0;
        }
        if (running) controller->noteRetriggerAnswer(controller->continueInstallationMode(), true);
      }
      {
        Lock lock(requestMutex);
        for (InstallationModeController* controller : pass) passSensors.erase(controller);
      }
      ticks = 0;
    }
    // Stops are served on every tick, re-triggers only once in ticksPerRetrigger ticks.
    std::vector<InstallationModeController*> stops;
    {
      Lock lock(requestMutex);
      stops.assign(stoppingSensors.begin(), stoppingSensors.end());
      passSensors.insert(stops.begin(), stops.end());
    }
    // Called without requestMutex, which disableInstallationMode takes itself and which must not
    // stay locked for the length of an exchange.
    for (InstallationModeController* controller : stops) (void)controller->disableInstallationMode();
    Lock lock(requestMutex);
    // Only the stops done here leave: one registered during this pass waits for the next.
    for (InstallationModeController* controller : stops) {
      stoppingSensors.erase(controller);
      passSensors.erase(controller);
    }
    // The check and the clearing of requestThread share one lock with registerSensor. A controller
    // is thus either seen here, and the thread goes on, or it finds a null pointer and starts a
    // new thread; none is left in a set without a thread.
    if (runningSensors.empty() && stoppingSensors.empty()) {
      requestThread = nullptr;
      endedThreads.push_back(this);
      return 0;
    }
  }
  Lock lock(requestMutex);
  if (requestThread == this) requestThread = nullptr;
  return 0;
}

// The insertion and the start of the thread are one step under the lock, so two callers cannot
// start two threads. Entering a controller twice leaves one entry.
void InstallationModeController::registerSensor(Controllers& set, InstallationModeController* controller) {
  {
    Lock lock(requestMutex);
    set.insert(controller);
    if (requestThread == nullptr) {
      requestThread = new RequestThread;
      requestThread->start();
    }
  }
  // Runs after the lock is released, because it takes requestMutex itself and may wait for a
  // thread to end.
  reapEndedThreads();
}

void InstallationModeController::registerRunningSensor(InstallationModeController* controller) {
  registerSensor(runningSensors, controller);
}

void InstallationModeController::registerStoppingSensor(InstallationModeController* controller) {
  registerSensor(stoppingSensors, controller);
}

void InstallationModeController::unregisterRunningSensor(InstallationModeController* controller) {
  Lock lock(requestMutex);
  runningSensors.erase(controller);
}

// All three sets count: a controller that has left the running set may still have a stop pending
// or be in the middle of a call by the request thread.
bool InstallationModeController::isSensorInUse(InstallationModeController* controller) {
  Lock lock(requestMutex);
  return runningSensors.count(controller) != 0 || stoppingSensors.count(controller) != 0 ||
         passSensors.count(controller) != 0;
}

// A thread that has ended itself has left requestMutex behind it, so the join is short.
void InstallationModeController::reapEndedThreads() {
  std::vector<RequestThread*> ended;
  {
    Lock lock(requestMutex);
    // Taking the whole list out lets the joins run without the lock, and no second caller can join
    // or delete the same thread.
    ended.swap(endedThreads);
  }
  for (RequestThread* thread : ended) {
    if (thread->waitFor(endedThreadJoinMs)) {
      delete thread;
    } else {
      // Not ended in time, so the thread goes back on the list for a later call.
      Lock lock(requestMutex);
      endedThreads.push_back(thread);
    }
  }
}

namespace {

RequestThreadReaper::~RequestThreadReaper() {
  InstallationModeController::shutdownRequestThread();
}

// Defined after the static sets and the mutex in the same source, so it is destroyed before them.
RequestThreadReaper reaper;

} // namespace

void InstallationModeController::shutdownRequestThread() {
  RequestThread* running = nullptr;
  {
    Lock lock(requestMutex);
    running = requestThread;
    if (running != nullptr) running->terminate();
  }
  if (running != nullptr && running->waitFor(endedThreadJoinMs + tickMs)) delete running;
  reapEndedThreads();
}

// Construction.

InstallationModeController::InstallationModeController(drivers::Sensor& sensor)
    : Lumo600Base(sensor), currentPicture(0, 0, pixelBuffer, false) {
  auto& handlers = getSpontaneousHandlers();
  handlers.registerHandler(pictureType, 0x30, handleSpontaneousPictureMessage30);
  handlers.registerHandler(pictureType, 0x31, handleSpontaneousPictureMessage31);
  handlers.registerHandler(pictureType, 0x32, handleSpontaneousPictureMessage32);
  handlers.registerHandler(modeType, debugVersion, handleSpontaneousDebugDataMessage);
  // Its reply is never examined: a silent sensor costs one time-out, not one per retry.
  registerNoRetryMessage(modeType, 0x20, 'd');
}

// Once this controller is out of the sets, the request thread gets up to threadEndWaitMs to notice
// that they are empty and to end.
InstallationModeController::~InstallationModeController() {
  leaveRequestThread();
  RequestThread* current = nullptr;
  {
    Lock lock(requestMutex);
    current = requestThread;
  }
  if (current != nullptr) {
    // Another controller may keep the thread alive; then this wait times out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(threadEndWaitMs);
    for (;;) {
      {
        Lock lock(requestMutex);
        // A null pointer or another thread here means that the one seen above is no longer the
        // current one.
        if (requestThread != current) break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      threads::Thread::sleep(threadEndPollMs);
    }
  }
  reapEndedThreads();
}

// A pending stop is left in its set and waited for, so the disable request still goes out. This
// must not be called on the request thread, which would then wait for its own pass to end.
void InstallationModeController::leaveRequestThread() {
  unregisterRunningSensor(this);
  while (isSensorInUse(this)) threads::Thread::sleep(destructorPollMs);
}

// Installation mode.

uint8_t InstallationModeController::typeCode(int type) {
  static constexpr uint8_t codes[] = {'F', 'D', 'A', 'f', 'd', 'a'};
  return type >= 0 && type < static_cast<int>(sizeof codes) ? codes[type] : 'F';
}

int InstallationModeController::sendEnableRequest(uint8_t code, uint32_t limit, uint32_t time) {
  // The registers are copied so that runMutex is free during the exchange; firePictureCallback
  // needs it for pictures that arrive meanwhile.
  RegisterSet set{};
  {
    Lock lock(runMutex);
    set = registers;
  }
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpEnableInstallationModeRequestMessage(getUtpAddress(), 0, TypedEnum<__inst_mode, unsigned char>(code), limit,
                                                  time, static_cast<uint8_t>(set.count), set.numbers),
      getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  return hasCodes(*reply, modeType, modeVersion, 'E') ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
}

// Stores the run's settings before the request goes out, since the first picture may arrive before
// the reply has been handled. With re-triggering on, the limits are kept by the host in
// firePictureCallback; without it, they also go to the sensor.
int InstallationModeController::enableInstallationMode(int newType, void* newContext, StateCallback newState,
                                                       ProgressCallback newProgress, unsigned int newPictureLimit,
                                                       uint64_t newTimeLimit) {
  bool withRetrigger = true;
  {
    Lock lock(runMutex);
    // A picture of a single part fills only its own share of the buffer. Clearing it keeps pixels
    // of an earlier run out of the rest.
    std::fill(std::begin(pixelBuffer), std::end(pixelBuffer), uint16_t{0});
    context = newContext;
    stateCallback = newState;
    progressCallback = newProgress;
    pictureLimit = newPictureLimit;
    timeLimit = newTimeLimit;
    type = newType;
    active = true;
    firstTimestamp = 0;
    delivered = 0;
    withRetrigger = retrigger;
    // Called before the request is sent, so true does not yet mean that the sensor has answered.
    // The callback runs under runMutex and must not wait for a thread that needs this lock.
    if (stateCallback != nullptr) stateCallback(context, true);
  }
  if (withRetrigger) {
    // The first enable is the same request as the later re-triggers, and the request thread takes
    // over only after the sensor has accepted it.
    const int result = continueInstallationMode();
    if (result == SENSOR_OK) registerRunningSensor(this);
    noteRetriggerAnswer(result, false);
    return result;
  }
  return sendEnableRequest(typeCode(newType), newPictureLimit, static_cast<uint32_t>(newTimeLimit));
}

// Asks for a further retriggerPictureLimit pictures with a time of 0 instead of passing on the
// run's own limits. The stored type is read under the lock, the request is sent outside it.
int InstallationModeController::continueInstallationMode() {
  int stored = Full16;
  {
    Lock lock(runMutex);
    stored = type;
  }
  return sendEnableRequest(typeCode(stored), retriggerPictureLimit, 0);
}

int InstallationModeController::disableInstallationMode() {
  // Comes first so that later re-trigger rounds pass this sensor over and do not enable it again.
  unregisterRunningSensor(this);
  {
    // The callback hears of the end once: the pointers are cleared under the same lock, and a run
    // that ended at a limit has cleared them already.
    Lock lock(runMutex);
    if (stateCallback != nullptr) stateCallback(context, false);
    context = nullptr;
    stateCallback = nullptr;
    progressCallback = nullptr;
  }
  // Its reply is not examined, so it is not waited for: the connection's other sensors need not
  // wait behind a silent one, and a late reply is drained by the next exchange.
  delete sendAndGetApplReply(new UtpDisableInstallationModeRequestMessage(getUtpAddress(), 0), getUtpTimeout(), 0,
                             true);
  // One tick passes between the request and the signal to those waiting in
  // waitForInstallationModeEnd.
  threads::Thread::sleep(tickMs);
  endEvent.signal();
  return SENSOR_OK;
}

// unansweredSince keeps the time of the first silent re-trigger: silence at 5000 and again at 7000
// leaves 5000. An unexpected reply also sets it back to 0, because the sensor did answer.
void InstallationModeController::noteRetriggerAnswer(int result, bool retriggered) {
  Lock lock(runMutex);
  if (result != SENSOR_NO_REPLY) {
    unansweredSince = 0;
  } else if (retriggered && unansweredSince == 0) {
    // A failed enable is its caller's to report; only a re-trigger tells that a running sensor fell silent.
    unansweredSince = std::max<uint64_t>(utilities::TimeSource::getInstance()->currentTime(), 1);
  }
}

uint64_t InstallationModeController::getRetriggerUnansweredSince() {
  Lock lock(runMutex);
  return unansweredSince;
}

void InstallationModeController::enableInstallationModeRetrigger() {
  Lock lock(runMutex);
  retrigger = true;
}

void InstallationModeController::disableInstallationModeRetrigger() {
  Lock lock(runMutex);
  retrigger = false;
}

// Refused while active is set, so one run keeps one register set. The numbers come in ascending
// order without duplicates, and those beyond maxRegisters are left out.
bool InstallationModeController::setInstallationModeRegisterSet(const std::set<uint16_t>& numbers) {
  Lock lock(runMutex);
  if (active) return false;
  registers.count = 0;
  for (uint16_t number : numbers) {
    if (registers.count == maxRegisters) break;
    registers.numbers[registers.count++] = number;
  }
  return true;
}

bool InstallationModeController::waitForInstallationModeEnd(int milliseconds) {
  return endEvent.waitFor(milliseconds);
}

// The callbacks are called only under runMutex. Once this returns to another thread, none of them
// is still running, and the context may be released.
void InstallationModeController::discardCallbacks() {
  Lock lock(runMutex);
  context = nullptr;
  stateCallback = nullptr;
  progressCallback = nullptr;
}

// Fetches one picture as two chained messages, distance first and amplitude second. pixels needs
// room for twice pixelsPerSubPicture values.
int InstallationModeController::singleShot(uint32_t& pictureNumber, uint64_t& timestamp, uint16_t* pixels) {
  std::unique_ptr<Utp20Message> first(sendAndGetApplReply(new UtpSinglePictureRequestMessage(getUtpAddress(), 0),
                                                          fixedTimeout(singleShotTimeoutMs), 2, true));
  // A first message without its successor counts as no reply, since half a picture is of no use to
  // the caller.
  if (!first || !first->hasNextMessage()) return SENSOR_NO_REPLY;
  const auto* second = static_cast<const Utp20Message*>(first->getNextMessage());
  if (!UtpSinglePictureResponseMessage::isMatchingClass(first.get()) ||
      !UtpSinglePictureResponseMessage::isMatchingClass(second)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpSinglePictureResponseMessage firstHalf(first.get());
  const UtpSinglePictureResponseMessage secondHalf(second);
  uint32_t number = 0;
  uint64_t time = 0;
  px_val distance[pixelsPerSubPicture];
  px_val amplitude[pixelsPerSubPicture];
  if (!firstHalf.getPicNumber(number) || !firstHalf.getTimestamp(time) || !firstHalf.getPixels(distance) ||
      !secondHalf.getPixels(amplitude)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  // The outputs are written only here, after both halves were read, so a failure leaves the
  // caller's values as they were.
  pictureNumber = number;
  timestamp = time;
  std::copy(std::begin(distance), std::end(distance), pixels);
  std::copy(std::begin(amplitude), std::end(amplitude), pixels + pixelsPerSubPicture);
  return SENSOR_OK;
}

// The reply must bear the expected command code and an empty payload; anything else is unexpected.
int InstallationModeController::modeRequest(Utp20Message* request, uint8_t answer) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(request, getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  return hasCodes(*reply, modeType, modeVersion, answer) && reply->getPayloadLen() == 0 ? SENSOR_OK
                                                                                         : SENSOR_UNEXPECTED_REPLY;
}

int InstallationModeController::enableTestrideMode() {
  return modeRequest(new UtpEnableTestrideModeRequestMessage(getUtpAddress(), 0), 'L');
}

int InstallationModeController::disableTestrideMode() {
  return modeRequest(new UtpDisableTestrideModeRequestMessage(getUtpAddress(), 0), 'M');
}

// Picture transfer.

void InstallationModeController::firePictureCallback(uint8_t subPictureNumber, uint8_t subPictureTotal,
                                                     char subPictureType, uint32_t pictureNumber, uint64_t timestamp,
                                                     const uint16_t* pixels) {
  uint16_t first = 0;
  // A 'B' part numbered outside the picture is dropped whole.
  if (!subPictureFirstPixel(TypedEnum<__sub_pic_type, unsigned char>(static_cast<unsigned char>(subPictureType)),
                            subPictureNumber, first)) {
    return;
  }
  bool ended = false;
  {
    // Held from the copy to the callbacks, so the buffer, the counters and the callback pointers
    // change together.
    Lock lock(runMutex);
    std::copy(pixels, pixels + pixelsPerSubPicture, pixelBuffer + first);
    // The last part counts only if the part before it had the same picture number. If part 1 of
    // picture 7 is lost, lastPictureNumber is still 6 when part 2 arrives, and the picture is not
    // delivered.
    const bool complete =
        subPictureTotal == 1 || (subPictureNumber == subPictureTotal && pictureNumber == lastPictureNumber);
    if (!complete) {
      lastPictureNumber = pictureNumber;
      return;
    }
    // currentPicture was given pixelBuffer at construction, so only its number and timestamp are
    // set here.
    currentPicture.setPictureNumber(pictureNumber);
    currentPicture.setTimestamp(timestamp);
    // Pictures still arriving after the limit are assembled but not delivered.
    if (!active) return;
    // The sinks get the count before this picture, so the first one of a run has index 0.
    pushPictureToSinks(&currentPicture, delivered, pictureLimit);
    ++delivered;
    uint64_t elapsed = 0;
    // The time limit is measured between sensor timestamps, not by the host's clock, and starts
    // with the first delivered picture, whose elapsed time is 0.
    if (delivered == 1) {
      firstTimestamp = timestamp;
    } else {
      elapsed = timestamp - firstTimestamp;
    }
    // A limit of 0 means no limit. With a pictureLimit of 3, the third picture is still delivered
    // and then ends the run.
    ended = (pictureLimit != 0 && delivered >= pictureLimit) || (timeLimit != 0 && elapsed >= timeLimit);
    if (ended) {
      // Signalled before the request thread has sent the disable request; disableInstallationMode
      // signals once more after it.
      endEvent.signal();
      if (stateCallback != nullptr) stateCallback(context, false);
      context = nullptr;
      stateCallback = nullptr;
      progressCallback = nullptr;
      // Clearing active here makes sure that the following picture cannot end the run a second
      // time.
      active = false;
    } else if (progressCallback != nullptr) {
      progressCallback(context, static_cast<int32_t>(delivered), static_cast<int32_t>(pictureLimit), elapsed,
                       timeLimit);
    }
  }
  // Outside the run lock: requestMutex is never taken inside it.
  if (ended) registerStoppingSensor(this);
}

void InstallationModeController::fireRegisterValuesCallback(uint32_t pictureNumber, uint64_t timestamp,
                                                            uint16_t count, const uint16_t* numbers,
                                                            const uint16_t* values) {
  // The record lives only for the duration of this call, so its address must not be kept beyond
  // it.
  RegisterValues record(pictureNumber, timestamp, count, numbers, values);
  pushRegisterValuesToSinks(&record, 0, 0);
}

// Register values ride on the last part; more pairs than a record holds, or pairs that the
// payload lacks, give none.
void InstallationModeController::registerStepOf(uint8_t number, uint8_t total, uint32_t pictureNumber,
                                                uint64_t timestamp, uint16_t count, const _reg* pairs,
                                                uint16_t held) {
  // held is the number of pairs really read from the payload. A mismatch means that the tail of
  // pairs was never filled.
  if (number != total || count == 0 || count > RegisterValues::maxRegisters || held != count) return;
  uint16_t numbers[RegisterValues::maxRegisters];
  uint16_t values[RegisterValues::maxRegisters];
  for (uint16_t i = 0; i < count; ++i) {
    numbers[i] = pairs[i].regNo;
    values[i] = pairs[i].value;
  }
  fireRegisterValuesCallback(pictureNumber, timestamp, count, numbers, values);
}

namespace {

// Header, pixels and register pairs of one picture message; false when the header or the
// pixels are not wholly in the payload.
template <typename Message>
struct PictureHeader {
  uint8_t number = 0;
  uint8_t total = 0;
  TypedEnum<__sub_pic_type, unsigned char> type;
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  uint8_t registerCount = 0;
  _reg pairs[RegisterValues::maxRegisters];
  // Only the first held entries of pairs are set; the rest are uninitialised.
  uint16_t held = 0;

  bool read(const Message& message) {
    if (!message.getSubPicNo(number) || !message.getSubPicTotal(total) || !message.getSubPicType(type) ||
        !message.getPicNumber(pictureNumber) || !message.getTimestamp(timestamp)) {
      return false;
    }
    // Missing register values do not reject the picture: the count or held stays 0, and
    // registerStepOf then sends nothing.
    if (message.getNumRegisters(registerCount)) {
      if (!message.getRegisters(pairs, RegisterValues::maxRegisters, &held)) held = 0;
    }
    return true;
  }
};

} // namespace

// Takes one sub-picture with 16-bit pixels. The message is read completely before anything is
// passed on, so a truncated one leaves the assembly untouched.
void InstallationModeController::handleSpontaneousPictureMessage30(Lumo600Base* base, const Utp20Message* message) {
  InstallationModeController* controller = controllerOf(base);
  if (controller == nullptr || !UtpSingleSubPictureTransferMessage::isMatchingClass(message)) return;
  const UtpSingleSubPictureTransferMessage picture(message);
  PictureHeader<UtpSingleSubPictureTransferMessage> header;
  px_val pixels[pixelsPerSubPicture];
  if (!header.read(picture) || !picture.getPixels(pixels)) return;
  controller->firePictureCallback(header.number, header.total, static_cast<char>(header.type.getValue()),
                                  header.pictureNumber, header.timestamp, pixels);
  // Follows the picture, so the sinks get the pixels first. The values are pushed whether or not a
  // run is active.
  controller->registerStepOf(header.number, header.total, header.pictureNumber, header.timestamp,
                             header.registerCount, header.pairs, header.held);
}

void InstallationModeController::handleSpontaneousPictureMessage31(Lumo600Base* base, const Utp20Message* message) {
  InstallationModeController* controller = controllerOf(base);
  if (controller == nullptr || !UtpShortSingleSubPictureTransferMessage::isMatchingClass(message)) return;
  const UtpShortSingleSubPictureTransferMessage picture(message);
  PictureHeader<UtpShortSingleSubPictureTransferMessage> header;
  uint8_t bytes[pixelsPerSubPicture];
  if (!header.read(picture) || !picture.getPixels(bytes)) return;
  uint16_t pixels[pixelsPerSubPicture];
  // From here on the picture takes the same path as one with 16-bit pixels.
  widen(bytes, pixels);
  controller->firePictureCallback(header.number, header.total, static_cast<char>(header.type.getValue()),
                                  header.pictureNumber, header.timestamp, pixels);
  controller->registerStepOf(header.number, header.total, header.pictureNumber, header.timestamp,
                             header.registerCount, header.pairs, header.held);
}

void InstallationModeController::handleSpontaneousPictureMessage32(Lumo600Base* base, const Utp20Message* message) {
  InstallationModeController* controller = controllerOf(base);
  if (controller == nullptr || !UtpShortDoubleSubPictureTransferMessage::isMatchingClass(message)) return;
  const UtpShortDoubleSubPictureTransferMessage picture(message);
  PictureHeader<UtpShortDoubleSubPictureTransferMessage> header;
  uint8_t distance[pixelsPerSubPicture];
  uint8_t amplitude[pixelsPerSubPicture];
  // Both halves are read before either is passed on; otherwise a truncated message would leave a
  // new distance part beside an old amplitude part.
  if (!header.read(picture) || !picture.getPixelsSubPic1(distance) || !picture.getPixelsSubPic2(amplitude)) return;
  uint16_t pixels[pixelsPerSubPicture];
  widen(distance, pixels);
  // The one message is replayed as parts 1 and 2 of 2. The first call stores the picture number
  // that the second needs to complete the picture.
  controller->firePictureCallback(1, 2, 'D', header.pictureNumber, header.timestamp, pixels);
  // The array can be used again because firePictureCallback has already copied the distance
  // pixels.
  widen(amplitude, pixels);
  controller->firePictureCallback(2, 2, 'A', header.pictureNumber, header.timestamp, pixels);
  controller->registerStepOf(header.number, header.total, header.pictureNumber, header.timestamp,
                             header.registerCount, header.pairs, header.held);
}

// Debug data.

int InstallationModeController::listDebugDataSources(std::list<DataSourceInfo>& sources) {
  std::bitset<1024> received;
  return _listDebugDataSources(sources, received);
}

int InstallationModeController::_listDebugDataSources(std::list<DataSourceInfo>& sources,
                                                      std::bitset<1024>& received) {
  // The follow-up responses are read before any other exchange can drain them.
  AccessHold hold(*this);
  std::unique_ptr<Utp20Message> response(
      sendAndGetServiceReply(new UtpDataSourceListRequestMessage(getUtpAddress(), 0), getUtpTimeout(), 1, true));
  if (!response) return SENSOR_NO_REPLY;
  if (!UtpDataSourceListResponseMessage::isMatchingClass(response.get())) return SENSOR_UNEXPECTED_REPLY;
  // The caller's list is replaced only once a valid first response is there. Errors after this
  // point leave the entries gathered so far.
  sources.clear();
  int result = SENSOR_OK;
  uint8_t expectedTotal = 0;
  // The access mutex is held throughout: a sensor that never sends the last response, or
  // numbers one twice, ends the listing instead of keeping the caller.
  std::bitset<256> seen;
  for (size_t responses = 1;; ++responses) {
    const UtpDataSourceListResponseMessage entry(response.get());
    uint8_t index = 0;
    uint8_t total = 0;
    if (!entry.getIndex(index) || !entry.getTotal(total)) return SENSOR_INCONSISTENT_REPLY;
    if (seen.test(index)) return SENSOR_UNEXPECTED_REPLY;
    seen.set(index);
    // The first total is the measure for the rest. A response with another total adds no entry but
    // does not stop the listing, which then returns SENSOR_INCONSISTENT_REPLY at its end.
    if (expectedTotal == 0) expectedTotal = total;
    if (total != expectedTotal) {
      result = SENSOR_INCONSISTENT_REPLY;
    } else {
      uint32_t id = 0;
      uint32_t maxSize = 0;
      uint8_t nameLength = 0;
      // Large enough for any length that the 8-bit nameLength can announce.
      uint8_t name[255];
      uint16_t copied = 0;
      // An entry whose fields or announced name bytes are cut off is no entry at all.
      if (!entry.getId(id) || !entry.getMaxSize(maxSize) || !entry.getNameLen(nameLength) ||
          !entry.getName(name, nameLength, &copied) || copied != nameLength) {
        return SENSOR_UNEXPECTED_REPLY;
      }
      // Lets the caller see gaps: if only responses 1 and 3 of 3 arrive, the listing ends at 3
      // with bit 2 clear.
      received.set(index);
      sources.emplace_back(static_cast<int>(id), std::string(reinterpret_cast<const char*>(name), copied),
                           static_cast<int>(maxSize));
    }
    // The response whose index equals its own total is the last one.
    if (index == total) return result;
    // Checked before the next wait, so at most maxListResponses responses are taken.
    if (responses == maxListResponses) return SENSOR_UNEXPECTED_REPLY;
    // Follow-ups arrive without a new request, so they are received directly, each with its own
    // time-out.
    response.reset(getSensor()->receiveMessage(serviceLevel, fixedTimeout(FixedTimeouts::followUpPartMs)));
    if (!response) return SENSOR_INCOMPLETE_REPLY;
    if (!UtpDataSourceListResponseMessage::isMatchingClass(response.get())) return SENSOR_INCONSISTENT_REPLY;
  }
}

// For callers that do not need the selection reported back by the sensor; the result code is the
// same.
int InstallationModeController::selectDebugDataSources(const std::list<DataSourceSelector>& selectors) {
  std::list<DataSourceSelector> answer;
  return selectDebugDataSources(selectors, answer);
}

int InstallationModeController::selectDebugDataSources(const std::list<DataSourceSelector>& selectors,
                                                       std::list<DataSourceSelector>& answer) {
  // A longer list would lose its tail in the request, or its count in 8 bits.
  if (selectors.size() > maxSelectors) return SENSOR_ERROR;
  std::vector<_selector> wire;
  for (const DataSourceSelector& selector : selectors) {
    wire.push_back(_selector{static_cast<uint32_t>(selector.getSourceId()), static_cast<uint8_t>(selector.isEnabled() ? 1 : 0),
                             static_cast<uint32_t>(selector.getNotificationFlags())});
  }
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpSelectDataSourcesRequestMessage(getUtpAddress(), 0, static_cast<uint8_t>(wire.size()), wire.data()),
      getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpSelectDataSourcesResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() == 0) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpSelectDataSourcesResponseMessage response(reply.get());
  uint8_t count = 0;
  // Gathered apart and swapped in at the end, so answer stays unchanged when a selector cannot be
  // read.
  std::list<DataSourceSelector> held;
  if (!response.getSelectorCount(count)) return SENSOR_UNEXPECTED_REPLY;
  for (uint16_t i = 0; i < count; ++i) {
    _selector selector{};
    if (!response.getSelectors(i, selector)) return SENSOR_UNEXPECTED_REPLY;
    // Only the value 1 counts as enabled.
    held.emplace_back(static_cast<int>(selector.sourceId), selector.enabled == 1,
                      static_cast<int>(selector.notificationFlags));
  }
  answer.swap(held);
  return SENSOR_OK;
}

void InstallationModeController::handleSpontaneousDebugDataMessage(Lumo600Base* base, const Utp20Message* message) {
  InstallationModeController* controller = controllerOf(base);
  if (controller == nullptr || !UtpSensorDataTransferMessage::isMatchingClass(message)) return;
  controller->handleDebugDataPiece(*message);
}

// Collects the numbered pieces of one picture's debug data and, when the last one arrives with
// none missing, splits the whole into records for the sinks.
void InstallationModeController::handleDebugDataPiece(const Utp20Message& message) {
  const UtpSensorDataTransferMessage piece(&message);
  uint8_t k = 0;
  uint8_t t = 0;
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  uint16_t length = 0;
  if (!piece.getIndex(k) || !piece.getTotal(t) || !piece.getPicNumber(pictureNumber) ||
      !piece.getTimestamp(timestamp) || !piece.getDataLen(length)) {
    return;
  }
  // Pieces that would reach outside the set's buffer, or whose data the message lacks.
  if (k == 0 || k > t || length > debugPieceLength) return;
  // The data is copied and checked before the lock is taken, so a truncated piece does not disturb
  // the set being assembled.
  uint8_t data[debugPieceLength];
  uint16_t copied = 0;
  if (!piece.getData(data, length, &copied) || copied != length) return;

  Lock lock(debugMutex);
  DebugDataAssembly& set = debugData;
  const size_t needed = size_t{t} * debugPieceLength;
  // The buffer only grows; its old content stays and is overwritten piece by piece.
  if (set.buffer.size() < needed) set.buffer.resize(needed, 0);
  // Pieces belong together when picture number and timestamp both match. 0 stands for no set, so a
  // piece with a 0 in either begins a new one.
  const bool sameSet = set.pictureNumber != 0 && set.pictureNumber == pictureNumber && set.timestamp != 0 &&
                       set.timestamp == timestamp;
  if (!sameSet) {
    set.pictureNumber = pictureNumber;
    set.timestamp = timestamp;
    // Forgets the pieces of the previous set, so they cannot make the new one look complete.
    for (unsigned i = 1; i <= t; ++i) set.received.reset(i);
  }
  set.received.set(k);
  // Pieces are numbered from 1 and have fixed places: piece 3 begins at 2 times debugPieceLength,
  // whatever the order of arrival.
  const size_t at = size_t{k - 1u} * debugPieceLength;
  std::memcpy(set.buffer.data() + at, data, length);
  // Only the last piece sets off the evaluation; if an earlier one is missing at that moment,
  // nothing is delivered.
  if (k != t) return;
  for (unsigned i = 1; i <= t; ++i) {
    if (!set.received.test(i)) return;
  }
  // The last piece may be shorter than the others, so the data ends after its real length and not
  // at the end of the buffer.
  const uint64_t end = at + length;
  uint64_t offset = 0;
  while (offset < end) {
    // With an end of 30, a first record of size 11 takes 20 bytes. The next header ends at 29, so
    // a size of 1 still fits and a size of 2 does not. The 64-bit offset keeps a huge size from
    // wrapping round.
    if (offset + debugRecordHeader > end) return;
    const uint8_t* record = set.buffer.data() + offset;
    const uint32_t source = readU32(record);
    const uint8_t status = record[4];
    const uint32_t size = readU32(record + 5);
    // A record running past the data ends the set's records.
    if (offset + debugRecordHeader + size > end) return;
    DebugData item(set.pictureNumber, set.timestamp, static_cast<int32_t>(source), status, static_cast<int32_t>(size),
                   set.buffer.data() + offset + debugRecordHeader);
    item.setSensorNo(message.getSender());
    // The item was given a pointer into the set's buffer, so debugMutex stays locked during the
    // push; another piece could otherwise overwrite or move the data.
    pushDebugDataToSinks(&item, 0, 0);
    offset += debugRecordHeader + size;
  }
}

} // namespace zent::lumo600
