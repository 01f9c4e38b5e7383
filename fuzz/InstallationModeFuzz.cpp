// Random picture and debug-data messages through the hook of one sensor object, and random
// data-source list replies in one or several parts. No read may leave a message's payload or
// the assembly buffers, a debug record may never point outside the data received, and a list
// may hold no more entries than responses came.
//
// Input: byte 0 picks the messages (even) or a list (odd). Then chunks of one kind byte, a
// 16-bit length and that many payload bytes. Kinds for messages: 'P' 0x30, 0x31, 0x32, 'Y' 0x21;
// for a list every chunk is one response ('L', or another command when the kind byte is odd).
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "fuzz/SensorObjectFuzzSupport.h"
#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/DataSinks.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/metrology/Aggregator.h"

namespace {

using namespace zent::lumo600;
using zent::fuzzing::Chunk;

using zent::fuzzing::require;
const std::string& address = zent::fuzzing::sensorAddress;

// Answers each request at once, on the caller's thread, with the replies it was given.
class AnsweringDriver : public zent::fuzzing::OneSensorDriver {
public:
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    const bool enable = message->getType() == 'Y' && message->getCommand() == 'e';
    delete message;
    auto* self = const_cast<AnsweringDriver*>(this);
    if (enable) self->dispatchMessage(level, address, new Utp20Message(252, 4, 'Y', 0x20, 'E', 0, nullptr));
    for (Utp20Message* reply : next) self->dispatchMessage(level, address, reply);
    next.clear();
  }
  mutable std::vector<Utp20Message*> next;
};

// Reads every byte a record offers, so that a pointer outside the data shows.
class DebugSink : public DebugDataSink {
public:
  ~DebugSink() override { detach(); }
  void processNewDebugData(DebugData* data, uint32_t, uint32_t) override {
    require(data->getDataSize() >= 0 && data->getDataSize() <= 255 * 1024);
    const auto* bytes = static_cast<const volatile uint8_t*>(data->getData());
    for (int32_t i = 0; i < data->getDataSize(); ++i) sum += bytes[i];
  }
  unsigned sum = 0;
};

struct World {
  AnsweringDriver driver;
  Lumo600 object{*driver.getSensor(address)};
  zent::metrology::Aggregator aggregator;
  DebugSink debug;
  World() {
    setFixedTimeoutScaleForTests(0.001);
    object.setUtpTimeout(0);
    object.PictureSource::attachSink(&aggregator);
    object.DebugDataSource::attachSink(&debug);
    object.disableInstallationModeRetrigger();
    // Active, without limits: every complete picture reaches the sinks and no run ends.
    (void)object.enableInstallationMode(0, nullptr, nullptr, nullptr, 0, 0);
  }
};

World& world() {
  static World* w = new World;
  return *w;
}

void messages(World& w, const std::vector<Chunk>& chunks) {
  static const uint8_t kinds[][2] = {{'P', 0x30}, {'P', 0x31}, {'P', 0x32}, {'Y', 0x21}};
  for (const Chunk& c : chunks) {
    const auto& k = kinds[c.kind % 4];
    if (w.aggregator.getDataCount() > 1000) w.aggregator.reset();
    w.driver.dispatchMessage(2, address,
                             new Utp20Message(252, 4, k[0], k[1], '*', static_cast<uint16_t>(c.payload.size()),
                                              c.payload.data()));
  }
  require(w.driver.getSensor(address)->receiveMessage(2, 0) == nullptr);
}

void list(World& w, const std::vector<Chunk>& chunks) {
  for (const Chunk& c : chunks) {
    w.driver.next.push_back(new Utp20Message(252, 4, 'Y', 0x21, (c.kind & 1) != 0 ? 'S' : 'L',
                                             static_cast<uint16_t>(c.payload.size()), c.payload.data()));
  }
  std::list<InstallationModeController::DataSourceInfo> sources;
  std::bitset<1024> received;
  (void)w.object._listDebugDataSources(sources, received);
  require(sources.size() <= chunks.size());
  for (const auto& source : sources) require(source.getName().size() <= 255);
  while (Utp20Message* left = w.driver.getSensor(address)->receiveMessage(2, 0)) delete left;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& w = world();
  const std::vector<Chunk> chunks = zent::fuzzing::chunksOf(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    messages(w, chunks);
  } else {
    list(w, chunks);
  }
  return 0;
}
