// Installation mode end to end: the sensor object over the UDP driver against simulated
// sensors that stream pictures, each on its own loopback address.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/StreamingSensor.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/Aggregator.h"

using namespace zent::lumo600;
using namespace std::chrono_literals;
using zent::sensorsim::Fault;
using zent::testing::eventually;
using zent::testing::StreamingSensor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t utp = StreamingSensor::utp;

// What the program's callbacks hear, from the receive thread.
struct RunLog {
  std::atomic<int> on{0};
  std::atomic<int> off{0};
  std::atomic<int> progress{0};
  std::atomic<int> pictures{0};
  std::atomic<int> counts{0};
  std::mutex mutex;
  Clock::time_point endedAt;
  uint32_t firstPixel = 0;
  uint32_t lastPictureNumber = 0;
  std::vector<uint16_t> registerValues;

  static void state(void* context, bool on) {
    auto* run = static_cast<RunLog*>(context);
    if (on) {
      ++run->on;
      return;
    }
    std::lock_guard<std::mutex> guard(run->mutex);
    run->endedAt = Clock::now();
    ++run->off;
  }
  static void step(void* context, int32_t, int32_t, uint64_t, uint64_t) { ++static_cast<RunLog*>(context)->progress; }
  static void picture(void* context, Picture* picture, uint32_t, uint32_t) {
    auto* run = static_cast<RunLog*>(context);
    std::lock_guard<std::mutex> guard(run->mutex);
    run->firstPixel = picture->getPicture()->pixels[0][0];
    run->lastPictureNumber = picture->getPictureNumber();
    ++run->pictures;
  }
  static void values(void* context, RegisterValues* values, uint32_t, uint32_t) {
    auto* run = static_cast<RunLog*>(context);
    std::lock_guard<std::mutex> guard(run->mutex);
    run->registerValues.clear();
    for (uint16_t i = 0; i < values->getNumRegisters(); ++i) run->registerValues.push_back(values->getRegisterValue(i));
  }
  static void count(void* context, CountResult*, uint32_t, uint32_t) { ++static_cast<RunLog*>(context)->counts; }
};

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

} // namespace

TEST(InstallationModeUdpTest, RetriggersFollowTheEnableEveryFourSecondsUntilTheDisable) {
  StreamingSensor setup("127.0.0.210");
  Lumo600 object(setup.sensor());
  RunLog run;
  ASSERT_EQ(object.enableInstallationMode(InstallationModeController::Full16, &run, RunLog::state, nullptr, 0, 0), SENSOR_OK);
  ASSERT_TRUE(eventually([&] { return setup.requestTimes('Y', 0x20, 'e').size() >= 2; }, 20000));
  const auto times = setup.requestTimes('Y', 0x20, 'e');
  // Forty wakes of 100 ms, each of which a loaded machine may stretch.
  EXPECT_GT(secondsBetween(times[0], times[1]), 3.9);
  {
    std::lock_guard<std::mutex> guard(setup.mode->mutex);
    EXPECT_EQ(setup.mode->lastPicLimit, 400u);
    EXPECT_EQ(setup.mode->lastTimeLimit, 0u);
    EXPECT_EQ(setup.mode->registers, (std::vector<uint16_t>{9, 11}));
  }
  EXPECT_EQ(object.disableInstallationMode(), SENSOR_OK);
  EXPECT_EQ(run.on, 1);
  EXPECT_EQ(run.off, 1);
  EXPECT_FALSE(InstallationModeController::isSensorInUse(&object));
  std::lock_guard<std::mutex> guard(setup.mode->mutex);
  EXPECT_FALSE(setup.mode->streaming);
  EXPECT_EQ(setup.mode->disables, 1);
}

