// Sequences of UTP-over-CT answer frames through the reassembly, and every completed message
// through the readers into an analyzer and a sensor of the device list.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/CanTavoFrameInput.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"

using namespace pendlor::comm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  constexpr uint32_t anaAddr = 0x100;
  TCanTavoReceiver receiver(nullptr, 600);
  receiver.SetB47DevAddr(anaAddr);
  TTavoAnaCan ana(pendlor::analyzer::TTavoDeviceHeader{});
  receiver.SetTavoAnaCan(&ana);
  TTavoSenCan sen(pendlor::analyzer::TTavoDeviceHeader{}, false);
  sen.SetB47SenNo(1);
  receiver.CanTavoDevList().AddRow(&sen, {u"", u"", u"", u"", u"", u"", u"", u"", u"", u"00000012345"});
  for (size_t offset = 0; offset + CanTavoFrameInputSize <= size; offset += CanTavoFrameInputSize) {
    const TCanTavoFrame frame = CanTavoFrameOfInput(bytes + offset, anaAddr);
    bool complete = false;
    receiver.AddUTPoverCTFrame(frame, complete);
    if (receiver.TavoMsgDataSet().PayLoad.Str().size() > 190) __builtin_trap();
    // The same frame once more through the collection and the readers.
    receiver.AddCollectedCanFrame(std::make_unique<TCanTavoFrame>(frame));
    bool error = false;
    std::u16string text;
    receiver.ProcessNextUTPoverCTFrame(error, text);
    if (receiver.CollectedCanFrameCount() != 0) __builtin_trap();
  }
  return 0;
}
