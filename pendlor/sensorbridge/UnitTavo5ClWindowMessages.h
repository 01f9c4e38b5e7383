#pragma once

// The Qt side of the sensor system's window messages: the event that carries one message to a
// window's thread, and the target that posts it there from any thread.

#include <QEvent>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"

class QObject;

namespace pendlor::sensorbridge {

// One window message ($8103, $8104, $8105, $8107). The counter update also brings the two sums
// of its own single event, so that a second event before the handler runs loses nothing.
class TWindowMessageEvent : public QEvent {
public:
  TWindowMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum = 0,
                      int32_t alightingSum = 0);

  // The registered event type, the same for every message.
  static QEvent::Type EventType();

  uint32_t Message() const { return fMessage; }
  uintptr_t WParam() const { return fWParam; }
  intptr_t LParam() const { return fLParam; }
  int32_t BoardingSum() const { return fBoardingSum; }
  int32_t AlightingSum() const { return fAlightingSum; }

  // Events come from a fixed pool, so that posting from a library's receive thread allocates
  // nothing; an empty pool falls back to the heap and counts it.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  static uint64_t HeapFallbackCount();
  static constexpr std::size_t PoolSize = 4096;

private:
  uint32_t fMessage;
  uintptr_t fWParam;
  intptr_t fLParam;
  int32_t fBoardingSum;
  int32_t fAlightingSum;
};

// Posts window messages to one receiver. Detach (the window's destructor does it first) makes
// every later post fail: "PostMessage error" goes to standard error and is counted.
class TWindowMessagePoster : public IWindowMessageTarget {
public:
  explicit TWindowMessagePoster(QObject* receiver) : fReceiver(receiver) {}
  TWindowMessagePoster(const TWindowMessagePoster&) = delete;
  TWindowMessagePoster& operator=(const TWindowMessagePoster&) = delete;

  bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // The counter update with the sums of its own event.
  bool PostCounterUpdate(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum,
                         int32_t alightingSum);
  void Detach();
  bool Attached() const;

  // Failed posts of every poster since the program started.
  static uint64_t PostMessageErrorCount();

private:
  bool Post(TWindowMessageEvent* event);

  mutable std::mutex fLock;
  QObject* fReceiver;
};

} // namespace pendlor::sensorbridge
