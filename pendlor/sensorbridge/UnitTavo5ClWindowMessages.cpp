#include "pendlor/sensorbridge/UnitTavo5ClWindowMessages.h"

#include <QCoreApplication>

#include <array>
#include <atomic>
#include <cstdio>
#include <new>

namespace pendlor::sensorbridge {

namespace {

// A free list over fixed slots, guarded by a plain mutex: taking and returning a slot is a few
// instructions, and the events are returned on the GUI thread when Qt has delivered them.
class TEventPool {
public:
  TEventPool() {
    for (std::size_t i = 0; i < TWindowMessageEvent::PoolSize; ++i) fFree[i] = TWindowMessageEvent::PoolSize - 1 - i;
    fFreeCount = TWindowMessageEvent::PoolSize;
  }

  void* Take() {
    std::lock_guard<std::mutex> guard(fLock);
    if (fFreeCount == 0) return nullptr;
    return &fSlots[fFree[--fFreeCount]];
  }

  // An event leaves for the window's thread through Qt's posted-event queue, whose lock the
  // thread sanitizer cannot see (Qt is not built with it): without this hand-off of its own, a
  // slot's next user on another receive thread would seem to race with the last one's writes.
  void HandOver(const void* p) {
    if (const std::size_t i = IndexOf(p); i < fSlots.size()) fHandedOver[i].store(true, std::memory_order_release);
  }

  bool Give(void* p) {
    const std::size_t i = IndexOf(p);
    if (i >= fSlots.size()) return false;
    (void)fHandedOver[i].exchange(false, std::memory_order_acquire);
    std::lock_guard<std::mutex> guard(fLock);
    fFree[fFreeCount++] = i;
    return true;
  }

private:
  struct alignas(TWindowMessageEvent) Slot {
    unsigned char bytes[sizeof(TWindowMessageEvent)];
  };
  // The slot's index; PoolSize for memory outside the pool.
  std::size_t IndexOf(const void* p) const {
    const auto* slot = static_cast<const Slot*>(p);
    if (slot < fSlots.data() || slot >= fSlots.data() + fSlots.size()) return fSlots.size();
    return static_cast<std::size_t>(slot - fSlots.data());
  }

  std::mutex fLock;
  std::array<Slot, TWindowMessageEvent::PoolSize> fSlots{};
  std::array<std::atomic<bool>, TWindowMessageEvent::PoolSize> fHandedOver{};
  std::array<std::size_t, TWindowMessageEvent::PoolSize> fFree{};
  std::size_t fFreeCount = 0;
};

TEventPool& Pool() {
  static TEventPool pool;
  return pool;
}

std::atomic<uint64_t> heapFallbacks{0};
std::atomic<uint64_t> postMessageErrors{0};

} // namespace

TWindowMessageEvent::TWindowMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum,
                                         int32_t alightingSum)
    : QEvent(EventType()), fMessage(message), fWParam(wParam), fLParam(lParam), fBoardingSum(boardingSum),
      fAlightingSum(alightingSum) {}

QEvent::Type TWindowMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void* TWindowMessageEvent::operator new(std::size_t size) {
  if (size == sizeof(TWindowMessageEvent))
    if (void* p = Pool().Take()) return p;
  heapFallbacks.fetch_add(1, std::memory_order_relaxed);
  return ::operator new(size);
}

void TWindowMessageEvent::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!Pool().Give(p)) ::operator delete(p, size);
}

uint64_t TWindowMessageEvent::HeapFallbackCount() { return heapFallbacks.load(std::memory_order_relaxed); }

bool TWindowMessagePoster::PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PostCounterUpdate(message, wParam, lParam, 0, 0);
}

bool TWindowMessagePoster::PostCounterUpdate(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum,
                                             int32_t alightingSum) {
  try {
    return Post(new TWindowMessageEvent(message, wParam, lParam, boardingSum, alightingSum));
  } catch (...) {
    // Called from the library's threads: nothing may leave.
    postMessageErrors.fetch_add(1, std::memory_order_relaxed);
    std::fputs("PostMessage error\n", stderr);
    return false;
  }
}

bool TWindowMessagePoster::Post(TWindowMessageEvent* event) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (fReceiver) {
      Pool().HandOver(event);
      QCoreApplication::postEvent(fReceiver, event);
      return true;
    }
  }
  delete event;
  postMessageErrors.fetch_add(1, std::memory_order_relaxed);
  std::fputs("PostMessage error\n", stderr);
  return false;
}

void TWindowMessagePoster::Detach() {
  std::lock_guard<std::mutex> guard(fLock);
  fReceiver = nullptr;
}

bool TWindowMessagePoster::Attached() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fReceiver != nullptr;
}

uint64_t TWindowMessagePoster::PostMessageErrorCount() { return postMessageErrors.load(std::memory_order_relaxed); }

} // namespace pendlor::sensorbridge
