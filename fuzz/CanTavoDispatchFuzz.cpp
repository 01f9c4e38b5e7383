// Random frames through the CAN-TAVO dispatcher: first a device collection, whose frames are
// sorted and registered into the device list and checked into function areas, then run-time
// frames into those function areas with windows. Reads stay inside the frame data, element
// numbers inside the FA's count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "fuzz/CanTavoFrameInput.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"

using namespace pendlor::comm;

namespace {

// Stands in for the host of both the receiver and the dispatcher: frames pushed into an in-memory
// queue are what TakeReceivedFrame hands out, until it is empty. The run has two phases over the
// same objects. Device answers are queued, dispatched while collecting is on, then sorted,
// registered, linked and checked. After that, run-time frames are queued and dispatched, with
// windows set on the function areas that the first phase left in the global table. The device
// objects are freed at the end.
class FuzzHost : public ICanTavoReceiverHost, public ICanTavoDispatchHost {
public:
  bool QueueFrame(const TCanTavoFrame&) override { return true; }
  bool InterfaceActive() override { return true; }
  bool SetupInterface(std::function<void()>) override { return true; }
  bool DispatcherAssigned() override { return true; }
  void SetTimer(bool, uint32_t) override {}
  void ProcessMessages() override {}
  void Delay(uint32_t) override {}
  bool TakeReceivedFrame(TCanTavoFrame& frame) override {
    if (ring.empty()) return false;
    frame = ring.front();
    ring.pop_front();
    return true;
  }
  uint8_t ReceiveRingStatus() override { return status; }
  void ClearReceiveRing() override { ring.clear(); }
  void Pause(uint32_t) override {}
  bool StopRequested() override { return false; }
  void Beep() override {}
  void AddLogLine(std::u16string_view) override {}
  std::deque<TCanTavoFrame> ring;
  uint8_t status = 0;
};

struct Win : pendlor::analyzer::TFormTavoFAWinPrototype {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  FuzzHost host;
  host.status = bytes[0];
  TCanTavoReceiver receiver(&host, 600);
  TCanTavoDispatcher dispatcher(receiver, host);
  // Bit i & 7 of the second input byte answers for number i, so one byte fixes the answers for the
  // whole run: with 0x05 the numbers 0, 2, 8 and 10 get true, while 1 and 9 get false.
  receiver.AssignMethods([&](uint32_t i) { return ((bytes[1] >> (i & 7)) & 1) != 0; },
                         [](TTavoFACan* fa, uint8_t, int32_t e, int32_t) {
                           if (e < 1 || e > fa->FACycleTab()->ElemCount()) std::abort();
                         },
                         nullptr, [&](const TCanTavoFrame& f) { (void)dispatcher.SignCyclesRequestToSenSended(f.DevAddr()); },
                         nullptr);
  static constexpr uint8_t devTypes[8] = {64, 65, 66, 67, 82, 64, 67, 99};
  static constexpr uint8_t runTypes[8] = {9, 10, 11, 113, 127, 9, 11, 64};
  size_t offset = 2;
  // The device collection, up to a frame of type 0xFF.
  receiver.StartCanFrameCollection(MakeCTSet({64, 65, 66, 67, 82}), MakeCTSet({0}), 0);
  for (; offset + CanTavoFrameInputSize <= size; offset += CanTavoFrameInputSize) {
    uint8_t p[CanTavoFrameInputSize];
    for (size_t i = 0; i < CanTavoFrameInputSize; ++i) p[i] = bytes[offset + i];
    if (p[0] == 0xFF) break;
    if ((p[0] & 0x80) == 0) p[0] = devTypes[p[0] & 7];
    // Clears the receiver class but keeps the address choice: 0x8B becomes 0x88, which is class 0
    // with address 0x100 + 17.
    p[1] &= 0xF8; // answers to the PC
    host.ring.push_back(CanTavoFrameOfInput(p, 0x100));
  }
  // Steps over the 0xFF separator; if the input ran out instead, the run-time loop below finds no
  // whole frame left.
  offset += CanTavoFrameInputSize;
  dispatcher.DispatchCanFrames();
  receiver.SetCollectingCanFrames(false);
  dispatcher.SortCollectedCanFrames();
  bool error = false;
  std::u16string text;
  while (receiver.CollectedCanFrameCount() > 0 && !error) dispatcher.ProcessNextCollectedDevFrame(error, text);
  // An error ends the loop above early, so frames can still be waiting here.
  receiver.ClearCollectedCanFrames();
  dispatcher.LinkVirtualToPhysSensors();
  dispatcher.SetCanDevDescriptions();
  try {
    dispatcher.CheckCanTavoDeviceList(error, text);
  } catch (const pendlor::analyzer::ERangeError&) {
  }
  // Run mode into every FA of the table, each with a window.
  Win wins[pendlor::analyzer::GlobalTavoFAListCnt];
  for (int i = 0; i < pendlor::analyzer::GlobalTavoFAListCnt; ++i)
    if (auto* fa = dynamic_cast<TTavoFACan*>(pendlor::analyzer::GlobalTavoFAList[i])) {
      // The windows live on the stack of this function, so these pointers stay valid until after
      // FreeCanTavoDevObjects has run.
      fa->SetFAWin(&wins[i]);
      fa->SetToEvalSignFrames(true);
    }
  receiver.SetSenDoorStateUpdByFAStatusMsg((bytes[1] & 1) != 0);
  for (; offset + CanTavoFrameInputSize <= size; offset += CanTavoFrameInputSize) {
    uint8_t p[CanTavoFrameInputSize];
    for (size_t i = 0; i < CanTavoFrameInputSize; ++i) p[i] = bytes[offset + i];
    if ((p[0] & 0x80) == 0) p[0] = runTypes[p[0] & 7];
    // Picks 0 to 5 choose a listed device, wrapping by the count: 5 with three devices gives index
    // 2. Picks 6 and 7 keep the address made from the input.
    const uint8_t pick = p[1] & 7;
    TCanTavoFrame frame = CanTavoFrameOfInput(p, 0x100);
    // Mostly from a sensor in the list.
    if (pick < 6 && receiver.CanTavoDevCount() > 0)
      if (auto* dev = receiver.CanTavoDevList().Object(pick % receiver.CanTavoDevCount()))
        frame.SetDevAddr(dev->DevHeader().DevAddr);
    host.ring.push_back(frame);
  }
  dispatcher.DispatchCanFrames();
  dispatcher.FreeCanTavoDevObjects();
  pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  return 0;
}
