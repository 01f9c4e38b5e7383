// Typed parameter access, preparing a group, and saving and restoring a configuration of
// the sensor's size through the file-backed flash driver.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/support/FileFlash.h"
#include "vantel/configuration/InMemoryConfiguration.h"

namespace {

using zent::configuration::InMemoryConfiguration;
using zent::configuration::ParameterGroup;

// Parameters of mixed types, as a sensor group has them: scalars with and without ranges,
// short arrays and a string every so often.
void registerMixed(ParameterGroup& group, unsigned short count, ParameterGroup::UpdateType updateType) {
  // The type follows from i % 6 and the id from 0x100 + i, and the benchmarks below rely on both:
  // 0x100 is a USHORT from 0 to 1000, "param2" a float and 0x104 a string of 32. Changing the
  // order of the cases breaks them.
  for (unsigned short i = 0; i < count; ++i) {
    const auto id = static_cast<unsigned short>(0x100 + i);
    const std::string name = "param" + std::to_string(i);
    switch (i % 6) {
    case 0: group.registerParameter(id, name, ParameterGroup::USHORT, 1, updateType, 0, 1000, 10); break;
    case 1: group.registerParameter(id, name, ParameterGroup::SSHORT, 1, updateType, -5000, 5000, 0); break;
    case 2: group.registerFloatParameter(id, name.c_str(), updateType, 0.0f, 10.0f, 1.0f); break;
    case 3: group.registerParameter(id, name, ParameterGroup::UBYTE_ARRAY, 6, updateType, 0, 0, 0); break;
    case 4: group.registerStringParameter(id, name.c_str(), 32, updateType, "text"); break;
    // Takes the remainder 5. Bounds of 0 and 0 go with parameters that have no range; the default
    // 7 would not fit them otherwise.
    default: group.registerParameter(id, name, ParameterGroup::ULONG, 1, updateType, 0, 0, 7); break;
    }
  }
}

// 17 groups, 543 parameters, group 0 with the configuration version; two groups immanent.
std::unique_ptr<InMemoryConfiguration> makeSensorSized() {
  auto configuration = std::make_unique<InMemoryConfiguration>();
  // Counts the parameters still to be placed. Each group takes an equal share of the rest, and the
  // last one divides by 1 and takes what is left. Group 0 gets 543 / 17 = 31, then 512 remain for
  // 16 groups of 32.
  unsigned int left = 543;
  for (unsigned short g = 0; g < 17; ++g) {
    // Group ids go in steps of 0x100, so the 0x300 used below is the fourth group.
    auto group = std::make_unique<ParameterGroup>(static_cast<unsigned short>(g * 0x100), "group" + std::to_string(g));
    const auto updateType = g < 2 ? ParameterGroup::IMMANENT : ParameterGroup::UPDATE_TYPE_2;
    unsigned short count = static_cast<unsigned short>(left / (17 - g));
    // Id 0 lies below the 0x100 where the mixed ids start, so the two cannot collide. It uses up
    // one of the group's 31 places, hence both counters drop by one.
    if (g == 0) {
      group->registerParameter(0, "configversion", ParameterGroup::USHORT, 1, ParameterGroup::IMMANENT, 0, 0, 1);
      --count;
      --left;
    }
    registerMixed(*group, count, updateType);
    left -= count;
    configuration->registerGroup(std::move(group));
  }
  return configuration;
}

// Installs a flash driver on a temporary file for as long as the object lives. The factory is a
// plain function without a context, so it finds the driver through the static pointer; therefore
// only one Flash may exist at a time.
struct Flash {
  std::unique_ptr<zent::testing::FileFlash> driver;
  static inline zent::testing::FileFlash* current = nullptr;
  static zent::configuration::PcFlash* factory() { return current; }
  Flash() {
    // A writable array, because mkstemp replaces the X characters in place.
    char name[] = "/tmp/configbenchXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    driver = std::make_unique<zent::testing::FileFlash>(name);
    // Removing the name leaves the file usable through an open descriptor and lets the system free
    // it on close, even after a crash. This relies on the driver having opened it in its
    // constructor.
    unlink(name);
    current = driver.get();
    flashDriverInstanceFactory = factory;
  }
  ~Flash() {
    // The driver member is destroyed after this body, so the factory and the pointer are cleared
    // while it still exists.
    flashDriverInstanceFactory = nullptr;
    current = nullptr;
  }
};

void BM_GetUshortValue(benchmark::State& state) {
  auto configuration = makeSensorSized();
  const ParameterGroup* group = configuration->getParameterGroup(0x300);
  for (auto _ : state) benchmark::DoNotOptimize(group->getUshortValue(0x100));
}

void BM_SetUshortValue(benchmark::State& state) {
  auto configuration = makeSensorSized();
  ParameterGroup* group = configuration->getWritableParameterGroup(0x300);
  unsigned short value = 0;
  // Runs through 1 to 999 and then 0, which stays within the range 0 to 1000 and differs from the
  // value set just before.
  for (auto _ : state) benchmark::DoNotOptimize(group->setUshortValue(0x100, ++value % 1000));
}

void BM_GetFloatValueByName(benchmark::State& state) {
  auto configuration = makeSensorSized();
  const ParameterGroup* group = configuration->getParameterGroup(0x300);
  const std::string name = "param2";
  for (auto _ : state) benchmark::DoNotOptimize(group->getFloatValue(name));
}

void BM_SetStringArray(benchmark::State& state) {
  auto configuration = makeSensorSized();
  ParameterGroup* group = configuration->getWritableParameterGroup(0x300);
  const char text[32] = "a text of some length";
  // The array is padded with zeros to 32 bytes, the size registered for 0x104.
  for (auto _ : state) benchmark::DoNotOptimize(group->setArray(0x104, text, ParameterGroup::STRING));
}

void BM_PrepareForUse161(benchmark::State& state) {
  // Each iteration needs a new group that has not been prepared yet; building it is kept out of
  // the timing.
  for (auto _ : state) {
    state.PauseTiming();
    ParameterGroup group(1, "big");
    registerMixed(group, 161, ParameterGroup::UPDATE_TYPE_2);
    state.ResumeTiming();
    group.prepareForUse();
    benchmark::DoNotOptimize(group.getParamCount());
  }
}

void BM_SaveConfiguration543(benchmark::State& state) {
  // Declared before the configuration, so the driver outlives it.
  Flash flash;
  auto configuration = makeSensorSized();
  configuration->unlockImmanentData();
  for (auto _ : state) benchmark::DoNotOptimize(configuration->saveConfigToFlash());
}

void BM_RestoreConfiguration543(benchmark::State& state) {
  Flash flash;
  auto configuration = makeSensorSized();
  configuration->unlockImmanentData();
  if (configuration->saveConfigToFlash() != 0) state.SkipWithError("save failed");
  // A second configuration with the same layout receives the data, so the restore does not write
  // into the object that was saved.
  auto target = makeSensorSized();
  bool fromBackup = false, complete = false;
  auto result = zent::configuration::BaseConfiguration::CONFIG_OK;
  for (auto _ : state) benchmark::DoNotOptimize(target->restoreFromFlash(fromBackup, result, complete));
  // The result is overwritten by each pass, so this checks the last one.
  if (result != zent::configuration::BaseConfiguration::CONFIG_OK) state.SkipWithError("restore failed");
}

} // namespace

BENCHMARK(BM_GetUshortValue);
BENCHMARK(BM_SetUshortValue);
BENCHMARK(BM_GetFloatValueByName);
BENCHMARK(BM_SetStringArray);
BENCHMARK(BM_PrepareForUse161);
BENCHMARK(BM_SaveConfiguration543)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreConfiguration543)->Unit(benchmark::kMillisecond);
