/*
 * Carries requests to one sensor and brings back its replies, and hands messages that the sensor
 * sends unasked to registered handlers. The send methods lead down to doSendAndGetReply, which
 * does the sending, waiting and repeating under the Sensor's access mutex. On the way back, the
 * variants without "do" in their name pass the reply through acceptedReply, which checks the
 * sender and receiver addresses. The set filled in the constructor and a process-wide switch
 * together decide whether a request may be sent more than once. Spontaneous messages take a
 * separate path, through a handler table with a mutex of its own.
 */
#include "vantel/lumo600/Lumo600Base.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::lumo600 {

using synchronization::Lock;

namespace {

// Addresses from 240 to 255 count as PC ends, those below as sensors; acceptedReply relies on this
// split.
constexpr uint8_t firstPcAddress = 240;
// Counts the first sending too: a request goes out at most three times, not once plus three
// repeats.
constexpr int retriedAttempts = 3;
// The Sensor's address text is cut to this before the local name is parsed from it.
constexpr size_t maxParsedAddress = 100;

// Process-wide, false when the library is loaded.
std::atomic<bool> automaticRetriesDisabled{false};

} // namespace

// Handler table.

void Lumo600Base::SpontaneousHandlers::registerHandler(uint8_t type, uint8_t version, SpontaneousHandler handler) {
  Lock lock(mutex);
  // The key joins both codes, so 'U' (0x55) with version 0x20 gives 0x5520. The command is not
  // part of it: one handler receives every command of its type and version.
  table[makeTypeAndVersion(type, version)] = handler;
}

void Lumo600Base::SpontaneousHandlers::forward(const Utp20Message* message) {
  if (message == nullptr) return;
  // Stays locked while the handler runs, so a slow handler also delays registerHandler on other
  // threads.
  Lock lock(mutex);
  auto found = table.find(makeTypeAndVersion(message->getType(), message->getVersion()));
  // A null handler may be registered; it silences its type and version just as a missing entry
  // does.
  if (found != table.end() && found->second != nullptr) found->second(owner, message);
}

Lumo600Base::AccessHold::AccessHold(Lumo600Base& base) : lock(base.getSensor()->getAccessMutex()) {}

// Construction.

Lumo600Base::Lumo600Base(drivers::Sensor& sensor)
    : sensor(sensor), utpAddress(static_cast<uint8_t>(sensor.getUtpAddress())), spontaneousHandlers(this) {
  initializeNoRetryMessageHashSet();
  spontaneousHandlers.registerHandler('U', 0x20, handleSpontaneousWorkingModeMessage);
  // Comes last because a constructor that throws earlier never reaches the destructor, and the
  // hold would then have no matching letGo.
  sensor.hold();
}

// A Sensor that its driver released meanwhile goes here.
Lumo600Base::~Lumo600Base() { sensor.letGo(); }

void Lumo600Base::initializeNoRetryMessageHashSet() {
  static constexpr uint8_t neverRepeated[][3] = {
      {'C', 0x60, 'g'}, {'F', 0x20, 's'}, {'R', 0x20, 'g'}, {'p', 0x10, 'f'}, {'F', 0x20, 'g'},
      {'p', 0x10, 'p'}, {'S', 0x30, 'r'}, {'d', 0x10, 'p'}, {'d', 0x10, 'r'},
  };
  for (const auto& codes : neverRepeated) registerNoRetryMessage(codes[0], codes[1], codes[2]);
}

void Lumo600Base::registerNoRetryMessage(uint8_t type, uint8_t version, uint8_t command) {
  // The hash is cast to int32_t here and in automaticRetriesSupported alike; a different cast on
  // one side could make the lookup miss.
  noRetryHashes.insert(static_cast<int32_t>(Utp20Message::getTypeHash(type, version, command)));
}

bool Lumo600Base::automaticRetriesSupported(const Utp20Message* request) const {
  // Reads the request without a null test, so callers must have ruled out null first.
  return noRetryHashes.count(static_cast<int32_t>(request->getTypeHash())) == 0;
}

void Lumo600Base::enableAutomaticRetries() { automaticRetriesDisabled = false; }

