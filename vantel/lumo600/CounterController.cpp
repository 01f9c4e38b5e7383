/*
 * Sends counting and status requests to a sensor and takes in the counts it sends unasked. A
 * request method builds a message, passes it through one shared exchange, checks the codes and
 * payload length of the reply, and then decodes what it needs. List replies are first read into a
 * local vector, so a list cut short is refused before it reaches the caller. Spontaneous counts
 * take another path: the constructor registers a static handler, which drops repeats and pushes
 * one record per category to the sinks. Broadcasts go straight to the active drivers and need no
 * sensor object.
 */
#include "vantel/lumo600/CounterController.h"

#include <memory>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

constexpr uint8_t countingType = 'C';
constexpr uint8_t countingVersion = 0x60;
constexpr uint8_t workingModeType = 'U';
constexpr uint8_t workingModeVersion = 0x20;
constexpr uint8_t sensorStatusType = 'S';
constexpr uint8_t sensorStatusVersion = 0x30;
constexpr uint8_t functionAreaStatusVersion = 0x31;
constexpr uint8_t singleEventCounter = 'S';
constexpr uint8_t broadcastReceiver = 255;
constexpr int broadcastChannel = 2;

// The three codes are needed together: command 'G' answers count requests under type 'C' and
// status requests under type 'S', and the two kinds of status reply differ only in version, 0x30
// against 0x31.
bool hasCodes(const Utp20Message& reply, uint8_t type, uint8_t version, uint8_t command) {
  return reply.getType() == type && reply.getVersion() == version && reply.getCommand() == command;
}

// Entries 0 to count - 1 of a reply through its indexed getter; false when one lies beyond
// the payload.
template <typename Element, typename Reader>
bool readEntries(uint64_t count, std::vector<Element>& entries, Reader read) {
  entries.clear();
  // Callers pass a one-byte count, so i stays at 254 or less and the cast to 16 bits loses
  // nothing.
  for (uint64_t i = 0; i < count; ++i) {
    Element entry{};
    if (!read(static_cast<uint16_t>(i), entry)) return false;
    entries.push_back(entry);
  }
  return true;
}

template <typename Message>
bool broadcast() {
  bool anyActive = false;
  for (drivers::Driver* driver : drivers::DriverManager::getInstance()->getKnownDrivers()) {
    if (!driver->isActive()) continue;
    anyActive = true;
    // Active drivers each get a message object of their own. The result says that an active driver
    // was found, not that a sensor received anything.
    driver->sendBroadcastMessage(broadcastChannel, new Message(broadcastReceiver, 0));
  }
  return anyActive;
}

} // namespace

// Lumo600Base is a virtual base, so a class derived from this one must initialise it itself; the
// initialiser here then has no effect.
CounterController::CounterController(drivers::Sensor& sensor) : Lumo600Base(sensor) {
  getSpontaneousHandlers().registerHandler(countingType, countingVersion, handleSpontaneousCountMessage);
}

CounterController::~CounterController() = default;

// The caller owns the reply and must free it; the methods here wrap it in a unique_ptr at once and
// turn null into SENSOR_NO_REPLY.
Utp20Message* CounterController::exchange(Utp20Message* request) {
  return sendAndGetApplReply(request, getUtpTimeout(), 1, true);
}

int CounterController::getCountResults(uint16_t functionArea, CounterType counterType, bool resetFlag,
                                       uint8_t categoryId, std::list<_category_counts>& counts) {
  counts.clear();
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetCountingResultRequestMessage(
      getUtpAddress(), 0, functionArea, TypedEnum<__bool_flag, unsigned char>(resetFlag ? 1 : 0), counterType,
      categoryId)));
  if (!reply) return SENSOR_NO_REPLY;
  // The length is tested before decoding: six bytes or fewer give SENSOR_ERROR even when the codes
  // match.
  if (!hasCodes(*reply, countingType, countingVersion, 'G') || reply->getPayloadLen() <= 6) return SENSOR_ERROR;
  const UtpGetCountingResultResponseMessage response(reply.get());
  uint8_t n = 0;
  std::vector<_category_counts> entries;
  if (!response.getNumberOfCategories(n) ||
      !readEntries(n, entries, [&](uint16_t i, _category_counts& e) { return response.getCountingResults(i, e); })) {
    return SENSOR_ERROR;
  }
  // Reached only with n entries decoded. If the reply announces 4 categories and holds 3, the
  // method has already returned SENSOR_ERROR and counts is empty.
  counts.assign(entries.begin(), entries.end());
  return SENSOR_OK;
}

int CounterController::setCountResults(uint16_t functionArea, CounterType counterType, bool countingFinished,
                                       const std::list<_category_counts>& counts) {
  // The request counts its entries in one byte.
  if (counts.size() > maxListEntries) return SENSOR_ERROR;
  // Copied because the message takes a pointer to contiguous entries, which a list cannot give.
  // The size check above keeps the later one-byte cast exact: 256 would become 0.
  const std::vector<_category_counts> entries(counts.begin(), counts.end());
  std::unique_ptr<Utp20Message> reply(exchange(new UtpSetCountingResultRequestMessage(
      getUtpAddress(), 0, functionArea, counterType, TypedEnum<__bool_flag, unsigned char>(countingFinished ? 1 : 0),
      static_cast<uint8_t>(entries.size()), entries.data())));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, countingType, countingVersion, 'S') || reply->getPayloadLen() <= 6) return SENSOR_ERROR;
  return SENSOR_OK;
}

