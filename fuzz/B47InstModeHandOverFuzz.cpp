// The installation mode's hand-over to the FA windows: cycles of one FA or of all FAs, split by
// a cycle sequence, with the CAN sensors' status words read out, and receive codes with their
// texts split over the FAs. Input: byte 0 the analyzer (bit 0: CAN sensors) and whether a cycle
// or a code goes; byte 1 the FA address; bytes 2..3 the code or cycle count; byte 4 the element
// count; byte 5 the sequence's length (up to 40), the sequence, then the text. Nothing may reach
// a window that the text did not carry, and no split part is longer than seven characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "fuzz/PendlorFuzzSupport.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"

using namespace pendlor::analyzer;
using namespace pendlor::comm;

namespace {

using zent::fuzz::Check;
using zent::fuzz::SilentBoxes;

struct CountingWin : TFormTavoFAWinPrototype {
  void ProcessNextSignValues(uint32_t, std::string& values) override { valueBytes += values.size(); }
  void ProcessMessage(int32_t, std::u16string& msg) override {
    ++messages;
    longest = std::max(longest, msg.size());
  }
  size_t valueBytes = 0, messages = 0, longest = 0;
};

struct Rig {
  TB47ComDeviceTree tree;
  CountingWin wins[16];
};

// Two analyzers on their own port names: a class S and a class C with a status element in
// each FA.
Rig* MakeRig(bool canSensors) {
  auto* rig = new Rig;
  TB47Config config = b47fixture::Fixture();
  SetB47FieldText(config.DevImmaConfData.Product_ID, canSensors ? "TAVO-B47C" : "TAVO-B47S");
  TTavoSenPhysDataList phys{};
  TB47FlashESectBoolAr flags{};
  int32_t errorNo = 0;
  uint32_t deviceCount = 0;
  BuildB47ComDeviceTree(canSensors ? 2 : 1, 0, 0, errorNo, deviceCount, rig->tree, nullptr, phys, flags, 0, config, 4, 0);
  for (size_t i = 0; i < rig->tree.FAs.size() && i < 16; ++i) {
    TTavoFACom& fa = *rig->tree.FAs[i];
    fa.SetFAWin(&rig->wins[i]);
    if (canSensors && fa.FACycleTab() && fa.ElemCount() > 1)
      if (TTavoCycleTabElem* elem = fa.FACycleTab()->GetCycleTabElem(1)) elem->SetTavoElemAddr(TTavoFAB47::CanSenStatusElemAddr);
  }
  return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static SilentBoxes boxes;
  pendlor::foundation::SetMessageBoxes(&boxes);
  static const bool listMade = (TavoCycleTabList = b47fixture::SmallList(), true);
  (void)listMade;
  static Rig* rigs[2] = {MakeRig(false), MakeRig(true)};
  Rig& rig = *rigs[data[0] & 1];
  if (!rig.tree.Ana) return 0;
  TTavoAnaCom& ana = *rig.tree.Ana;

  const uint8_t faAddr = data[1];
  const uint32_t number = static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8;
  const size_t seqLen = std::min<size_t>(data[5] % 41, size - 6);
  ana.SetB47CycleTabElemCnt(data[4]);
  ana.SetB47FACycleSequence(std::string(reinterpret_cast<const char*>(data + 6), seqLen));
  const std::string text(reinterpret_cast<const char*>(data + 6 + seqLen), size - 6 - seqLen);

  for (CountingWin& w : rig.wins) w = CountingWin{};
  if (data[0] & 2) {
    B47InstModeSignValuesToFAWins(ana, u"", faAddr, number % 300, text);
    size_t delivered = 0;
    for (const CountingWin& w : rig.wins) delivered += w.valueBytes;
    // Each FA gets its own positions, or one FA the whole text.
    Check(delivered <= text.size());
  } else {
    B47InstModeErrMsgToFAWins(ana, u"", faAddr, static_cast<int32_t>(number), text);
    for (const CountingWin& w : rig.wins)
      if (faAddr == 0xFF) Check(w.longest <= 7 && w.messages <= 1);
      else Check(w.longest <= text.size());
  }
  return 0;
}