void Lumo600Base::disableAutomaticRetries() { automaticRetriesDisabled = true; }

bool Lumo600Base::automaticRetriesAreDisabled() { return automaticRetriesDisabled; }

// Accessors.

void Lumo600Base::setUtpAddress(uint8_t address) {
  Lock lock(sensor.getAccessMutex());
  utpAddress = address;
}

void Lumo600Base::resetTimeoutParameters() {
  timeoutOffset = 0;
  timeoutFactor = 1.0f;
}

int Lumo600Base::determineTimeoutParameters() { return 1; }

void Lumo600Base::getName(char* buffer, int size) {
  // Must precede the subtraction below: a size of 0 would turn into a huge unsigned limit.
  if (buffer == nullptr || size <= 0) return;
  // getConnectionName is virtual and is told no size, so an override must also fit its text and
  // terminator into Utp20Message::capacity bytes.
  std::string connection(Utp20Message::capacity, '\0');
  getConnectionName(connection.data());
  connection.resize(std::strlen(connection.c_str()));
  const std::string name = std::to_string(utpAddress) + " @ " + connection;
  // One byte is kept for the terminator: with size 6, "5 @ abc" is cut to "5 @ a".
  const size_t copied = std::min(name.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, name.data(), copied);
  buffer[copied] = '\0';
}

void Lumo600Base::getConnectionName(char* buffer) {
  // The Sensor gives the connection key alone; the UTP address belongs to the name.
  const std::string name = sensor.getAddr() + "#" + std::to_string(sensor.getUtpAddress());
  // The extra byte copies the terminating zero.
  std::memcpy(buffer, name.c_str(), name.size() + 1);
}

void Lumo600Base::getLocalConnectionName(char* buffer) {
  std::strcpy(buffer, "?");
  std::string address = sensor.getAddr();
  if (const auto scheme = address.find("://"); scheme != std::string::npos) address.erase(0, scheme + 3);
  address = address.substr(0, address.find('#')).substr(0, maxParsedAddress);
  int a = 0, b = 0, c = 0, d = 0;
  (void)std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d);
  // What was read is not used: the local end is not known here.
  std::strcpy(buffer, "a.b.c.d");
}

// Exchange.

Utp20Message* Lumo600Base::doSendAndGetReply(int level, Utp20Message* request, int timeoutMs, int expectedParts,
                                             bool retryIncomplete) {
  // Owned from the start, so that the request goes also when sending throws.
  std::unique_ptr<Utp20Message> owned(request);
  // Held across all attempts and waits. With a timeout of 1000 ms and no reply to any of three
  // attempts, other users of this mutex wait about three seconds.
  Lock lock(sensor.getAccessMutex());
  if (!owned) return nullptr;
  while (Utp20Message* late = sensor.receiveMessage(level, 0)) delete late;

  // The switch is read once per exchange, so changing it does not affect one that is already past
  // this point.
  const int attempts = automaticRetriesDisabled || !automaticRetriesSupported(owned.get()) ? 1 : retriedAttempts;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Each attempt sends its own copy, because the original must survive for the next one; the
    // copy is not deleted here.
    sensor.sendMessage(level, new Utp20Message(owned.get(), owned->getType(), owned->getVersion(),
                                               owned->getCommand()));
    if (expectedParts <= 0) continue;
    std::unique_ptr<Utp20Message> first(sensor.receiveMessage(level, timeoutMs));
    // A missing first part leads to the next attempt even when retryIncomplete is false; that flag
    // matters only once a reply has begun.
    if (!first) continue;
    Message* last = first.get();
    int collected = 1;
    bool complete = true;
    while (collected < expectedParts) {
      // Every part gets the full timeout again, so a long chain may take many times timeoutMs.
      Utp20Message* part = sensor.receiveMessage(level, timeoutMs);
      if (part == nullptr) {
        complete = false;
        break;
      }
      // Parts are chained in the order of arrival; their contents are not examined here, so
      // callers that care about numbering must check it themselves.
      last->linkTo(part);
      last = part;
      ++collected;
    }
    // At most one missing part is tolerated; with more missing the exchange starts again.
    if (complete || collected >= expectedParts - 1 || !retryIncomplete) return first.release();
  }
  // Also reached when the last attempt brought too few parts. With four expected and
  // retryIncomplete set, three parts are returned, but two on the final attempt give null.
  return nullptr;
}

