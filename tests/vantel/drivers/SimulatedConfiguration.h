#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/utp/UtpConfigMessages.h"

namespace zent::testing {

// Simulated sensors that answer configuration reads ('K' 0x10 'g') from a table of values,
// keyed by sensor address, group id and parameter id. A parameter that is not in the table
// gets no answer.
class SimulatedConfiguration {
public:
  static constexpr uint8_t pcAddress = 252;

  void set(const std::string& address, uint16_t groupId, uint16_t parameterId, std::vector<uint8_t> value) {
    std::lock_guard<std::mutex> guard(mutex);
    values[{address, groupId, parameterId}] = std::move(value);
  }

  int readsOf(const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex);
    return reads[address];
  }

  // The device for InMemoryDriver::setDevice.
  InMemoryDriver::Device device() {
    return [this](InMemoryDriver& driver, const InMemoryDriver::Sent& sent) {
      if (!utp::UtpGetConfigFromRamRequestMessage::isMatchingClass(&sent.message)) return;
      const utp::UtpGetConfigFromRamRequestMessage request(&sent.message);
      uint16_t groupId = 0, parameterId = 0;
      if (!request.getGroupId(groupId) || !request.getParamId(parameterId)) return;
      const uint8_t utp = sent.message.getReceiver();
      const std::string address = sent.connectionKey + "#" + std::to_string(utp);
      std::vector<uint8_t> value;
      {
        std::lock_guard<std::mutex> guard(mutex);
        ++reads[address];
        auto found = values.find({address, groupId, parameterId});
        if (found == values.end()) return;
        value = found->second;
      }
      driver.deliver(sent.level, address,
                     new utp::UtpGetConfigFromRamResponseMessage(pcAddress, utp, groupId, parameterId,
                                                                 static_cast<uint16_t>(value.size()), value.data()));
    };
  }

private:
  std::mutex mutex;
  std::map<std::tuple<std::string, uint16_t, uint16_t>, std::vector<uint8_t>> values;
  std::map<std::string, int> reads;
};

} // namespace zent::testing
