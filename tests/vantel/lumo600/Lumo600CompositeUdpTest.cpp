// The grown sensor object end to end: its own operations, the sensor information, grouping,
// and its construction and destruction while the sensor streams, over the UDP driver against
// simulated sensors on loopback addresses of their own.

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/DeviceHandlers.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "tools/sensorsim/FpgaHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "tools/sensorsim/SensorInfoHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "vantel/drivers/Driver.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/SensorGroup.h"

using namespace zent::lumo600;
using namespace std::chrono_literals;
using zent::sensorsim::DeviceState;
using zent::sensorsim::FpgaState;
using zent::sensorsim::SensorInfoState;
using zent::testing::eventually;
using zent::testing::UdpSensorSetup;

namespace {

// A simulated sensor that answers every request of the sensor object's own operations.
class CompositeSensor : public UdpSensorSetup {
public:
  // The base class comes up first, so the simulated sensor exists by the time each add function
  // registers its handlers on it. Each call returns the shared state behind its handlers, which a
  // test reads to see what reached the sensor or changes to steer the next answers.
  explicit CompositeSensor(const std::string& ip, uint8_t utp = 3)
      : UdpSensorSetup(ip, utp), device(zent::sensorsim::addDeviceHandlers(simulated)),
        fpga(zent::sensorsim::addFpgaHandlers(simulated)), info(zent::sensorsim::addSensorInfoHandlers(simulated)),
        service(zent::sensorsim::addServiceHandlers(simulated)) {}

  // Take a state's mutex around every access once requests can arrive, and let it go before the
  // next request, as the tests below do with small scopes.
  std::shared_ptr<DeviceState> device;
  std::shared_ptr<FpgaState> fpga;
  std::shared_ptr<SensorInfoState> info;
  std::shared_ptr<zent::sensorsim::ServiceState> service;
};

} // namespace

// The steps run on one sensor object and build on each other: the exposure request total, the
// communication test counter and the reset count all depend on what ran before. A step inserted in
// the middle can change the numbers expected further down.
TEST(Lumo600CompositeUdpTest, EveryOperationOfTheSensorObjectReachesTheSensor) {
  CompositeSensor setup("127.0.5.20");
  Lumo600 object(setup.sensor());

  EXPECT_EQ(object.setStatusLedMode(5), SENSOR_OK);
  unsigned char mode = 0;
  ASSERT_EQ(object.getStatusLedMode(mode), SENSOR_OK);
  EXPECT_EQ(mode, 5);
  unsigned short revision = 0;
  ASSERT_EQ(object.getSensorRevisionCode(revision), SENSOR_OK);
  EXPECT_EQ(revision, 0x0203);
  std::set<unsigned char> features;
  ASSERT_EQ(object.getFirmwareFeatures(features), SENSOR_OK);
  EXPECT_EQ(features, (std::set<unsigned char>{1, 4, 9}));

  EXPECT_EQ(object.enableExposureControl(), SENSOR_OK);
  {
    std::lock_guard<std::mutex> guard(setup.device->mutex);
    EXPECT_TRUE(setup.device->exposureControl);
  }
  EXPECT_EQ(object.disableExposureControl(), SENSOR_OK);
  {
    std::lock_guard<std::mutex> guard(setup.device->mutex);
    EXPECT_FALSE(setup.device->exposureControl);
    EXPECT_EQ(setup.device->exposureRequests, 2);
  }

  // The sensor expects 0 first, then one more than it got.
  const std::string data = "communication test data";
  const auto count = static_cast<uint16_t>(data.size());
  // 99 is a value no step here would report, so the 2 checked below must have been filled in by a
  // call. After 0 and 1 are accepted the sensor waits for 2; the 5 fails the check and the caller
  // learns the number that was due.
  uint32_t expected = 99;
  EXPECT_EQ(object.sendCommunicationTestMessage(0, expected, count, data.data()), SENSOR_OK);
  EXPECT_EQ(object.sendCommunicationTestMessage(1, expected, count, data.data()), SENSOR_OK);
  EXPECT_EQ(object.sendCommunicationTestMessage(5, expected, count, data.data()), SENSOR_CHECK_FAILED);
  EXPECT_EQ(expected, 2u);
  // Without this reset the message numbered 0 below would be out of sequence and fail the check,
  // since the counter has already moved on.
  EXPECT_EQ(object.resetCommunicationTestCounter(), SENSOR_OK);
  const std::string full(1400, 'z');
  EXPECT_EQ(object.sendCommunicationTestMessage(0, expected, 1400, full.data()), SENSOR_OK);
  {
    std::lock_guard<std::mutex> guard(setup.device->mutex);
    // The number 1 sent next is the right successor of the 0 just accepted, so the error can only
    // come from the refusal. It also keeps the two failures apart: a wrong number gives
    // SENSOR_CHECK_FAILED, a refusal SENSOR_ERROR.
    setup.device->refuseCommunicationTest = true;
  }
  EXPECT_EQ(object.sendCommunicationTestMessage(1, expected, count, data.data()), SENSOR_ERROR);
  EXPECT_EQ(object.resetCommunicationTestCounter(), SENSOR_ERROR);

  {
    std::lock_guard<std::mutex> guard(setup.device->mutex);
    // Only the middle one of the three registers gets a value of its own. The read must then
    // return 42 for it and the simulator's computed default for its neighbours, which shows that
    // values are matched to the right addresses.
    setup.device->dspRegisters[0x200] = 42;
  }
  std::map<uint32_t, uint32_t> registers;
  ASSERT_EQ(object.getDspRegisters({0x100, 0x200, 0x300}, registers), SENSOR_OK);
  EXPECT_EQ(registers, (std::map<uint32_t, uint32_t>{{0x100, zent::sensorsim::simulatedDspRegisterValue(0x100)},
                                                     {0x200, 42},
                                                     {0x300, zent::sensorsim::simulatedDspRegisterValue(0x300)}}));
  // More than one reply holds: the sensor answers 187 pairs, and nothing is taken.
  std::list<uint32_t> many;
  // Addresses 0x1000 to 0x10BB, 188 in all, one more than a reply holds. Dropping the last one
  // below leaves exactly 187, so both sides of the limit are tried.
  for (uint32_t a = 0; a < 188; ++a) many.push_back(0x1000 + a);
  std::map<uint32_t, uint32_t> none;
  EXPECT_EQ(object.getDspRegisters(many, none), SENSOR_UNEXPECTED_REPLY);
  EXPECT_TRUE(none.empty());
  many.pop_back();
  EXPECT_EQ(object.getDspRegisters(many, none), SENSOR_OK);
  EXPECT_EQ(none.size(), 187u);

  EXPECT_EQ(object.resetDsp(), SENSOR_OK);
  // This guard lasts to the end of the test, so it comes after the last request. Being declared
  // last, it is also released before the sensor object and the setup are torn down.
  std::lock_guard<std::mutex> guard(setup.device->mutex);
  EXPECT_EQ(setup.device->dspResets, 1);
}

