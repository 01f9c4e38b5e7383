// Making the seventeen groups of a sensor configuration and copying them: every configuration
// read, recording and replay makes such copies.
#include <benchmark/benchmark.h>

#include "tests/support/SensorConfigurationGroups.h"
#include "vantel/configuration/InMemoryConfiguration.h"

namespace {

using zent::configuration::InMemoryConfiguration;

// The configuration is made and destroyed inside the loop, so the time covers filling it with its
// groups and releasing them again.
void BM_ConstructSeventeenGroups(benchmark::State& state) {
  for (auto _ : state) {
    InMemoryConfiguration configuration;
    zent::testing::addSensorConfigurationGroups(configuration);
    benchmark::DoNotOptimize(configuration.getTotalParamCount());
  }
}

void BM_CopySeventeenGroups(benchmark::State& state) {
  // Filled once before the loop, so that a pass times just the copy constructor and the
  // destruction of the copy.
  InMemoryConfiguration source;
  zent::testing::addSensorConfigurationGroups(source);
  for (auto _ : state) {
    InMemoryConfiguration copy(source);
    benchmark::DoNotOptimize(copy.getGroupCount());
  }
}

void BM_CompareSeventeenGroups(benchmark::State& state) {
  InMemoryConfiguration source;
  zent::testing::addSensorConfigurationGroups(source);
  // A separate object rather than the source itself, so that the comparison cannot be answered by
  // finding the same address on both sides.
  const InMemoryConfiguration copy(source);
  for (auto _ : state) benchmark::DoNotOptimize(copy == source);
}

} // namespace

BENCHMARK(BM_ConstructSeventeenGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopySeventeenGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompareSeventeenGroups)->Unit(benchmark::kMicrosecond);
