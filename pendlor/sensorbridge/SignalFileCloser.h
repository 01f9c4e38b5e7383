#pragma once

// Finishes signal files on a thread of its own. Closing a function area's recorders writes
// what their queue still holds and the file's directory: a wait for the disk that must not fall
// on the window's thread at a count result. The recorders of one file are handed over together,
// detached from their sensors, the file's first recorder last, and are closed and deleted in
// that order. A file that was not written whole, or lost data for a full queue, is a failure of
// the ride; its log line is written on the window's thread.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "vantel/capi/Vantel1.h"

namespace pendlor::sensorbridge {

class TSignalFileCloser {
public:
  // On the window's thread, which takes the log lines.
  TSignalFileCloser();
  TSignalFileCloser(const TSignalFileCloser&) = delete;
  TSignalFileCloser& operator=(const TSignalFileCloser&) = delete;
  // Finishes what was handed over, then ends the thread.
  ~TSignalFileCloser();

  // Never waits for the disk. The path names the file in the log.
  void Close(const std::u16string& path, std::vector<zent_UffRecorder*> recorders);
  // Until every file handed over is finished; on the window's thread, which then logs the
  // failures at once.
  void WaitUntilClosed();
  // Until no file of this path is waiting or being finished: a new file of the same name is
  // made only then. Off the window's thread.
  void WaitUntilPathClosed(const std::u16string& path);

private:
  struct TFile {
    std::u16string Path;
    std::vector<zent_UffRecorder*> Recorders;
  };
  void Run();
  // The failures' lines not yet logged; on the window's thread.
  void LogFailures();

  std::mutex fMutex;
  std::condition_variable fWork, fIdle;
  std::deque<TFile> fFiles;
  std::vector<std::u16string> fFailures;
  bool fClosing = false;
  std::u16string fClosingPath;
  bool fStopping = false;
  // Lines posted to it are dropped with it.
  std::unique_ptr<QObject> fWindowThread = std::make_unique<QObject>();
  std::thread fThread;
};

} // namespace pendlor::sensorbridge