int CounterController::resetCounts(uint16_t functionArea, CounterType counterType) {
  std::unique_ptr<Utp20Message> reply(
      exchange(new UtpResetCountingResultRequestMessage(getUtpAddress(), 0, functionArea, counterType)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, countingType, countingVersion, 'R') || reply->getPayloadLen() != 3) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  const UtpResetCountingResultResponseMessage response(reply.get());
  uint16_t echoedArea = 0;
  CounterType echoedType;
  // Matching codes do not show which counter was reset, so the echoed area and counter type must
  // both equal what was asked before the reset counts as done.
  if (!response.getFunctionArea(echoedArea) || !response.getCounterType(echoedType) || echoedArea != functionArea ||
      echoedType != counterType) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  return SENSOR_OK;
}

int CounterController::startCounting() {
  std::unique_ptr<Utp20Message> reply(exchange(new UtpStartCountingRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  // Start is acknowledged by 'E' and stop by 'D', both with an empty payload, so codes and length
  // are all there is to check.
  if (!hasCodes(*reply, workingModeType, workingModeVersion, 'E') || reply->getPayloadLen() != 0) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  return SENSOR_OK;
}

int CounterController::stopCounting() {
  std::unique_ptr<Utp20Message> reply(exchange(new UtpStopCountingRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, workingModeType, workingModeVersion, 'D') || reply->getPayloadLen() != 0) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  return SENSOR_OK;
}

// SENSOR_OK means that the sensor answered, not that it agreed; read accepted for that. A reply of
// another class gives SENSOR_ERROR, a wrong length or unreadable flag SENSOR_CHECK_FAILED, and
// accepted stays false in these cases.
int CounterController::checkCategoryDefinitionAcceptance(const _category& category, bool& accepted) {
  accepted = false;
  std::unique_ptr<Utp20Message> reply(
      exchange(new UtpCheckCategoryAcceptanceRequestMessage(getUtpAddress(), 0, category)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpCheckCategoryAcceptanceResponseMessage::isMatchingClass(reply.get())) return SENSOR_ERROR;
  if (reply->getPayloadLen() != 11) return SENSOR_CHECK_FAILED;
  const UtpCheckCategoryAcceptanceResponseMessage response(reply.get());
  TypedEnum<__bool_flag, unsigned char> acceptable;
  if (!response.getAcceptable(acceptable)) return SENSOR_CHECK_FAILED;
  accepted = acceptable.getValue() == 1;
  return SENSOR_OK;
}

int CounterController::getCountCategories(uint16_t functionArea, std::list<_category>& categories) {
  categories.clear();
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetCategoriesRequestMessage(getUtpAddress(), 0, functionArea)));
  if (!reply) return SENSOR_NO_REPLY;
  // A payload of two bytes or fewer gives SENSOR_ERROR; a longer one that announces 0 categories
  // gives SENSOR_OK with an empty list.
  if (!hasCodes(*reply, countingType, countingVersion, 'C') || reply->getPayloadLen() <= 2) return SENSOR_ERROR;
  const UtpGetCategoriesResponseMessage response(reply.get());
  uint8_t n = 0;
  std::vector<_category> entries;
  if (!response.getNumberOfCategories(n) ||
      !readEntries(n, entries, [&](uint16_t i, _category& e) { return response.getCategories(i, e); })) {
    return SENSOR_ERROR;
  }
  categories.assign(entries.begin(), entries.end());
  return SENSOR_OK;
}

int CounterController::getKnownCategoryTypes(std::set<CategoryType>& types) {
  types.clear();
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetKnownCategoryTypesRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpGetKnownCategoryTypesResponseMessage::isMatchingClass(reply.get())) return SENSOR_ERROR;
  if (reply->getPayloadLen() == 0) return SENSOR_CHECK_FAILED;
  const UtpGetKnownCategoryTypesResponseMessage response(reply.get());
  uint8_t n = 0;
  std::vector<CategoryType> entries;
  if (!response.getNumberOfTypes(n) ||
      !readEntries(n, entries, [&](uint16_t i, CategoryType& e) { return response.getTypeArray(i, e); })) {
    return SENSOR_CHECK_FAILED;
  }
  // The set drops repeated types, so it can end up smaller than the announced count.
  types.insert(entries.begin(), entries.end());
  return SENSOR_OK;
}

