// The UDP driver against simulated sensors on loopback: how many messages per second it takes
// in from eight sensors at once (and how many the socket drops), and the request/reply round
// trip; and the driver beside a bare recvfrom loop, both fed by the same eight senders. Only
// 127.0.0.80-90 are used, and the driver broadcasts nowhere.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/udp/UdpDriver.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/FrameCodec.h"
#include "vantel/utp/UtpPingMessages.h"

namespace {

using zent::drivers::Sensor;
using zent::drivers::udp::UdpDriver;
using zent::sensorsim::UdpSensorHost;

// Loads a UdpDriver over loopback and reports its throughput, losses and latency. The first two
// benchmarks talk to simulated sensor hosts, the later ones take prebuilt frames from raw sockets.
// In the throughput runs a dispatch callback counts messages in an atomic while the benchmark
// thread sends, joins its senders and then polls that counter in awaitArrivals. The callbacks hold
// a bare pointer to the counter, so they are cleared before the counter goes away. Manual time
// runs from the first send to the last arrival seen, which keeps the closing quiet wait out of the
// rates.
class LoopbackDriver : public UdpDriver {
public:
  LoopbackDriver() {
    // Setting both options at construction puts them ahead of the startupDriver calls, which the
    // benchmarks make later.
    setOption(SuppressGlobalBroadcastOptionName, "true");
    setOption(SuppressLocalSubnetBroadcastsOptionName, "true");
  }
  // The shutdown runs here, while the derived object and its base are still whole.
  ~LoopbackDriver() override {
    shutdownDriver();
    disableAllAddresses();
  }
};

// Returns a message made with new; the callers hand it straight to a send call and keep no pointer
// to it.
Utp20Message* ping(uint8_t receiver) {
  const uint8_t data[16] = {};
  return new zent::utp::UtpPingRequestMessage(receiver, 0, sizeof data, data);
}

// Until expected messages have arrived, or nothing more for 20 ms: what has not arrived by then
// was dropped. Gives the time of the last arrival; seen receives the count reached.
std::chrono::steady_clock::time_point awaitArrivals(const std::atomic<int64_t>& delivered, int64_t before,
                                                    int64_t expected, int64_t& seen) {
  seen = delivered.load();
  // If nothing arrives, or everything came before the call, this entry time is what gets returned.
  auto lastArrival = std::chrono::steady_clock::now();
  while (seen - before < expected) {
    // Polling once per millisecond makes the reported arrival time late by about that much at
    // most, barring scheduling delays.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t now = delivered.load();
    if (now != seen) {
      seen = now;
      // Each change of the counter restarts the 20 ms, so a slow but steady trickle is waited for
      // until the expected count is reached.
      lastArrival = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastArrival > std::chrono::milliseconds(20)) {
      break;
    }
  }
  return lastArrival;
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
    // The reply is taken here, before the callback is installed, so it does not enter the
    // delivered count.
    delete sensor.receiveMessage(2, 2000);
    // The lambda captures nothing and reaches the counter through user; it takes over the message
    // and deletes it.
    sensor.setDispatchCallback(&delivered, [](Sensor&, void* user, int, const Utp20Message* message) {
      ++*static_cast<std::atomic<int64_t>*>(user);
      delete message;
      return true;
    });
  }

  // The octal escapes spell the bytes 1 to 8, so the length argument of 8 matches; \10 is one
  // byte.
  const Utp20Message spontaneous(252, 1, 'C', 0x60, '*', 8, "\1\2\3\4\5\6\7\10");
  int64_t sent = 0;
  int64_t received = 0;
  for (auto _ : state) {
    // The counter is never reset; each pass works with the difference from this starting value.
    const int64_t before = delivered.load();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (auto& host : hosts) senders.emplace_back([&] { host->sendToLastPeer(spontaneous, 2, burst); });
    // Joining first means that sending is over before the 20 ms quiet limit in awaitArrivals
    // begins to count.
    for (auto& t : senders) t.join();
    sent += int64_t{sensors} * burst;
    int64_t seen = 0;
    const auto lastArrival = awaitArrivals(delivered, before, int64_t{sensors} * burst, seen);
    state.SetIterationTime(std::chrono::duration<double>(lastArrival - start).count());
    received += seen - before;
  }
  // delivered is declared after driver and is destroyed before it, so the callbacks have to be
  // gone by then.
  for (auto& host : hosts) driver.getSensor(host->sensorAddress(1))->setDispatchCallback(nullptr, nullptr);
  state.SetItemsProcessed(received);
  state.counters["dropped"] = static_cast<double>(sent - received);
  state.counters["dropped_pct"] = sent > 0 ? 100.0 * static_cast<double>(sent - received) / sent : 0.0;
}
// The argument is the burst per sensor: 100, 1000 and 4000 make 800, 8000 and 32000 messages per
// pass.
BENCHMARK(BM_SustainedReceiveFromEightSensors)->Arg(100)->Arg(1000)->Arg(4000)->UseManualTime();

