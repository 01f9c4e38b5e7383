#pragma once

// Finishes signal files on a thread of its own. Deleting a function area's recorders writes
// what their queue still holds and the file's directory: a wait for the disk that must not fall
// on the window's thread at a count result. The recorders of one file are handed over together,
// detached from their sensors, the file's first recorder last, and are deleted in that order.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "vantel/capi/Vantel1.h"

namespace pendlor::sensorbridge {

class TSignalFileCloser {
public:
  TSignalFileCloser();
  TSignalFileCloser(const TSignalFileCloser&) = delete;
  TSignalFileCloser& operator=(const TSignalFileCloser&) = delete;
  // Finishes what was handed over, then ends the thread.
  ~TSignalFileCloser();

  // Never waits for the disk.
  void Close(std::vector<zent_UffRecorder*> recorders);
  // Until every file handed over is finished.
  void WaitUntilClosed();

private:
  void Run();

  std::mutex fMutex;
  std::condition_variable fWork, fIdle;
  std::deque<std::vector<zent_UffRecorder*>> fFiles;
  bool fClosing = false;
  bool fStopping = false;
  std::thread fThread;
};

} // namespace pendlor::sensorbridge