TEST(InstallationModeUdpTest, PicturesOfBothFormsReachAnAdapterAndAnAggregatorWithTheirRegisters) {
  StreamingSensor setup("127.0.0.211");
  Lumo600 object(setup.sensor());
  // Every request here is answered: its reply may take as long as a loaded machine needs.
  object.setUtpTimeout(20000);
  RunLog run;
  PictureSinkCallbackAdapter pictures(RunLog::picture, &run);
  RegisterValuesSinkCallbackAdapter registers(RunLog::values, &run);
  zent::metrology::Aggregator aggregator;
  pictures.attachSource(&object);
  aggregator.attachSource(&object);
  registers.attachSource(&object);
  object.disableInstallationModeRetrigger();
  ASSERT_TRUE(object.setInstallationModeRegisterSet({3, 9, 11}));

  const struct {
    int type;
    uint16_t mask;  // what an 8-bit picture keeps of a pixel
  } kinds[] = {{InstallationModeController::Full16, 0x0FFF}, {InstallationModeController::Full8, 0x0FE0}};
  for (const auto& kind : kinds) {
    run.pictures = 0;
    run.off = 0;
    aggregator.reset();
    ASSERT_EQ(object.enableInstallationMode(kind.type, &run, RunLog::state, RunLog::step, 5, 0), SENSOR_OK);
    // The end event stays signalled from the first run on, so the state callback tells the end.
    ASSERT_TRUE(eventually([&] { return run.off == 1; }));
    ASSERT_TRUE(eventually([&] { return !InstallationModeController::isSensorInUse(&object); }));
    EXPECT_EQ(run.pictures, 5);
    EXPECT_EQ(run.off, 1);
    EXPECT_EQ(aggregator.getDataCount(), 5u);
    std::lock_guard<std::mutex> guard(run.mutex);
    EXPECT_EQ(run.firstPixel, zent::sensorsim::simulatedPixel(run.lastPictureNumber, 0) & kind.mask);
    EXPECT_EQ(run.registerValues, (std::vector<uint16_t>{103, 109, 111}));
  }
  EXPECT_EQ(run.progress, 8);
  std::vector<uint16_t> kept(1000);
  aggregator.getPicture(4, kept.data());
  EXPECT_EQ(kept[999], zent::sensorsim::simulatedPixel(run.lastPictureNumber, 999) & 0x0FE0);
}

TEST(InstallationModeUdpTest, ASingleShotTestRideModeAndDebugDataOverUdp) {
  StreamingSensor setup("127.0.0.212");
  Lumo600 object(setup.sensor());
  uint32_t number = 0;
  uint64_t time = 0;
  std::vector<uint16_t> pixels(1000);
  ASSERT_EQ(object.singleShot(number, time, pixels.data()), SENSOR_OK);
  EXPECT_EQ(time, zent::sensorsim::simulatedTimestamp(number));
  for (uint16_t i : {0, 499, 500, 999}) EXPECT_EQ(pixels[i], zent::sensorsim::simulatedPixel(number, i));

  EXPECT_EQ(object.enableTestrideMode(), SENSOR_OK);
  const auto testride = [&setup] {
    std::lock_guard<std::mutex> guard(setup.mode->mutex);
    return setup.mode->testride;
  };
  EXPECT_TRUE(testride());
  EXPECT_EQ(object.disableTestrideMode(), SENSOR_OK);
  EXPECT_FALSE(testride());

  {
    std::lock_guard<std::mutex> guard(setup.mode->mutex);
    setup.mode->sources = {{1, 64, "tracker"}, {2, 2048, "heights"}, {7, 16, "doors"}};
  }
  std::list<InstallationModeController::DataSourceInfo> sources;
  ASSERT_EQ(object.listDebugDataSources(sources), SENSOR_OK);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources.back().getName(), "doors");
  EXPECT_EQ(sources.back().getMaxDataSize(), 16);
  std::list<InstallationModeController::DataSourceSelector> answer;
  ASSERT_EQ(object.selectDebugDataSources({{2, true, 5}}, answer), SENSOR_OK);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer.front().getNotificationFlags(), 5);

  // Three pieces, sent in the order 2, 1, 3, reach a debug-data sink as their records.
  struct Collect : DebugDataSink {
    ~Collect() override { detach(); }
    void processNewDebugData(DebugData* data, uint32_t, uint32_t) override {
      std::lock_guard<std::mutex> guard(mutex);
      sizes.push_back(data->getDataSize());
      sensors.push_back(data->getSensorNo());
    }
    std::mutex mutex;
    std::vector<int32_t> sizes;
    std::vector<uint8_t> sensors;
  } collect;
  collect.attachSource(&object);
  const auto pieces = zent::sensorsim::makeDebugDataPieces(
      setup.simulated, 42, 4200, {{2, 0, std::vector<uint8_t>(2100, 0xAB)}, {7, 1, std::vector<uint8_t>(4, 1)}});
  ASSERT_EQ(pieces.size(), 3u);
  const std::vector<int> order{1, 0, 2};
  // By value: the host's thread outlives this test's locals.
  setup.host.scheduleSpontaneous(
      [pieces, order](int i) {
        const Utp20Message& m = *pieces[order[i]];
        return std::make_unique<Utp20Message>(m.getReceiver(), m.getSender(), m.getType(), m.getVersion(),
                                              m.getCommand(), m.getPayloadLen(), m.getPayload());
      },
      2, 0, 5, 3);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(collect.mutex);
    return collect.sizes.size() == 2;
  }));
  std::lock_guard<std::mutex> guard(collect.mutex);
  EXPECT_EQ(collect.sizes, (std::vector<int32_t>{2100, 4}));
  EXPECT_EQ(collect.sensors, (std::vector<uint8_t>{utp, utp}));
}