// One request is under way at a time, so this measures latency and not throughput.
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
    // A null reply counts as a timeout, yet its waiting time still enters the percentiles and can
    // raise p99.
    if (!reply) ++timeouts;
    micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  std::sort(micros.begin(), micros.end());
  // Needs the sorted vector. The index is cut to a whole number: with 1000 samples, 0.99 * 999 =
  // 989.01 picks element 989.
  const auto at = [&](double q) { return micros.empty() ? 0.0 : micros[static_cast<size_t>(q * (micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["timeouts"] = static_cast<double>(timeouts);
}
BENCHMARK(BM_RequestReplyRoundTrip)->UseRealTime();

constexpr int pairedSenders = 8;
constexpr const char* receiverIp = "127.0.0.90";
constexpr uint16_t driverPort = 40000;
// Both receivers listen on the same address, so they need different ports.
constexpr uint16_t bareReceiverPort = 40001;
// 0x40000 is 262144 bytes, or 256 KiB, requested for the bare receiver's socket; the kernel may
// cap it at its own limit.
constexpr int receiveBufferBytes = 0x40000;

sockaddr_in endpointOf(const std::string& ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
  return address;
}

// The caller owns the returned descriptor and must close it. On failure a socket already opened is
// closed before the throw, since nobody else knows of it.
int boundSocket(const std::string& ip, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in local = endpointOf(ip, port);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot bind " + ip + ":" + std::to_string(port));
  }
  return fd;
}

// Eight sensors' level-2 ports on 127.0.0.80-87, each sending one 1030-byte frame over and over.
class Senders {
public:
  // Builds the frame once, so the sending threads only read it. The buffer starts at 1030 bytes,
  // 14 more than the body of 1016, and is then cut to the length makeFrame returns.
  Senders() {
    std::vector<char> body(1016, 'x');
    body[0] = '*';
    frame.resize(1030);
    frame.resize(makeFrame(frame.data(), 252, 1, 'C', 0x60, body.data(), static_cast<uint16_t>(body.size()), 3));
    for (int i = 0; i < pairedSenders; ++i) fds.push_back(boundSocket(address(i), UdpDriver::basePort + 2));
  }
  ~Senders() {
    for (int fd : fds) ::close(fd);
  }
  static std::string address(int i) { return "127.0.0." + std::to_string(80 + i); }

  // count datagrams from every sender to port on the receiver's address; perSecond 0 sends as
  // fast as the senders can.
  void send(uint16_t port, int count, int perSecond) const {
    const sockaddr_in to = endpointOf(receiverIp, port);
    std::vector<std::thread> threads;
    for (int fd : fds) {
      // fd is copied because the loop variable is gone after its pass while the thread runs on;
      // the rest is captured by reference.
      threads.emplace_back([&, fd] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
          // Deadlines are counted from the thread's start, so a late wake-up does not shift later
          // ones: at 1000 per second, datagram 499 is due after 499000 microseconds. The 64-bit
          // factor keeps the product from overflowing int.
          if (perSecond > 0) std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t{i} * 1000000 / perSecond));
          (void)::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
      });
    }
    // The threads use to and the arguments by reference, so this function must not return before
    // they end.
    for (auto& t : threads) t.join();
  }

private:
  std::vector<char> frame;
  std::vector<int> fds;
};

// The yardstick: a thread that takes datagrams into a 2000-byte buffer with plain recvfrom.
class BareReceiver {
public:
  BareReceiver() : fd(boundSocket(receiverIp, bareReceiverPort)) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    // recvfrom gives up after 50 ms without data, which lets the loop look at stop again; without
    // this limit the join in the destructor could wait forever.
    const timeval poll{0, 50000};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &poll, sizeof poll);
    // The thread starts last, when the socket is bound and its options are set.
    thread = std::thread([this] {
      char buffer[2000];
      while (!stop.load()) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // Only results above zero count, so timeouts and errors leave the counter alone.
        if (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) > 0) ++delivered;
      }
    });
  }
  ~BareReceiver() {
    // The order matters: ask the thread to stop, wait for it, and only then close the descriptor
    // it reads from.
    stop = true;
    thread.join();
    ::close(fd);
  }
  std::atomic<int64_t> delivered{0};

private:
  int fd;
  std::atomic<bool> stop{false};
  std::thread thread;
};

struct Phase {
  int64_t received = 0;
  double seconds = 0;
  // A phase with no measured time gives 0 instead of a division by zero.
  double perSecond() const { return seconds > 0 ? static_cast<double>(received) / seconds : 0.0; }
};

// Sends and counts; the time ends with the last arrival.
Phase runPhase(const Senders& senders, uint16_t port, int count, int perSecond, const std::atomic<int64_t>& delivered) {
  // The counter runs on across phases, so the starting value is taken before the first datagram
  // leaves.
  const int64_t before = delivered.load();
  const auto start = std::chrono::steady_clock::now();
  senders.send(port, count, perSecond);
  int64_t seen = 0;
  const auto lastArrival = awaitArrivals(delivered, before, int64_t{pairedSenders} * count, seen);
  return {seen - before, std::chrono::duration<double>(lastArrival - start).count()};
}

