// Whether the rows in memory may replace a stored ride's protocol and report: a start that was
// refused, a protocol that was cut or failed to read, or a ride that is shown again must not
// silently overwrite what the ride's folder holds.
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

using namespace foundation;

// Open grid edits are committed first, otherwise a cell still being edited would be missing from
// the text and a changed ride could pass for an unchanged one.
std::u16string TFormMain::RideRowsProtocolText() {
  CommitGridEdits();
  TRideRecord ride = RideRecord();
  fRows.SetFACount(ride.FACount);
  return ProtocolText(ride, false, fMetadata, fRows);
}

// After a good load the comparison text is built from the rows just read, not taken from the file,
// so a difference found later comes from the rows and not from the file's formatting.
void TFormMain::NoteRideRowsLoaded(bool loaded) {
  fRowsBackedUp = false;
  if (!loaded) {
    fRowsOrigin = TRideRowsOrigin::LoadFailed;
    fRowsProtocolPath.clear();
    fLoadedProtocolText.clear();
    return;
  }
  fRowsOrigin = TRideRowsOrigin::Loaded;
  fRowsProtocolPath = ProtocolFilePath();
  fLoadedProtocolText = RideRowsProtocolText();
}

// Only loaded rows become Resumed. A ride recorded in this run and started again stays Recorded,
// so its files are later rewritten without a backup.
void TFormMain::NoteRideRowsStarted(bool resumed) {
  if (!resumed) {
    fRowsOrigin = TRideRowsOrigin::Recorded;
    fRowsProtocolPath = ProtocolFilePath();
    fRowsBackedUp = false;
  } else if (fRowsOrigin == TRideRowsOrigin::Loaded) {
    fRowsOrigin = TRideRowsOrigin::Resumed;
  }
}

bool TFormMain::RideFilesMayBeRewritten() {
  switch (fRowsOrigin) {
  case TRideRowsOrigin::None:
    return false;
  case TRideRowsOrigin::LoadFailed:
    AddLogLine(u"Protocol file and report file were not written: the protocol could not be read.");
    return false;
  case TRideRowsOrigin::Recorded:
  case TRideRowsOrigin::Loaded:
  case TRideRowsOrigin::Resumed:
    break;
  }
  // The form may point to another folder by now, and the rows of one ride must not land in the
  // folder of another.
  if (ProtocolFilePath() != fRowsProtocolPath) {
    AddLogLine(u"Protocol file and report file were not written: the rows belong to \"" + fRowsProtocolPath + u"\".");
    return false;
  }
  if (fRowsOrigin == TRideRowsOrigin::Recorded || fOfflineMode) return true;
  if (fRowsOrigin == TRideRowsOrigin::Loaded && RideRowsProtocolText() == fLoadedProtocolText) {
    AddLogLine(u"Protocol file and report file were left as they are: the loaded test ride was not changed.");
    return false;
  }
  return true;
}

// One pair of copies is enough for each load, since later rewrites replace only what this run
// wrote. A failed copy returns false, which stops the rewrite and leaves fRowsBackedUp unset, so
// the next attempt copies again.
bool TFormMain::BackUpRideFilesBeforeRewrite() {
  // Offline, the closing has asked and made its copies.
  if (fRowsOrigin == TRideRowsOrigin::Recorded || fOfflineMode || fRowsBackedUp) return true;
  std::u16string datePart, timePart;
  NowFileStampParts(datePart, timePart);
  const std::u16string suffix =
      (fRowsOrigin == TRideRowsOrigin::Resumed ? u"_Resumed_" : u"_Edited_") + datePart + timePart;
  if (!BackupProtocolFile(suffix) || !BackupReportFile(suffix)) return false;
  fRowsBackedUp = true;
  return true;
}

// Sets the values that FlagsDifferFromProtocol compares, so a new ride is not measured by a
// protocol loaded before it.
void TFormMain::TakeCurrentProtocolFlagsAndEnvironment() {
  DetermineEnvironmentTexts();
  fTavoTesselPlr = TavoIni && TavoIni->TAVOTessel;
  fUffRecordingPlr = fUffRecording;
  fUtpPcAddrUsagePlr = fUtpPcAddrUsage;
  fNoScanPlr = fNoScan;
  fFunctionAreaExclusionPlr = fFunctionAreaExclusion;
  fDoorStateControlPlr = fDoorStateControl;
  fDoorStateRecordingPlr = fDoorStateRecording;
  fCraneRunwayTestPlr = fCraneRunwayTest;
  fCountCategoryResolutionPlr = fCountCategoryResolution;
  fSensorAndFAStatusesPlr = fSensorAndFAStatuses;
}

} // namespace pendlor::windows