TEST(InstallationModeUdpTest, APictureLimitReachedDuringARetriggerPassStillStopsTheSensor) {
  StreamingSensor setup("127.0.0.213");
  auto object = std::make_unique<Lumo600>(setup.sensor());
  object->setUtpTimeout(15000);
  RunLog run;
  // The re-trigger of about 4 s waits 10 s for its late reply. So that the limit of 150 pictures
  // falls inside it however late a loaded machine makes the re-trigger, the stream pauses after
  // 100 pictures until the re-trigger arrives (which starts it again): the last 50 come during
  // the pass.
  ASSERT_EQ(object->enableInstallationMode(InstallationModeController::Full16, &run, RunLog::state, nullptr, 150, 0),
            SENSOR_OK);
  setup.simulated.setFault('Y', 0x20, 'e', Fault{Fault::Kind::Late, 10000});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(setup.mode->mutex);
    if (setup.mode->enables > 1) return true;
    if (setup.mode->picturesSent < 100) return false;
    setup.mode->streaming = false;
    return true;
  }));
  ASSERT_TRUE(object->waitForInstallationModeEnd(30000));
  // The end event comes just before the state callback.
  ASSERT_TRUE(eventually([&] { return run.off == 1; }));
  const auto retriggers = setup.requestTimes('Y', 0x20, 'e');
  ASSERT_EQ(retriggers.size(), 2u);
  Clock::time_point endedAt;
  {
    std::lock_guard<std::mutex> guard(run.mutex);
    endedAt = run.endedAt;
  }
  // The run ended once the pass had begun, and its stop went out once the pass was over.
  EXPECT_GT(endedAt, retriggers[1]);
  EXPECT_TRUE(setup.requestTimes('Y', 0x20, 'd').empty()) << "the stop did not wait for the pass";
  ASSERT_TRUE(eventually([&] { return setup.requestTimes('Y', 0x20, 'd').size() == 1; }, 30000));
  EXPECT_GT(setup.requestTimes('Y', 0x20, 'd')[0], retriggers[1] + 10000ms);
  EXPECT_EQ(setup.requestTimes('Y', 0x20, 'e').size(), 2u) << "no further re-trigger before the stop";
  EXPECT_TRUE(eventually([&] { return !InstallationModeController::isSensorInUse(object.get()); }));
  EXPECT_EQ(run.off, 1);
  object.reset();
}

TEST(InstallationModeUdpTest, ASensorObjectDestroyedDuringARetriggerPassReturns) {
  StreamingSensor setup("127.0.0.214");
  auto object = std::make_unique<Lumo600>(setup.sensor());
  object->setUtpTimeout(5000);
  RunLog run;
  PictureSinkCallbackAdapter pictures(RunLog::picture, &run);
  pictures.attachSource(object.get());
  ASSERT_EQ(object->enableInstallationMode(InstallationModeController::Full16, &run, RunLog::state, nullptr, 0, 0),
            SENSOR_OK);
  setup.simulated.setFault('Y', 0x20, 'e', Fault{Fault::Kind::Late, 3000});
  ASSERT_TRUE(eventually([&] { return setup.requestTimes('Y', 0x20, 'e').size() == 2; }, 20000));
  // Once the hook is gone, a picture would land in the mailbox and end the pass's wait early.
  {
    std::lock_guard<std::mutex> guard(setup.mode->mutex);
    setup.mode->streaming = false;
  }
  // The pass waits 3 s for its late reply, and the destruction begins inside it (on a machine
  // loaded beyond that, just after it). It returns, with the adapter detached and no end heard.
  auto destroying = std::async(std::launch::async, [&] { object.reset(); });
  ASSERT_EQ(destroying.wait_for(20s), std::future_status::ready) << "the destructor waits without end";
  EXPECT_EQ(pictures.getSource(), nullptr);
  EXPECT_GT(run.pictures, 0);
  EXPECT_EQ(run.off, 0);
}