TEST(Lumo600CompositeUdpTest, PictureAcquisitionIsSwitchedThroughTheFpgaRegisters) {
  CompositeSensor setup("127.0.5.21");
  Lumo600 object(setup.sensor());
  // Starts as the opposite of the expected answer, so the first check fails if the call leaves the
  // variable untouched.
  bool running = true;
  ASSERT_EQ(object.isPictureAcquisitionRunning(running), SENSOR_OK);
  EXPECT_FALSE(running);
  ASSERT_EQ(object.startPictureAcquisision(), SENSOR_OK);
  ASSERT_EQ(object.isPictureAcquisitionRunning(running), SENSOR_OK);
  EXPECT_TRUE(running);
  ASSERT_EQ(object.stopPictureAcquisision(), SENSOR_OK);
  ASSERT_EQ(object.isPictureAcquisitionRunning(running), SENSOR_OK);
  EXPECT_FALSE(running);
  std::lock_guard<std::mutex> guard(setup.fpga->mutex);
  // Starting and stopping are one write each, {0, 4} and then {0, 8}. The three register reads
  // counted below match the three status queries, so neither switch reads a register first.
  const std::vector<std::pair<uint16_t, uint16_t>> writes{{0, 4}, {0, 8}};
  EXPECT_EQ(setup.fpga->writes, writes);
  EXPECT_EQ(setup.fpga->registerReads, 3);
}

