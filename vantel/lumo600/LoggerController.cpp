/*
 * Reads the event log, the update history and the operation time counters from the sensor and
 * clears the event log. Both lists take the same path: the get method repeats its request method
 * through readWithRetries, and each request runs readEntries with a Kind, a struct that supplies
 * the entry type, the message classes and the parsing. Entries collect in the caller's map across
 * attempts, so a later attempt can fill the gaps of an earlier one. The single-reply requests test
 * for a missing reply, then for an error message, then for the expected message.
 */
#include "vantel/lumo600/LoggerController.h"

#include <cstring>
#include <memory>
#include <utility>

#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/utp/UtpErrorMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

// A counted text: at most its announced length and the bytes present, up to its first zero
// byte. byteAt reads one byte and fails beyond the payload.
template <typename ByteAt>
std::string countedText(uint16_t length, ByteAt byteAt) {
  std::string text;
  for (uint16_t i = 0; i < length; ++i) {
    uint8_t c = 0;
    // A failed read ends the text without an error, so a length larger than the payload only
    // shortens it. With length 10 and the bytes 'a', 'b', 0, 'c' the result is ab.
    if (!byteAt(i, c) || c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// A 32-byte text field, up to its first zero byte; false when the payload does not hold it.
template <typename Getter>
bool fixedText(std::string& text, Getter get) {
  char field[updateTextLength];
  if (!get(field)) return false;
  // A text that fills the whole field has no zero byte, so the search must be bounded; all 32
  // characters are then kept.
  text.assign(field, strnlen(field, updateTextLength));
  return true;
}

// Gives the detail text of an error reply, or an empty text when its length cannot be read.
// readWithRetries does not append an empty text.
template <typename Error>
std::string detailsOf(const Error& error) {
  uint16_t length = 0;
  if (!error.getLength(length)) return {};
  return countedText(length, [&](uint16_t i, uint8_t& c) { return error.getDetails(i, c); });
}

// Describes the event log to readEntries. A Kind has to offer these same names: Entry, Response,
// Error, knowsEmptyLog and a static read.
struct LogEntries {
  using Entry = LogMessage;
  using Response = UtpGetLogEntriesResponseMessage;
  using Error = UtpLoggerErrorMessage;
  // An error with this code answers a request for the entries of an empty log.
  static constexpr bool knowsEmptyLog = true;

  static bool read(const Response& reply, uint16_t& number, uint16_t& total, Entry& entry) {
    uint16_t categoryLength = 0;
    uint16_t messageLength = 0;
    // The fixed fields and both lengths are required, and one failed getter rejects the reply. The
    // texts are not: one cut short by the payload is kept as far as it goes. On false, entry may
    // be partly filled, and readEntries drops it without storing it.
    if (!reply.getCurrentEntryNumber(number) || !reply.getTotalNumberOfEntries(total) ||
        !reply.getMessageID(entry.messageId) || !reply.getTimestamp(entry.timestamp) ||
        !reply.getSensorStartCount(entry.sensorStartCount) || !reply.getLogLevelEnumeration(entry.logLevel) ||
        !reply.getSupportLevelEnumeration(entry.supportLevel) || !reply.getLogInfoCodeEnumeration(entry.infoCode) ||
        !reply.getCategoryLength(categoryLength) || !reply.getMessageLength(messageLength)) {
      return false;
    }
    entry.messageCategory =
        countedText(categoryLength, [&](uint16_t i, uint8_t& c) { return reply.getMessageCategory(i, c); });
    entry.messageText = countedText(messageLength, [&](uint16_t i, uint8_t& c) { return reply.getMessageText(i, c); });
    return true;
  }
};

struct HistoryEntries {
  using Entry = UpdateHistoryEntry;
  using Response = UtpUpdateGetUpdateHistoryResponseMessage;
  using Error = UtpUpdateErrorMessage;
  // With false here, readEntries never compares the code with the logger's noLogEntries, so an
  // update error reply always ends as SENSOR_ERROR.
  static constexpr bool knowsEmptyLog = false;

  static bool read(const Response& reply, uint16_t& number, uint16_t& total, Entry& entry) {
    using Flag = TypedEnum<__bool_flag, unsigned char>;
    // The flags wait in locals and become bool only after every getter has succeeded, while the
    // fixed texts go straight into entry.
    Flag application, fpga1, fpga2, configuration;
    uint16_t urlLength = 0;
    uint16_t detailLength = 0;
    if (!reply.getCurrentEntryNumber(number) || !reply.getTotalNumberOfEntries(total) ||
        !fixedText(entry.updateId, [&](auto& f) { return reply.getUpdateID(f); }) ||
        !reply.getUpdateTimestamp(entry.updateTimestamp) || !reply.getUpdateStatusEnumeration(entry.updateStatus) ||
        !reply.getComponentApplicationVersionUpdated(application) ||
        !fixedText(entry.componentApplicationVersion, [&](auto& f) { return reply.getComponentApplicationVersion(f); }) ||
        !reply.getComponentFpga1VersionUpdated(fpga1) ||
        !fixedText(entry.componentFpga1Version, [&](auto& f) { return reply.getComponentFpga1Version(f); }) ||
        !reply.getComponentFpga2VersionUpdated(fpga2) ||
        !fixedText(entry.componentFpga2Version, [&](auto& f) { return reply.getComponentFpga2Version(f); }) ||
        !reply.getComponentConfigurationVersionUpdated(configuration) ||
        !fixedText(entry.componentConfigurationVersion,
                   [&](auto& f) { return reply.getComponentConfigurationVersion(f); }) ||
        !reply.getUrlLength(urlLength) || !reply.getDetailLength(detailLength)) {
      return false;
    }
    entry.componentApplicationVersionChanged = application.getValue() == 1;
    entry.componentFpga1VersionChanged = fpga1.getValue() == 1;
    entry.componentFpga2VersionChanged = fpga2.getValue() == 1;
    entry.componentConfigurationVersionChanged = configuration.getValue() == 1;
    entry.updateUrl = countedText(urlLength, [&](uint16_t i, uint8_t& c) { return reply.getUpdateURL(i, c); });
    entry.updateDetails = countedText(detailLength, [&](uint16_t i, uint8_t& c) { return reply.getUpdateDetails(i, c); });
    return true;
  }
};

// One exchange for entries: the first reply within firstTimeoutMs, then one message per further
// entry from the mailbox. The sensor's access mutex is held throughout, so that no other
// exchange with the sensor drains or takes the entry messages meanwhile.
template <typename Kind>
int readEntries(Lumo600Base& base, Utp20Message* request, int firstTimeoutMs, uint16_t& total,
                std::map<uint16_t, typename Kind::Entry>& entries, std::string& errorText) {
  // The retry loop passes the same variable to every attempt, so without this an attempt that gets
  // no entry would keep the total of the one before.
  total = 0;
  Lumo600Base::AccessHold hold(base);
  // The reply is owned from here on, so each early return below frees it.
  std::unique_ptr<Utp20Message> message(base.sendAndGetApplReply(request, firstTimeoutMs, 1, true));
  if (!message) return SENSOR_NO_REPLY;
  if (Kind::Error::isMatchingClass(message.get())) {
    const typename Kind::Error error(message.get());
    uint16_t code = 0;
    // An empty log is a good answer: total stays 0 and the map is left as it was.
    if (Kind::knowsEmptyLog && error.getErrorCode(code) && code == UtpLoggerErrorMessage::noLogEntries) {
      return SENSOR_OK;
    }
    errorText = detailsOf(error);
    return SENSOR_ERROR;
  }
  // Counts messages, the first reply included, and not distinct entry numbers. With a total of 3
  // the loop handles the first reply and waits twice more; a repeated number therefore ends it
  // with fewer entries in the map than announced, which readWithRetries detects.
  for (uint32_t received = 1;; ++received) {
    if (!Kind::Response::isMatchingClass(message.get())) return SENSOR_UNEXPECTED_REPLY;
    const typename Kind::Response reply(message.get());
    uint16_t number = 0;
    uint16_t announced = 0;
    typename Kind::Entry entry;
    if (!Kind::read(reply, number, announced, entry)) return SENSOR_UNEXPECTED_REPLY;
    // The newest message decides, so a total that changes during the exchange lengthens or
    // shortens the wait.
    total = announced;
    entries[number] = std::move(entry);
    if (received >= total) return SENSOR_OK;
    // Each further entry has its own waiting time, so the longest possible duration of the
    // exchange grows with the number of entries.
    message.reset(base.getSensor()->receiveMessage(Lumo600Base::applicationLevel,
                                                   fixedTimeout(FixedTimeouts::followUpPartMs)));
    // What was stored so far stays in the map, so a repeated exchange only has to bring the
    // missing numbers.
    if (!message) return SENSOR_INCOMPLETE_REPLY;
  }
}

// Up to readAttempts exchanges until one leaves the map as large as the total it announced.
template <typename Map, typename Exchange>
int readWithRetries(Map& entries, std::string& errorText, Exchange exchange) {
  bool answered = false;
  uint16_t total = 0;
  for (int attempt = 0; attempt < LoggerController::readAttempts; ++attempt) {
    std::string attemptText;
    const int result = exchange(total, attemptText);
    // This is a substring test against everything in errorText, including what the caller left
    // there. A text contained in an earlier one is dropped too: after "log is busy", the text
    // "busy" adds nothing.
    if (!attemptText.empty() && errorText.find(attemptText) == std::string::npos) {
      if (!errorText.empty()) errorText += "; ";
      errorText += attemptText;
    }
    if (result == SENSOR_OK) {
      answered = true;
      // The size includes entries that the map held before the call. With 2 old numbers that the
      // sensor does not send and 5 announced, the size is 7 and no attempt matches, so the map
      // should start empty.
      if (total == entries.size()) break;
    }
  }
  // When every attempt fails before the first entry, total is 0 and may equal the size of an empty
  // map; this test keeps that from passing as an empty log.
  if (!answered) return SENSOR_ERROR;
  // total comes from the last attempt, even if that one failed after storing entries.
  return total == entries.size() ? SENSOR_OK : SENSOR_ERROR;
}

} // namespace

LoggerController::LoggerController(drivers::Sensor& sensor) : Lumo600Base(sensor) {}

LoggerController::~LoggerController() = default;

// errorText is written only for an error reply; a missing or unexpected one leaves it as it was.
int LoggerController::deleteAllLogEntries(std::string& errorText) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(new UtpDeleteAllLogEntriesRequestMessage(getUtpAddress(), 0),
                                                          fixedTimeout(FixedTimeouts::deleteEventLogMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (UtpLoggerErrorMessage::isMatchingClass(reply.get())) {
    errorText = detailsOf(UtpLoggerErrorMessage(reply.get()));
    return SENSOR_ERROR;
  }
  return UtpDeleteAllLogEntriesResponseMessage::isMatchingClass(reply.get()) ? SENSOR_OK : SENSOR_UNEXPECTED_REPLY;
}

// Asks for one counter and sets both outputs together or not at all.
int LoggerController::getOperationTimeCounter(OperationTimeCounter counter, uint64_t& operationTime,
                                              uint32_t& numberOfEvents, std::string& errorText) {
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpGetOperationTimeCounterRequestMessage(getUtpAddress(), 0, counter),
                          fixedTimeout(operationTimeCounterTimeoutMs), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  if (UtpOperationTimeCounterErrorMessage::isMatchingClass(reply.get())) {
    errorText = detailsOf(UtpOperationTimeCounterErrorMessage(reply.get()));
    return SENSOR_ERROR;
  }
  if (!UtpGetOperationTimeCounterResponseMessage::isMatchingClass(reply.get())) return SENSOR_UNEXPECTED_REPLY;
  const UtpGetOperationTimeCounterResponseMessage response(reply.get());
  OperationTimeCounter answered;
  uint64_t time = 0;
  uint32_t events = 0;
  // The reply names the counter it belongs to, so values of another counter are refused and not
  // handed out under the requested one.
  if (!response.getOperationTimeCounterEnumeration(answered) || answered != counter ||
      !response.getOperationTime(time) || !response.getNumberOfEvents(events)) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  operationTime = time;
  numberOfEvents = events;
  return SENSOR_OK;
}

int LoggerController::requestLogEntries(uint16_t numberOfEntries, SupportLevel supportLevel, uint16_t& total,
                                        LogMap& entries, std::string& errorText) {
  return readEntries<LogEntries>(*this,
                                 new UtpGetLogEntriesRequestMessage(getUtpAddress(), 0, numberOfEntries, supportLevel),
                                 fixedTimeout(FixedTimeouts::firstEventLogEntryMs), total, entries, errorText);
}

int LoggerController::getLogEntries(uint16_t numberOfEntries, SupportLevel supportLevel, LogMap& entries,
                                    std::string& errorText) {
  // The caller sees only SENSOR_OK or SENSOR_ERROR here; the codes for a missing, unexpected or
  // incomplete reply come out of requestLogEntries alone.
  return readWithRetries(entries, errorText, [&](uint16_t& total, std::string& text) {
    return requestLogEntries(numberOfEntries, supportLevel, total, entries, text);
  });
}

int LoggerController::requestUpdateHistoryEntries(uint16_t numberOfEntries, uint16_t& total,
                                                  UpdateHistoryMap& entries, std::string& errorText) {
  return readEntries<HistoryEntries>(*this,
                                     new UtpUpdateGetUpdateHistoryRequestMessage(getUtpAddress(), 0, numberOfEntries),
                                     fixedTimeout(firstHistoryEntryTimeoutMs), total, entries, errorText);
}

int LoggerController::getUpdateHistoryEntries(uint16_t numberOfEntries, UpdateHistoryMap& entries,
                                              std::string& errorText) {
  // The same retry rule as for the log, but an attempt answered by an error message never counts
  // as an empty history.
  return readWithRetries(entries, errorText, [&](uint16_t& total, std::string& text) {
    return requestUpdateHistoryEntries(numberOfEntries, total, entries, text);
  });
}

} // namespace zent::lumo600
