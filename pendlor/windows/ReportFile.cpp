/*
 * Turns a ride into the semicolon-separated text of its report, and fills a row store from a
 * simpler list of counts. ReportText writes the metadata, then for each function area its door
 * data, its rows with the statistics beside them, the sums and the errors, and last the errors
 * over all areas. One statistics model serves all blocks and is recomputed before each block that
 * reads it, so the order of the steps matters. LoadReportCsvText takes lines of another layout, a
 * file name and four counts, and passes over those that don't parse.
 */
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/windows/ProtocolFile.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

namespace {

// Builds the report's lines; cells lose their control characters so that none starts a line.
class TCsvText {
public:
  // Keeps only a reference: the string has to outlive this object, and whatever is appended shows
  // up in it at once.
  explicit TCsvText(std::u16string& out) : fOut(out) {}
  // For separators and fixed text, appended as they are; values go through Cell.
  TCsvText& Text(std::u16string_view text) {
    fOut += text;
    return *this;
  }
  TCsvText& Cell(std::u16string_view cell) {
    AppendBlankControlChars(fOut, cell);
    return *this;
  }
  void End() { fOut += u"\r\n"; }

private:
  std::u16string& fOut;
};

// One line per row of the statistics window's error grid.
void ErrorBlock(TCsvText& csv, const TStatisticsModel& stats, const TMsgs& msgs, bool expertMode) {
  // Indexed like the error grid, so values[row] fits the label of that row. Row 0 is the heading,
  // which has no values: its null pointers are never followed because the loop takes the heading
  // texts instead.
  const std::array<std::array<const std::u16string*, 3>, 3> values{{
      {nullptr, nullptr, nullptr},
      {&stats.BalancedErrorInStr, &stats.BalancedErrorOutStr, &stats.BalancedErrorStr},
      {&stats.UnbalancedErrorInStr, &stats.UnbalancedErrorOutStr, &stats.UnbalancedErrorStr},
  }};
  for (int row = 0; row < TStatisticsModel::ErrorGridRowCount(expertMode); ++row) {
    csv.Cell(stats.ErrorGridCell(0, row));
    for (int col = 1; col <= 3; ++col) {
      csv.Text(u";");
      csv.Cell(row == 0 ? stats.ErrorGridCell(col, 0) : *values[row][col - 1]);
    }
    csv.End();
  }
  csv.Cell(msgs.GetMsg(74)).Text(u";").Cell(stats.PassengerErrorStr).End();
}

} // namespace

