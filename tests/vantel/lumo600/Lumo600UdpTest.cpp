// The sensor object end to end: over the UDP driver against a simulated sensor on its own
// loopback address, reached through "additionalHosts" with both broadcasts suppressed.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tests/vantel/lumo600/CountsText.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/LoggerHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::CounterState;
using zent::sensorsim::Fault;
using zent::sensorsim::UdpSensorHost;
using zent::testing::countsText;
using zent::testing::eventually;
using zent::testing::TestUdpDriver;
using zent::utp::_category_counts;

namespace {

constexpr uint8_t utp = 3;

// A simulated sensor with the counting handlers at ip#3 and a started driver that reaches it.
class CountingSensor {
public:
  explicit CountingSensor(const std::string& ip)
      : host(ip), simulated(host.addSensor(utp, "SN-" + ip)), counter(zent::sensorsim::addCounterHandlers(simulated)),
        address(host.sensorAddress(utp)), driver(ip) {
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
  }

  zent::drivers::Sensor& sensor() { return *driver.getSensor(address); }

  int requestsOf(uint8_t type, uint8_t version, uint8_t command) const {
    int n = 0;
    for (const auto& seen : simulated.seenRequests()) n += seen.typeHash == Utp20Message::getTypeHash(type, version, command);
    return n;
  }

  UdpSensorHost host;
  zent::sensorsim::SimulatedSensor& simulated;
  std::shared_ptr<CounterState> counter;
  const std::string address;
  TestUdpDriver driver;
};

// Counts what the program's callback receives, from the receive thread.
struct Received {
  std::atomic<int> records{0};
  std::atomic<int> boardings{0};
};

void countingCallback(void* context, CountResult* record, uint32_t, uint32_t) {
  auto* received = static_cast<Received*>(context);
  received->boardings += record->getBoarding();
  ++received->records;
}

} // namespace

TEST(Lumo600UdpTest, CountsAreReadSetAndResetAndCountingStartsAndStops) {
  CountingSensor setup("127.0.0.180");
  Lumo600 object(setup.sensor());
  {
    std::lock_guard<std::mutex> guard(setup.counter->mutex);
    setup.counter->counts[{1, 'B'}] = {{1, 4, 2}, {2, 1, 0}};
  }
  std::list<_category_counts> counts;
  ASSERT_EQ(object.getCountResults(1, 'B', false, 255, counts), SENSOR_OK);
  EXPECT_EQ(countsText(counts), "1:4/2 2:1/0 ");

  EXPECT_EQ(object.setCountResults(1, 'T', false, {{3, 30, 31}}), SENSOR_OK);
  ASSERT_EQ(object.getCountResults(1, 'T', true, 255, counts), SENSOR_OK);
  EXPECT_EQ(countsText(counts), "3:30/31 ");
  // The reset flag emptied the total counter, so a further read has no category to report.
  EXPECT_EQ(object.getCountResults(1, 'T', false, 255, counts), SENSOR_ERROR);

  EXPECT_EQ(object.resetCounts(1, 'B'), SENSOR_OK);
  EXPECT_EQ(object.getCountResults(1, 'B', false, 255, counts), SENSOR_ERROR);

  const auto counting = [&setup] {
    std::lock_guard<std::mutex> guard(setup.counter->mutex);
    return setup.counter->counting;
  };
  EXPECT_EQ(object.startCounting(), SENSOR_OK);
  EXPECT_TRUE(counting());
  EXPECT_EQ(object.stopCounting(), SENSOR_OK);
  EXPECT_FALSE(counting());

  bool accepted = false;
  EXPECT_EQ(object.checkCategoryDefinitionAcceptance({1, 2, {0, 0, 0, 0}}, accepted), SENSOR_OK);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(object.checkCategoryDefinitionAcceptance({1, 9, {0, 0, 0, 0}}, accepted), SENSOR_OK);
  EXPECT_FALSE(accepted);
}

