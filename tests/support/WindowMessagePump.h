#pragma once

// Window messages as the library's receive threads send them: posted from a thread of their
// own, then events processed, within a bound, until what the test waits for holds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <thread>

#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"

namespace zent::testing {

// Posts from another thread and gives the post's result once that thread has ended.
inline bool PostFromThread(pendlor::sensorbridge::IWindowMessageTarget& target, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  bool posted = false;
  std::thread poster([&] { posted = target.PostWindowMessage(message, wParam, lParam); });
  poster.join();
  return posted;
}

// Processes events until the condition holds or the bound, which a loaded machine stays inside,
// has passed; gives the condition.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int boundMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > boundMs) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

} // namespace zent::testing
