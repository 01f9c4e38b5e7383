// The program's waits: how soon WaitForFlag returns after the queued event that sets its flag
// (posted from another thread while the wait blocks), and the CPU time of a wait without events.
#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace {

using pendlor::foundation::DelayWithMessages;
using pendlor::foundation::WaitForFlag;
using Clock = std::chrono::steady_clock;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void BM_QueuedEventToReturn(benchmark::State& state) {
  ensureApplication();
  std::mutex mutex;
  std::condition_variable go;
  bool armed = false, stop = false;
  bool flag = false;
  Clock::time_point posted;
  std::thread poster([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      go.wait(lock, [&] { return armed || stop; });
      if (stop) return;
      armed = false;
      lock.unlock();
      // Let the wait block first, so that the wake-up is what is measured.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      posted = Clock::now();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { flag = true; }, Qt::QueuedConnection);
      lock.lock();
    }
  });
  for (auto _ : state) {
    flag = false;
    {
      std::lock_guard lock(mutex);
      armed = true;
    }
    go.notify_one();
    bool timedOut = false;
    WaitForFlag(flag, 5000, timedOut);
    const auto returned = Clock::now();
    if (timedOut) state.SkipWithError("timed out");
    state.SetIterationTime(std::chrono::duration<double>(returned - posted).count());
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  go.notify_one();
  poster.join();
}
BENCHMARK(BM_QueuedEventToReturn)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// The reported CPU time is the thread's own for a 1 s wait with nothing to do.
void BM_IdleDelayOfOneSecond(benchmark::State& state) {
  ensureApplication();
  for (auto _ : state) DelayWithMessages(1000);
}
BENCHMARK(BM_IdleDelayOfOneSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