TEST(Lumo600CompositeUdpTest, AfterADspResetTheSensorInformationIsReadAgain) {
  CompositeSensor setup("127.0.5.22", 2);
  Lumo600 object(setup.sensor());
  // Copies the count out under the lock and releases it on return, so the lock is not held while
  // the sensor object makes its requests.
  const auto reads = [&setup] {
    std::lock_guard<std::mutex> guard(setup.info->mutex);
    return setup.info->parameterReads;
  };
  const SensorInfo first = object.getSensorInfo(false);
  EXPECT_EQ(first.getSerial(), "SN-127.0.5.22");
  EXPECT_EQ(first.getUrl(), "udp://127.0.5.22#2");
  EXPECT_EQ(first.getIconName(), "m3e");
  EXPECT_EQ(first.getFirmwareVersion(), "3.1.0");
  EXPECT_EQ(first.getFpgaFirmwareVersion(), "1A2");
  EXPECT_EQ(first.getFunctionArea(), 0x0102);
  EXPECT_EQ(first.getDoorNumber(), 7);
  EXPECT_EQ(first.getSensor(), static_cast<FirmwareController*>(&object));
  EXPECT_FALSE(first.containsErrors());
  const int afterFirst = reads();
  // One full reading costs ten parameter reads. The repeated call below adds none because the
  // information is kept, and the reading after the reset brings the total to twenty.
  EXPECT_EQ(afterFirst, 10);
  object.getSensorInfo(false);
  EXPECT_EQ(reads(), afterFirst);

  {
    std::lock_guard<std::mutex> guard(setup.info->mutex);
    // The new version alone does not reach the caller: it shows up only because resetDsp makes the
    // object drop what it kept.
    setup.info->parameters[{0x0300, 0x0501}] = {'3', '.', '2'};
  }
  ASSERT_EQ(object.resetDsp(), SENSOR_OK);
  EXPECT_EQ(object.getSensorInfo(false).getFirmwareVersion(), "3.2");
  EXPECT_EQ(reads(), 2 * afterFirst);
  EXPECT_EQ(setup.requestsOf('c', 0x10, 'g'), 2);
}

// The sensors are passed in the order 5, 6, but their own addresses are 2 and 1. The one with own
// address 1 becomes master with group index 0 and the other gets index 1, so the result follows
// the configured addresses and not the order of the arguments.
TEST(Lumo600CompositeUdpTest, SensorsBehindOneGatewayAreGroupedOverTheGrownSensorObject) {
  zent::sensorsim::UdpSensorHost host("127.0.5.23");
  std::vector<std::shared_ptr<SensorInfoState>> states;
  for (uint8_t utp : {5, 6}) {
    auto& simulated = host.addSensor(utp, "SN" + std::to_string(utp));
    auto state = zent::sensorsim::addSensorInfoHandlers(simulated);
    // Own addresses 2 and 1, both behind gateway 3 with one MAC address.
    state->parameters[{0x0500, 0x0400}] = {static_cast<uint8_t>(utp == 5 ? 2 : 1)};
    state->parameters[{0x0500, 0x0402}] = {3};
    state->parameters[{0x0500, 0x0303}] = {0x02, 0, 0, 0xAA, 0xBB, 0xCC};
    states.push_back(state);
  }
  host.start();
  zent::testing::TestUdpDriver driver("127.0.5.23");
  std::vector<std::unique_ptr<Lumo600>> objects;
  for (uint8_t utp : {5, 6}) {
    const std::string address = host.sensorAddress(utp);
    driver.enableAddress(address, nullptr);
    objects.push_back(std::make_unique<Lumo600>(*driver.getSensor(address)));
  }
  driver.startupDriver();
  auto groups = zent::drivers::Driver::groupSensors({objects[0].get(), objects[1].get()});
  ASSERT_EQ(groups.size(), 1u);
  // The caller owns the groups returned. Declared after the sensor objects, the group is destroyed
  // before the members it points to.
  std::unique_ptr<SensorGroup> group(groups.front());
  EXPECT_EQ(group->getMasterSensor(), objects[1].get());
  EXPECT_EQ(group->getSlaveSensor(0), objects[0].get());
  EXPECT_EQ(group->getFunctionArea(), 0x0102);
  EXPECT_EQ(group->getDoorNumber(), 7);
  EXPECT_EQ(objects[1]->getGroupIndex(), 0);
  EXPECT_EQ(objects[0]->getGroupIndex(), 1);
  EXPECT_EQ(objects[0]->getSensorGroup(), group.get());
  EXPECT_EQ(group->getSensorCount(), 2u);
}

namespace {

// Counters for one round, raised by the sink callbacks while the test thread polls them, hence
// atomic. The context pointer given to each adapter must be a Stream, because the callbacks cast
// it back unchecked.
struct Stream {
  std::atomic<int> counts{0};
  std::atomic<int> doors{0};
  std::atomic<int> pictures{0};

