// The window messages that reach the main window from the sensor system's threads and from the
// analyzers' signal windows.
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

void TFormMain::customEvent(QEvent* event) {
  if (event->type() != sensorbridge::TWindowMessageEvent::EventType()) {
    QMainWindow::customEvent(event);
    return;
  }
  const auto& message = static_cast<const sensorbridge::TWindowMessageEvent&>(*event);
  // The handlers read the low bytes of both parameters.
  const auto faNo = static_cast<uint8_t>(message.WParam() & 0xFF);
  const auto lParam = static_cast<uint8_t>(static_cast<uintptr_t>(message.LParam()) & 0xFF);
  switch (message.Message()) {
  case sensorbridge::DoorStatusChangeMessageNo:
    DoorStatusChangeMessageHandler(faNo, lParam);
    break;
  case sensorbridge::CountResultRecMessageNo:
    CountResultRecMessageHandler(faNo, lParam);
    break;
  case sensorbridge::CounterUpdateRecMessageNo:
    CounterUpdateRecMessageHandler(faNo, lParam, message.BoardingSum(), message.AlightingSum());
    break;
  case sensorbridge::ContainerUpdateProgressMessageNo:
    ContainerUpdateProgressMessageHandler(message.WParam(), message.LParam());
    break;
  default:
    break;
  }
}

// The ride's door and count events fill these in; until then a message is taken and dropped.
void TFormMain::DoorStatusChangeMessageHandler(uint8_t, uint8_t) {}
void TFormMain::CountResultRecMessageHandler(uint8_t, uint8_t) {}
void TFormMain::CounterUpdateRecMessageHandler(uint8_t, uint8_t, int32_t, int32_t) {}
// The firmware update's progress.
void TFormMain::ContainerUpdateProgressMessageHandler(uintptr_t, intptr_t) {}

} // namespace pendlor::windows
