#include "pendlor/sensorbridge/SignalFileCloser.h"

#include "pendlor/foundation/RideFailures.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"

namespace pendlor::sensorbridge {

TSignalFileCloser::TSignalFileCloser() { fThread = std::thread([this] { Run(); }); }

TSignalFileCloser::~TSignalFileCloser() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
  }
  fWork.notify_one();
  fThread.join();
  LogFailures();
}

void TSignalFileCloser::Close(const std::u16string& path, std::vector<zent_UffRecorder*> recorders) {
  if (recorders.empty()) return;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fFiles.push_back({path, std::move(recorders)});
  }
  fWork.notify_one();
}

void TSignalFileCloser::WaitUntilClosed() {
  {
    std::unique_lock<std::mutex> lock(fMutex);
    fIdle.wait(lock, [this] { return fFiles.empty() && !fClosing; });
  }
  LogFailures();
}

void TSignalFileCloser::WaitUntilPathClosed(const std::u16string& path) {
  std::unique_lock<std::mutex> lock(fMutex);
  fIdle.wait(lock, [&] {
    if (fClosing && fClosingPath == path) return false;
    for (const TFile& file : fFiles)
      if (file.Path == path) return false;
    return true;
  });
}

void TSignalFileCloser::LogFailures() {
  std::vector<std::u16string> lines;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    lines.swap(fFailures);
  }
  for (const std::u16string& line : lines) foundation::AddLogLine(line);
}

void TSignalFileCloser::Run() {
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    fWork.wait(lock, [this] { return fStopping || !fFiles.empty(); });
    if (fFiles.empty()) return;
    TFile file = std::move(fFiles.front());
    fFiles.pop_front();
    fClosing = true;
    fClosingPath = file.Path;
    lock.unlock();
    // Only the first recorder's close speaks for the whole file.
    bool whole = true;
    for (zent_UffRecorder* recorder : file.Recorders) whole = uff_UffRecorder_close(recorder);
    const uint64_t dropped = uff_UffRecorder_getDroppedCount(file.Recorders.back());
    for (zent_UffRecorder* recorder : file.Recorders) uff_UffRecorder_delete(recorder);
    if (!whole) {
      const std::u16string text = u"Signal file \"" + file.Path + u"\" was not written whole (" +
                                  foundation::IntToStr(static_cast<int64_t>(dropped)) + u" records dropped)";
      foundation::NoteRideFailure(text);
      lock.lock();
      fFailures.push_back(text);
      lock.unlock();
      QMetaObject::invokeMethod(fWindowThread.get(), [this] { LogFailures(); }, Qt::QueuedConnection);
    }
    lock.lock();
    fClosing = false;
    fClosingPath.clear();
    fIdle.notify_all();
  }
}

} // namespace pendlor::sensorbridge