TEST(Lumo600UdpTest, ACountStreamReachesTheCallbackWhileARequestWaitsForItsReply) {
  CountingSensor setup("127.0.0.181");
  Lumo600 object(setup.sensor());
  Received received;
  CountResultSinkCallbackAdapter adapter(countingCallback, &received);
  adapter.attachSource(&object);
  // The first request makes the driver the host's peer for the stream.
  ASSERT_EQ(object.stopCounting(), SENSOR_OK);

  constexpr int messages = 20;
  setup.host.scheduleSpontaneous(
      [&setup](int i) {
        return zent::sensorsim::makeCountMessage(setup.simulated, static_cast<uint32_t>(i), 'S', {{1, 1, 0}, {2, 2, 0}});
      },
      2, 5, 5, messages);
  // The reply comes after the whole stream.
  setup.simulated.setFault('C', 0x60, 'g', Fault{Fault::Kind::Late, 400});
  {
    std::lock_guard<std::mutex> guard(setup.counter->mutex);
    setup.counter->counts[{1, 'B'}] = {{1, 7, 7}};
  }
  object.setUtpTimeout(3000);
  std::list<_category_counts> counts;
  ASSERT_EQ(object.getCountResults(1, 'B', false, 255, counts), SENSOR_OK);
  EXPECT_EQ(countsText(counts), "1:7/7 ");
  EXPECT_TRUE(eventually([&] { return received.records == 2 * messages; }));
  EXPECT_EQ(received.boardings, 3 * messages);
}

TEST(Lumo600UdpTest, NoReplyIsRetriedOnlyWhereRequestsMayBeRepeated) {
  CountingSensor setup("127.0.0.182");
  Lumo600 object(setup.sensor());
  // The first requests go unanswered: their time-out is short.
  object.setUtpTimeout(300);
  setup.simulated.setFault(Fault{Fault::Kind::NoReply});

  // The attempts are a time-out apart: the caller waits out three. (Their arrival times at the
  // sensor are no measure: a loaded machine may hold the first in transit and not the others.)
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(object.startCounting(), SENSOR_NO_REPLY);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3 * 300));
  EXPECT_EQ(setup.requestsOf('U', 0x20, 'e'), 3);
  std::list<_category_counts> counts;
  EXPECT_EQ(object.getCountResults(1, 'B', false, 255, counts), SENSOR_NO_REPLY);
  EXPECT_EQ(setup.requestsOf('C', 0x60, 'g'), 1);

  // The third attempt is answered, within a time-out that a loaded machine keeps.
  object.setUtpTimeout(2000);
  setup.simulated.setFault(Fault{});
  setup.simulated.setFault('U', 0x20, 'e', Fault{Fault::Kind::AnswerOnlyAttempt, 0, 0, 3});
  EXPECT_EQ(object.startCounting(), SENSOR_OK);
  EXPECT_EQ(setup.requestsOf('U', 0x20, 'e'), 6);
}

TEST(Lumo600UdpTest, LateWrongSenderAndOtherLevelRepliesAreNotTaken) {
  CountingSensor setup("127.0.0.183");
  zent::testing::ReceivedMessages received(setup.driver);
  Lumo600 object(setup.sensor());
  object.setUtpTimeout(100);
  {
    std::lock_guard<std::mutex> guard(setup.counter->mutex);
    setup.counter->counts[{1, 'B'}] = {{1, 1, 1}};
  }
  // The reply is held back until the request has given up, and sent then: late, however long
  // a loaded machine holds up either side.
  const auto countsHandler = setup.simulated.getHandler('C', 0x60, 'g');
  std::mutex heldMutex;
  std::vector<zent::sensorsim::Reply> held;
  const auto heldReplies = [&] {
    std::lock_guard<std::mutex> guard(heldMutex);
    return held.size();
  };
  setup.simulated.setHandler('C', 0x60, 'g',
                             [&](zent::sensorsim::SimulatedSensor& sensor, const Utp20Message& request, int level) {
                               std::lock_guard<std::mutex> guard(heldMutex);
                               held = countsHandler(sensor, request, level);
                               return std::vector<zent::sensorsim::Reply>{};
                             });
  std::list<_category_counts> counts;
  EXPECT_EQ(object.getCountResults(1, 'B', false, 255, counts), SENSOR_NO_REPLY);
  ASSERT_TRUE(zent::testing::eventually([&] { return heldReplies() == 1; }));
  setup.simulated.setHandler('C', 0x60, 'g', countsHandler);
  {
    std::lock_guard<std::mutex> guard(setup.counter->mutex);
    setup.counter->counts[{1, 'B'}] = {{2, 2, 2}};
  }
  // The late reply lands and is drained before the next request goes out, which waits for its
  // own reply as long as a loaded machine needs.
  {
    std::lock_guard<std::mutex> guard(heldMutex);
    ASSERT_TRUE(setup.host.sendToLastPeer(*held[0].message, held[0].level));
  }
  ASSERT_TRUE(zent::testing::eventually([&] { return received.of('C', 0x60, 'G') == 1; }));
  object.setUtpTimeout(20000);
  ASSERT_EQ(object.getCountResults(1, 'B', false, 255, counts), SENSOR_OK);
  EXPECT_EQ(countsText(counts), "2:2/2 ");
  object.setUtpTimeout(100);

  setup.simulated.setFault('U', 0x20, 'e', Fault{Fault::Kind::WrongSender, 0, 250});
  EXPECT_EQ(object.startCounting(), SENSOR_NO_REPLY);

  // A reply on the stack level does not answer a request of the application channel.
  setup.simulated.setFault('U', 0x20, 'd', Fault{Fault::Kind::WrongLevel, 0, 0, 0});
  EXPECT_EQ(object.stopCounting(), SENSOR_NO_REPLY);
  std::unique_ptr<Utp20Message> stray(setup.sensor().receiveMessage(0, 20000));
  ASSERT_TRUE(stray);
  EXPECT_EQ(stray->getCommand(), 'D');
}

