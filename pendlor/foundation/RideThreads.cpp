/*
 * Collects objects and stop functions, each under a stage, and ends them once, stage by stage.
 * Exceptions from stop functions go to the ride's outcome, so one failing end does not keep the
 * others from running. There is no lock: adding and stopping must not run at the same time.
 */
#include "pendlor/foundation/RideThreads.h"

#include <exception>
#include <stdexcept>

#include "platform/process/Utf16.h"

namespace pendlor::foundation {

namespace {

// StopAll runs a Stop function only for stages listed here, so a new stage must be added to this
// array too.
constexpr TRideThreadsStage stopOrder[] = {TRideThreadsStage::WindowPosts, TRideThreadsStage::CanInterface,
                                           TRideThreadsStage::RideFilesWriter, TRideThreadsStage::Bridge};

} // namespace

void TRideThreads::Add(TRideThreadsStage stage, std::u16string name, std::shared_ptr<void> object,
                       std::function<void()> stop) {
  if (fStopped) {
    // The object given ends here, before the caller could start anything through it.
    object.reset();
    throw std::logic_error("a thread of the ride was started after the ride's threads were stopped");
  }
  fEntries.push_back(TEntry{stage, std::move(name), std::move(object), std::move(stop)});
}

void TRideThreads::AtStop(TRideThreadsStage stage, std::u16string name, std::function<void()> stop) {
  Add(stage, std::move(name), nullptr, std::move(stop));
}

void TRideThreads::StopAll() {
  if (fStopped) return;
  // Set before the first end runs: a nested StopAll returns at once, and an Add made by an end
  // throws instead of changing fEntries during the loop.
  fStopped = true;
  for (const TRideThreadsStage stage : stopOrder) {
    for (auto entry = fEntries.rbegin(); entry != fEntries.rend(); ++entry) {
      if (entry->Stage != stage) continue;
      try {
        // Empty for entries made by Keep, whose end is the reset of Object below.
        if (entry->Stop) entry->Stop();
      } catch (const std::exception& e) {
        fOutcome.NoteFailure(entry->Name + u": " + zent::platform::fromUtf8(e.what()));
      } catch (...) {
        fOutcome.NoteFailure(entry->Name + u": unknown exception");
      }
      // A destructor does not throw: the kept object's own end.
      entry->Object.reset();
    }
  }
  fEntries.clear();
}

} // namespace pendlor::foundation
