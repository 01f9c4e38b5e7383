// The door side of the sensor object end to end: over the UDP driver against a simulated
// sensor on its own loopback address.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::DoorSensorState;
using zent::testing::eventually;
using zent::testing::UdpSensorSetup;
using zent::utp::_door_status_with_old;

namespace {

// Filled by the sink callback while the test thread is busy with requests, so the list is touched
// under the mutex on both sides.
struct DoorChanges {
  std::mutex mutex;
  std::vector<std::string> seen;  // "area/door left/right picture"
};

// Plain function for the callback adapter; the context pointer carries the DoorChanges object. The
// record is turned into text at once, so the state pointer is not kept beyond the call.
void rememberDoor(void* context, DoorState* state, uint32_t, uint32_t) {
  auto* changes = static_cast<DoorChanges*>(context);
  std::lock_guard<std::mutex> guard(changes->mutex);
  changes->seen.push_back(std::to_string(state->getFunctionArea()) + "/" + std::to_string(state->getDoor()) + " " +
                          std::to_string(state->getLeft()) + "/" + std::to_string(state->getRight()) + " " +
                          std::to_string(state->getPictureNumber()));
}

// The members are atomic because the test polls them without a lock. The value -1 marks that no
// status has arrived yet.
class HallChanges : public Sink<HallSensorState*> {
public:
  ~HallChanges() override { detach(); }
  void processNewData(HallSensorState* state, uint32_t, uint32_t) override {
    ++count;
    last = state->getState();
  }
  std::atomic<int> count{0};
  std::atomic<int> last{-1};
};

} // namespace

// Each value set is read back through the sensor object or looked up in the simulated sensor's
// state. The hall-sensor state is read while it is 1, because getHallSensorState refuses the 2
// that automatic is stored as.
TEST(DoorUdpTest, ADoorIsSetAndReadAndTheHallSensorIsSwitchedAndSet) {
  UdpSensorSetup setup("127.0.4.1");
  const std::shared_ptr<DoorSensorState> doors = zent::sensorsim::addDoorHandlers(setup.simulated);
  Lumo600 object(setup.sensor());

  EXPECT_EQ(object.setDoorState(1, 2, 100, 0), SENSOR_OK);
  uint8_t left = 7, right = 7;
  ASSERT_EQ(object.getDoorState(1, 2, left, right), SENSOR_OK);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 0);
  // A door the sensor does not know is answered with no door at all.
  EXPECT_EQ(object.getDoorState(1, 3, left, right), SENSOR_UNEXPECTED_REPLY);
  // The failed read must not touch its outputs, so the 100 of the earlier read is still there.
  EXPECT_EQ(left, 100);

  EXPECT_EQ(object.enableHallSensor(), SENSOR_OK);
  EXPECT_EQ(object.setHallSensorState(DoorController::hallSensorActive), SENSOR_OK);
  uint8_t state = 9;
  ASSERT_EQ(object.getHallSensorState(state), SENSOR_OK);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(object.setHallSensorState(DoorController::hallSensorAutomatic), SENSOR_OK);
  EXPECT_EQ(object.setHallSensorFunction(1), SENSOR_OK);
  DoorController::HallSensorFunction function;
  ASSERT_EQ(object.getHallSensorFunction(function), SENSOR_OK);
  EXPECT_EQ(function.getValue(), 1);
  {
    // Locked in a block of its own, so that the mutex is free again while the next request is
    // served.
    std::lock_guard<std::mutex> guard(doors->mutex);
    EXPECT_TRUE(doors->hallSensorEnabled);
    EXPECT_EQ(doors->manualStatus, 2);
  }
  EXPECT_EQ(object.disableHallSensor(), SENSOR_OK);
  std::lock_guard<std::mutex> guard(doors->mutex);
  EXPECT_FALSE(doors->hallSensorEnabled);
}

// Requests and unasked messages share one connection here; neither may disturb the other.
TEST(DoorUdpTest, DoorAndHallSensorChangesReachTheirSinksWhileRequestsRun) {
  UdpSensorSetup setup("127.0.4.2");
  (void)zent::sensorsim::addDoorHandlers(setup.simulated);
  Lumo600 object(setup.sensor());
  DoorChanges changes;
  // Declared after the list it writes to and after the object it is attached to, so it is
  // destroyed before both.
  DoorStateSinkCallbackAdapter adapter(rememberDoor, &changes);
  adapter.attachSource(&object);
  HallChanges halls;
  halls.attachSource(&object);
  // The first request makes the driver the host's peer for the changes.
  ASSERT_EQ(object.setDoorState(1, 1, 0, 0), SENSOR_OK);

  constexpr int messages = 30;
  setup.host.scheduleSpontaneous(
      [&setup](int i) {
        // Alternates between 100 and 0, so a lost or swapped message changes the sequence. The
        // second entry, door 1/2 with 50/50, must not show up in the list.
        const auto leaf = static_cast<uint8_t>(i % 2 == 0 ? 100 : 0);
        return zent::sensorsim::makeDoorStatusMessage(
            setup.simulated, static_cast<uint32_t>(i),
            {_door_status_with_old{1, 1, 0, 0, leaf, leaf}, _door_status_with_old{1, 2, 0, 0, 50, 50}});
      },
      2, 5, 3, messages);
  setup.host.scheduleSpontaneous(
      [&setup](int i) {
        // Old and new status alternate; the last message, i = 9, goes from 1 to 0, which is why 0
        // is expected at the end.
        return zent::sensorsim::makeHallSensorMessage(setup.simulated, static_cast<uint32_t>(i),
                                                      static_cast<uint8_t>(i % 2), static_cast<uint8_t>((i + 1) % 2));
      },
      2, 5, 7, 10);
  int answered = 0;
  // Keeps asking until all 40 messages are out. The limit of 2000 requests ends the loop if the
  // host stops sending.
  while (setup.host.spontaneousSent() < messages + 10 && answered < 2000) {
    uint8_t left = 0, right = 0;
    ASSERT_EQ(object.getDoorState(1, 1, left, right), SENSOR_OK);
    ++answered;
  }
  EXPECT_GT(answered, 0);
  // Sent does not yet mean received, so this waits for the last arrivals. The lock is taken anew
  // for each look; holding it throughout would keep the callback from adding anything.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(changes.mutex);
    return changes.seen.size() == messages && halls.count == 10;
  }));
  std::lock_guard<std::mutex> guard(changes.mutex);
  // Only the first door of each message, in the order sent.
  for (int i = 0; i < messages; ++i) {
    // For example, i = 3 must read "1/1 0/0 3".
    EXPECT_EQ(changes.seen[i], "1/1 " + std::string(i % 2 == 0 ? "100/100 " : "0/0 ") + std::to_string(i));
  }
  EXPECT_EQ(halls.last, 0);
}
