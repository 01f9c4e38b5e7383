/*
 * Gives a simulated sensor its side of the counting protocol: addCounterHandlers creates one
 * CounterState and registers lambdas for 'C', 'U' and 'S' requests that read or change it. A
 * handler that needs fields of the request reads them first and returns an empty list, so no
 * reply, when one cannot be read; it then works on the state under its mutex and wraps the payload
 * with one(). The lambdas hold the shared pointer, so the state lives as long as they do.
 * makeCountMessage does not use that state and builds its message from the arguments and the
 * sensor's address and picture numbering.
 */
#include "tools/sensorsim/CounterHandlers.h"

#include <algorithm>

#include "vantel/utp/UtpSensorStatusMessages.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

// Wraps the payload as the only reply to the request. The length is passed as 16 bits, so a
// payload must stay within 65535 bytes; an empty one gives length 0.
std::vector<Reply> one(SimulatedSensor& sensor, const Utp20Message& request, int level, uint8_t type,
                       uint8_t version, uint8_t command, const std::vector<uint8_t>& payload) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0,
                          sensor.makeReply(request, type, version, command, payload.data(),
                                           static_cast<uint16_t>(payload.size()))});
  return replies;
}

// Appends the low byte first, whatever the host's byte order: 0x1234 goes out as 0x34, 0x12.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Copies the object's bytes as they lie in memory, so Record has to be trivially copyable and laid
// out exactly as on the wire; padding or a pointer inside it would end up in the payload.
template <typename Record>
void putRecord(std::vector<uint8_t>& out, const Record& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
}

} // namespace

