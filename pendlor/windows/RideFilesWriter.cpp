#include "pendlor/windows/RideFilesWriter.h"

#include "pendlor/foundation/RideFailures.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::windows {

TRideFilesWriter::TRideFilesWriter(TWritten written) : fWritten(std::move(written)) {
  fThread = std::thread([this] { Run(); });
}

TRideFilesWriter::~TRideFilesWriter() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
  }
  fWork.notify_one();
  fThread.join();
}

void TRideFilesWriter::Submit(std::unique_ptr<TRideFilesSnapshot> snapshot) {
  if (!snapshot) return;
  snapshot->Files.Texts.Msgs = &snapshot->Msgs;
  std::unique_ptr<TRideFilesSnapshot> replaced;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fNext) ++fSkipped;
    replaced = std::move(fNext);
    fNext = std::move(snapshot);
  }
  fWork.notify_one();
  // The replaced copy is freed here, outside the lock.
}

TRideFilesResult TRideFilesWriter::WaitForLast() {
  std::unique_lock<std::mutex> lock(fMutex);
  fIdle.wait(lock, [this] { return !fNext && !fWriting; });
  return fLast;
}

uint64_t TRideFilesWriter::SkippedCount() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fSkipped;
}

void TRideFilesWriter::Run() {
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    fWork.wait(lock, [this] { return fStopping || fNext; });
    if (!fNext) return;
    std::unique_ptr<TRideFilesSnapshot> snapshot = std::move(fNext);
    fWriting = true;
    lock.unlock();
    const uint32_t start = foundation::GetTickCount();
    TRideFilesResult result;
    result.Announce = snapshot->Announce;
    result.Ok = WriteRideFiles(snapshot->Files, snapshot->Ride, snapshot->Metadata, snapshot->Rows,
                               snapshot->Statistics, result.ErrorText);
    result.LastPostprocessing = snapshot->Ride.LastPostprocessing;
    result.DurationMs = foundation::TicksSince(start);
    snapshot.reset();
    if (!result.Ok) foundation::NoteRideFailure(result.ErrorText);
    if (fWritten) fWritten(result);
    lock.lock();
    fLast = std::move(result);
    fWriting = false;
    if (!fNext) fIdle.notify_all();
  }
}

} // namespace pendlor::windows
