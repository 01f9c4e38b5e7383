// The live callback path of the C interface: a count result pushed by its source through one
// and through four C adapters to plain C callbacks (ns per count result), and the pushes while
// another thread attaches and detaches an adapter of the same source (target: well under
// 10 us per push).

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vantel/capi/LiveDataHandles.h"

namespace {

using zent::capi::objectOf;
using zent::lumo600::CountResult;
using zent::lumo600::CountResultSource;

std::atomic<uint64_t> sum{0};

void onCount(void*, const zent_CountResult* record, uint32_t, uint32_t) {
  sum.fetch_add(lumo600_CountResult_getBoarding(record), std::memory_order_relaxed);
}

void BM_CountThroughCAdapters(benchmark::State& state) {
  CountResultSource source;
  std::vector<zent_CountResultSinkCallbackAdapter*> adapters;
  for (int64_t i = 0; i < state.range(0); ++i) {
    adapters.push_back(lumo600_CountResultSinkCallbackAdapter_new(onCount, nullptr));
    objectOf(adapters.back())->attachSource(&source);
  }
  CountResult record(1, 40, 1, 2, 0);
  record.markAsSingleEvent();
  for (auto _ : state) source.pushCountResultToSinks(&record, 0, 0);
  state.SetItemsProcessed(state.iterations());
  for (auto* adapter : adapters) lumo600_CountResultSinkCallbackAdapter_delete(adapter);
}
BENCHMARK(BM_CountThroughCAdapters)->Arg(1)->Arg(4);

void BM_CountWhileAnotherThreadAttachesAndDetaches(benchmark::State& state) {
  CountResultSource source;
  zent_CountResultSinkCallbackAdapter* steady = lumo600_CountResultSinkCallbackAdapter_new(onCount, nullptr);
  objectOf(steady)->attachSource(&source);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> changes{0};
  std::thread churn([&] {
    zent_CountResultSinkCallbackAdapter* moving = lumo600_CountResultSinkCallbackAdapter_new(onCount, nullptr);
    while (!stop.load(std::memory_order_relaxed)) {
      objectOf(moving)->attachSource(&source);
      lumo600_CountResultSinkCallbackAdapter_detach(moving);
      changes.fetch_add(1, std::memory_order_relaxed);
    }
    lumo600_CountResultSinkCallbackAdapter_delete(moving);
  });
  CountResult record(1, 40, 1, 2, 0);
  for (auto _ : state) source.pushCountResultToSinks(&record, 0, 0);
  stop = true;
  churn.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["attach_detach_pairs"] = benchmark::Counter(static_cast<double>(changes.load()), benchmark::Counter::kIsRate);
  lumo600_CountResultSinkCallbackAdapter_delete(steady);
}
BENCHMARK(BM_CountWhileAnotherThreadAttachesAndDetaches)->UseRealTime();

} // namespace