Utp20Message* Lumo600Base::doSendAndGetStackReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                                  bool retryIncomplete) {
  return doSendAndGetReply(stackLevel, request, timeoutMs, expectedParts, retryIncomplete);
}

Utp20Message* Lumo600Base::doSendAndGetServiceReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                                    bool retryIncomplete) {
  return doSendAndGetReply(serviceLevel, request, timeoutMs, expectedParts, retryIncomplete);
}

// serviceLevel and applicationLevel are both 2, so this and doSendAndGetServiceReply drain and
// read the same mailbox.
Utp20Message* Lumo600Base::doSendAndGetApplReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                                 bool retryIncomplete) {
  return doSendAndGetReply(applicationLevel, request, timeoutMs, expectedParts, retryIncomplete);
}

// Runs after the exchange has ended, so a reply dropped here is not asked for again; the caller
// sees the same null as for silence.
Utp20Message* Lumo600Base::acceptedReply(Utp20Message* reply) {
  // Sender 5 to receiver 240 passes; sender 240, or receiver 239, is dropped.
  if (reply != nullptr && (reply->getSender() >= firstPcAddress || reply->getReceiver() < firstPcAddress)) {
    delete reply;
    return nullptr;
  }
  return reply;
}

Utp20Message* Lumo600Base::sendAndGetStackReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                                bool retryIncomplete) {
  return acceptedReply(doSendAndGetStackReply(request, timeoutMs, expectedParts, retryIncomplete));
}

Utp20Message* Lumo600Base::sendAndGetServiceReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                                  bool retryIncomplete) {
  return acceptedReply(doSendAndGetServiceReply(request, timeoutMs, expectedParts, retryIncomplete));
}

Utp20Message* Lumo600Base::sendAndGetApplReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                               bool retryIncomplete) {
  return acceptedReply(doSendAndGetApplReply(request, timeoutMs, expectedParts, retryIncomplete));
}

SENSOR_RESULT Lumo600Base::sendUtpCommand(char type, uint8_t version, char command, uint16_t payloadLength,
                                          const char* payload, unsigned int timeoutMs, char& replyType,
                                          uint8_t& replyVersion, char& replyCommand, uint16_t& replyPayloadLength,
                                          char* replyPayload) {
  auto* request = new Utp20Message(utpAddress, 0, static_cast<uint8_t>(type), version, static_cast<uint8_t>(command),
                                   payloadLength, payload);
  // With one part expected a reply is complete as soon as it arrives, so the final true has no
  // effect here.
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(request, static_cast<int>(timeoutMs), 1, true));
  // Leaves all output arguments as the caller set them.
  if (!reply) return SENSOR_NO_REPLY;
  replyType = static_cast<char>(reply->getType());
  replyVersion = reply->getVersion();
  replyCommand = static_cast<char>(reply->getCommand());
  replyPayloadLength = reply->getPayloadLen();
  reply->copyFullPayload(replyPayload);
  return SENSOR_OK;
}

// Spontaneous working-mode change.

void Lumo600Base::handleSpontaneousWorkingModeMessage(Lumo600Base* owner, const Utp20Message* message) {
  // Lumo600Base is a virtual base, from which static_cast cannot go down to a derived class; the
  // runtime cast also gives null for an owner that is no such source.
  auto* source = dynamic_cast<WorkingModeStatusSource*>(owner);
  if (source == nullptr) return;
  const utp::UtpSpontaneousWorkingModeMessage change(message);
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  utp::TypedEnum<utp::__working_mode, unsigned char> mode;
  // A message too short for its fields reports nothing.
  if (!change.getNewWorkingMode(mode) || !change.getPicNumber(pictureNumber) || !change.getTimestamp(timestamp)) {
    return;
  }
  // Lives on the stack, so the pointer passed on is valid only until the push returns.
  WorkingModeStatus status(pictureNumber, timestamp, mode);
  source->pushWorkingModeStatusToSinks(&status, 0, 0);
}

} // namespace zent::lumo600
