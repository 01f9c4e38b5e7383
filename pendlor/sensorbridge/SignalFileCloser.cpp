/*
 * Takes the recorders of signal files off the caller's thread and finishes them one file after
 * another on a worker. Close only queues; Finish closes and deletes the recorders. A failure goes
 * to the ride's outcome at once and into fFailures under a mutex, which LogFailures empties from a
 * queued Qt call, from WaitUntilClosed or from the destructor.
 */
#include "pendlor/sensorbridge/SignalFileCloser.h"

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"

namespace pendlor::sensorbridge {

TSignalFileCloser::TSignalFileCloser(foundation::TRideOutcome& outcome)
    : fOutcome(outcome),
      fWorker(u"Signal file closer", foundation::TWorkerPolicy::EveryItem, outcome, [this](std::vector<TFile>& files) {
        for (const TFile& file : files) {
          Finish(file);
          if (fSeam) fSeam(TStep::Finished, file.Path);
        }
      }) {
  fWorker.Start();
}

TSignalFileCloser::~TSignalFileCloser() {
  fWorker.Stop();
  // The worker has ended, so no failure can follow; posts still queued are dropped with
  // fLogReceiver, and their lines would be lost without this call.
  LogFailures();
}

void TSignalFileCloser::Close(const std::u16string& path, TSignalFileRecorders recorders) {
  if (recorders.Empty()) return;
  fWorker.Submit({path, std::move(recorders)});
}

void TSignalFileCloser::WaitUntilClosed() {
  fWorker.WaitUntilIdle();
  LogFailures();
}

void TSignalFileCloser::WaitUntilPathClosed(const std::u16string& path) {
  if (fSeam) fSeam(TStep::PathAwaited, path);
  fWorker.WaitUntilNone([&](const TFile& file) { return file.Path == path; });
}

void TSignalFileCloser::LogFailures() {
  // Swapping under the lock logs each line once and keeps the worker from waiting on the mutex
  // while the log is written.
  std::vector<std::u16string> lines;
  {
    std::lock_guard<std::mutex> lock(fFailuresMutex);
    lines.swap(fFailures);
  }
  for (const std::u16string& line : lines) foundation::AddLogLine(line);
}

void TSignalFileCloser::Finish(const TFile& file) {
  if (fSeam) fSeam(TStep::Finishing, file.Path);
  zent_UffRecorder* first = file.Recorders.First;
  for (zent_UffRecorder* recorder : file.Recorders.Dependents) (void)uff_UffRecorder_close(recorder);
  // Only the first recorder's close speaks for the whole file.
  const bool whole = first == nullptr || uff_UffRecorder_close(first);
  // Has to be read before the recorder is deleted below.
  const uint64_t dropped = first != nullptr ? uff_UffRecorder_getDroppedCount(first) : 0;
  for (zent_UffRecorder* recorder : file.Recorders.Dependents) uff_UffRecorder_delete(recorder);
  if (first != nullptr) uff_UffRecorder_delete(first);
  if (whole) return;
  const std::u16string text = u"Signal file \"" + file.Path + u"\" was not written whole (" +
                              foundation::IntToStr(static_cast<int64_t>(dropped)) + u" records dropped)";
  fOutcome.NoteFailure(text);
  {
    std::lock_guard<std::mutex> lock(fFailuresMutex);
    fFailures.push_back(text);
  }
  // Runs in the thread that made the closer, where fLogReceiver lives. If a wait has logged the
  // line meanwhile, the list is empty and the call does nothing.
  QMetaObject::invokeMethod(fLogReceiver.get(), [this] { LogFailures(); }, Qt::QueuedConnection);
}

} // namespace pendlor::sensorbridge