TEST(Lumo600UdpTest, TheStartCountingBroadcastReachesTheSensor) {
  CountingSensor setup("127.0.0.184");
  auto& registry = *zent::drivers::DriverManager::getInstance();
  registry.registerDriver(setup.driver, false);
  EXPECT_TRUE(CounterController::broadcastStartCounting());
  registry.unregisterDriver(setup.driver, false);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(setup.counter->mutex);
    return setup.counter->startBroadcasts == 1 && setup.counter->counting;
  }));
}

TEST(Lumo600UdpTest, DestroyingTheSensorObjectWhileCountsStreamLeavesLaterCountsInTheMailbox) {
  CountingSensor setup("127.0.0.185");
  Received received;
  CountResultSinkCallbackAdapter adapter(countingCallback, &received);
  auto object = std::make_unique<Lumo600>(setup.sensor());
  adapter.attachSource(object.get());
  ASSERT_EQ(object->stopCounting(), SENSOR_OK);
  setup.host.scheduleSpontaneous(
      [&setup](int i) { return zent::sensorsim::makeCountMessage(setup.simulated, static_cast<uint32_t>(i), 'B', {{1, 1, 0}}); },
      2, 0, 1, 100000);
  ASSERT_TRUE(eventually([&] { return received.records >= 50; }));
  object.reset();
  EXPECT_EQ(adapter.getSource(), nullptr);
  const int delivered = received.records;
  std::unique_ptr<Utp20Message> later(setup.sensor().receiveMessage(2, 20000));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->getCommand(), '*');
  EXPECT_EQ(received.records, delivered);
  setup.host.stop();
}

TEST(Lumo600UdpTest, MultiPartRepliesAreCollectedAndOneMissingPartIsTolerated) {
  CountingSensor setup("127.0.0.186");
  Lumo600 object(setup.sensor());
  // A log of three entries: the read of all of them comes in three parts, numbered in their payload.
  const auto logger = zent::sensorsim::addLoggerHandlers(setup.simulated);
  {
    std::lock_guard<std::mutex> guard(logger->mutex);
    logger->log.resize(3);
  }
  // A reply with every part waits as long as a loaded machine needs. One with parts missing
  // waits out the time-out for the next part, every attempt; the parts that come must be in by
  // then, or they count in the next attempt.
  constexpr int wholeReplyMs = 20000, partMissingMs = 1000;
  const auto partsOf = [&](int expected, int timeoutMs) {
    const char all[3] = {0, 0, 0};
    std::unique_ptr<Utp20Message> first(
        object.sendAndGetApplReply(new Utp20Message(utp, 0, 'L', 0x30, 'r', 3, all), timeoutMs, expected, true));
    std::string parts;
    for (const Message* m = first.get(); m != nullptr; m = m->getNextMessage()) {
      parts += static_cast<char>('0' + static_cast<const Utp20Message*>(m)->getPayload()[0]);
    }
    return parts;
  };
  EXPECT_EQ(partsOf(3, wholeReplyMs), "123");
  setup.simulated.setFault('L', 0x30, 'r', Fault{Fault::Kind::DropPart, 0, 0, 2});
  EXPECT_EQ(partsOf(3, partMissingMs), "13");
  EXPECT_EQ(setup.requestsOf('L', 0x30, 'r'), 2);
  // Two parts of four missing: sent three times, then nothing.
  EXPECT_EQ(partsOf(4, partMissingMs), "");
  EXPECT_EQ(setup.requestsOf('L', 0x30, 'r'), 5);
}
