#pragma once

// A thread of its own that works through what is handed to it, for the work that must not fall
// on the window's thread (finishing signal files, writing the ride's files). The owner starts it,
// hands items over without waiting, may wait until it is idle, and stops it in its own
// destructor before the members the body uses go: the stop drains, so that everything handed
// over is done. What the body throws is a failure of the ride the worker reports into, named by
// the worker's name; the worker goes on with the next item.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pendlor/foundation/RideOutcome.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

enum class TWorkerPolicy {
  // Each item by itself, in the order handed over.
  EveryItem,
  // What waits is taken in at once, oldest first, and done as one: the newest replaces what is
  // pending. For work whose newest item holds the whole state.
  NewestReplaces,
};

template <typename T> class TWorker {
public:
  // The items of one turn: one item, or (NewestReplaces) everything that waited, newest last.
  using TBody = std::function<void(std::vector<T>&)>;

  TWorker(std::u16string name, TWorkerPolicy policy, TRideOutcome& outcome, TBody body)
      : fName(std::move(name)), fPolicy(policy), fOutcome(outcome), fBody(std::move(body)) {}
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;
  // The owner has stopped it; this stop is only for an owner that has not.
  ~TWorker() { Stop(); }

  void Start() {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fThread.joinable()) return;
    fStopping = false;
    fThread = std::thread([this] { Run(); });
  }

  // Never waits for the body.
  void Submit(T item) {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fWaiting.push_back(std::move(item));
    }
    fWork.notify_one();
  }

  // Until nothing waits and no turn runs: whatever was handed over before is done.
  void WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(fMutex);
    ++fWaitsBegun;
    fIdle.wait(lock, [this] { return fWaiting.empty() && !fBusy; });
  }

  // Until no item that waits or is being done matches; `matches` reads only what the body
  // leaves as it is.
  template <typename Matches> void WaitUntilNone(Matches matches) {
    std::unique_lock<std::mutex> lock(fMutex);
    ++fWaitsBegun;
    fIdle.wait(lock, [&] {
      for (const T& item : fTurn)
        if (matches(item)) return false;
      for (const T& item : fWaiting)
        if (matches(item)) return false;
      return true;
    });
  }

  // Does what was handed over, then ends the thread; a later Start begins anew.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (!fThread.joinable()) return;
      fStopping = true;
    }
    fWork.notify_one();
    fThread.join();
  }

  // Items that a newer one replaced before they were done by themselves.
  uint64_t ReplacedCount() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fReplaced;
  }

  // The waits begun so far, ended or not: a test holding a turn lets it end only once its
  // waiter is inside the wait.
  uint64_t WaitsBegun() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fWaitsBegun;
  }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
      fWork.wait(lock, [this] { return fStopping || !fWaiting.empty(); });
      if (fWaiting.empty()) return;
      if (fPolicy == TWorkerPolicy::EveryItem) {
        fTurn.push_back(std::move(fWaiting.front()));
        fWaiting.pop_front();
      } else {
        for (T& item : fWaiting) fTurn.push_back(std::move(item));
        fWaiting.clear();
        fReplaced += fTurn.size() - 1;
      }
      fBusy = true;
      lock.unlock();
      DoTurn();
      lock.lock();
      fTurn.clear();
      fBusy = false;
      fIdle.notify_all();
    }
  }

  void DoTurn() {
    try {
      fBody(fTurn);
    } catch (const std::exception& e) {
      fOutcome.NoteFailure(fName + u" thread: " + zent::platform::fromUtf8(e.what()));
    } catch (...) {
      fOutcome.NoteFailure(fName + u" thread: unknown exception");
    }
  }

  const std::u16string fName;
  const TWorkerPolicy fPolicy;
  TRideOutcome& fOutcome;
  const TBody fBody;
  mutable std::mutex fMutex;
  std::condition_variable fWork, fIdle;
  std::deque<T> fWaiting;
  // The items of the running turn; the body's while it runs.
  std::vector<T> fTurn;
  bool fBusy = false;
  bool fStopping = false;
  uint64_t fReplaced = 0;
  uint64_t fWaitsBegun = 0;
  std::thread fThread;
};

} // namespace pendlor::foundation