// The driver on 127.0.0.90, with a counting dispatch callback on each of the eight sensors.
class PairedDriver {
public:
  // Options and addresses are set before startupDriver, and the callbacks are installed on the
  // sensors afterwards. The driver binds its own address and port, apart from the bare receiver's.
  explicit PairedDriver(bool logging) : logFile(std::filesystem::temp_directory_path() /
                                                ("UdpDriverBench." + std::to_string(::getpid()) + ".bin")) {
    driver.setOption(UdpDriver::BindAddressOptionName, receiverIp);
    driver.setOption(UdpDriver::BindPortOptionName, std::to_string(driverPort));
    if (logging) {
      driver.setOption(UdpDriver::EnableLoggingOptionName, "true");
      driver.setOption(UdpDriver::LogfileNameOptionName, logFile.string());
    }
    for (int i = 0; i < pairedSenders; ++i) driver.enableAddress(Senders::address(i) + "#1", nullptr);
    driver.startupDriver();
    for (int i = 0; i < pairedSenders; ++i) {
      driver.getSensor(Senders::address(i) + "#1")
          ->setDispatchCallback(&delivered, [](Sensor&, void* user, int, const Utp20Message* message) {
            ++*static_cast<std::atomic<int64_t>*>(user);
            delete message;
            return true;
          });
    }
  }
  // Callbacks go first, then the driver stops, and only then is its log file removed. The
  // LoopbackDriver destructor calls shutdownDriver once more, so that call has to bear repetition.
  ~PairedDriver() {
    for (int i = 0; i < pairedSenders; ++i) driver.getSensor(Senders::address(i) + "#1")->setDispatchCallback(nullptr, nullptr);
    driver.shutdownDriver();
    std::filesystem::remove(logFile);
  }
  std::atomic<int64_t> delivered{0};

private:
  std::filesystem::path logFile;
  LoopbackDriver driver;
};

// The driver and the bare receiver take turns at the same senders' bursts of 1030-byte
// datagrams; ratio is the driver's datagrams per second over the bare loop's.
void BM_DriverVersusBareReceiver(benchmark::State& state) {
  const bool logging = state.range(0) != 0;
  const int burst = static_cast<int>(state.range(1));
  Senders senders;
  BareReceiver bare;
  PairedDriver driver(logging);
  Phase driverTotal, bareTotal;
  for (auto _ : state) {
    // Each phase waits for its arrivals to finish before the next begins, so the two receivers do
    // not compete for the same burst.
    const Phase b = runPhase(senders, bareReceiverPort, burst, 0, bare.delivered);
    const Phase d = runPhase(senders, driverPort, burst, 0, driver.delivered);
    // Only the driver's phase is reported as benchmark time; the bare loop shows up in the
    // counters alone.
    state.SetIterationTime(d.seconds);
    bareTotal.received += b.received;
    bareTotal.seconds += b.seconds;
    driverTotal.received += d.received;
    driverTotal.seconds += d.seconds;
  }
  // With a burst of 2000 this is 8 * 2000 = 16000 datagrams per pass and receiver.
  const double sent = static_cast<double>(state.iterations()) * pairedSenders * burst;
  state.SetItemsProcessed(driverTotal.received);
  state.counters["driver_dps"] = driverTotal.perSecond();
  state.counters["bare_dps"] = bareTotal.perSecond();
  state.counters["ratio"] = bareTotal.perSecond() > 0 ? driverTotal.perSecond() / bareTotal.perSecond() : 0.0;
  state.counters["driver_dropped_pct"] = sent > 0 ? 100.0 * (sent - static_cast<double>(driverTotal.received)) / sent : 0;
  state.counters["bare_dropped_pct"] = sent > 0 ? 100.0 * (sent - static_cast<double>(bareTotal.received)) / sent : 0;
}
BENCHMARK(BM_DriverVersusBareReceiver)
    ->ArgNames({"log", "burst"})
    ->Args({0, 2000})
    ->Args({1, 2000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Eight senders at 1000 datagrams per second each, for half a second: what the driver drops.
void BM_PacedReceive(benchmark::State& state) {
  const bool logging = state.range(0) != 0;
  constexpr int perSecond = 1000;
  // 500 datagrams at 1000 per second last half a second; eight senders make 4000 per pass.
  constexpr int count = 500;
  Senders senders;
  PairedDriver driver(logging);
  int64_t received = 0;
  for (auto _ : state) {
    const Phase d = runPhase(senders, driverPort, count, perSecond, driver.delivered);
    state.SetIterationTime(d.seconds);
    received += d.received;
  }
  const int64_t sent = static_cast<int64_t>(state.iterations()) * pairedSenders * count;
  state.SetItemsProcessed(received);
  state.counters["dropped"] = static_cast<double>(sent - received);
}
BENCHMARK(BM_PacedReceive)->ArgNames({"log"})->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