// An empty set with SENSOR_OK means that the sensor announced no status values; with another
// result it means that no usable reply came.
int CounterController::getSensorStatuses(std::set<SensorStatus>& statuses) {
  statuses.clear();
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetSensorStatusRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, sensorStatusType, sensorStatusVersion, 'G') || reply->getPayloadLen() == 0) {
    return SENSOR_ERROR;
  }
  const UtpGetSensorStatusResponseMessage response(reply.get());
  uint8_t n = 0;
  std::vector<SensorStatus> entries;
  if (!response.getNumStatusBytes(n) ||
      !readEntries(n, entries, [&](uint16_t i, SensorStatus& e) { return response.getStatusVal(i, e); })) {
    return SENSOR_ERROR;
  }
  statuses.insert(entries.begin(), entries.end());
  return SENSOR_OK;
}

int CounterController::resetSensorStatuses(const std::set<SensorStatus>& statuses,
                                           std::list<_sensorStatusNotification>& notifications) {
  notifications.clear();
  if (statuses.size() > maxListEntries) return SENSOR_ERROR;
  // The set iterates in ascending order, which is the order the request carries.
  const std::vector<SensorStatus> codes(statuses.begin(), statuses.end());
  std::unique_ptr<Utp20Message> reply(exchange(
      new UtpResetSensorStatusRequestMessage(getUtpAddress(), 0, static_cast<uint8_t>(codes.size()), codes.data())));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, sensorStatusType, sensorStatusVersion, 'R') || reply->getPayloadLen() == 0) {
    return SENSOR_ERROR;
  }
  const UtpResetSensorStatusResponseMessage response(reply.get());
  uint8_t m = 0;
  if (!response.getNumStatusBytes(m)) return SENSOR_ERROR;
  // The sensor must announce as many notifications as statuses were asked for: 3 asked and 2
  // announced gives SENSOR_UNEXPECTED_REPLY before an entry is read.
  if (m != statuses.size()) return SENSOR_UNEXPECTED_REPLY;
  std::vector<_sensorStatusNotification> entries;
  if (!readEntries(m, entries,
                   [&](uint16_t i, _sensorStatusNotification& e) { return response.getSensorStatusVal(i, e); })) {
    return SENSOR_ERROR;
  }
  for (const _sensorStatusNotification& notification : entries) {
    const SensorStatus named = notification.sensorStatus;
    if (statuses.count(named) == 0) return SENSOR_UNEXPECTED_REPLY;
    notifications.push_back(notification);
  }
  return SENSOR_OK;
}

// Unlike the sensor statuses, these go into a list, so the order and the repeats of the reply are
// kept.
int CounterController::getFunctionAreaStatuses(std::list<_functionAreaStatus>& statuses) {
  statuses.clear();
  std::unique_ptr<Utp20Message> reply(exchange(new UtpGetFunctionAreaStatusRequestMessage(getUtpAddress(), 0)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!hasCodes(*reply, sensorStatusType, functionAreaStatusVersion, 'G') || reply->getPayloadLen() == 0) {
    return SENSOR_ERROR;
  }
  const UtpGetFunctionAreaStatusResponseMessage response(reply.get());
  uint8_t n = 0;
  std::vector<_functionAreaStatus> entries;
  if (!response.getNumStatusBytes(n) ||
      !readEntries(n, entries, [&](uint16_t i, _functionAreaStatus& e) { return response.getStatusVal(i, e); })) {
    return SENSOR_ERROR;
  }
  statuses.assign(entries.begin(), entries.end());
  return SENSOR_OK;
}

bool CounterController::broadcastStartCounting() { return broadcast<UtpStartCountingBroadcastRequestMessage>(); }

bool CounterController::broadcastStopCounting() { return broadcast<UtpStopCountingBroadcastRequestMessage>(); }

void CounterController::handleSpontaneousCountMessage(Lumo600Base* base, const Utp20Message* message) {
  // The handler is static and gets the common base, so it has to find the sink side by a run-time
  // cast; an object without one is skipped.
  auto* source = dynamic_cast<CountResultSource*>(base);
  if (source == nullptr || message == nullptr) return;
  const UtpSpontaneousCountingResultMessage counts(message);
  uint8_t n = 0;
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  CounterType counterType;
  // These fields are read before the repeat filter is asked, so a message that lacks one does not
  // enter the filter.
  if (!counts.getNumberOfCategories(n) || !counts.getPicNumber(pictureNumber) || !counts.getTimestamp(timestamp) ||
      !counts.getCounterType(counterType)) {
    return;
  }
  // A repeat would be counted and recorded twice.
  if (auto* controller = dynamic_cast<CounterController*>(base);
      controller != nullptr &&
      !controller->countMessagesTaken.take(pictureNumber, timestamp, message->getPayload(), message->getPayloadLen()))
    return;
  // Entries are pushed as they are read. With 5 announced and 3 in the payload, three records go
  // out and the fourth read ends the handler.
  for (uint16_t i = 0; i < n; ++i) {
    _category_counts entry{};
    // The announced count may exceed what the payload holds: stop at its end.
    if (!counts.getCountingResults(i, entry)) return;
    // record lives on the stack for this pass, so the pointer handed on below must not be kept.
    CountResult record(pictureNumber, timestamp, entry.categoryId, entry.boarding, entry.alighting);
    if (counterType.getValue() == singleEventCounter) record.markAsSingleEvent();
    source->pushCountResultToSinks(&record, 0, 0);
  }
}

} // namespace zent::lumo600
