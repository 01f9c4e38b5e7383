/*
 * Answers a simulated sensor's log, update history and operation time requests from data that a
 * test places in a shared state. Requests with arguments are decoded first; then, under the
 * state's mutex, an error set by the test is sent in place of the data. Log and history go through
 * one helper that sends an entry per message, spaced in time, and can drop one entry.
 */
#include "tools/sensorsim/LoggerHandlers.h"

#include <algorithm>
#include <array>

#include "vantel/utp/UtpErrorMessages.h"
#include "vantel/utp/UtpLoggerMessages.h"
#include "vantel/utp/UtpOperationTimeMessages.h"
#include "vantel/utp/UtpUpdateMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

using Text32 = std::array<char, updateTextLength>;

// Pads with zeros and cuts what is too long. A text that fills the field has no terminating zero.
Text32 field32(const std::string& text) {
  Text32 field{};
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
  return field;
}

// Points into the string itself, so the string must outlive every use of the result.
const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Error is the message class of the request's family; the reply repeats the request's command to
// show what failed.
template <typename Error>
std::vector<Reply> errorReply(SimulatedSensor& sensor, const Utp20Message& request, int level,
                              const SimulatedError& error) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0,
                          std::make_unique<Error>(request.getSender(), sensor.getUtpAddress(), request.getCommand(),
                                                  error.code, static_cast<uint16_t>(error.details.size()),
                                                  bytesOf(error.details))});
  return replies;
}

// The first n entries (all for 0), one message each, a lost one left out.
template <typename Entry, typename Make>
std::vector<Reply> entryReplies(LoggerState& state, const std::vector<Entry>& all, uint16_t n, int level, Make make) {
  // Asking for 10 of 3 entries gives 3. Each message announces this total.
  const auto total = static_cast<uint16_t>(n == 0 ? all.size() : std::min<size_t>(n, all.size()));
  // Reading the number clears it, so one list loses an entry and a repeated request gets them all.
  // 0 drops nothing, as entries count from 1.
  const uint16_t lost = std::exchange(state.loseEntryOnce, 0);
  std::vector<Reply> replies;
  for (uint16_t number = 1; number <= total; ++number) {
    // The other entries keep their numbers, total and times, so the receiver sees a gap.
    if (number == lost) continue;
    // With an interval of 50, entries 1, 2 and 3 get 0, 50 and 100.
    replies.push_back(Reply{level, state.entryIntervalMs * (number - 1), make(number, total, all[number - 1])});
  }
  return replies;
}

} // namespace

std::shared_ptr<LoggerState> addLoggerHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<LoggerState>();

  sensor.setHandler('L', 0x30, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetLogEntriesRequestMessage get(&request);
    uint16_t n = 0;
    if (!get.getNumberOfEntries(n)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    // The error is not cleared by sending it, so it answers every log request until the state is
    // changed. It also comes before the check for an empty log.
    if (state->logError) return errorReply<UtpLoggerErrorMessage>(s, request, level, *state->logError);
    // Without this an empty log would produce no message, and the requester would get no answer.
    if (state->log.empty()) {
      return errorReply<UtpLoggerErrorMessage>(s, request, level, SimulatedError{LoggerState::noLogEntries, "log empty"});
    }
    // Capturing by reference works because entryReplies calls the lambda only before it returns,
    // while request and sensor still exist.
    return entryReplies(*state, state->log, n, level, [&](uint16_t number, uint16_t total, const SimulatedLogEntry& e) {
      return std::make_unique<UtpGetLogEntriesResponseMessage>(
          request.getSender(), s.getUtpAddress(), number, total, e.messageId, e.timestamp, e.sensorStartCount,
          e.logLevel, e.supportLevel, e.infoCode, static_cast<uint16_t>(e.category.size()),
          static_cast<uint16_t>(e.text.size()), bytesOf(e.category), bytesOf(e.text));
    });
  });
  sensor.setHandler('L', 0x30, 'e', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->logError) return errorReply<UtpLoggerErrorMessage>(s, request, level, *state->logError);
    // The next read request is then answered with noLogEntries. Refused deletes do not reach the
    // count.
    state->log.clear();
    ++state->deletes;
    std::vector<Reply> replies;
    replies.push_back(Reply{level, 0, s.makeReply(request, 'L', 0x30, 'E', nullptr, 0)});
    return replies;
  });

  sensor.setHandler('W', 0x20, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpUpdateGetUpdateHistoryRequestMessage get(&request);
    uint16_t n = 0;
    if (!get.getNumberOfHistoryEntries(n)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->historyError) return errorReply<UtpUpdateErrorMessage>(s, request, level, *state->historyError);
    if (state->history.empty()) {
      return errorReply<UtpUpdateErrorMessage>(s, request, level, SimulatedError{1, "no update history"});
    }
    return entryReplies(*state, state->history, n, level, [&](uint16_t number, uint16_t total, const SimulatedUpdate& u) {
      // The id and the versions are kept in locals because the message constructor gets bare
      // pointers to them.
      const Text32 id = field32(u.id);
      Text32 versions[4];
      for (int i = 0; i < 4; ++i) versions[i] = field32(u.versions[i]);
      using Flag = TypedEnum<__bool_flag, unsigned char>;
      // Each changed flag goes in front of the version text with the same index.
      return std::make_unique<UtpUpdateGetUpdateHistoryResponseMessage>(
          request.getSender(), s.getUtpAddress(), number, total, id.data(), u.timestamp, u.status, Flag(u.changed[0]),
          versions[0].data(), Flag(u.changed[1]), versions[1].data(), Flag(u.changed[2]), versions[2].data(),
          Flag(u.changed[3]), versions[3].data(), static_cast<uint16_t>(u.url.size()),
          static_cast<uint16_t>(u.details.size()), bytesOf(u.url), bytesOf(u.details));
    });
  });

  sensor.setHandler('T', 0x20, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetOperationTimeCounterRequestMessage get(&request);
    TypedEnum<__operation_time_counter_enumeration, unsigned char> counter;
    if (!get.getOperationTimeCounterEnumeration(counter)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    const auto found = state->counters.find(counter.getValue());
    // A set error wins even when the counter exists; otherwise a counter missing from the map is
    // answered with code 2.
    if (state->counterError || found == state->counters.end()) {
      return errorReply<UtpOperationTimeCounterErrorMessage>(
          s, request, level, state->counterError.value_or(SimulatedError{2, "unknown counter"}));
    }
    std::vector<Reply> replies;
    // The iterator points into the shared map, so the mutex stays held until the reply is built.
    replies.push_back(Reply{level, 0,
                            std::make_unique<UtpGetOperationTimeCounterResponseMessage>(
                                request.getSender(), s.getUtpAddress(), counter, found->second.first,
                                found->second.second)});
    return replies;
  });
  return state;
}

} // namespace zent::sensorsim
