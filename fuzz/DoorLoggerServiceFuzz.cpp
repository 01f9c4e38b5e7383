// Random door and hall-sensor messages through the dispatch hook of one sensor object, and
// random replies, in one or several parts, to the service, door and logger requests. No read
// may leave a message's payload or a caller's buffer, a door message may push at most one
// record and only from an entry it holds whole, and no map or list may hold more than the
// replies carried.
//
// Input: byte 0 picks the spontaneous messages (even) or a request (odd), byte 1 the request.
// Then chunks of one kind byte, a 16-bit length and that many payload bytes: for spontaneous
// messages the kind picks 'D' 0x30 or 'D' 0x31; for a request every chunk is one reply part,
// its kind picking the expected command or another one.
#include <algorithm>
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

namespace {

using namespace zent::lumo600;
using zent::fuzzing::Chunk;

using zent::fuzzing::require;
const std::string& address = zent::fuzzing::sensorAddress;

struct Part {
  uint8_t type, version, command;
  std::string payload;
};

// A 'D' 0x30 '*' payload pushes its first door when it holds the count and the whole first
// entry: 13 + 8 bytes.
bool doorPushed(const std::string& payload) {
  return payload.size() >= 21 && payload[12] != 0;
}

// Answers every request at once, on the caller's thread, with fresh copies of the same parts,
// so that every attempt of a read sees the same replies.
class AnsweringDriver : public zent::fuzzing::OneSensorDriver {
public:
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    delete message;
    auto* self = const_cast<AnsweringDriver*>(this);
    for (const Part& p : parts) {
      self->dispatchMessage(level, address,
                            new Utp20Message(252, 4, p.type, p.version, p.command,
                                             static_cast<uint16_t>(p.payload.size()), p.payload.data()));
    }
  }
  std::vector<Part> parts;
};

class DoorSink : public DoorStateSink {
public:
  ~DoorSink() override { detach(); }
  void processNewDoorState(DoorState* state, uint32_t, uint32_t) override {
    ++pushes;
    last = *state;
  }
  int pushes = 0;
  DoorState last;
};

class HallSink : public Sink<HallSensorState*> {
public:
  ~HallSink() override { detach(); }
  void processNewData(HallSensorState* state, uint32_t, uint32_t) override {
    ++pushes;
    last = state->getState();
  }
  int pushes = 0;
  uint8_t last = 0;
};

struct World {
  AnsweringDriver driver;
  Lumo600 object{*driver.getSensor(address)};
  DoorSink doors;
  HallSink halls;
  zent::fuzzing::FreshStamps stamps;
  World() {
    setFixedTimeoutScaleForTests(0.001);
    object.setUtpTimeout(0);
    doors.attachSource(&object);
    halls.attachSource(&object);
  }
};

World& world() {
  static World* w = new World;
  return *w;
}

void spontaneous(World& w, const std::vector<Chunk>& chunks) {
  for (const Chunk& c : chunks) {
    const bool door = (c.kind & 1) == 0;
    const size_t length = c.payload.size();
    const auto send = [&] {
      w.doors.pushes = w.halls.pushes = 0;
      w.driver.dispatchMessage(2, address,
                               new Utp20Message(252, 4, 'D', door ? 0x30 : 0x31, '*', static_cast<uint16_t>(length),
                                                c.payload.data()));
    };
    send();
    const auto* p = reinterpret_cast<const uint8_t*>(c.payload.data());
    if (door) {
      // A repeat of a door message taken before pushes nothing; with a new stamp it is new.
      const bool whole = doorPushed(c.payload);
      const bool taken = w.doors.pushes > 0;
      if (whole && !taken && w.halls.pushes == 0) {
        const std::string fresh = w.stamps.restamped(c.payload);
        w.driver.dispatchMessage(
            2, address, new Utp20Message(252, 4, 'D', 0x30, '*', static_cast<uint16_t>(length), fresh.data()));
      }
      require(w.doors.pushes == (whole ? 1 : 0) && w.halls.pushes == 0);
      if (w.doors.pushes > 0) {
        require(w.doors.last.getFunctionArea() == (p[13] | p[14] << 8) && w.doors.last.getDoor() == (p[15] | p[16] << 8));
        require(w.doors.last.getLeft() == p[19] && w.doors.last.getRight() == p[20]);
        // The same datagram once more is such a repeat.
        if (taken) {
          send();
          require(w.doors.pushes == 0 && w.halls.pushes == 0);
        }
      }
    } else {
      require(w.halls.pushes == (length >= 14 ? 1 : 0) && w.doors.pushes == 0);
      if (length >= 14) require(w.halls.last == p[13]);
    }
  }
  require(w.driver.getSensor(address)->receiveMessage(2, 0) == nullptr);
}

size_t largest(const std::vector<Chunk>& chunks) {
  size_t most = 0;
  for (const Chunk& c : chunks) most = std::max(most, c.payload.size());
  return most;
}