TEST(InstallationModeUdpTest, ASensorThatIgnoresRetriggersHoldsUpNeitherPicturesNorCountsOfAnother) {
  StreamingSensor silent("127.0.0.215");
  StreamingSensor busy("127.0.0.209");
  Lumo600 first(silent.sensor());
  Lumo600 second(busy.sensor());
  // The silent sensor answers its enable only: its re-trigger, after about 4 s, takes three
  // attempts of 4 s.
  first.setUtpTimeout(4000);
  silent.simulated.setFault('Y', 0x20, 'e', Fault{Fault::Kind::AnswerOnlyAttempt, 0, 0, 1});
  RunLog quiet, run;
  CountResultSinkCallbackAdapter counts(RunLog::count, &run);
  PictureSinkCallbackAdapter pictures(RunLog::picture, &run);
  counts.attachSource(&second);
  pictures.attachSource(&second);
  ASSERT_EQ(first.enableInstallationMode(InstallationModeController::Full16, &quiet, RunLog::state, nullptr, 0, 0),
            SENSOR_OK);
  // A limit of 150 pictures, which falls inside the silent sensor's re-trigger however late a
  // loaded machine makes it: the busy sensor's stream pauses after 100 pictures until that
  // re-trigger has begun. Counts come for 30 s.
  ASSERT_EQ(second.enableInstallationMode(InstallationModeController::Full16, &run, RunLog::state, nullptr, 150, 0),
            SENSOR_OK);
  busy.host.scheduleSpontaneous(
      [&busy](int i) { return zent::sensorsim::makeCountMessage(busy.simulated, static_cast<uint32_t>(i), 'B', {{1, 1, 0}}); },
      2, 0, 100, 300);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(busy.mode->mutex);
    if (busy.mode->picturesSent < 100) return false;
    busy.mode->streaming = false;
    return true;
  }));
  ASSERT_TRUE(eventually([&] { return silent.requestTimes('Y', 0x20, 'e').size() >= 2; }, 30000));
  {
    std::lock_guard<std::mutex> guard(busy.mode->mutex);
    busy.mode->streaming = true;
  }
  const int countsAtPass = run.counts;
  ASSERT_TRUE(eventually([&] { return run.off == 1; }, 30000));
  // The limit ended the run while the re-trigger of the silent sensor was still being tried: the
  // busy sensor's stop waits for that pass.
  EXPECT_TRUE(busy.requestTimes('Y', 0x20, 'd').empty());
  EXPECT_GT(run.counts, countsAtPass);
  // The receive thread that registered the stop goes on with the counts while the pass is on.
  const int countsAtEnd = run.counts;
  ASSERT_TRUE(eventually([&] { return run.counts > countsAtEnd; }));
  EXPECT_TRUE(busy.requestTimes('Y', 0x20, 'd').empty());
  EXPECT_LT(silent.requestTimes('Y', 0x20, 'e').size(), 5u) << "the pass was over";
  EXPECT_EQ(run.pictures, 150);
  EXPECT_EQ(run.off, 1);
  // Its stop goes out once the pass is over, and then it streams no more.
  ASSERT_TRUE(eventually([&] { return busy.requestTimes('Y', 0x20, 'd').size() == 1; }, 30000));
  {
    std::lock_guard<std::mutex> guard(busy.mode->mutex);
    EXPECT_FALSE(busy.mode->streaming);
  }
  EXPECT_EQ(first.disableInstallationMode(), SENSOR_OK);
}
