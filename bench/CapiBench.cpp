// The cost of the C boundary: a wrapper call against the direct call, and walking an address
// list of 240 entries with _size and _at (each _at walks from the front).

#include <benchmark/benchmark.h>

#include <list>
#include <string>

#include "vantel/capi/Handles.h"

namespace {

void BM_DirectGroupId(benchmark::State& state) {
  zent::configuration::Lumo600Configuration configuration;
  uint16_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(configuration.getGroupId(index));
    index = static_cast<uint16_t>((index + 1) % 17);
  }
}
BENCHMARK(BM_DirectGroupId);

void BM_WrapperGroupId(benchmark::State& state) {
  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
  uint16_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(configuration_Lumo600Configuration_getGroupId(configuration, index));
    index = static_cast<uint16_t>((index + 1) % 17);
  }
  configuration_Lumo600Configuration_delete(configuration);
}
BENCHMARK(BM_WrapperGroupId);

// The same call while a caller without exceptions has its handler stored.
void ignore(int32_t, const zent_string*) {}
void BM_WrapperGroupIdWithHandler(benchmark::State& state) {
  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
  setZentExceptionHandler(ignore);
  uint16_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(configuration_Lumo600Configuration_getGroupId(configuration, index));
    index = static_cast<uint16_t>((index + 1) % 17);
  }
  setZentExceptionHandler(nullptr);
  configuration_Lumo600Configuration_delete(configuration);
}
BENCHMARK(BM_WrapperGroupIdWithHandler);

void BM_WalkAddressList240(benchmark::State& state) {
  std::list<std::string> addresses;
  for (int i = 1; i <= 240; ++i) addresses.push_back("127.0.10." + std::to_string(i) + "#1");
  const zent_AddressList* list = zent::capi::handleOf(&addresses);
  zent_string* address = string_new("");
  for (auto _ : state) {
    int64_t bytes = 0;
    for (int32_t i = 0; i < drivers_Driver_AddressList_size(list); ++i) {
      bytes += string_length(drivers_Driver_AddressList_at(address, list, i));
    }
    benchmark::DoNotOptimize(bytes);
  }
  string_delete(address);
}
BENCHMARK(BM_WalkAddressList240)->Unit(benchmark::kMicrosecond);

} // namespace
