// The program's CAN interface on a fully loaded 1 Mbit/s bus: a peer node sends about 7000
// extended 8-byte frames per second through the adapter stand-in, the receive ring, the
// dispatch ring and the dispatch on the GUI thread; and, as the yardstick, the same stream over
// the virtual bus alone. Frames carry their send time; the figures are the send-to-dispatch
// latencies, the frames lost and the receive ring's peak. A third case holds the GUI thread
// for a second at each door close (a signal file closed and the next opened, then the rest of
// the close's work) while the flood goes on. A fourth queues frames on the GUI thread and times
// them to the peer. ZENT_BENCH_SECONDS shortens the 60-second runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "platform/korvix/Korvix.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "platform/softing/VirtualCanNode.h"
#include "tests/platform/softing/PrivateBus.h"

namespace {

using namespace pendlor::comm;
using zent::platform::softing::BusFrame;
using zent::platform::softing::VirtualCanNode;
using Clock = std::chrono::steady_clock;

constexpr uint32_t framesPerSecond = 7000;

int runSeconds() {
  const char* text = std::getenv("ZENT_BENCH_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 60;
  return seconds > 0 ? seconds : 60;
}

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Settings with the given CAN bit rate, their file kept in the bus's private folder.
void useBitRate(int32_t kbits, const std::string& folder) {
  pendlor::foundation::ApplDataDDir = zent::platform::fromUtf8(folder) + u"/";
  pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
  pendlor::foundation::TavoIni->TavoIniFileWriteProc = nullptr;
  pendlor::foundation::TavoIni->CANBaudRate = kbits;
}

uint64_t nowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

BusFrame stamped(uint32_t n) {
  BusFrame frame;
  frame.identifier = 0x1000000 | (n & 0xFFFFF);
  frame.extended = true;
  frame.dataLength = 8;
  const uint64_t stamp = nowNs();
  std::memcpy(frame.data, &stamp, sizeof stamp);
  return frame;
}

double latencyMs(const uint8_t* data) {
  uint64_t stamp;
  std::memcpy(&stamp, data, sizeof stamp);
  return static_cast<double>(nowNs() - stamp) / 1e6;
}

// Sends the paced stream; counts the frames that no node took.
struct PacedPeer {
  uint32_t sent = 0, untaken = 0;
  std::thread thread;
  std::atomic<bool> done{false};

  void start(const std::string& bus, uint32_t total) {
    thread = std::thread([this, bus, total] {
      VirtualCanNode peer(bus, 1000000);
      const auto start = Clock::now();
      const auto period = std::chrono::nanoseconds(1000000000 / framesPerSecond);
      for (uint32_t n = 0; n < total; ++n) {
        std::this_thread::sleep_until(start + period * n);
        if (peer.send(stamped(n)) == 0) ++untaken;
        ++sent;
      }
      done = true;
    });
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

void report(benchmark::State& state, std::vector<double>& latencies, uint32_t sent, uint32_t received, uint32_t untaken) {
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  state.counters["frames_sent"] = sent;
  state.counters["frames_lost"] = sent - received;
  state.counters["frames_untaken"] = untaken;
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = at(1.0);
}

void BM_VirtualBusAlone(benchmark::State& state) {
  PrivateBus bus("bench");
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome};
  const uint32_t total = framesPerSecond * static_cast<uint32_t>(runSeconds());
  for (auto _ : state) {
    VirtualCanNode receiver(bus.getName(), 1000000);
    std::vector<double> latencies;
    latencies.reserve(total);
    PacedPeer peer;
    peer.start(bus.getName(), total);
    while (latencies.size() < total) {
      auto received = receiver.receive(500);
      if (received) latencies.push_back(latencyMs(received->frame.data));
      else if (peer.done) break;
    }
    peer.join();
    report(state, latencies, peer.sent, static_cast<uint32_t>(latencies.size()), peer.untaken);
  }
}
BENCHMARK(BM_VirtualBusAlone)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The receive ring's fill, looked at every millisecond from a thread of its own.
struct RingPeak {
  std::atomic<uint32_t> peak{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      while (!stop) {
        if (TCANBuffer* ring = CanReceiveRing()) peak = std::max(peak.load(), ring->GetBufferCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void join() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

// The dispatcher of the cases below: every frame of the dispatch ring, its latency noted.
struct TakeAll {
  std::vector<double> latencies;
  uint32_t errorCodes = 0;
  TCANDispProc proc() {
    return [this] {
      TCANBuffer* ring = CanDispatchRing();
      while (ring != nullptr && !ring->IsEmpty()) {
        TCANFrame frame;
        ring->GetBuffer(frame);
        if (frame.ReadResp != 9) ++errorCodes;
        latencies.push_back(latencyMs(frame.Data.data()));
      }
    };
  }
};

void BM_StandInRingAndDispatch(benchmark::State& state) {
  application();
  PrivateBus bus("bench");
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome};
  const uint32_t total = framesPerSecond * static_cast<uint32_t>(runSeconds());
  for (auto _ : state) {
    TakeAll taken;
    std::vector<double>& latencies = taken.latencies;
    latencies.reserve(total);
    InitializeUnitTavoCANCl();
    useBitRate(1000, bus.getFolder());
    if (SetupCanInterface(nullptr, false, taken.proc()) != CanSetupOk) {
      state.SkipWithError("the CAN interface does not come up");
      return;
    }
    RingPeak ringPeak;
    ringPeak.start();
    PacedPeer peer;
    peer.start(bus.getName(), total);
    // The GUI thread sleeps in its event loop as the program's does; a timer looks for the end:
    // every frame taken, or the peer done and nothing new for a second.
    auto lastProgress = Clock::now();
    size_t lastCount = 0;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (latencies.size() != lastCount) {
        lastCount = latencies.size();
        lastProgress = Clock::now();
      }
      if (latencies.size() >= total || (peer.done && Clock::now() - lastProgress > std::chrono::seconds(1))) loop.quit();
    });
    check.start(50);
    loop.exec();
    peer.join();
    ringPeak.join();
    CloseCanInterface();
    report(state, latencies, peer.sent, static_cast<uint32_t>(latencies.size()), peer.untaken);
    state.counters["ring_peak_frames"] = ringPeak.peak.load();
    state.counters["ring_peak_percent"] = ringPeak.peak.load() * 100.0 / CanReceiveRingSize;
    state.counters["other_read_codes"] = taken.errorCodes;
  }
}
BENCHMARK(BM_StandInRingAndDispatch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A signal file of one door opening: 88 elements, a cycle every 10 ms for the given seconds.
void* openedSignalFile(const std::string& path, int seconds) {
  void* file = openSignalFileBuilder(path.c_str(), "bench", "1.0", 0, "bench");
  if (file == nullptr) return nullptr;
  std::vector<uint8_t> metadata(41919, 0);
  metadata[KORVIX_MD_FA_ADDRESS] = 1;
  metadata[KORVIX_MD_SENSOR_COUNT] = 1;
  metadata[KORVIX_MD_ELEMENT_COUNT] = KORVIX_MAX_ELEMENTS;
  (void)writeSignalFileMetadata(file, metadata.data());
  std::vector<uint16_t> values(KORVIX_MAX_ELEMENTS, 100);
  for (uint32_t c = 1; c <= static_cast<uint32_t>(seconds) * 100; ++c) (void)writeElementCycleValues(file, c, c * 10000, values.data());
  return file;
}

void BM_FloodWhileTheGuiThreadIsHeldAtADoorClose(benchmark::State& state) {
  application();
  PrivateBus bus("bench");
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome};
  const int seconds = std::min(runSeconds(), 30);
  const uint32_t total = framesPerSecond * static_cast<uint32_t>(seconds);
  for (auto _ : state) {
    TakeAll taken;
    taken.latencies.reserve(total);
    InitializeUnitTavoCANCl();
    useBitRate(1000, bus.getFolder());
    if (SetupCanInterface(nullptr, false, taken.proc()) != CanSetupOk) {
      state.SkipWithError("the CAN interface does not come up");
      return;
    }
    const uint64_t lostBefore = CanFramesLost();
    RingPeak ringPeak;
    ringPeak.start();
    PacedPeer peer;
    peer.start(bus.getName(), total);
    // A door closes every 4 s: its file is closed and the next one opened, and the GUI thread
    // stays busy for a second in all.
    std::vector<double> doorCloseMs;
    int files = 0;
    void* file = openedSignalFile(bus.getFolder() + "/door0.uff", 3);
    QTimer doorClose;
    QObject::connect(&doorClose, &QTimer::timeout, [&] {
      const auto start = Clock::now();
      (void)closeSignalFileBuilder(file);
      file = openedSignalFile(bus.getFolder() + "/door" + std::to_string(++files) + ".uff", 3);
      doorCloseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_until(start + std::chrono::seconds(1));
    });
    doorClose.start(4000);
    auto lastProgress = Clock::now();
    size_t lastCount = 0;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (taken.latencies.size() != lastCount) {
        lastCount = taken.latencies.size();
        lastProgress = Clock::now();
      }
      if (taken.latencies.size() >= total || (peer.done && Clock::now() - lastProgress > std::chrono::seconds(2))) loop.quit();
    });
    check.start(50);
    loop.exec();
    doorClose.stop();
    peer.join();
    ringPeak.join();
    CloseCanInterface();
    (void)closeSignalFileBuilder(file);
    report(state, taken.latencies, peer.sent, static_cast<uint32_t>(taken.latencies.size()), peer.untaken);
    state.counters["adapter_lost"] = static_cast<double>(CanFramesLost() - lostBefore);
    state.counters["ring_peak_frames"] = ringPeak.peak.load();
    state.counters["ring_peak_percent"] = ringPeak.peak.load() * 100.0 / CanReceiveRingSize;
    std::sort(doorCloseMs.begin(), doorCloseMs.end());
    auto at = [&](double q) { return doorCloseMs.empty() ? 0.0 : doorCloseMs[static_cast<size_t>(q * (doorCloseMs.size() - 1))]; };
    state.counters["door_closes"] = static_cast<double>(doorCloseMs.size());
    state.counters["door_close_p50_ms"] = at(0.5);
    state.counters["door_close_p99_ms"] = at(0.99);
  }
}
BENCHMARK(BM_FloodWhileTheGuiThreadIsHeldAtADoorClose)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_QueueCanFrameToTheBus(benchmark::State& state) {
  application();
  PrivateBus bus("bench");
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome};
  InitializeUnitTavoCANCl();
  if (SetupCanInterface(nullptr, false, [] {}) != CanSetupOk) {
    state.SkipWithError("the CAN interface does not come up");
    return;
  }
  std::vector<double> latencies;
  std::atomic<uint32_t> heard{0};
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    VirtualCanNode peer(bus.getName(), 500000);
    latencies.reserve(1 << 20);
    while (!stop) {
      if (auto received = peer.receive(100)) {
        latencies.push_back(latencyMs(received->frame.data));
        ++heard;
      }
    }
  });
  // The listener joins the bus before the first frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint32_t queued = 0;
  for (auto _ : state) {
    TCanTavoFrame frame;
    frame.SetMsgType(74);
    frame.SetRecClass(5);
    TCANData data{};
    const uint64_t stamp = nowNs();
    std::memcpy(data.data(), &stamp, sizeof stamp);
    (void)frame.SetData(8, data);
    if (!QueueCanFrame(frame)) {
      state.SkipWithError("the send ring stayed full");
      break;
    }
    ++queued;
    // One request at a time, as the program's requests go out.
    while (heard.load() < queued) std::this_thread::yield();
  }
  stop = true;
  listener.join();
  CloseCanInterface();
  report(state, latencies, queued, heard.load(), 0);
}
BENCHMARK(BM_QueueCanFrameToTheBus)->Iterations(20000)->UseRealTime();

} // namespace
