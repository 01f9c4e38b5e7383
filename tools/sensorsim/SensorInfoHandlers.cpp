#include "tools/sensorsim/SensorInfoHandlers.h"

#include "tools/sensorsim/HandlerSupport.h"
#include "vantel/utp/UtpConfigMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

constexpr uint16_t componentGroup = 0x0100;
constexpr uint16_t serialParameter = 0x0002;

uint16_t get16(const Utp20Message& request, uint16_t offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(request.getPayload());
  return static_cast<uint16_t>(p[offset] | p[offset + 1] << 8);
}

std::vector<Reply> one(SimulatedSensor& sensor, const Utp20Message& request, int level, uint8_t command,
                       const std::vector<uint8_t>& payload) {
  return singleReply(sensor, request, level, request.getType(), request.getVersion(), command, payload);
}

} // namespace

std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<SensorInfoState>();
  state->setText(componentGroup, serialParameter, sensor.getSerialNumber());

  sensor.setHandler('c', 0x10, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->refuseCaptureQuery) return one(s, request, level, '!', {});
    const std::string& name = state->captureApplication;
    std::vector<uint8_t> payload;
    putLittleEndian<uint16_t>(payload, static_cast<uint16_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return one(s, request, level, 'G', payload);
  });
  sensor.setHandler('K', 0x10, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetConfigFromRamRequestMessage read(&request);
    uint16_t group = 0, parameter = 0;
    if (!read.getGroupId(group) || !read.getParamId(parameter)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    auto found = state->parameters.find({group, parameter});
    std::vector<uint8_t> payload;
    putLittleEndian<uint16_t>(payload, group);
    putLittleEndian<uint16_t>(payload, parameter);
    if (found == state->parameters.end()) return one(s, request, level, '!', payload);
    putLittleEndian<uint16_t>(payload, static_cast<uint16_t>(found->second.size()));
    payload.insert(payload.end(), found->second.begin(), found->second.end());
    return one(s, request, level, 'G', payload);
  });
  sensor.setHandler('u', 0x10, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    if (request.getPayloadLen() != 3) return std::vector<Reply>{};
    const auto* p = reinterpret_cast<const uint8_t*>(request.getPayload());
    std::lock_guard<std::mutex> guard(state->mutex);
    const bool known = state->supportedMessages.count(Utp20Message::getTypeHash(p[0], p[1], p[2])) != 0;
    return one(s, request, level, 'S', {p[0], p[1], p[2], static_cast<uint8_t>(known ? 1 : 0)});
  });
  sensor.setHandler('I', 0x50, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    if (request.getPayloadLen() != 4) return std::vector<Reply>{};
    const uint16_t first = get16(request, 0), second = get16(request, 2);
    std::vector<uint8_t> payload;
    putLittleEndian<uint16_t>(payload, first);
    putLittleEndian<uint16_t>(payload, second);
    std::lock_guard<std::mutex> guard(state->mutex);
    auto found = state->deviceInfo.find({first, second});
    if (found == state->deviceInfo.end()) return one(s, request, level, '!', payload);
    putLittleEndian<uint16_t>(payload, static_cast<uint16_t>(found->second.size()));
    payload.insert(payload.end(), found->second.begin(), found->second.end());
    return one(s, request, level, 'G', payload);
  });
  return state;
}

} // namespace zent::sensorsim
