/*
 * Passes snapshots of a ride to a worker thread that writes its files. Submit queues a snapshot,
 * Write merges the row changes of all it is given into fRows and writes the newest state, and the
 * result goes to the outcome, the callback and then fLast, where WaitForLast picks it up.
 */
#include "pendlor/windows/RideFilesWriter.h"

#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::windows {

TRideFilesWriter::TRideFilesWriter(foundation::TRideOutcome& outcome, TWritten written)
    : fOutcome(outcome), fWritten(std::move(written)),
      fWorker(u"Ride files writer", foundation::TWorkerPolicy::NewestReplaces, outcome,
              [this](std::vector<std::unique_ptr<TRideFilesSnapshot>>& taken) { Write(taken); }) {
  // Started only here, when all members that Write uses exist.
  fWorker.Start();
}

TRideFilesWriter::~TRideFilesWriter() { fWorker.Stop(); }

void TRideFilesWriter::Submit(std::unique_ptr<TRideFilesSnapshot> snapshot) {
  if (!snapshot) return;
  // Set once the snapshot has its final place on the heap: moving the unique_ptr leaves the
  // object, and so this pointer, where it is.
  snapshot->Files.Texts.Msgs = &snapshot->Msgs;
  fWorker.Submit(std::move(snapshot));
}

TRideFilesResult TRideFilesWriter::WaitForLast() {
  // Wait before locking: Write needs the same mutex to finish, so waiting with it held would never
  // end.
  fWorker.WaitUntilIdle();
  std::lock_guard<std::mutex> lock(fLastMutex);
  return fLast;
}

uint64_t TRideFilesWriter::SkippedCount() const { return fWorker.ReplacedCount(); }

uint64_t TRideFilesWriter::WaitsBegun() const { return fWorker.WaitsBegun(); }

void TRideFilesWriter::Write(std::vector<std::unique_ptr<TRideFilesSnapshot>>& taken) {
  const uint32_t start = foundation::GetTickCount();
  // Each hand-over's rows build on the one before; the newest gives everything else.
  for (auto& snapshot : taken) fRows.ApplyChanges(std::move(snapshot->Rows));
  TRideFilesSnapshot& newest = *taken.back();
  TRideFilesResult result;
  result.Announce = newest.Announce;
  result.Ok = WriteRideFiles(newest.Files, newest.Ride, newest.Metadata, fRows, newest.Statistics, result.ErrorText);
  // Read after the write, which may stamp the time into the ride.
  result.LastPostprocessing = newest.Ride.LastPostprocessing;
  result.DurationMs = foundation::TicksSince(start);
  // Frees the snapshots on this thread. The reference newest is dead from here on, so all that is
  // still needed is already in result.
  taken.clear();
  if (!result.Ok) fOutcome.NoteFailure(result.ErrorText);
  // Called without the mutex and before fLast is set.
  if (fWritten) fWritten(result);
  std::lock_guard<std::mutex> lock(fLastMutex);
  fLast = std::move(result);
}

} // namespace pendlor::windows
