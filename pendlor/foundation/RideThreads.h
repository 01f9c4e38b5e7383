#pragma once

// The one owner of the ride's threads. Everything of the ride that runs threads is kept here
// (the CAN interface with its three threads, the ride-files writer, the bridge with its
// preparer, signal-file closer and the library's drivers), and StopAll ends them in one order,
// stage by stage, whatever order they were started in, as a server's stop_all ends its
// connections: each end drains what was handed over (the writer's last copy, the closer's
// files) before the next stage begins, and nothing of the ride runs once StopAll returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pendlor/foundation/RideOutcome.h"

namespace pendlor::foundation {

// The stop order.
enum class TRideThreadsStage : uint8_t {
  // The library's receive threads post to the window: from here on a post fails instead of
  // reaching a window that goes.
  WindowPosts,
  // The CAN threads, whose dispatch calls into the windows.
  CanInterface,
  // The ride-files writer, once it has written the last copy handed over.
  RideFilesWriter,
  // The bridge's own, in its order: the preparer, the recordings' ends, the drivers with their
  // receive threads, the signal-file closer last.
  Bridge,
};

class TRideThreads {
public:
  // What an end throws is a failure of outcome's ride, which outlives this owner.
  explicit TRideThreads(TRideOutcome& outcome) : fOutcome(outcome) {}
  TRideThreads(const TRideThreads&) = delete;
  TRideThreads& operator=(const TRideThreads&) = delete;
  // The owner has stopped them; this stop is only for an owner that has not.
  ~TRideThreads() { StopAll(); }

  // Takes over something that runs threads of the ride (made by the caller, its threads started
  // by it or through it later); its end, in its stage, is its destruction. Within a stage the
  // last one kept ends first. After StopAll nothing more may start: the object ends at once and
  // std::logic_error is thrown.
  template <typename T> T& Keep(TRideThreadsStage stage, std::unique_ptr<T> object) {
    T& kept = *object;
    Add(stage, std::u16string(), std::shared_ptr<void>(std::move(object)), {});
    return kept;
  }
  // An end that is no object's (the window's posts detached), named in a failure it throws.
  void AtStop(TRideThreadsStage stage, std::u16string name, std::function<void()> stop);

  // Ends everything kept, stage by stage; once. What an end throws is a failure of the ride
  // and the next end goes on.
  void StopAll();
  bool Stopped() const { return fStopped; }

private:
  struct TEntry {
    TRideThreadsStage Stage;
    std::u16string Name;
    std::shared_ptr<void> Object;
    std::function<void()> Stop;
  };
  void Add(TRideThreadsStage stage, std::u16string name, std::shared_ptr<void> object, std::function<void()> stop);

  TRideOutcome& fOutcome;
  std::vector<TEntry> fEntries;
  bool fStopped = false;
};

} // namespace pendlor::foundation
