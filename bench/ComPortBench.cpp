// The program's serial port on a pty: bytes per second from a peer to a receive handler,
// the delay from a peer's byte to the handler (p50, p99), and one logged read with "LOGGING".
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "bench/BenchCoreApplication.h"

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "pendlor/comm/UnitZentComPortManager.h"
#include "pendlor/comm/UnitZentComPortObjects.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"

namespace {

using namespace pendlor::comm;
using Clock = std::chrono::steady_clock;

void EnsureApplication() { zent::bench::EnsureCoreApplication(); }

// Runs one bounded slice of the event loop. Callers repeat it and check their own condition in
// between.
void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50); }

// A peer thread writes while this thread runs the event loop and the handler counts. Writing from
// this thread could block for good, since a pty buffers only a limited amount and nobody would be
// reading.
void Throughput(benchmark::State& state) {
  EnsureApplication();
  zent::platform::serial::PseudoTerminal pty;
  TZentComPort port(zent::platform::fromUtf8(pty.slavePath()));
  port.SetupAndOpen({dbEight, prNone, sbOneStopBit, 115200});
  size_t received = 0;
  port.OnRxChar = [&](TCustomComPort& sender, int32_t count) {
    std::string bytes;
    // The qualified name picks the base class's ReadStr even when the sender is a derived port.
    // LoggedRead calls ReadStr on the port itself instead.
    received += static_cast<size_t>(sender.TCustomComPort::ReadStr(bytes, count));
  };
  const std::vector<uint8_t> block(64 * 1024, 0x55);
  // 8 MiB is exactly 128 blocks of 64 KiB, so the peer sends no surplus that would be counted in
  // the next iteration.
  constexpr size_t perIteration = 8 * 1024 * 1024;
  for (auto _ : state) {
    received = 0;
    std::thread peer([&] {
      for (size_t sent = 0; sent < perIteration; sent += block.size()) pty.writeAll(block.data(), block.size());
    });
    while (received < perIteration) ProcessEvents();
    peer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}
BENCHMARK(Throughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sends one byte at a time and waits for it before the next is released, so sentAt belongs to the
// byte being handled.
void EventLatency(benchmark::State& state) {
  EnsureApplication();
  zent::platform::serial::PseudoTerminal pty;
  TZentComPort port(zent::platform::fromUtf8(pty.slavePath()));
  port.SetupAndOpen({dbEight, prNone, sbOneStopBit, 115200});
  Clock::time_point sentAt;
  std::vector<double> micros;
  bool arrived = false;
  port.OnRxChar = [&](TCustomComPort& sender, int32_t count) {
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sentAt).count());
    std::string bytes;
    sender.TCustomComPort::ReadStr(bytes, count);
    arrived = true;
  };
  const uint8_t byte = 0x42;
  // One peer thread for the whole run; each byte comes while the GUI thread sleeps in the event
  // loop.
  std::binary_semaphore go(0);
  std::atomic<bool> done{false};
  std::thread peer([&] {
    for (;;) {
      go.acquire();
      if (done) return;
      // Leaves this long for the main thread to fall asleep, so the delay includes its wake-up.
      // The pause counts in the benchmark's wall time but not in the percentiles, which start at
      // sentAt.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      // Taken before the write, so the cost of writing is part of the delay.
      sentAt = Clock::now();
      pty.writeAll(&byte, 1);
    }
  });
  for (auto _ : state) {
    arrived = false;
    go.release();
    while (!arrived) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  // Set before the last release: the peer waits on the semaphore and must find the flag when it
  // wakes, or it would send another byte and the join would hang.
  done = true;
  go.release();
  peer.join();
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    // With 2000 sorted samples these are the entries at index 1000 and 1980.
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(EventLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void LoggedRead(benchmark::State& state) {
  EnsureApplication();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "comport-bench";
  std::filesystem::create_directories(folder);
  // The folder and the LOGGING switch are global and are set before the manager and the port are
  // created.
  pendlor::foundation::ApplDataDDir = zent::platform::fromUtf8(folder.string() + "/");
  pendlor::foundation::SetCmdLineParams({u"/LOGGING"});
  ComPortManager = std::make_unique<TZentComPortManager>();
  {
    // The inner scope ends the port before the manager is reset and the folder removed.
    zent::platform::serial::PseudoTerminal pty;
    TZentComPort port(zent::platform::fromUtf8(pty.slavePath()));
    port.SetupAndOpen({dbEight, prNone, sbOneStopBit, 38400});
    const std::vector<uint8_t> block(4096, 0x5A);
    std::string bytes;
    for (auto _ : state) {
      // One refill of 4096 bytes serves 256 reads of 16, so the timer is paused only once in 256
      // iterations. Waiting for the whole block keeps its arrival out of the measured reads.
      if (port.InputCount() < 16) {
        state.PauseTiming();
        pty.writeAll(block.data(), block.size());
        while (port.InputCount() < static_cast<int32_t>(block.size())) ProcessEvents();
        state.ResumeTiming();
      }
      benchmark::DoNotOptimize(port.ReadStr(bytes, 16));
    }
  }
  ComPortManager.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(LoggedRead)->Unit(benchmark::kMicrosecond);

} // namespace
