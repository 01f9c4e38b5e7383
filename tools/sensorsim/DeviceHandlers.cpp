/*
 * Lets a simulated sensor answer requests about its DSP, status LED, revision, features, exposure
 * control and communication test. addDeviceHandlers creates one DeviceState, which the registered
 * lambdas share with the caller; each handler locks its mutex before touching it and answers
 * through singleReply. Requests whose needed fields cannot be read return an empty list before the
 * state is changed. The two refuse flags in the state turn the communication test and register
 * answers into '!'.
 */
#include "tools/sensorsim/DeviceHandlers.h"

#include <algorithm>

#include "tools/sensorsim/HandlerSupport.h"
#include "vantel/utp/UtpCommunicationTestMessages.h"
#include "vantel/utp/UtpDspRegisterMessages.h"
#include "vantel/utp/UtpSensorInformationMessages.h"

namespace zent::sensorsim {

using namespace utp;

std::shared_ptr<DeviceState> addDeviceHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<DeviceState>();

  sensor.setHandler('W', 0x10, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // Only counts the request; nothing else in the state goes back to its initial value.
    ++state->dspResets;
    return singleReply(s, request, level, 'W', 0x10, 'R');
  });

  sensor.setHandler('I', 0x60, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    TypedEnum<__status_led_work_mode, unsigned char> mode;
    if (!UtpSetStatusLedModeRequestMessage(&request).getMode(mode)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->ledMode = mode.getValue();
    return singleReply(s, request, level, 'I', 0x60, 'S', {state->ledMode});
  });
  sensor.setHandler('I', 0x60, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    return singleReply(s, request, level, 'I', 0x60, 'G', {state->ledMode});
  });
  sensor.setHandler('I', 0x60, 'v', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::vector<uint8_t> payload;
    std::lock_guard<std::mutex> guard(state->mutex);
    putLittleEndian(payload, state->revision);
    return singleReply(s, request, level, 'I', 0x60, 'V', payload);
  });
  sensor.setHandler('I', 0x60, 'f', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::vector<uint8_t> payload;
    std::lock_guard<std::mutex> guard(state->mutex);
    // The number of features goes in as a 16-bit value ahead of the list, so the list may hold at
    // most 65535.
    putLittleEndian(payload, static_cast<uint16_t>(state->features.size()));
    payload.insert(payload.end(), state->features.begin(), state->features.end());
    return singleReply(s, request, level, 'I', 0x60, 'F', payload);
  });

  const auto exposure = [state](bool on, uint8_t answer) {
    // Captures on and answer by value, because the handler runs after exposure has returned. Both
    // directions raise the same exposureRequests counter, even when the setting does not change.
    return [state, on, answer](SimulatedSensor& s, const Utp20Message& request, int level) {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->exposureControl = on;
      ++state->exposureRequests;
      return singleReply(s, request, level, 'Y', 0x20, answer);
    };
  };
  sensor.setHandler('Y', 0x20, 'x', exposure(true, 'X'));
  sensor.setHandler('Y', 0x20, 'y', exposure(false, 'Y'));

  // The data come back with the number the sensor expected; the next expected is one more
  // than the number received.
  sensor.setHandler('d', 0x10, 'p', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpCommunicationTestRequestMessage test(&request);
    uint32_t number = 0;
    uint16_t count = 0;
    if (!test.getMessageNumber(number) || !test.getTestDataCount(count)) return std::vector<Reply>{};
    std::vector<uint8_t> data(count);
    uint16_t copied = 0;
    (void)test.getTestData(data.data(), count, &copied);
    data.resize(copied);
    std::lock_guard<std::mutex> guard(state->mutex);
    // Counted ahead of the refusal check, so refused tests show up as well; a refusal leaves
    // expectedMessageNumber as it was.
    ++state->communicationTests;
    if (state->refuseCommunicationTest) return singleReply(s, request, level, 'd', 0x10, '!');
    std::vector<uint8_t> payload;
    putLittleEndian(payload, number);
    // Must be written before the update below: with 5 expected and 7 received, the answer carries
    // 7 and then 5, and 8 is expected next. After 0xFFFFFFFF the next expected number wraps to 0.
    putLittleEndian(payload, state->expectedMessageNumber);
    putLittleEndian(payload, static_cast<uint16_t>(data.size()));
    payload.insert(payload.end(), data.begin(), data.end());
    state->expectedMessageNumber = number + 1;
    return singleReply(s, request, level, 'd', 0x10, 'P', payload);
  });
  sensor.setHandler('d', 0x10, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    ++state->counterResets;
    // A refused reset has been counted too, but the expected number stays.
    if (state->refuseCommunicationTest) return singleReply(s, request, level, 'd', 0x10, '!');
    state->expectedMessageNumber = 0;
    return singleReply(s, request, level, 'd', 0x10, 'R');
  });

  sensor.setHandler('R', 0x20, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetDspRegistersRequestMessage get(&request);
    uint8_t count = 0;
    if (!get.getRegisterCount(count)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->refuseDspRegisters) return singleReply(s, request, level, 'R', 0x20, '!');
    std::vector<uint8_t> payload{count};
    // Bounds the reply at maxDspRegistersPerReply address and value pairs, while the count byte
    // ahead of them repeats the number requested.
    for (uint16_t i = 0; i < std::min<size_t>(count, DeviceState::maxDspRegistersPerReply); ++i) {
      uint32_t address = 0;
      if (!get.getRegisterAddress(i, address)) return std::vector<Reply>{};
      const auto set = state->dspRegisters.find(address);
      putLittleEndian(payload, address);
      // A value entered in dspRegisters takes precedence over the simulated one. The lookup uses
      // find because operator[] would add a zero entry, which would then hide the simulated value
      // on the next read.
      putLittleEndian(payload, set != state->dspRegisters.end() ? set->second : simulatedDspRegisterValue(address));
    }
    return singleReply(s, request, level, 'R', 0x20, 'G', payload);
  });
  return state;
}

} // namespace zent::sensorsim
