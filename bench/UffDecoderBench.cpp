// The UFF decoder: replay rate with two sinks attached, opening and replaying a 100 MB movie
// in MB/s, reading the configurations of a two-sensor movie, and the upload of a 1000-picture movie into a simulated sensor whose every reply
// comes 1 ms later. Uses 127.0.13.20 only; the driver broadcasts nowhere.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/FpgaHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/FpgaController.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/signalfiles/Lumo600MovieBuilder.h"
#include "vantel/signalfiles/UffDecoder.h"
#include "vantel/signalfiles/UffRecorder.h"

namespace {

using namespace zent::lumo600;
using zent::uff::UffDecoder;

// A movie of one sensor kept for the process: pictures of noise (which the delta cycles do
// not shrink), integration time and temperature per picture, a door change every 50.
class BenchMovie {
public:
  // Writes the whole movie and leaves the outcome in ok, which the benchmarks check before use.
  // The path holds only the picture count and the process id, so two objects with the same count
  // name the same file.
  explicit BenchMovie(int pictures)
      : path((std::filesystem::temp_directory_path() /
              ("uffdecoderbench." + std::to_string(pictures) + "." + std::to_string(::getpid()) + ".uff"))
                 .string()) {
    zent::legacy::Lumo600MovieBuilder b;
    b.disableAutomaticInfo();
    const unsigned char zeroes[32] = {};
    ok = b.open(path.c_str(), true, "bench", "1", "u", "") && b.addLumo600Group(25000, "SN", "FW", 31, zeroes);
    int16_t pixels[1000];
    uint32_t seed = 1;
    for (int n = 0; ok && n < pictures; ++n) {
      for (int16_t& p : pixels) {
        // Unsigned arithmetic wraps around without undefined behavior. Twelve bits from the upper
        // half are kept, so pixels lie between 0 and 4095, and the fixed seed repeats them in each
        // run.
        seed = seed * 1103515245u + 12345u;
        p = static_cast<int16_t>((seed >> 16) & 0x0FFF);
      }
      // Picture numbers start at 1 but times at 0: n = 3 writes picture 4 at 120000.
      const int64_t time = 40'000LL * n;
      // The chain stops at the first failed write, and the loop ends with it. Door states are
      // written at n = 0, 50, 100 and so on, their value n % 100 alternating between 0 and 50.
      ok = b.writeImage(n + 1, time, pixels) && b.writeIntegrationTime(n + 1, time, 300) &&
           b.writeTemperature(n + 1, time, 25) &&
           (n % 50 != 0 || b.writeDoorState(n + 1, time, 1, static_cast<uint8_t>(n % 100), 0));
    }
    // close stands first so that it runs even when a write has failed; the other way round it
    // would be skipped.
    ok = b.close() && ok;
    // The size is read after close, when writing is over; a failed movie has 0 bytes.
    bytes = ok ? std::filesystem::file_size(path) : 0;
  }
  ~BenchMovie() { std::filesystem::remove(path); }

