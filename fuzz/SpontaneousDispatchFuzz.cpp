// Random messages through the sensor object: spontaneous ones ('C' 0x60, 'U' 0x20 and random
// types, random lengths) through the dispatch hook to a counting sink, and random replies to
// every counter request. No read may leave the payload, a count message may push no more
// records than it holds, and no operation may report more entries than its reply holds.
//
// Input: byte 0 picks spontaneous (even) or reply (odd); byte 1 the kind or the operation;
// byte 2 the reply's command; the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "fuzz/SensorObjectFuzzSupport.h"
#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/DataSinks.h"
#include "vantel/lumo600/Lumo600.h"

namespace {

using namespace zent::lumo600;

using zent::fuzzing::require;
const std::string& address = zent::fuzzing::sensorAddress;

// The categories that a 'C' 0x60 '*' payload pushes: those it holds, at most as many as it
// announces.
size_t countsPushed(const char* payload, size_t length) {
  const size_t held = length >= 17 ? (length - 17u) / 5u : 0;
  const size_t announced = length >= 17 ? static_cast<uint8_t>(payload[16]) : 0;
  return std::min(held, announced);
}

// Answers each request at once, on the caller's thread, with the reply it was given.
class AnsweringDriver : public zent::fuzzing::OneSensorDriver {
public:
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    delete message;
    if (Utp20Message* reply = next) {
      next = nullptr;
      const_cast<AnsweringDriver*>(this)->dispatchMessage(level, address, reply);
    }
  }
  mutable Utp20Message* next = nullptr;
};

class CountingSink : public CountResultSink {
public:
  ~CountingSink() override { detach(); }
  void processNewCountResult(CountResult*, uint32_t, uint32_t) override { ++pushes; }
  size_t pushes = 0;
};

struct World {
  AnsweringDriver driver;
  Lumo600 object{*driver.getSensor(address)};
  CountingSink sink;
  zent::fuzzing::FreshStamps stamps;
  World() {
    sink.attachSource(&object);
    object.setUtpTimeout(0);
  }
};

World& world() {
  static World* w = new World;
  return *w;
}

void spontaneous(World& w, uint8_t kind, const char* payload, uint16_t length) {
  uint8_t type = 'C', version = 0x60;
  if (kind % 3 == 1) {
    type = 'U';
    version = 0x20;
  } else if (kind % 3 == 2) {
    type = static_cast<uint8_t>(kind);
    version = static_cast<uint8_t>(kind * 7);
  }
  const auto send = [&] {
    w.sink.pushes = 0;
    w.driver.dispatchMessage(2, address, new Utp20Message(252, 4, type, version, '*', length, payload));
  };
  send();
  if (type == 'C' && version == 0x60) {
    // A repeat of a message taken before pushes nothing; with a new stamp it is new.
    const size_t pushed = countsPushed(payload, length);
    const bool taken = w.sink.pushes > 0;
    if (pushed > 0 && !taken) {
      const std::string fresh = w.stamps.restamped(std::string(payload, length));
      w.driver.dispatchMessage(2, address, new Utp20Message(252, 4, type, version, '*', length, fresh.data()));
    }
    require(w.sink.pushes == pushed);
    // The same datagram once more is such a repeat.
    if (taken) {
      send();
      require(w.sink.pushes == 0);
    }
  } else {
    require(w.sink.pushes == 0);
  }
  // Spontaneous messages never reach the mailbox.
  require(w.driver.getSensor(address)->receiveMessage(2, 0) == nullptr);
}

void reply(World& w, uint8_t operation, uint8_t command, const char* payload, uint16_t length) {
  static const uint8_t codes[][2] = {{'C', 0x60}, {'C', 0x60}, {'C', 0x60}, {'U', 0x20}, {'U', 0x20}, {'C', 0x60},
                                     {'C', 0x60}, {'C', 0x60}, {'S', 0x30}, {'S', 0x30}, {'S', 0x31}};
  const uint8_t op = operation % 11;
  w.driver.next = new Utp20Message(252, 4, codes[op][0], codes[op][1], command, length, payload);
  const size_t room = length;  // no reply holds more entries than bytes
  switch (op) {
    case 0: {
      std::list<zent::utp::_category_counts> counts;
      (void)w.object.getCountResults(1, 'B', true, 255, counts);
      require(counts.size() * 5 <= room);
      break;
    }
    case 1:
      (void)w.object.setCountResults(1, 'T', false, {{1, 2, 3}});
      break;
    case 2:
      (void)w.object.resetCounts(1, 'B');
      break;
    case 3:
      (void)w.object.startCounting();
      break;
    case 4:
      (void)w.object.stopCounting();
      break;
    case 5: {
      bool accepted = false;
      (void)w.object.checkCategoryDefinitionAcceptance({1, 1, {0, 0, 0, 0}}, accepted);
      break;
    }
    case 6: {
      std::list<zent::utp::_category> categories;
      (void)w.object.getCountCategories(1, categories);
      require(categories.size() * 10 <= room);
      break;
    }
    case 7: {
      std::set<CounterController::CategoryType> types;
      (void)w.object.getKnownCategoryTypes(types);
      require(types.size() <= room);
      break;
    }
    case 8: {
      std::set<CounterController::SensorStatus> statuses;
      (void)w.object.getSensorStatuses(statuses);
      require(statuses.size() <= room);
      break;
    }
    case 9: {
      std::list<zent::utp::_sensorStatusNotification> notifications;
      (void)w.object.resetSensorStatuses({1, 2, 3}, notifications);
      require(notifications.size() <= 3 && notifications.size() * 2 <= room);
      break;
    }
    default: {
      std::list<zent::utp::_functionAreaStatus> statuses;
      (void)w.object.getFunctionAreaStatuses(statuses);
      require(statuses.size() * 3 <= room);
      break;
    }
  }
  // A reply that the exchange never took (retries) must not linger into the next input.
  while (Utp20Message* left = w.driver.getSensor(address)->receiveMessage(2, 0)) delete left;
  delete w.driver.next;
  w.driver.next = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  World& w = world();
  const auto* payload = reinterpret_cast<const char*>(data + 3);
  const auto length = static_cast<uint16_t>(std::min<size_t>(size - 3, Utp20Message::capacity));
  if (data[0] % 2 == 0) {
    spontaneous(w, data[1], payload, length);
  } else {
    reply(w, data[1], data[2], payload, length);
  }
  return 0;
}
