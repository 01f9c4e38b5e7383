#pragma once

// The test-ride protocol file "Protocol.plr" and the report beside it, without a window:
// the protocol's text from a ride's record, its rows and metadata, and the reading back of
// a protocol from its in-memory ini form; the report's text; the offline CSV list of signal
// files with their counts.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/ProtocolRows.h"
#include "pendlor/windows/StatisticsModel.h"

namespace pendlor::foundation {
class TZentIniFile;
}

namespace pendlor::windows {

// A value of a protocol outside its range.
class TProtocolRangeError : public std::range_error {
public:
  TProtocolRangeError() : std::range_error("Range check error") {}
};

// The largest protocol or offline list that is read.
inline constexpr size_t MaxRideFileBytes = 256u << 20;

// The fixed English event keys of the protocol, one per cell.
extern const std::array<const char16_t*, ProtocolRowLen> ProtFileDoorEventItemNames;

// What the protocol records besides the rows and the metadata.
struct TRideRecord {
  std::u16string ApplProgNameAndVerStr, OSVerAndNameStr, ComputerAndUserName, ApplProgCmdLine,
      ApplProgStartDateTimeStr;
  bool TavoTessel = false, UffRecording = false, UtpPcAddrUsage = false, NoScan = false,
       FunctionAreaExclusion = false, DoorStateControl = false, DoorStateRecording = false, CraneRunwayTest = false,
       CountCategoryResolution = false, SensorAndFAStatuses = false;
  foundation::TDateTime StartOfTestRide, EndOfTestRide, LastPostprocessing;
  // "Sensors"/"Count" as read (the main window's sensor count).
  uint8_t SenCount = 0;
  // "Function Areas"/"Count": written from, and read into, this number.
  uint8_t FACount = 0;
  std::array<int32_t, MaxFACount + 1> FAAddrs{};
  std::array<uint8_t, MaxFACount + 1> FASenCnts{};
  std::array<std::u16string, MaxFACount + 1> ElemCombNames{};
  std::array<uint16_t, 5> CraneRefIn{}, CraneRefOut{};
  std::array<uint8_t, 5> CraneInitDir{}, CraneNextDir{};
};

// The protocol's text, lines ended by CR LF; every control character of a value a blank.
// In offline mode LastPostprocessing becomes now; it is written as it stands (empty when unset).
std::u16string ProtocolText(TRideRecord& ride, bool offlineMode, const TMetadataModel& metadata,
                            const TProtocolStore& rows);

// Reads a protocol into ride, metadata and rows (emptied by the caller). FA counts above
// faCountCap read as 0. A value outside its range, or a count beyond the sections or keys the
// file holds, raises TProtocolRangeError.
void ReadProtocol(const foundation::TZentIniFile& file, uint8_t faCountCap, TRideRecord& ride,
                  TMetadataModel& metadata, TProtocolStore& rows);

// What the report needs of the main window.
struct TReportTexts {
  const foundation::TMsgs* Msgs = nullptr; // the main window's table
  std::array<std::u16string, ProtocolRowLen> GridHeaders{};
};

// The report's text, lines ended by CR LF; the statistics are computed on the way.
std::u16string ReportText(const TReportTexts& texts, const TRideRecord& ride, bool expertMode,
                          const TMetadataModel& metadata, const TProtocolStore& rows, TStatisticsModel& statistics);

// A signal-file name field: "FFNNNNN" or "FNNNNN" with any extension; FA 1..16, number above 0.
bool ParseReportFileNameField(std::u16string_view field, uint8_t& faNo, int32_t& number, std::u16string& name);
struct TReportCsvLine {
  uint8_t FANo = 0;
  int32_t Number = 0;
  std::u16string Name;
  int32_t ManualIn = 0, ManualOut = 0, SystemIn = 0, SystemOut = 0;
};
bool ReadReportCsvLine(std::u16string_view line, TReportCsvLine& result);
// Adds a row per valid line of the text; gives the number of FAs that got rows.
uint8_t LoadReportCsvText(std::u16string_view text, TProtocolStore& rows);

} // namespace pendlor::windows

namespace pendlor::windows {

// Everything one rewrite of a ride's files takes.
struct TRideFiles {
  std::u16string Directory, ProtocolPath, ReportPath;
  bool OfflineMode = false;
  bool ExpertMode = false;
  TReportTexts Texts;
};

// Writes the protocol, then the report, each whole or not at all (a failed report leaves the
// new protocol and the old report). A missing directory writes neither. False with the
// error text on failure.
bool WriteRideFiles(const TRideFiles& files, TRideRecord& ride, const TMetadataModel& metadata,
                    const TProtocolStore& rows, TStatisticsModel& statistics, std::u16string& errorText);
// Reads a protocol file (read only); false with "TFormMain.LoadProtocol: " and the reason.
bool ReadRideProtocolFile(const std::u16string& path, uint8_t faCountCap, TRideRecord& ride, TMetadataModel& metadata,
                          TProtocolStore& rows, std::u16string& errorText);

} // namespace pendlor::windows