std::u16string ReportText(const TReportTexts& texts, const TRideRecord& ride, bool expertMode,
                          const TMetadataModel& metadata, const TProtocolStore& rows, TStatisticsModel& statistics) {
  const uint8_t faCount = ride.FACount;
  const TMsgs& msgs = *texts.Msgs;
  std::u16string out;
  TCsvText csv(out);
  // One labelled line. It captures csv by reference, so its lines land in call order among those
  // written directly.
  auto line = [&](int msg, std::u16string_view value) { csv.Cell(msgs.GetMsg(msg)).Text(u";").Cell(value).End(); };
  line(59, metadata.EditLocation);
  line(58, metadata.EditCustomer);
  line(166, metadata.VehicleCategoryStrCsv());
  line(60, metadata.EditVehicleType);
  line(61, metadata.EditVehicleManufacturer);
  line(62, metadata.EditNumberPlate);
  line(63, metadata.EditAnalyzerProdName);
  line(64, metadata.EditB47DevNo);
  line(65, metadata.EditFirmware);
  // The labels of the sensors lie in two message ranges: sensors 1 to 8 use 90 to 97, and sensor 9
  // goes on at 126, since 98 already labels the sensor count of a door below.
  for (int k = 1; k <= metadata.SenCount(); ++k) line(k <= 8 ? 89 + k : 117 + k, metadata.GetSenInfo(k));
  // Only the first remark line carries the label; the others start with an empty cell so that the
  // texts stay in the second column. Without remarks not even the label is written.
  for (size_t i = 0; i < metadata.MemoRemarks.size(); ++i) {
    if (i == 0) csv.Cell(msgs.GetMsg(66));
    csv.Text(u";").Cell(metadata.MemoRemarks[i]).End();
  }
  csv.End();

  // Has to come before the rows are written: statHeaders refers to the model's own headers, and
  // the report prints those from column 6 on.
  statistics.CopyGridHeaders(texts.GridHeaders);
  const auto& statHeaders = statistics.GridHeaders();
  // The second bound keeps n within the per-area arrays, whose entries are used from 1 on, even if
  // the ride names more areas.
  for (int n = 1; n <= faCount && n <= MaxFACount; ++n) {
    csv.Cell(msgs.GetMsg(67)).Text(u" ").Text(IntToStr(n)).Text(u";").Cell(msgs.GetMsg(68)).Text(u";");
    csv.Cell(metadata.DoorTypeStrCsv(n)).End();
    // The door lines start with an empty cell, which indents them below the heading of the area.
    auto door = [&](int msg, std::u16string_view value) {
      csv.Text(u";").Cell(msgs.GetMsg(msg)).Text(u";").Cell(value).End();
    };
    door(69, DoorWidthMmToStr(metadata.GetDoorWidthMm(n)));
    door(70, DoorHeightMmToStr(metadata.GetDoorHeightMm(n)));
    door(71, IntToStr(ride.FAAddrs[n]));
    door(98, IntToStr(ride.FASenCnts[n]));
    door(72, ride.ElemCombNames[n]);
    door(103, VehDoorNoToStr(metadata.GetVehDoorNo(n)));
    door(167, metadata.DoorEntryStrCsv(n));
    csv.End();

    // Selecting just this area makes the model's row list start at the area's first row, which the
    // k - 1 below relies on.
    statistics.UpdateStatistics(rows, faCount, static_cast<uint8_t>(n), expertMode);
    for (int c = 0; c < ProtocolRowLen; ++c) {
      if (c > 0) csv.Text(u";");
      csv.Cell(texts.GridHeaders[c]);
    }
    // This separator and the one before the first statistics cell leave column 10 empty: the count
    // grid fills columns 0 to 9 and the statistics begin at column 11.
    csv.Text(u";");
    for (int c = 6; c < StatisticsColCount; ++c) csv.Text(u";").Cell(statHeaders[c]);
    csv.End();
    const int32_t rowCount = rows.GetProtocolRowCount(n);
    for (int32_t k = 1; k <= rowCount; ++k) {
      const TProtocolRow* row = rows.GetProtocolRowPtr(n, k);
      // An area beyond the store's own FACount gives no rows; an empty line then stands in for
      // each.
      if (!row) {
        csv.End();
        continue;
      }
      for (int c = 0; c < ProtocolRowLen; ++c) {
        if (c > 0) csv.Text(u";");
        // A short row still gets all its separators, so the statistics stay in their columns.
        if (c < static_cast<int>(row->size())) csv.Cell((*row)[c]);
      }
      csv.Text(u";");
      // Protocol rows count from 1, statistics rows from 0. They match only while UpdateStatistics
      // skips no row of this area, that is, while each has its ProtocolRowLen cells.
      for (int c = 6; c < StatisticsColCount; ++c) csv.Text(u";").Cell(statistics.GetStatisticCell(c, k - 1));
      csv.End();
    }
    // The runs of separators put each sum below its column: five lead to column 5, the system's In
    // count, and the three after the manual Out sum pass over the remarks and the empty column to
    // reach column 11.
    csv.Cell(msgs.GetMsg(73)).Text(u";;;;;").Cell(statistics.SumTavoInStr).Text(u";").Cell(statistics.SumTavoOutStr);
    csv.Text(u";").Cell(statistics.SumManuInStr).Text(u";").Cell(statistics.SumManuOutStr).Text(u";;;");
    csv.Cell(statistics.SumDiffInStr).Text(u";").Cell(statistics.SumDiffOutStr).Text(u";");
    csv.Cell(statistics.SumAbsInStr).Text(u";").Cell(statistics.SumAbsOutStr).End();
    csv.End();
    ErrorBlock(csv, statistics, msgs, expertMode);
    csv.End();
  }
  // Area 0 selects all areas. The caller's model is left holding these totals when the text is
  // returned.
  statistics.UpdateStatistics(rows, faCount, 0, expertMode);
  csv.Cell(msgs.GetMsg(75)).End();
  ErrorBlock(csv, statistics, msgs, expertMode);
  return out;
}

