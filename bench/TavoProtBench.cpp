// The UTP frame receiver's parse rate over a stream of 144-byte cycle-data frames with 1 % noise
// (fed in 4 KiB reads), and the answer readers' rate over typical payloads.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pendlor/comm/UnitTavoProtClRec.h"
#include "pendlor/comm/UnitTavoProtRead.h"

namespace {

using namespace pendlor::comm;
using namespace pendlor::analyzer;

// Measures parsing on input prepared before the timed loops, so that building it costs nothing in
// the results. One benchmark pushes a long stream of identical frames with noise between them
// through a frame receiver and counts the callbacks. The other hands fixed payloads straight to
// four reader functions, without frames or a receiver.
std::string CycleDataStream() {
  // The fixed seed gives the same payload and noise in each run, which keeps results comparable.
  std::mt19937 random(7);
  std::string payload = {4, 9};
  for (int i = 0; i < 132; ++i) payload.push_back(static_cast<char>(random()));
  const std::string frame = BuildTavoFrame(BuildTavoDatagram(TavoPCAddr, 1, "Y\x10" + payload).Str()).Str();
  std::string stream;
  // The size is checked before a frame is added, so the stream ends at 4 MiB or slightly above,
  // with its last frame whole.
  while (stream.size() < (4u << 20)) {
    stream += frame;
    // About 1.44 noise bytes after each 144-byte frame: 1 % of the stream.
    stream.push_back('\x01');
    if (random() % 100 < 44) stream.push_back('\x02');
  }
  return stream;
}

void BM_ReceiverParseRate(benchmark::State& state) {
  const std::string stream = CycleDataStream();
  size_t frames = 0;
  for (auto _ : state) {
    // A new receiver per pass starts without bytes left over from the end of the previous pass.
    TTavoFrameReceiver rec;
    rec.fTavoDataGrRelevantProc = [&](const TTavoMsgDataSet&) { ++frames; };
    // 4096 is no multiple of a frame with its noise, so frames are split across calls and the
    // receiver must keep partial ones; substr shortens the last piece.
    for (size_t at = 0; at < stream.size(); at += 4096) rec.ProcessReceivedChars(std::string_view(stream).substr(at, 4096));
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  // 115200 baud carries 11520 bytes per second.
  state.counters["x_115200_baud"] =
      benchmark::Counter(static_cast<double>(state.iterations() * stream.size()) / 11520.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiverParseRate)->Unit(benchmark::kMillisecond);

void BM_Readers(benchmark::State& state) {
  std::string count = {2, 5};
  // Braces build the string from single chars, so the zero bytes stay in it: 2 + 4 * 6 = 26 bytes.
  for (int fa = 1; fa <= 4; ++fa) count += std::string{static_cast<char>(fa), 0, 10, 0, 3, 0};
  const std::string door = {1, 100, 100, 2, 0, 0, 3, 0, 0, 4, 100, 100};
  std::string cycle = {4, 9};
  cycle.append(132, '\x35');
  const std::string clock = {24, 3, 5, 14, 7, 9, 0, 10};
  uint8_t faCnt = 0, fa = 0, cycleNo = 0, elems = 0;
  TB47HCCountValueFAArr counts{};
  TB47FAStatuses statuses{};
  TB47FAAddrs addrs{};
  TB47CountDataStatuses countStatuses{};
  TB47DoorStatuses doors{};
  std::string values;
  pendlor::foundation::TDateTime date;
  uint32_t ticks = 0;
  uint16_t intv = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadCountRecords(0x31, count, faCnt, counts, statuses, addrs));
    benchmark::DoNotOptimize(ReadDoorAndCountRecords(0x10, door, faCnt, countStatuses, doors, addrs));
    benchmark::DoNotOptimize(ReadCycleDataPayload(cycle, fa, cycleNo, values, elems));
    benchmark::DoNotOptimize(ReadClockPayload(clock, date, ticks, intv));
  }
  // An item is one reader call, four per pass.
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_Readers);

} // namespace
