// The B47 firmware image: a 256 KiB firmware read from its three HEX module files (platform,
// parameters, application; 32-byte records) and linked, and the CRC-32 of one 64 KiB sector.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "platform/process/Utf16.h"
#include "tests/pendlor/analyzer/B47ImageFixture.h"

namespace {

using namespace pendlor::analyzer;

// The read benchmark gets its input from three HEX files that are written once per process, and
// this struct carries their paths from Files to it. Each iteration reads the modules into their
// own images, links them into a target and leaves the byte counts for a check after the loop. The
// CRC benchmark shares none of this: it builds a small image in memory and touches no file.
struct ModuleFiles {
  std::u16string cantu, params, appli;
};

const ModuleFiles& Files() {
  static const ModuleFiles files = [] {
    auto dir = std::filesystem::temp_directory_path() / ("pendlor_b47firmware_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    uint32_t total;
    int32_t errorNo, ioErrorNo;
    TTavoB47Mem firmware;
    // This one image is written to both cantu.hex and appli.hex, so the two files hold the same
    // content and only the reader called on each tells the modules apart.
    b47image::CompleteFirmware(firmware, 4, 8, true);
    ModuleFiles f{zent::platform::fromUtf8((dir / "cantu.hex").string()),
                  zent::platform::fromUtf8((dir / "params.hex").string()),
                  zent::platform::fromUtf8((dir / "appli.hex").string())};
    firmware.WriteToNormHexFile(f.cantu, 32, total, errorNo, ioErrorNo);
    firmware.WriteToNormHexFile(f.appli, 32, total, errorNo, ioErrorNo);
    TTavoB47Mem params;
    b47image::AddSector(params, 1, 4, 8);
    params.WriteToNormHexFile(f.params, 32, total, errorNo, ioErrorNo);
    return f;
  }();
  return files;
}

void BM_ReadThreeModulesAndLink(benchmark::State& state) {
  const ModuleFiles& f = Files();
  TTavoB47Mem cantu, params, appli, target;
  int32_t cnt, errorNo, ioErrorNo;
  uint32_t c = 0, p = 0, a = 0;
  for (auto _ : state) {
    bool ok = cantu.ReadTavoCantuModuleFromHexFile(f.cantu, cnt, errorNo, ioErrorNo) &&
              params.ReadB47FirmwParamModuleFromHexFile(f.params, cnt, errorNo, ioErrorNo) &&
              appli.ReadTavoApplicationModuleFromHexFile(f.appli, cnt, errorNo, ioErrorNo);
    // The target outlives the iterations, so linking has to be started anew before each link, and
    // only after the read above has given cantu its version.
    target.InitB47FirmwareLinking(cantu.TavoCantuVer());
    ok = ok && target.LinkCompleteB47Firmware(cantu, params, appli, nullptr, {}, c, p, a);
    if (!ok) state.SkipWithError("reading or linking failed");
  }
  // The counts are those of the last iteration: 262144 - 8192 = 253952 bytes.
  if (c + p + a != 0x40000 - 0x2000) state.SkipWithError("wrong link");
  state.counters["linked_bytes"] = static_cast<double>(c + p + a);
}

void BM_CalcB47FlashESectCRC32(benchmark::State& state) {
  TTavoB47Mem mem;
  b47image::AddSector(mem, 4, 1, 0);
  for (auto _ : state) benchmark::DoNotOptimize(mem.CalcB47FlashESectCRC32(4));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 0x10000);
}

} // namespace

BENCHMARK(BM_ReadThreeModulesAndLink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcB47FlashESectCRC32)->Unit(benchmark::kMicrosecond);
