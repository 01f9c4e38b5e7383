/*
 * Answers configuration reads of a simulated sensor from a map of raw parameter bytes. The map is
 * filled once with starting values and is then shared between the handler and the caller, who may
 * change it under its mutex while the sensor runs.
 */
#include "tools/sensorsim/SensorInfoHandlers.h"

#include <string>

#include "tools/sensorsim/HandlerSupport.h"
#include "vantel/utp/UtpConfigMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

// The characters alone, without a terminating zero; the reply carries the length.
std::vector<uint8_t> text(const std::string& value) { return std::vector<uint8_t>(value.begin(), value.end()); }

std::vector<uint8_t> word(uint16_t value) {
  std::vector<uint8_t> bytes;
  putLittleEndian(bytes, value);
  return bytes;
}

} // namespace

std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<SensorInfoState>();
  // The values are stored as the bytes that go on the wire. Serial number and address are copied
  // now, so the sensor must already have them.
  state->parameters = {
      {{0x0100, 0x0000}, text("LUMO600-E 3")},
      {{0x0100, 0x0002}, text(sensor.getSerialNumber())},
      {{0x0300, 0x0500}, {1}},
      {{0x0300, 0x0501}, text("3.1.0")},
      {{0x0300, 0x0502}, word(0x01A2)},
      {{0x0900, 0x0100}, word(1)},
      {{0x0900, 0x0101}, word(1)},
      {{0x0700, 0x0100}, word(0x0102)},
      {{0x0800, 0x0100}, word(7)},
      {{0x0500, 0x0400}, {sensor.getUtpAddress()}},
  };

  // The handler shares ownership of the state, so it stays alive even if the caller drops the
  // returned pointer.
  sensor.setHandler('K', 0x10, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetConfigFromRamRequestMessage read(&request);
    uint16_t group = 0, parameter = 0;
    if (!read.getGroupId(group) || !read.getParamId(parameter)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    // Counts reads of unknown parameters too, but not requests whose ids cannot be read.
    ++state->parameterReads;
    const auto found = state->parameters.find({group, parameter});
    if (found == state->parameters.end()) return std::vector<Reply>{};
    // Group, parameter and length come before the value: for 0x0300/0x0501 with "3.1.0" that is 00
    // 03, 01 05, 05 00 and then the five characters.
    std::vector<uint8_t> payload;
    putLittleEndian(payload, group);
    putLittleEndian(payload, parameter);
    putLittleEndian(payload, static_cast<uint16_t>(found->second.size()));
    payload.insert(payload.end(), found->second.begin(), found->second.end());
    return singleReply(s, request, level, 'K', 0x10, 'G', payload);
  });
  return state;
}

} // namespace zent::sensorsim