  std::string path;
  bool ok = false;
  uintmax_t bytes = 0;
};

// The adapters hold the address of sum and the decoder is given the adapters' addresses, so the
// object must stay in place while the decoder replays; a copy would still point into the original.
struct TwoSinks {
  explicit TwoSinks(UffDecoder& decoder) {
    // Both bases offer an attachSink, so the qualified name selects which one is meant.
    decoder.PictureSource::attachSink(&pictures);
    decoder.RegisterValuesSource::attachSink(&registers);
  }
  // Declared ahead of the adapters that take its address. Adding one value per delivery gives the
  // callbacks a result that the benchmarks hand to DoNotOptimize.
  uint64_t sum = 0;
  PictureSinkCallbackAdapter pictures{
      [](void* c, Picture* p, uint32_t, uint32_t) { *static_cast<uint64_t*>(c) += p->getPicture()->pixels[0][0]; },
      &sum};
  RegisterValuesSinkCallbackAdapter registers{
      [](void* c, RegisterValues* r, uint32_t, uint32_t) { *static_cast<uint64_t*>(c) += r->getRegisterValue(0); },
      &sum};
};

void BM_ReplayPositionsWithTwoSinks(benchmark::State& state) {
  // static, because the library may call this function several times while it settles the
  // iteration count; the movie is written only on the first call.
  static BenchMovie movie(2000);
  UffDecoder decoder;
  TwoSinks sinks(decoder);
  if (!movie.ok || !decoder.open(movie.path)) {
    state.SkipWithError("no movie");
    return;
  }
  uint32_t position = 0;
  for (auto _ : state) {
    // Steps forward one picture at a time from position 1; after 1999 it wraps to 0, so one step
    // in 2000 is a jump back.
    position = (position + 1) % decoder.getPictureCount();
    if (!decoder.setPictureIndex(position, false)) {
      state.SkipWithError("replay failed");
      break;
    }
  }
  benchmark::DoNotOptimize(sinks.sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReplayPositionsWithTwoSinks)->Unit(benchmark::kMicrosecond);

// About 100 MB: 2000 bytes of pixels and the cycles' headers per picture.
constexpr int hundredMegabytePictures = 48'000;

void BM_Open100MegabyteMovie(benchmark::State& state) {
  static BenchMovie movie(hundredMegabytePictures);
  for (auto _ : state) {
    // The decoder lives inside the loop, so its construction and destruction are timed along with
    // opening.
    UffDecoder decoder;
    if (!movie.ok || !decoder.open(movie.path)) {
      state.SkipWithError("no movie");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * movie.bytes));
  state.counters["MB"] = static_cast<double>(movie.bytes) / 1e6;
}
BENCHMARK(BM_Open100MegabyteMovie)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenAndReplay100MegabyteMovie(benchmark::State& state) {
  static BenchMovie movie(hundredMegabytePictures);
  for (auto _ : state) {
    UffDecoder decoder;
    TwoSinks sinks(decoder);
    if (!movie.ok || !decoder.open(movie.path)) {
      state.SkipWithError("no movie");
      break;
    }
    // Starts at 1, so 47 999 positions are set after the opening.
    for (uint32_t p = 1; p < decoder.getPictureCount(); ++p) (void)decoder.setPictureIndex(p, false);
    benchmark::DoNotOptimize(sinks.sum);
  }
  // The file's bytes count once per pass, so the rate covers opening and replay together.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * movie.bytes));
}
BENCHMARK(BM_OpenAndReplay100MegabyteMovie)->Iterations(2)->Unit(benchmark::kMillisecond);

// Two sensors' recorders write each its sensor's whole configuration and 50 pictures.
class TwoSensorConfigurationMovie {
public:
  TwoSensorConfigurationMovie()
      : path((std::filesystem::temp_directory_path() /
              ("uffdecoderbench.configurations." + std::to_string(::getpid()) + ".uff"))
                 .string()) {
    {
      zent::uff::UffRecorder first(path, "bench", "1", "u", "");
      // The second recorder is built on the first and writes through it into one file; it is
      // therefore closed before the first.
      zent::uff::UffRecorder second(&first);
      zent::configuration::Lumo600Configuration configuration;
      // Kept as the expected count, against which the benchmark compares what it reads back.
      parameters = configuration.getTotalParamCount();
      ok = first.writeSensorConfiguration(1, configuration) && second.writeSensorConfiguration(2, configuration);
      first.startRecording(0, 0);
      second.startRecording(0, 0);
      uint16_t pixels[1000] = {};
      // Both recorders get the same picture, with times 0, 40, 80 up to 1960.
      for (uint32_t n = 0; n < 50; ++n) {
        Picture picture(n, 40u * n, pixels, false);
        first.processNewPicture(&picture, 0, 0);
        second.processNewPicture(&picture, 0, 0);
      }
      ok = second.close() && first.close() && ok;
    }
  }
  ~TwoSensorConfigurationMovie() { std::filesystem::remove(path); }

  std::string path;
  bool ok = false;
  uint32_t parameters = 0;
};

// Opens the movie and reads each sensor's values, definitions and group definitions one by one,
// then its whole stored configuration.
void BM_ReadTwoSensorConfigurations(benchmark::State& state) {
  static TwoSensorConfigurationMovie movie;
  uint64_t sum = 0;
  for (auto _ : state) {
    UffDecoder decoder;
    if (!movie.ok || !decoder.open(movie.path)) {
      state.SkipWithError("no movie");
      break;
    }
    // These are the sensor numbers under which the two configurations were written.
    for (uint8_t sensor : {1, 2}) {
      const uint32_t values = decoder.getConfigurationParameterCount(sensor);
      // A wrong count ends the benchmark, so an incomplete read cannot pass as a fast one.
      if (values != movie.parameters) {
        state.SkipWithError("parameters missing");
        return;
      }
      uint16_t group = 0, id = 0, size = 0, count = 0, defaultSize = 0;
      int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
      unsigned char value[256];
      char name[128];
      // Adding the results to sum, here and below, makes the calls count towards a value that is
      // used at the end.
      for (uint32_t k = 0; k < values; ++k) sum += decoder.getConfigurationParameter(sensor, k, group, id, size, value);
      for (uint32_t k = 0; k < decoder.getConfigurationParameterDefinitionCount(sensor); ++k) {
        sum += decoder.getConfigurationParameterDefinition(sensor, k, group, id, name, sizeof name, type, count,
                                                           update, minimum, maximum, defaultValue, defaultSize, value);
      }
      for (uint32_t k = 0; k < decoder.getConfigurationParameterGroupDefinitionCount(sensor); ++k) {
        sum += decoder.getConfigurationParameterGroupDefinition(sensor, k, group, name, sizeof name);
      }
      // A new target per sensor keeps values read for sensor 1 out of the read for sensor 2.
      zent::configuration::Lumo600Configuration target;
      sum += decoder.readSensorConfiguration(sensor, target);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["parameters"] = movie.parameters;
}
BENCHMARK(BM_ReadTwoSensorConfigurations)->Unit(benchmark::kMillisecond);

// The delayed replies make the number of round trips the upload waits for weigh heavily in the
// time.
void BM_UploadThousandPicturesAt1msRoundTrip(benchmark::State& state) {
  static BenchMovie movie(1000);
  constexpr uint8_t utp = 6;
  const std::string ip = "127.0.13.20";
  zent::sensorsim::UdpSensorHost host(ip);
  zent::sensorsim::SimulatedSensor& simulated = host.addSensor(utp, "SN-BENCH");
  // Held until the function ends, so what addFpgaHandlers returns outlives the uploads.
  auto fpga = zent::sensorsim::addFpgaHandlers(simulated);
  // The delay is set before the host starts, so it covers the first reply too.
  simulated.setFault(zent::sensorsim::Fault{zent::sensorsim::Fault::Kind::Late, 1, 0, 0});
  host.start();
  zent::testing::TestUdpDriver driver(ip);
  const std::string address = host.sensorAddress(utp);
  driver.enableAddress(address, nullptr);
  driver.startupDriver();
  FpgaController controller(*driver.getSensor(address));
  controller.setUtpTimeout(1000);
  for (auto _ : state) {
    int count = 0;
    // An upload passes only with SENSOR_OK and a count of exactly 1000, so a partial one is not
    // timed as a success.
    if (!movie.ok || controller.uploadUffMovie(movie.path, count) != SENSOR_OK || count != 1000) {
      state.SkipWithError("upload failed");
      break;
    }
  }
  // An item is one picture, 1000 per upload.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
// Real time is used because waiting for replies takes hardly any CPU time.
BENCHMARK(BM_UploadThousandPicturesAt1msRoundTrip)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
