// The program's dispatcher on the CAN interface: frames out of the receive ring, requests into
// the send ring, pauses that run the event loop, the system beep and the log window.

#include <QApplication>

#include <memory>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

namespace {

class TCanTavoDispatchQtHost : public ICanTavoDispatchHost {
public:
  bool TakeReceivedFrame(TCanTavoFrame& frame) override {
    TCANBuffer* ring = CanDispatchRing();
    if (!ring || ring->IsEmpty()) return false;
    TCANFrame raw{};
    ring->GetBuffer(raw);
    frame.SetCANFrame(raw);
    return true;
  }
  uint8_t ReceiveRingStatus() override { return CanWaitingFramesStatus(); }
  // The GUI thread is the dispatch ring's only reader: it empties it by reading it off.
  void ClearReceiveRing() override {
    TCANBuffer* ring = CanDispatchRing();
    TCANFrame raw{};
    while (ring && !ring->IsEmpty()) ring->GetBuffer(raw);
  }
  bool QueueFrame(const TCanTavoFrame& frame) override { return QueueCanFrame(frame); }
  void Pause(uint32_t ms) override { foundation::DelayWithMessages(ms); }
  bool StopRequested() override { return CanStopRequested(); }
  void Beep() override {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
  }
  void AddLogLine(std::u16string_view line) override { foundation::AddLogLine(line); }
};

TCanTavoDispatchQtHost dispatchHost;
std::unique_ptr<TCanTavoDispatcher> dispatcher;
TCanTavoReceiver* dispatcherReceiver = nullptr;

} // namespace

TCanTavoDispatcher* CanTavoDispatcher() {
  if (!CanTavoReceiver) {
    dispatcher.reset();
    dispatcherReceiver = nullptr;
    return nullptr;
  }
  if (!dispatcher || dispatcherReceiver != CanTavoReceiver.get()) {
    dispatcher = std::make_unique<TCanTavoDispatcher>(*CanTavoReceiver, dispatchHost);
    dispatcherReceiver = CanTavoReceiver.get();
  }
  return dispatcher.get();
}

} // namespace pendlor::comm