// Splits a file name into area and number: the last five characters are the number, the one or two
// before them the area. "1200034.csv" gives area 12, number 34 and the name "1200034"; "100007"
// gives area 1, number 7. The outputs are set only on success.
bool ParseReportFileNameField(std::u16string_view field, uint8_t& faNo, int32_t& number, std::u16string& name) {
  const size_t dot = field.rfind(u'.');
  std::u16string_view base = dot == std::u16string_view::npos ? field : field.substr(0, dot);
  if (base.size() != 6 && base.size() != 7) return false;
  int32_t fa = 0, no = 0;
  if (!TryStrToIntWhole(base.substr(0, base.size() - 5), fa) || !TryStrToIntWhole(base.substr(base.size() - 5), no))
    return false;
  if (fa < 1 || fa > MaxFACount || no <= 0) return false;
  faNo = static_cast<uint8_t>(fa);
  number = no;
  name = std::u16string(base);
  return true;
}

// Expects name, manual In, manual Out, system In, system Out; more fields are ignored. Parsing
// goes into a local, so result stays untouched when a field fails.
bool ReadReportCsvLine(std::u16string_view line, TReportCsvLine& result) {
  TStringList fields;
  SplitStrAtCharTrimmed(line, u';', &fields);
  if (fields.Count() < 5) return false;
  TReportCsvLine r;
  if (!ParseReportFileNameField(fields[0], r.FANo, r.Number, r.Name)) return false;
  if (!TryStrToIntWhole(fields[1], r.ManualIn) || !TryStrToIntWhole(fields[2], r.ManualOut) ||
      !TryStrToIntWhole(fields[3], r.SystemIn) || !TryStrToIntWhole(fields[4], r.SystemOut))
    return false;
  result = std::move(r);
  return true;
}

// Appends to whatever the store holds. The result is the number of different areas that got rows
// from this text, not the highest area: rows for areas 1 and 3 give 2.
uint8_t LoadReportCsvText(std::u16string_view text, TProtocolStore& rows) {
  std::array<bool, MaxFACount + 1> used{};
  for (const std::u16string& line : SplitTextLines(text)) {
    TReportCsvLine r;
    // Headings, empty lines and the like fail to parse and are dropped without notice.
    if (!ReadReportCsvLine(line, r)) continue;
    TProtocolRow* row = nullptr;
    // The new row comes with empty cells, so the door times, the period and the remark stay empty;
    // only number, name and counts are filled in.
    if (!rows.AddProtocolRow(r.FANo, false, nullptr, &row)) continue;
    (*row)[0] = IntToStr(r.Number);
    (*row)[1] = r.Name;
    (*row)[5] = IntToStr(r.SystemIn);
    (*row)[6] = IntToStr(r.SystemOut);
    (*row)[7] = IntToStr(r.ManualIn);
    (*row)[8] = IntToStr(r.ManualOut);
    used[r.FANo] = true;
  }
  uint8_t count = 0;
  for (bool u : used) count = static_cast<uint8_t>(count + (u ? 1 : 0));
  return count;
}

} // namespace pendlor::windows
