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
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fWaiting.push_back(std::move(snapshot));
  }
  fWork.notify_one();
}

TRideFilesResult TRideFilesWriter::WaitForLast() {
  std::unique_lock<std::mutex> lock(fMutex);
  fIdle.wait(lock, [this] { return fWaiting.empty() && !fWriting; });
  return fLast;
}

uint64_t TRideFilesWriter::SkippedCount() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fSkipped;
}

void TRideFilesWriter::Run() {
  std::unique_lock<std::mutex> lock(fMutex);
  std::vector<std::unique_ptr<TRideFilesSnapshot>> taken;
  for (;;) {
    fWork.wait(lock, [this] { return fStopping || !fWaiting.empty(); });
    if (fWaiting.empty()) return;
    taken.swap(fWaiting);
    fSkipped += taken.size() - 1;
    fWriting = true;
    lock.unlock();
    const uint32_t start = foundation::GetTickCount();
    // Each hand-over's rows build on the one before; the newest gives everything else.
    for (auto& snapshot : taken) fRows.ApplyChanges(std::move(snapshot->Rows));
    TRideFilesSnapshot& newest = *taken.back();
    TRideFilesResult result;
    result.Announce = newest.Announce;
    result.Ok = WriteRideFiles(newest.Files, newest.Ride, newest.Metadata, fRows, newest.Statistics, result.ErrorText);
    result.LastPostprocessing = newest.Ride.LastPostprocessing;
    result.DurationMs = foundation::TicksSince(start);
    taken.clear();
    if (!result.Ok) foundation::NoteRideFailure(result.ErrorText);
    if (fWritten) fWritten(result);
    lock.lock();
    fLast = std::move(result);
    fWriting = false;
    if (fWaiting.empty()) fIdle.notify_all();
  }
}

} // namespace pendlor::windows
