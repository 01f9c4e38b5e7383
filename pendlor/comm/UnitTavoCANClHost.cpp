// The program's CAN-TAVO receiver on the CAN interface: its requests go into the send ring,
// its collection timer is a QTimer of the GUI thread, and its waits run the event loop.

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

namespace {

constexpr uint32_t DefaultCanWaitingForIniDataMs = 600;

class TCanTavoReceiverQtHost : public ICanTavoReceiverHost {
public:
  // A separate step, because the receiver needs the host in its constructor and so comes into
  // being after it.
  void Attach(TCanTavoReceiver* receiver) { fReceiver = receiver; }

  bool QueueFrame(const TCanTavoFrame& frame) override { return QueueCanFrame(frame); }
  bool InterfaceActive() override { return CanInterfaceActive(); }
  bool SetupInterface(std::function<void()> dispatcher) override {
    SetupCanInterface(nullptr, true, std::move(dispatcher));
    return CanInterfaceActive();
  }
  bool DispatcherAssigned() override { return CanDispatcherProcAssigned(); }

  void SetTimer(bool on, uint32_t intervalMs) override {
    if (!fTimer) {
      fTimer = std::make_unique<QTimer>();
      fTimer->setSingleShot(true);
      fTimer->setTimerType(Qt::PreciseTimer);
      QObject::connect(fTimer.get(), &QTimer::timeout, [this] {
        if (fReceiver) fReceiver->CanTavoMsgReceiveTimerTimer();
      });
    }
    // Stopping first makes each start count the full interval again.
    fTimer->stop();
    // A timer of interval 0 never fires.
    if (on && intervalMs > 0) fTimer->start(static_cast<int>(intervalMs));
  }

  void ProcessMessages() override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    // The short sleep keeps a loop that polls through this method from using up a processor core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void Delay(uint32_t ms) override { foundation::DelayWithMessages(ms); }

private:
  // Not owned; the timer's handler checks it for null.
  TCanTavoReceiver* fReceiver = nullptr;
  std::unique_ptr<QTimer> fTimer;
};

std::unique_ptr<TCanTavoReceiverQtHost> receiverHost;

} // namespace

void CreateCanTavoReceiver() {
  DestroyCanTavoReceiver();
  RegisterTavoFACanClass();
  // The default holds without ini settings or with a negative entry. An entry of 0 is taken as it
  // stands, and the collection timer then does not run.
  uint32_t intervalMs = DefaultCanWaitingForIniDataMs;
  if (foundation::TavoIni && foundation::TavoIni->CANWaitingForIniData >= 0)
    intervalMs = static_cast<uint32_t>(foundation::TavoIni->CANWaitingForIniData);
  // The host must exist before the receiver that keeps a pointer to it. The link for installation
  // mode is set last, when both are ready for use.
  receiverHost = std::make_unique<TCanTavoReceiverQtHost>();
  CanTavoReceiver = std::make_unique<TCanTavoReceiver>(receiverHost.get(), intervalMs);
  receiverHost->Attach(CanTavoReceiver.get());
  CanTavoInstModeLink = CanTavoReceiver.get();
}

void DestroyCanTavoReceiver() {
  // Torn down in reverse: first the link that points into the receiver, then the receiver, and
  // last the host it works with.
  CanTavoInstModeLink = nullptr;
  CanTavoReceiver.reset();
  receiverHost.reset();
}

} // namespace pendlor::comm
