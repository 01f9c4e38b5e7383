#include "pendlor/sensorbridge/SignalFileCloser.h"

namespace pendlor::sensorbridge {

TSignalFileCloser::TSignalFileCloser() { fThread = std::thread([this] { Run(); }); }

TSignalFileCloser::~TSignalFileCloser() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
  }
  fWork.notify_one();
  fThread.join();
}

void TSignalFileCloser::Close(std::vector<zent_UffRecorder*> recorders) {
  if (recorders.empty()) return;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fFiles.push_back(std::move(recorders));
  }
  fWork.notify_one();
}

void TSignalFileCloser::WaitUntilClosed() {
  std::unique_lock<std::mutex> lock(fMutex);
  fIdle.wait(lock, [this] { return fFiles.empty() && !fClosing; });
}

void TSignalFileCloser::Run() {
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    fWork.wait(lock, [this] { return fStopping || !fFiles.empty(); });
    if (fFiles.empty()) return;
    std::vector<zent_UffRecorder*> file = std::move(fFiles.front());
    fFiles.pop_front();
    fClosing = true;
    lock.unlock();
    for (zent_UffRecorder* recorder : file) uff_UffRecorder_delete(recorder);
    lock.lock();
    fClosing = false;
    if (fFiles.empty()) fIdle.notify_all();
  }
}

} // namespace pendlor::sensorbridge
