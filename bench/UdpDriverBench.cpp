// The UDP driver against simulated sensors on loopback: how many messages per second it takes
// in from eight sensors at once (and how many the socket drops), and the request/reply round
// trip. Only 127.0.0.80-88 are used, and the driver broadcasts nowhere.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/udp/UdpDriver.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/UtpPingMessages.h"

namespace {

using zent::drivers::Sensor;
using zent::drivers::udp::UdpDriver;
using zent::sensorsim::UdpSensorHost;

class LoopbackDriver : public UdpDriver {
public:
  LoopbackDriver() {
    setOption(SuppressGlobalBroadcastOptionName, "true");
    setOption(SuppressLocalSubnetBroadcastsOptionName, "true");
  }
  ~LoopbackDriver() override {
    shutdownDriver();
    disableAllAddresses();
  }
};

Utp20Message* ping(uint8_t receiver) {
  const uint8_t data[16] = {};
  return new zent::utp::UtpPingRequestMessage(receiver, 0, sizeof data, data);
}

void BM_SustainedReceiveFromEightSensors(benchmark::State& state) {
  constexpr int sensors = 8;
  const int burst = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<UdpSensorHost>> hosts;
  LoopbackDriver driver;
  std::atomic<int64_t> delivered{0};
  for (int i = 0; i < sensors; ++i) {
    hosts.push_back(std::make_unique<UdpSensorHost>("127.0.0." + std::to_string(80 + i)));
    hosts.back()->addSensor(1, "SN-BENCH");
    hosts.back()->start();
    driver.enableAddress(hosts.back()->sensorAddress(1), nullptr);
  }
  driver.startupDriver();
  for (auto& host : hosts) {
    Sensor& sensor = *driver.getSensor(host->sensorAddress(1));
    // The ping tells the simulated sensor where the driver listens.
    sensor.sendMessage(2, ping(1));
    delete sensor.receiveMessage(2, 2000);
    sensor.setDispatchCallback(&delivered, [](Sensor&, void* user, int, const Utp20Message* message) {
      ++*static_cast<std::atomic<int64_t>*>(user);
      delete message;
      return true;
    });
  }

  const Utp20Message spontaneous(252, 1, 'C', 0x60, '*', 8, "\1\2\3\4\5\6\7\10");
  int64_t sent = 0;
  int64_t received = 0;
  for (auto _ : state) {
    const int64_t before = delivered.load();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (auto& host : hosts) senders.emplace_back([&] { host->sendToLastPeer(spontaneous, 2, burst); });
    for (auto& t : senders) t.join();
    sent += int64_t{sensors} * burst;
    // Until nothing more arrives for 20 ms: what has not arrived by then was dropped. The time
    // counted ends with the last arrival.
    int64_t seen = delivered.load();
    auto lastArrival = std::chrono::steady_clock::now();
    while (seen - before < int64_t{sensors} * burst) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int64_t now = delivered.load();
      if (now != seen) {
        seen = now;
        lastArrival = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - lastArrival > std::chrono::milliseconds(20)) {
        break;
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(lastArrival - start).count());
    received += seen - before;
  }
  for (auto& host : hosts) driver.getSensor(host->sensorAddress(1))->setDispatchCallback(nullptr, nullptr);
  state.SetItemsProcessed(received);
  state.counters["dropped"] = static_cast<double>(sent - received);
  state.counters["dropped_pct"] = sent > 0 ? 100.0 * static_cast<double>(sent - received) / sent : 0.0;
}
BENCHMARK(BM_SustainedReceiveFromEightSensors)->Arg(100)->Arg(1000)->Arg(4000)->UseManualTime();

void BM_RequestReplyRoundTrip(benchmark::State& state) {
  UdpSensorHost host("127.0.0.88");
  host.addSensor(1, "SN-BENCH");
  host.start();
  LoopbackDriver driver;
  driver.enableAddress(host.sensorAddress(1), nullptr);
  driver.startupDriver();
  zent::lumo600::Lumo600 sensor(*driver.getSensor(host.sensorAddress(1)));

  std::vector<double> micros;
  int64_t timeouts = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Utp20Message> reply(sensor.sendAndGetServiceReply(ping(1), 1000, 1, true));
    const auto took = std::chrono::steady_clock::now() - start;
    if (!reply) ++timeouts;
    micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros.empty() ? 0.0 : micros[static_cast<size_t>(q * (micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["timeouts"] = static_cast<double>(timeouts);
}
BENCHMARK(BM_RequestReplyRoundTrip)->UseRealTime();

} // namespace
