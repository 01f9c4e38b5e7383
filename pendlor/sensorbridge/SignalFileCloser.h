#pragma once

// Finishes signal files on a thread of its own. Closing a function area's recorders writes
// what their queue still holds and the file's directory: a wait for the disk that must not fall
// on the window's thread at a count result. The recorders of one file are handed over together,
// detached from their sensors: the ones that write into the file are closed and deleted first,
// in the order handed over, then the file's first recorder, which finishes the file. A file that
// was not written whole, or lost data for a full queue, is a failure of the ride the closer
// reports into; its log line is written on the window's thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>

#include "pendlor/foundation/Worker.h"
#include "vantel/capi/Vantel1.h"

namespace pendlor::sensorbridge {

// The recorders of one signal file.
struct TSignalFileRecorders {
  // Writes the file and speaks for it at its close; null when it stayed with its sensor, whose
  // own end finishes the file.
  zent_UffRecorder* First = nullptr;
  std::vector<zent_UffRecorder*> Dependents;

  bool Empty() const { return First == nullptr && Dependents.empty(); }
};

class TSignalFileCloser {
public:
  // On the window's thread, which takes the log lines.
  explicit TSignalFileCloser(foundation::TRideOutcome& outcome);
  TSignalFileCloser(const TSignalFileCloser&) = delete;
  TSignalFileCloser& operator=(const TSignalFileCloser&) = delete;
  // Finishes what was handed over, then ends the thread.
  ~TSignalFileCloser();

  // Never waits for the disk. The path names the file in the log.
  void Close(const std::u16string& path, TSignalFileRecorders recorders);
  // Until every file handed over is finished; on the window's thread, which then logs the
  // failures at once.
  void WaitUntilClosed();
  // Until no file of this path is waiting or being finished: a new file of the same name is
  // made only then. Off the window's thread.
  void WaitUntilPathClosed(const std::u16string& path);

  // Where the tests hold the closer: before and after a file is finished (on the closer's
  // thread), and as a wait for a path begins (on the waiting thread). Set before anything is
  // handed over.
  enum class TStep { Finishing, Finished, PathAwaited };
  using TSeam = std::function<void(TStep step, const std::u16string& path)>;
  void SetSeam(TSeam seam) { fSeam = std::move(seam); }

private:
  struct TFile {
    std::u16string Path;
    TSignalFileRecorders Recorders;
  };
  void Finish(const TFile& file);
  // The failures' lines not yet logged; on the window's thread.
  void LogFailures();

  foundation::TRideOutcome& fOutcome;
  TSeam fSeam;
  std::mutex fFailuresMutex;
  std::vector<std::u16string> fFailures;
  // Receives the posts of the logging on the window's thread; posts to it are dropped with it.
  std::unique_ptr<QObject> fLogReceiver = std::make_unique<QObject>();
  // Last: it ends before the members its files use.
  foundation::TWorker<TFile> fWorker;
};

} // namespace pendlor::sensorbridge