void request(World& w, uint8_t operation, const std::vector<Chunk>& chunks) {
  // The codes each operation expects; an odd kind byte gives the part another command.
  static const uint8_t codes[][3] = {{'c', 0x10, 'G'}, {'I', 0x50, 'G'}, {'u', 0x10, 'L'}, {'L', 0x30, 'R'},
                                     {'W', 0x20, 'G'}, {'D', 0x30, 'G'}, {'p', 0x10, 'P'}, {'p', 0x10, 'N'},
                                     {'u', 0x10, 'S'}, {'T', 0x20, 'R'}};
  const uint8_t op = operation % 10;
  // Without a first reply every read only waits out its time-outs.
  if (chunks.empty()) return;
  w.driver.parts.clear();
  for (const Chunk& c : chunks) {
    const uint8_t command = (c.kind & 1) == 0 ? codes[op][2] : (c.kind & 2) != 0 ? '!' : static_cast<uint8_t>(c.kind);
    const uint8_t version = (c.kind & 4) != 0 && op == 4 ? 0x10 : codes[op][1];
    w.driver.parts.push_back({codes[op][0], version, command, c.payload});
  }
  const size_t most = largest(chunks);
  std::string text;
  switch (op) {
    case 0: {
      char buffer[128];
      std::memset(buffer, 'x', sizeof buffer);
      const int size = 1 + operation % 100;
      if (w.object.getCaptureState(buffer, size) == SENSOR_OK) require(std::strlen(buffer) < static_cast<size_t>(size));
      for (size_t i = static_cast<size_t>(size); i < sizeof buffer; ++i) require(buffer[i] == 'x');
      break;
    }
    case 1: {
      char buffer[Lumo600Base::legacyDeviceInfoBufferSize + 28];
      std::memset(buffer, 'x', sizeof buffer);
      if (w.object._legacyGetDeviceInfo(1, 5, buffer) == SENSOR_OK) {
        require(std::strlen(buffer) < Lumo600Base::legacyDeviceInfoBufferSize);
      }
      for (size_t i = Lumo600Base::legacyDeviceInfoBufferSize; i < sizeof buffer; ++i) require(buffer[i] == 'x');
      break;
    }
    case 2: {
      std::list<zent::utp::_messageTypeDef> messages;
      const int r = w.object.listAllSupportedMessages(messages);
      require(messages.size() * 3 + 1 <= std::max<size_t>(most, 1));
      require(r == SENSOR_OK || messages.empty());
      break;
    }
    case 3: {
      LogMap entries;
      uint16_t total = 0;
      (void)w.object.requestLogEntries(10, 1, total, entries, text);
      require(entries.size() <= chunks.size());
      (void)w.object.getLogEntries(10, 1, entries, text);
      require(entries.size() <= chunks.size());
      for (const auto& [number, e] : entries) require(e.messageCategory.size() + e.messageText.size() <= most);
      require(text.size() <= 3 * (most + 2));
      break;
    }
    case 4: {
      UpdateHistoryMap entries;
      (void)w.object.getUpdateHistoryEntries(10, entries, text);
      require(entries.size() <= chunks.size());
      for (const auto& [number, e] : entries) {
        require(e.updateId.size() <= 32 && e.componentApplicationVersion.size() <= 32 &&
                e.componentFpga1Version.size() <= 32 && e.componentFpga2Version.size() <= 32 &&
                e.componentConfigurationVersion.size() <= 32);
        require(e.updateUrl.size() + e.updateDetails.size() + 177 <= most);
      }
      break;
    }
    case 5: {
      uint8_t left = 0, right = 0;
      (void)w.object.getDoorState(1, 2, left, right);
      break;
    }
    case 6:
      (void)w.object.pingSensor("abc", 3, 0);
      break;
    case 7: {
      uint16_t successes = 0, average = 0;
      (void)w.object.pingNeighbour(5, 1, 1, 0, successes, average);
      break;
    }
    case 8: {
      bool supported = false;
      (void)w.object.checkSupportForMessage('D', 0x30, 'g', supported);
      break;
    }
    default: {
      uint64_t time = 0;
      uint32_t events = 0;
      (void)w.object.getOperationTimeCounter(1, time, events, text);
      (void)w.object.deleteAllLogEntries(text);
      break;
    }
  }
  w.driver.parts.clear();
  for (int level : {0, 2}) {
    while (Utp20Message* left = w.driver.getSensor(address)->receiveMessage(level, 0)) delete left;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  World& w = world();
  const std::vector<Chunk> chunks = zent::fuzzing::chunksOf(data + 2, size - 2, Utp20Message::capacity);
  if ((data[0] & 1) == 0) {
    spontaneous(w, chunks);
  } else {
    request(w, data[1], chunks);
  }
  return 0;
}
