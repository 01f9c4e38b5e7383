// Sequences of UTP-over-CT answer frames through the reassembly, and every completed message
// through the readers into an analyzer and a sensor of the device list. A message is complete
// only when the input carried its frames 1..t of one total in order, and it holds their bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/CanTavoFrameInput.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"

using namespace pendlor::comm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  constexpr uint32_t anaAddr = 0x100;
  // One receiver reassembles; the other takes the same frames through its collection and the
  // readers, which would otherwise see each frame twice.
  TCanTavoReceiver receiver(nullptr, 600), collector(nullptr, 600);
  TTavoAnaCan ana(pendlor::analyzer::TTavoDeviceHeader{});
  TTavoSenCan sen(pendlor::analyzer::TTavoDeviceHeader{}, false);
  sen.SetB47SenNo(1);
  receiver.SetB47DevAddr(anaAddr);
  collector.SetB47DevAddr(anaAddr);
  collector.SetTavoAnaCan(&ana);
  collector.CanTavoDevList().AddRow(&sen, {u"", u"", u"", u"", u"", u"", u"", u"", u"", u"00000012345"});
  // The frames of the message begun last, as the input carried them.
  std::vector<std::string> carried;
  int carriedTotal = 0;
  for (size_t offset = 0; offset + CanTavoFrameInputSize <= size; offset += CanTavoFrameInputSize) {
    const TCanTavoFrame frame = CanTavoFrameOfInput(bytes + offset, anaAddr);
    uint8_t len = 0;
    TCANData data{};
    const bool answer = frame.MsgType() == 113 && frame.RecClass() == 0 && frame.DevAddr() == anaAddr &&
                        frame.GetData(len, data) && len >= 2 && (data[0] & 0x0F) >= 1 && (data[0] & 0x0F) <= (data[0] >> 4);
    if (answer) {
      const int total = data[0] >> 4, no = data[0] & 0x0F;
      const std::string part(reinterpret_cast<const char*>(data.data()) + 1, len - 1u);
      if (no == 1) {
        carried = {part};
        carriedTotal = total;
      } else if (!carried.empty() && no == static_cast<int>(carried.size()) + 1 && total == carriedTotal) {
        carried.push_back(part);
      } else {
        carried.clear();
      }
    }
    bool complete = false;
    const bool taken = receiver.AddUTPoverCTFrame(frame, complete);
    if (receiver.TavoMsgDataSet().PayLoad.Str().size() > 190) __builtin_trap();
    if (taken && complete) {
      if (static_cast<int>(carried.size()) != carriedTotal) __builtin_trap();
      std::string all;
      for (const std::string& p : carried) all += p;
      // DL, letter and version come first; the payload is cut at its limit.
      const std::string payload = all.size() > 3 ? all.substr(3, 190) : std::string();
      if (receiver.TavoMsgDataSet().PayLoad.Str() != payload) __builtin_trap();
    }
    // The same frame once more through the collection and the readers.
    collector.AddCollectedCanFrame(std::make_unique<TCanTavoFrame>(frame));
    bool error = false;
    std::u16string text;
    collector.ProcessNextUTPoverCTFrame(error, text);
    if (collector.CollectedCanFrameCount() != 0) __builtin_trap();
  }
  return 0;
}
