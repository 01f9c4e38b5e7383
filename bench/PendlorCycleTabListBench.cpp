// The element-combination list: reading a coded list of 100 combinations over 50 sensors,
// finding a table's combination when only the last of 100 fits, the memory the loaded list
// holds, and a version 5 signal-file header of a full function area.
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoClLibSignalHeader.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/foundation/AnsiText.h"

namespace {

using namespace pendlor::analyzer;

// Measures a combination list and a signal header on generated data whose size follows from these
// constants. ListText builds the list as text, CodedListFile encodes it into a temporary file, and
// the list benchmarks load it from there through the path without extension. The lookup benchmark
// also fills a table that must match the last combination, so ListText and FillTable have to agree
// on sensor names and element addresses. The header benchmark uses no file and builds its own
// function area.
constexpr int SensorCnt = 50;
constexpr int CombCnt = 100;
constexpr int CombSensors = 4;
constexpr int ElemsPerSensor = 22; // 88 elements per combination

// Gives two upper-case digits of the low byte, so 44 becomes "2C"; higher bits are dropped.
std::string Hex2(int v) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

// The sensor s of combination c; no two combinations name the same sensors in the same order.
int SensorOf(int c, int s) { return s == 0 ? c % SensorCnt : (c % SensorCnt + s + c / SensorCnt) % SensorCnt; }

// Every combination has the same elements; they differ in their sensors' names.
std::string ListText() {
  std::string text = "[Heading]\r\nVersion=1\r\n";
  for (int s = 0; s < SensorCnt; ++s) {
    std::string addrs, names, assig;
    // Each sensor lists 45 elements, 00 to 2C, of which a combination uses only the first 22, 00
    // to 15.
    for (int e = 0; e < 45; ++e) {
      const char* comma = e ? "," : "";
      addrs.append(comma).append(Hex2(e));
      names.append(comma).append("E").append(std::to_string(e));
      assig.append(comma).append("A");
    }
    text.append("[sensor.Sen").append(std::to_string(s)).append("]\r\nSInfoByte=11\r\nDetectTyp=P\r\n");
    text.append("Addrs=").append(addrs).append("\r\nNames=").append(names).append("\r\nAssig=").append(assig);
    text.append("\r\n");
  }
  for (int c = 0; c < CombCnt; ++c) {
    std::string sekos, grAss, elems, sensors;
    for (int s = 0; s < CombSensors; ++s) {
      for (int e = 0; e < ElemsPerSensor; ++e) {
        sekos.append(Hex2(32 * s)).append(";");
        // With 88 elements the values run from 10 to 97; the modulo keeps two digits even for
        // larger combinations.
        grAss.append(std::to_string((s * ElemsPerSensor + e) % 90 + 10)).append(";"); // two digits
        elems.append(Hex2(e)).append(";");
      }
      // Combination 49 names Sen49 Sen0 Sen1 Sen2 and combination 99 names Sen49 Sen1 Sen2 Sen3,
      // so the first sensor alone does not tell them apart.
      sensors.append(s ? " Sen" : "Sen").append(std::to_string(SensorOf(c, s)));
    }
    text.append("[elemcomb.C").append(std::to_string(c)).append("]\r\nShortName=");
    // Short names repeat after 26 combinations: 0 and 26 are both "A". The section name stays
    // unique.
    text.push_back(static_cast<char>('A' + c % 26));
    text.append("\r\nDescriptn=Combination ").append(std::to_string(c));
    text.append("\r\nElemCount=").append(std::to_string(CombSensors * ElemsPerSensor));
    text.append("\r\nSekos=").append(sekos).append("\r\nGrAss=").append(grAss).append("\r\nElems=").append(elems);
    text.append("\r\nSensors=").append(sensors).append("\r\n");
  }
  return text;
}

// Owns the folder for one benchmark call and removes it at the end. The name depends only on the
// process, so two living objects would share a folder and the first to go would delete the other's
// file.
struct CodedListFile {
  CodedListFile() {
    folder = std::filesystem::temp_directory_path() / ("cycletablist-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string coded;
    int32_t errorNo = 0;
    EncodeText(ListText(), 1, coded, errorNo);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a list is read from it.
    std::ofstream((folder / "List.tuc").string(), std::ios::binary) << coded;
    base = pendlor::foundation::AnsiToText((folder / "List").string());
  }
  ~CodedListFile() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
  std::u16string base;
};

void BM_ReadCodedList(benchmark::State& state) {
  CodedListFile file;
  for (auto _ : state) {
    // A new list per iteration keeps every read starting from empty; making and destroying it is
    // part of the time.
    TTavoCycleTabList list;
    list.ReadCycleTabListFromFile(file.base, true);
    benchmark::DoNotOptimize(list.Count());
  }
}
BENCHMARK(BM_ReadCodedList)->Unit(benchmark::kMillisecond);

void BM_LoadedListMemory(benchmark::State& state) {
  CodedListFile file;
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto list = std::make_unique<TTavoCycleTabList>();
    list->ReadCycleTabListFromFile(file.base, true);
    // Taken while the list is still alive, and with the list object itself included, as it was
    // allocated after the first reading. The last iteration's value is reported.
    bytes = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(list->Count());
  }
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadedListMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// A table as an analyzer delivers it, named like the last combination.
void FillTable(TTavoCycleTab& tab, int comb) {
  for (int s = 0; s < CombSensors; ++s)
    for (int e = 0; e < ElemsPerSensor; ++e) {
      TTavoCycleTabElem elem;
      // Addresses run 16, 48, 80, 112, each 16 above the Sekos value 0, 32, 64, 96 that ListText
      // writes for the same sensor.
      elem.SetSAddr(static_cast<uint8_t>(16 + 32 * s));
      elem.SetTavoElemAddr(static_cast<uint8_t>(e));
      elem.SetSType(0x11);
      elem.SetSName(u"Sen" + std::u16string(pendlor::foundation::AnsiToText(std::to_string(SensorOf(comb, s)))));
      tab.AssignNewTavoCycleTabElem(elem);
    }
  tab.SetSenCount(CombSensors);
}

void BM_DetermineElemComb(benchmark::State& state) {
  CodedListFile file;
  TTavoCycleTabList list;
  list.ReadCycleTabListFromFile(file.base, true);
  TTavoCycleTab tab;
  FillTable(tab, CombCnt - 1);
  for (auto _ : state) {
    const bool found = list.DetermineElemComb(&tab);
    // List numbers count from 1, so the combination with index 99 must be reported as 100.
    if (!found || tab.CycleTabListNo() != CombCnt) state.SkipWithError("the last combination was not found");
  }
}
BENCHMARK(BM_DetermineElemComb)->Unit(benchmark::kMicrosecond);

void BM_CreateSignalHeaderV5(benchmark::State& state) {
  TTavoDeviceHeader h;
  // The class has to be set before the function area is constructed from this header.
  h.DevClass = TavoDevClassFA;
  TTavoFA fa(h);
  fa.SetFACycleTime(20000);
  TTavoCycleTab* tab = fa.FACycleTab();
  tab->ShortName = "b7";
  tab->SetFirstTavoSenAddr(16);
  // Eight sensors at 16 .. 240: offsets 0 .. 224.
  for (int s = 0; s < 8; ++s)
    for (int e = 0; e < 11; ++e) {
      TTavoCycleTabElem elem;
      // The eighth sensor gets 16 + 224 = 240, the last that fits a byte; a ninth would be 272 and
      // wrap to 16.
      elem.SetSAddr(static_cast<uint8_t>(16 + 32 * s));
      elem.SetTavoElemAddr(static_cast<uint8_t>(e));
      elem.SetSType(0x11);
      tab->AssignNewTavoCycleTabElem(elem);
    }
  tab->SetSenCount(8);
  for (auto _ : state) {
    auto header = CreateSignalHeader(5, &fa, true);
    benchmark::DoNotOptimize(header->Header().data());
  }
}
BENCHMARK(BM_CreateSignalHeaderV5)->Unit(benchmark::kMicrosecond);

} // namespace
