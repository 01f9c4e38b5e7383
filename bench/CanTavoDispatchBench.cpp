// Run-time dispatch of CAN-TAVO signal frames: 8 sensors of 11 elements (four 16-bit frames per
// sensor cycle) into 4 function areas with windows, all cycles assembled and handed over. The
// figure is the time per frame; at 4000 frames a second the GUI thread's share of one core is
// 4000 times that.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"

namespace {

using namespace pendlor::comm;

// Plays both host roles for the receiver and the dispatcher, so no driver, timer or event loop
// adds to the measured time. Received frames come from a prepared vector that the benchmark owns;
// the other calls do nothing or give a fixed answer.
class Host : public ICanTavoReceiverHost, public ICanTavoDispatchHost {
public:
  bool QueueFrame(const TCanTavoFrame&) override { return true; }
  bool InterfaceActive() override { return true; }
  bool SetupInterface(std::function<void()>) override { return true; }
  bool DispatcherAssigned() override { return true; }
  void SetTimer(bool, uint32_t) override {}
  void ProcessMessages() override {}
  void Delay(uint32_t) override {}
  // Hands out copies in order and returns false once the cursor reaches the end. The frames
  // pointer starts as null and must be set before the first call.
  bool TakeReceivedFrame(TCanTavoFrame& frame) override {
    if (next >= frames->size()) return false;
    frame = (*frames)[next++];
    return true;
  }
  uint8_t ReceiveRingStatus() override { return 0; }
  void ClearReceiveRing() override {}
  void Pause(uint32_t) override {}
  bool StopRequested() override { return false; }
  void Beep() override {}
  void AddLogLine(std::u16string_view) override {}
  const std::vector<TCanTavoFrame>* frames = nullptr;
  size_t next = 0;
};

// Adds up the size of the text it is handed, which gives the output a visible result without
// drawing anything.
struct Win : pendlor::analyzer::TFormTavoFAWinPrototype {
  void ProcessNextSignValues(uint32_t, std::string& s) override { bytes += s.size(); }
  size_t bytes = 0;
};

void BM_RunTimeDispatch(benchmark::State& state) {
  // The global list holds plain pointers to objects this function owns, so it starts empty and is
  // emptied again before they are destroyed.
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  Host host;
  TCanTavoReceiver receiver(&host, 600);
  TCanTavoDispatcher dispatcher(receiver, host);
  receiver.AssignMethods([](uint32_t) { return true; },
                         [](TTavoFACan* fa, uint8_t cycleNo, int32_t e, int32_t v) { fa->ProcessCanTavoSignals(cycleNo, e, v); },
                         nullptr, nullptr, nullptr);
  std::vector<std::unique_ptr<TTavoFACan>> fas;
  std::vector<std::unique_ptr<TTavoSenCan>> sens;
  Win wins[4];
  for (int f = 0; f < 4; ++f) {
    pendlor::analyzer::TTavoDeviceHeader header;
    header.DevCom = u"CAN1";
    fas.push_back(std::make_unique<TTavoFACan>(header));
    TTavoFACan& fa = *fas.back();
    // Two sensors of 11 elements make 22 per function area.
    fa.FACycleTab()->SetElemCount(22);
    fa.FACycleTab()->SetSenCount(2);
    fa.SetFAWin(&wins[f]);
    fa.InitCanSignValues();
    for (int s = 0; s < 2; ++s) {
      pendlor::analyzer::TTavoDeviceHeader sh;
      // Gives 0x12340 to 0x12347 without gaps, e.g. f = 3 and s = 1 give 0x12347. The frames below
      // must use the same addresses.
      sh.DevAddr = 0x12340u + static_cast<uint32_t>(f * 2 + s);
      sens.push_back(std::make_unique<TTavoSenCan>(sh, false));
      fa.FAPhysSenTab()[static_cast<size_t>(s)].TavoSenCan = sens.back().get();
      // The first sensor starts at element 1, the second at 12.
      fa.SetFAWinCANSen(s, static_cast<uint32_t>(1 + s * 11), sens.back().get());
    }
    // Slot 0 stays null; the areas take slots 1 to 4.
    pendlor::analyzer::GlobalTavoFAList[static_cast<size_t>(f + 1)] = &fa;
  }
  // One cycle of every sensor: frames 1..4 of three values (the last of two).
  std::vector<TCanTavoFrame> frames;
  for (uint32_t s = 0; s < 8; ++s)
    for (uint8_t b = 1; b <= 4; ++b) {
      TCanTavoFrame frame;
      frame.SetMsgType(CanMsgTypeSign16BitTemp);
      frame.SetDevAddr(0x12340u + s);
      // Two leading bytes, then values of two bytes each: 2 + 3 * 2 = 8, and the fourth frame has
      // 2 + 2 * 2 = 6. That makes 3 + 3 + 3 + 2 = 11 values.
      TCANData data{b, 1, 0, b, 0, 2, 0, 3};
      (void)frame.SetData(b == 4 ? 6 : 8, data);
      frames.push_back(frame);
    }
  host.frames = &frames;
  for (auto _ : state) {
    // Rewinds the cursor so that each iteration replays the same 32 frames; otherwise later
    // iterations would find none.
    host.next = 0;
    dispatcher.DispatchCanFrames();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
  benchmark::DoNotOptimize(wins[0].bytes);
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
}
BENCHMARK(BM_RunTimeDispatch);

} // namespace