  static void count(void* context, CountResult*, uint32_t, uint32_t) { ++static_cast<Stream*>(context)->counts; }
  static void door(void* context, DoorState*, uint32_t, uint32_t) { ++static_cast<Stream*>(context)->doors; }
  static void picture(void* context, Picture*, uint32_t, uint32_t) { ++static_cast<Stream*>(context)->pictures; }
  // The three loads are not one snapshot, but the counters only grow, so two equal totals mean
  // that none of them moved in between.
  int total() const { return counts + doors + pictures; }
};

} // namespace

TEST(Lumo600CompositeUdpTest, SensorObjectsComeAndGoWhileCountsDoorsAndPicturesStream) {
  UdpSensorSetup setup("127.0.5.24");
  zent::sensorsim::addCounterHandlers(setup.simulated);
  zent::sensorsim::addDoorHandlers(setup.simulated);
  zent::sensorsim::addInstallationModeHandlers(setup.host, setup.simulated, 2);
  {
    // The first request makes the driver the host's peer for the streams.
    Lumo600 first(setup.sensor());
    ASSERT_EQ(first.stopCounting(), SENSOR_OK);
  }
  // A sanitizer build handles each datagram many times slower: at one a millisecond from each
  // stream its receive thread on a loaded machine falls behind for good, and the request below
  // misses the sensor object's fixed reply time-out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int everyMs = 10;
#else
  constexpr int everyMs = 1;
#endif
  setup.host.scheduleSpontaneous(
      [&setup](int i) {
        return zent::sensorsim::makeCountMessage(setup.simulated, static_cast<uint32_t>(i), 'B', {{1, 1, 0}});
      },
      2, 0, everyMs, 1000000);
  setup.host.scheduleSpontaneous(
      [&setup](int i) {
        return zent::sensorsim::makeDoorStatusMessage(setup.simulated, static_cast<uint32_t>(i), {{1, 1, 0, 0, 100, 0}});
      },
      2, 0, everyMs, 1000000);

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Declaration order matters here: if an assertion ends the round early, the sensor object goes
    // first, then the adapters, and last the counters they write to.
    Stream stream;
    CountResultSinkCallbackAdapter counts(Stream::count, &stream);
    DoorStateSinkCallbackAdapter doors(Stream::door, &stream);
    PictureSinkCallbackAdapter pictures(Stream::picture, &stream);
    auto object = std::make_unique<Lumo600>(setup.sensor());
    counts.attachSource(object.get());
    doors.attachSource(object.get());
    pictures.attachSource(object.get());
    ASSERT_EQ(object->enableInstallationMode(InstallationModeController::Full16, nullptr, nullptr, nullptr, 0, 0),
              SENSOR_OK);
    // Waits until all three streams have reached their sinks, so that the object is destroyed in
    // the middle of live traffic and not before it began.
    ASSERT_TRUE(eventually([&] { return stream.counts > 5 && stream.doors > 5 && stream.pictures > 2; }));
    // Half of the rounds make a request from another thread first, while the streams flow.
    if (round % 2 == 1) {
      // Runs in rounds 1, 3, 5 and 7. The join keeps the object alive until the request has
      // returned, since the thread uses it by reference.
      std::thread asking([&object] { EXPECT_EQ(object->startCounting(), SENSOR_OK); });
      asking.join();
    }
    // Destruction has to detach the three sinks and let no callback run on after it returns; the
    // total taken below is the baseline for that.
    object.reset();
    EXPECT_EQ(counts.getSource(), nullptr);
    EXPECT_EQ(doors.getSource(), nullptr);
    EXPECT_EQ(pictures.getSource(), nullptr);
    const int delivered = stream.total();
    // The stream goes on into the mailbox: once one that came after what it held is there, none
    // reached a sink.
    while (std::unique_ptr<Utp20Message>(setup.sensor().receiveMessage(2, 0))) {
    }
    // The mailbox was emptied without waiting, so this message arrived later and proves the stream
    // still runs while the total stands still.
    std::unique_ptr<Utp20Message> next(setup.sensor().receiveMessage(2, 20000));
    ASSERT_TRUE(next);
    EXPECT_EQ(stream.total(), delivered);
  }
  // Without a sensor object the stream lands in the mailbox of its level; the Sensor frees
  // what is left there when it goes.
  std::unique_ptr<Utp20Message> later(setup.sensor().receiveMessage(2, 20000));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->getCommand(), '*');
  // The scheduled lambdas hold a reference to the setup, so the host stops sending while the setup
  // is still whole.
  setup.host.stop();
}
