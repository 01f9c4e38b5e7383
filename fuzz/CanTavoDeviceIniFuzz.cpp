// Random ini frames through the analyzer, function-area and sensor classes: counts, slots,
// element lists and the FA table stay inside their arrays, and a 32nd FA raises.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/CanTavoFrameInput.h"
#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"

using namespace pendlor::comm;
using pendlor::analyzer::TTavoDeviceHeader;

// Turns 11-byte slices of input into frames and routes them by message type: 65 initialises the
// one analyzer, 66 builds a new function area, and all others go to the newest sensor. The
// function areas still held then get their run-time calls. Closing the inner block destroys the
// objects, and the global table must then hold no entry that outlived them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  {
    // Declared first so that it is destroyed last, after the function areas and sensors that were
    // handed its pointer.
    auto ana = std::make_unique<TTavoAnaCan>(TTavoDeviceHeader{});
    std::vector<std::unique_ptr<TTavoFACan>> fas;
    std::vector<std::unique_ptr<TTavoSenCan>> sens;
    // The default branch calls back() on this list, so it must not be empty.
    sens.push_back(std::make_unique<TTavoSenCan>(TTavoDeviceHeader{}, false));
    for (size_t offset = 0; offset + CanTavoFrameInputSize <= size; offset += CanTavoFrameInputSize) {
      uint8_t p[CanTavoFrameInputSize];
      for (size_t i = 0; i < CanTavoFrameInputSize; ++i) p[i] = bytes[offset + i];
      // Mostly the four ini types.
      static constexpr uint8_t types[4] = {65, 66, 67, 82};
      // A first byte of 0x05 gives types[1], 66; with the top bit set the byte stays as it is and
      // lands in the sensor branch.
      if ((p[0] & 0x80) == 0) p[0] = types[p[0] & 3];
      const TCanTavoFrame frame = CanTavoFrameOfInput(p, 0x100);
      TTavoAnaCan* withAna = (p[1] & 0x40) != 0 ? nullptr : ana.get();
      switch (frame.MsgType()) {
      case 65:
        ana->Initialize(frame);
        break;
      case 66:
        fas.push_back(std::make_unique<TTavoFACan>(TTavoDeviceHeader{}));
        try {
          fas.back()->Initialize(frame, withAna);
        } catch (const pendlor::analyzer::ERangeError&) {
        }
        if (fas.size() > 40) fas.erase(fas.begin());
        break;
      default:
        if (p[2] == 0xFF) sens.push_back(std::make_unique<TTavoSenCan>(TTavoDeviceHeader{}, true));
        sens.back()->Initialize(frame, withAna);
        sens.back()->DetermineSenFALinksCan();
        break;
      }
    }
    for (auto& fa : fas) {
      fa->InitCanSignValues();
      fa->UpdateCycleStartFlag(1);
      fa->ProcessCanTavoSignals(0, 1, 1);
    }
  }
  for (auto* entry : pendlor::analyzer::GlobalTavoFAList)
    if (entry != nullptr) __builtin_trap();
  return 0;
}
