#pragma once

// Writes a ride's protocol and report on a thread of its own, so that the window that keeps the
// ride never waits for the disk. The writer keeps its own copy of the ride's rows; the window
// hands over what changed since its last hand-over (the rows that changed, not the ride's every
// row) and a copy of the rest of what the two files hold. The writer writes both files whole.
// What arrives while a write runs waits; when the write ends, everything that waits is taken in
// at once and written as one, so that the disk always gets the newest state and the files are
// always those of one whole state.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/Worker.h"
#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/ProtocolFile.h"
#include "pendlor/windows/ProtocolRows.h"
#include "pendlor/windows/StatisticsModel.h"

namespace pendlor::windows {

// What one rewrite of the files takes, owned: the ride goes on changing its own.
struct TRideFilesSnapshot {
  TRideFiles Files;
  foundation::TMsgs Msgs; // Files.Texts.Msgs points here once handed over
  TRideRecord Ride;
  TMetadataModel Metadata;
  // The rows' changes since the hand-over before; the first one to a writer is whole.
  TProtocolRowChanges Rows;
  // Only the texts count: the report computes the statistics anew.
  TStatisticsModel Statistics;
  // The window is told of the outcome (status bar, log) through the writer's callback.
  bool Announce = false;
};

struct TRideFilesResult {
  bool Ok = true;
  std::u16string ErrorText;
  uint32_t DurationMs = 0;
  // Offline post-processing stamps the protocol when it is written.
  foundation::TDateTime LastPostprocessing;
  bool Announce = false;
};

class TRideFilesWriter {
public:
  // Called on the writer's thread after each write; a failed write is also noted as a failure
  // of the ride the writer reports into.
  using TWritten = std::function<void(const TRideFilesResult&)>;
  explicit TRideFilesWriter(foundation::TRideOutcome& outcome, TWritten written = {});
  TRideFilesWriter(const TRideFilesWriter&) = delete;
  TRideFilesWriter& operator=(const TRideFilesWriter&) = delete;
  // Writes what was handed over, then ends the thread.
  ~TRideFilesWriter();

  // Never waits for the disk, and frees nothing: what was handed over is freed by the writer.
  void Submit(std::unique_ptr<TRideFilesSnapshot> snapshot);
  // Waits until everything handed over is on disk; the result of the last write (a success
  // when nothing was ever written).
  TRideFilesResult WaitForLast();
  // Hand-overs that were taken in together with newer ones, so never written by themselves.
  uint64_t SkippedCount() const;
  // The waits for the last write begun so far (TWorker::WaitsBegun).
  uint64_t WaitsBegun() const;

private:
  void Write(std::vector<std::unique_ptr<TRideFilesSnapshot>>& taken);

  foundation::TRideOutcome& fOutcome;
  TWritten fWritten;
  std::mutex fLastMutex;
  TRideFilesResult fLast;
  // The ride's rows as of the last hand-over: the writer thread's own.
  TProtocolStore fRows;
  // Last: it ends before the members its writes use.
  foundation::TWorker<std::unique_ptr<TRideFilesSnapshot>> fWorker;
};

} // namespace pendlor::windows
