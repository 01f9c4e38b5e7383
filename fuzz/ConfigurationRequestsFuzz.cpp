// Random configuration replies through one sensor object: whole-group replies of random parts
// (part numbers beyond the received-parts set, contradicting counts, foreign groups, value and
// array-default lengths beyond 256, other commands) and single replies of random lengths to the
// description, name, value, list and key-puzzle requests. No read may leave a reply's payload
// or a record's storage, and no result may claim more than arrived.
//
// Input: byte 0 picks the request (0 to 9). For a group request, chunks follow of one flag byte
// (bit 0: another command), a 16-bit length and that many payload bytes, one part each; the
// harness closes every reply with a part that ends it. For a single request the rest of the
// input is the reply's payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace {

using namespace zent::lumo600;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string address = "10.0.0.9#4";
constexpr uint16_t group = 0x0A00;

// Answers each request at once, on the caller's thread, with the replies it was given.
class AnsweringDriver : public zent::drivers::Driver {
public:
  AnsweringDriver() : Driver("fuzz", "fuzz", "1", ipAddressPattern) { enableAddress(address, nullptr); }
  ~AnsweringDriver() override { disableAllAddresses(); }
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    delete message;
    auto* self = const_cast<AnsweringDriver*>(this);
    for (const auto& [version, command, payload] : replies) {
      self->dispatchMessage(level, address,
                            new Utp20Message(252, 4, 'K', version, command, static_cast<uint16_t>(payload.size()),
                                             reinterpret_cast<const char*>(payload.data())));
    }
  }
  void sendBroadcastMessage(int, const Utp20Message* message) const override { delete message; }
  std::vector<std::tuple<uint8_t, uint8_t, std::vector<uint8_t>>> replies;
};

uint16_t read16(const std::vector<uint8_t>& p, size_t at) {
  return p.size() >= at + 2 ? static_cast<uint16_t>(p[at] | p[at + 1] << 8) : 0;
}

void groupParts(AnsweringDriver& driver, uint8_t command, const uint8_t* data, size_t size) {
  uint16_t count = 0;
  size_t at = 0;
  while (at + 3 <= size && driver.replies.size() < 2000) {
    const uint8_t flag = data[at];
    const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    std::vector<uint8_t> payload(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    if (count == 0 && read16(payload, 0) == group) count = read16(payload, 4);
    driver.replies.emplace_back(0x12, (flag & 1) ? 'x' : command, payload);
  }
  // The part that ends the exchange, so that none waits for a part that never comes.
  if (count == 0) count = 1;
  std::vector<uint8_t> last{static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8),
                            static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                            static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 1, 0};
  last.resize(40, 0);
  driver.replies.emplace_back(0x12, command, last);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AnsweringDriver driver;
  static Lumo600Base base(*driver.getSensor(address));
  static const bool once = [] {
    base.setUtpTimeout(1);
    Lumo600Base::disableAutomaticRetries();
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  driver.replies.clear();
  const uint8_t pick = data[0] % 10;
  const std::vector<uint8_t> rest(data + 1, data + size);
  switch (pick) {
    case 0: {
      groupParts(driver, 'D', data + 1, size - 1);
      Lumo600Base::GroupParameterInfos infos;
      (void)base.describeAllGroupParametersWithoutNames(group, infos);
      for (const auto& [id, info] : infos) {
        require(info.getArrayDefaultLength() <= Lumo600Base::maxParameterValueSize);
        require(info.arraySize != 1 || !info.arrayDefault);
      }
      break;
    }
    case 1: {
      groupParts(driver, 'G', data + 1, size - 1);
      Lumo600Base::GroupParameterValues values;
      (void)base.readAllGroupParameters(group, values, true, true);
      for (const auto& [id, value] : values) {
        require(value.getLen() <= Lumo600Base::maxParameterValueSize);
        unsigned char out[Lumo600Base::maxParameterValueSize];
        value.getValue(out);
      }
      break;
    }
    case 2: {
      driver.replies.emplace_back(0x10, 'D', rest);
      Lumo600Base::ParameterInfo info;
      if (base.describeParameterWithoutName(group, 1, info) == SENSOR_OK) {
        require(rest.size() >= 25);
        require(info.getArrayDefaultLength() <= Lumo600Base::maxParameterValueSize);
        const Lumo600Base::ParameterInfo copy(info);
        require(copy.getArrayDefaultLength() == (info.arraySize != 1 ? info.getArrayDefaultLength() : 0));
      }
      break;
    }
    case 3:
    case 4: {
      driver.replies.emplace_back(0x10, pick == 3 ? 'M' : 'N', rest);
      std::string name;
      const SENSOR_RESULT result = pick == 3 ? base.getParameterName(group, 1, name) : base.getGroupName(group, name);
      if (result == SENSOR_OK) require(name.size() <= rest.size());
      break;
    }
    case 5: {
      driver.replies.emplace_back(0x10, 'G', rest);
      char buffer[16];
      uint16_t length = 0;
      if (base.getConfigurationParameter(read16(rest, 0), read16(rest, 2), buffer, sizeof buffer, length, false) ==
          SENSOR_OK) {
        require(length <= sizeof buffer && length + 6u <= rest.size());
      }
      break;
    }
    case 6:
    case 7: {
      driver.replies.emplace_back(0x10, pick == 6 ? 'O' : 'P', rest);
      std::set<uint16_t> ids;
      if (pick == 6) (void)base.getParameterGroupIds(ids);
      else (void)base.getParameterIds(group, ids);
      require(ids.size() * 2 <= rest.size());
      break;
    }
    case 8: {
      driver.replies.emplace_back(0x10, 'K', rest);
      unsigned char puzzle[Lumo600Base::maxKeyPuzzleSize];
      uint16_t length = 0;
      if (base.requestKeyPuzzle(length, puzzle) == SENSOR_OK) require(length <= sizeof puzzle);
      break;
    }
    default: {
      driver.replies.emplace_back(0x10, rest.empty() || rest[0] & 1 ? '!' : 'S', rest);
      bool rejected = false;
      (void)base.setConfigurationParameterIfKnown(read16(rest, 0), read16(rest, 2), "ab", 2, rejected, false);
      break;
    }
  }
  // Whatever a reply left behind goes before the next input.
  while (Utp20Message* late = driver.getSensor(address)->receiveMessage(2, 0)) delete late;
  return 0;
}