std::shared_ptr<CounterState> addCounterHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<CounterState>();

  sensor.setHandler('C', 0x60, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetCountingResultRequestMessage get(&request);
    uint16_t area = 0;
    TypedEnum<__bool_flag, unsigned char> reset;
    TypedEnum<__counter_type, unsigned char> type;
    if (!get.getFunctionArea(area) || !get.getResetFlag(reset) || !get.getCounterType(type)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    // operator[] adds an empty list for an area and type not seen before, so such a request is
    // answered with 0 entries. The reference lets the reset below empty the stored list itself.
    auto& counts = state->counts[{area, type.getValue()}];
    std::vector<uint8_t> payload;
    put16(payload, area);
    payload.push_back(reset.getValue());
    payload.push_back(type.getValue());
    payload.push_back(static_cast<uint8_t>(counts.size()));
    for (const auto& entry : counts) putRecord(payload, entry);
    // Clears only after the entries are in the payload, so the reader still gets the counts that
    // the reset removes. Only the flag value 1 clears; the reply repeats the value that came.
    if (reset.getValue() == 1) counts.clear();
    return one(s, request, level, 'C', 0x60, 'G', payload);
  });
  sensor.setHandler('C', 0x60, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetCountingResultRequestMessage set(&request);
    uint16_t area = 0;
    TypedEnum<__counter_type, unsigned char> type;
    uint8_t n = 0;
    if (!set.getFunctionArea(area) || !set.getCounterType(type) || !set.getNumberOfCategories(n)) {
      return std::vector<Reply>{};
    }
    std::vector<_category_counts> entries(n);
    uint16_t copied = 0;
    (void)set.getCountingResults(entries.data(), n, &copied);
    // Keeps only what was really read: if n announces 5 entries and 3 are copied, 3 are stored,
    // with no default entries behind them.
    entries.resize(copied);
    std::lock_guard<std::mutex> guard(state->mutex);
    // Replaces the stored list instead of adding to it; the answer repeats the request's payload
    // byte for byte.
    state->counts[{area, type.getValue()}] = entries;
    return one(s, request, level, 'C', 0x60, 'S',
               std::vector<uint8_t>(request.getPayload(), request.getPayload() + request.getPayloadLen()));
  });
  sensor.setHandler('C', 0x60, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpResetCountingResultRequestMessage reset(&request);
    uint16_t area = 0;
    TypedEnum<__counter_type, unsigned char> type;
    if (!reset.getFunctionArea(area) || !reset.getCounterType(type)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->counts[{area, type.getValue()}].clear();
    std::vector<uint8_t> payload;
    put16(payload, area);
    payload.push_back(type.getValue());
    return one(s, request, level, 'C', 0x60, 'R', payload);
  });
  sensor.setHandler('C', 0x60, 'v', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpCheckCategoryAcceptanceRequestMessage check(&request);
    _category category{};
    if (!check.getCategoryDef(category)) return std::vector<Reply>{};
    std::vector<uint8_t> payload;
    putRecord(payload, category);
    std::lock_guard<std::mutex> guard(state->mutex);
    const auto& known = state->knownCategoryTypes;
    const uint8_t type = category.categoryType.getValue();
    // Only the category's type decides: 1 when it is among the known ones, otherwise 0. The other
    // fields are sent back without being compared.
    payload.push_back(std::find(known.begin(), known.end(), type) != known.end() ? 1 : 0);
    return one(s, request, level, 'C', 0x60, 'V', payload);
  });
  sensor.setHandler('C', 0x60, 'c', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetCategoriesRequestMessage get(&request);
    uint16_t area = 0;
    if (!get.getFunctionArea(area)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    std::vector<uint8_t> payload;
    put16(payload, area);
    payload.push_back(static_cast<uint8_t>(state->categories.size()));
    for (const auto& category : state->categories) putRecord(payload, category);
    return one(s, request, level, 'C', 0x60, 'C', payload);
  });
  sensor.setHandler('C', 0x60, 't', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // The braces make a vector of one element that holds the count; parentheses would make that
    // many zero bytes. With the types 1, 2, 3 the payload is 3, 1, 2, 3.
    std::vector<uint8_t> payload{static_cast<uint8_t>(state->knownCategoryTypes.size())};
    payload.insert(payload.end(), state->knownCategoryTypes.begin(), state->knownCategoryTypes.end());
    return one(s, request, level, 'C', 0x60, 'T', payload);
  });

  // Counting on and off, answered; the broadcasts are not.
  const auto switchCounting = [state](bool on, uint8_t answer) {
    return [state, on, answer](SimulatedSensor& s, const Utp20Message& request, int level) {
      {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->counting = on;
      }
      return one(s, request, level, 'U', 0x20, answer, {});
    };
  };
  sensor.setHandler('U', 0x20, 'e', switchCounting(true, 'E'));
  sensor.setHandler('U', 0x20, 'd', switchCounting(false, 'D'));
  // Sets the same flag as 'e' but also counts the arrival, even when counting is already on, so a
  // test can tell a broadcast from an answered request.
  sensor.setHandler('U', 0x20, 'a', [state](SimulatedSensor&, const Utp20Message&, int) {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->counting = true;
    ++state->startBroadcasts;
    return std::vector<Reply>{};
  });
  sensor.setHandler('U', 0x20, 'l', [state](SimulatedSensor&, const Utp20Message&, int) {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->counting = false;
    ++state->stopBroadcasts;
    return std::vector<Reply>{};
  });

  sensor.setHandler('S', 0x30, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    std::vector<uint8_t> payload{static_cast<uint8_t>(state->statuses.size())};
    payload.insert(payload.end(), state->statuses.begin(), state->statuses.end());
    return one(s, request, level, 'S', 0x30, 'G', payload);
  });
  // Each reset status gets the notification 1 beside it.
  sensor.setHandler('S', 0x30, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpResetSensorStatusRequestMessage reset(&request);
    uint8_t n = 0;
    if (!reset.getNumStatusBytes(n)) return std::vector<Reply>{};
    std::vector<uint8_t> payload{n};
    std::lock_guard<std::mutex> guard(state->mutex);
    for (uint16_t i = 0; i < n; ++i) {
      TypedEnum<__sensor_status, unsigned char> status;
      if (!reset.getStatusVal(i, status)) return std::vector<Reply>{};
      // Erasing a status that is not set changes nothing, and the answer lists it all the same.
      // For the statuses 5 and 9 the payload becomes 2, 1, 5, 1, 9.
      state->statuses.erase(status.getValue());
      payload.push_back(1);
      payload.push_back(status.getValue());
    }
    return one(s, request, level, 'S', 0x30, 'R', payload);
  });
  sensor.setHandler('S', 0x31, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    std::vector<uint8_t> payload{static_cast<uint8_t>(state->functionAreas.size())};
    for (const auto& area : state->functionAreas) putRecord(payload, area);
    return one(s, request, level, 'S', 0x31, 'G', payload);
  });
  return state;
}

std::unique_ptr<Utp20Message> makeCountMessage(const SimulatedSensor& sensor, uint32_t clockPicture,
                                               uint8_t counterType, const std::vector<_category_counts>& counts,
                                               uint16_t functionArea) {
  constexpr uint8_t pcAddress = 252;
  const uint32_t pictureNumber = sensor.pictureOf(clockPicture);
  // The product is formed in 64 bits, because from picture 107374183 on it no longer fits in 32.
  // The number of entries goes into one byte, so counts may hold at most 255.
  return std::make_unique<UtpSpontaneousCountingResultMessage>(
      pcAddress, sensor.getUtpAddress(), pictureNumber, uint64_t{pictureNumber} * 40, functionArea,
      TypedEnum<__bool_flag, unsigned char>(0), TypedEnum<__counter_type, unsigned char>(counterType),
      static_cast<uint8_t>(counts.size()), counts.data());
}

} // namespace zent::sensorsim
