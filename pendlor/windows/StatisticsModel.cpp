/*
 * Compares the system's counts with the manual ones, row by row and in sums. UpdateStatistics
 * discards the last results and rebuilds rows, sums and error texts from the store;
 * GetStatisticCell and the public texts then show that state until the next call. Headers and
 * labels come from the model's own messages, apart from the columns shared with the count grid,
 * whose headers CopyGridHeaders brings in.
 */
#include "pendlor/windows/StatisticsModel.h"

#include <cstdio>
#include <cstdlib>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/windows/ProtocolRows.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

// The order is fixed, as the code picks texts by index: 0 to 3 head the columns from 6 on, 4 to 7
// the error grid, and 8 and 9 label its two value rows.
const std::array<const char16_t*, StatisticsMsgCount> StatisticsMsgTexts = {
    u"Diff. In", u"Diff. Out", u"Abs. In", u"Abs. Out", u"Error", u"Boarding", u"Alighting", u"Total",
    u"Balanced", u"Unbalanced", u" door operation", u" door operations", u" passengers", u" error-free",
    u"Door 1", u"Door 2", u"Door 3", u"Door 4", u"Door 5", u"Door 6", u"Door 7", u"Door 8",
    u"Door 9", u"Door 10", u"Door 11", u"Door 12", u"Door 13", u"Door 14", u"Door 15", u"Door 16",
};

// Puts a blank after the sign: 5 gives "+ 5", -3 gives "- 3". The value is widened first because
// the lowest 32-bit number has no positive counterpart in 32 bits.
std::u16string IntToSignedStr(int32_t value) {
  if (value == 0) return u"0";
  const int64_t v = value;
  return (v > 0 ? u"+ " : u"- ") + IntToStr(v > 0 ? v : -v);
}

uint32_t SignColor(int32_t value) { return value < 0 ? clRed : value == 0 ? clWindowText : clStatGreen; }

// One decimal: 3 of 120 gives "2.5 %". A base of 0, as when nothing was counted by hand, gives "-"
// instead of a division by zero.
std::u16string PercentText(int64_t x, int64_t base) {
  if (base == 0) return u"-";
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.1f %%", static_cast<double>(x) * 100.0 / static_cast<double>(base));
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return u"-";
  return std::u16string(buf, buf + n);
}

TStatisticsModel::TStatisticsModel() {
  for (const char16_t* text : StatisticsMsgTexts) fMsgs.Add(text);
  // The first six headers stay empty until CopyGridHeaders is called.
  for (int c = 6; c < StatisticsColCount; ++c) fHeaders[c] = fMsgs.GetMsg(c - 6);
}

void TStatisticsModel::CopyGridHeaders(const std::array<std::u16string, 10>& countGridHeaders) {
  // The count grid column behind each of the first six statistics columns; the door times and the
  // period are left out, so statistics column 2 takes count column 5.
  static constexpr std::array<int, 6> from{0, 1, 5, 6, 7, 8};
  for (size_t c = 0; c < from.size(); ++c) fHeaders[c] = countGridHeaders[static_cast<size_t>(from[c])];
  for (int c = 6; c < StatisticsColCount; ++c) fHeaders[c] = fMsgs.GetMsg(c - 6);
}

// Gives only the heading row and the label column; cells that hold values come back empty, and the
// caller takes those from the error texts.
std::u16string TStatisticsModel::ErrorGridCell(int col, int row) const {
  if (row == 0 && col >= 0 && col <= 3) return fMsgs.GetMsg(4 + col);
  if (col == 0 && (row == 1 || row == 2)) return fMsgs.GetMsg(7 + row);
  return {};
}

void TStatisticsModel::UpdateStatistics(const TProtocolStore& rows, uint8_t faCount, uint8_t faNoSelected,
                                        bool expertMode) {
  fValidStatRows = 0;
  fErrorFreeCount = 0;
  fStatistics = TStatistics();
  int64_t ti = 0, to = 0, mi = 0, mo = 0, dIn = 0, dOut = 0, aIn = 0, aOut = 0;
  for (int fa = 1; fa <= faCount; ++fa) {
    // Area 0 means all areas up to faCount.
    if (faNoSelected != 0 && fa != faNoSelected) continue;
    const int32_t count = rows.GetProtocolRowCount(fa);
    for (int32_t k = 1; k <= count; ++k) {
      const TProtocolRow* row = rows.GetProtocolRowPtr(fa, k);
      if (!row || row->size() < ProtocolRowLen) continue;
      TStatisticRow stat(StatisticsColCount);
      // Numbered through all selected areas, not taken from the row's own number cell.
      stat[0] = IntToStr(fStatistics.RowCount + 1);
      stat[1] = (*row)[1];
      stat[2] = (*row)[5];
      stat[3] = (*row)[6];
      stat[4] = (*row)[7];
      stat[5] = (*row)[8];
      int32_t t1 = 0, t2 = 0, m1 = 0, m2 = 0;
      // Only a row with four whole numbers enters the sums. Any other, such as one not yet counted
      // by hand, is still listed, with its difference cells left empty.
      if (TryStrToIntWhole((*row)[5], t1) && TryStrToIntWhole((*row)[6], t2) && TryStrToIntWhole((*row)[7], m1) &&
          TryStrToIntWhole((*row)[8], m2)) {
        // Widened before subtracting, so that two counts of opposite sign can't overflow.
        const int64_t di = static_cast<int64_t>(t1) - m1, dout = static_cast<int64_t>(t2) - m2;
        stat[6] = IntToStr(di);
        stat[7] = IntToStr(dout);
        stat[8] = IntToStr(std::llabs(di));
        stat[9] = IntToStr(std::llabs(dout));
        ti += t1;
        to += t2;
        mi += m1;
        mo += m2;
        dIn += di;
        dOut += dout;
        // The signed sums let errors cancel, these don't: differences of +2 and -2 add up to 0 in
        // dIn but to 4 in aIn.
        aIn += std::llabs(di);
        aOut += std::llabs(dout);
        ++fValidStatRows;
        // Both directions must match on their own; one too many in and one too few out is no
        // error-free row.
        if (t1 == m1 && t2 == m2) ++fErrorFreeCount;
      }
      fStatistics.RowPtrs.push_back(std::move(stat));
      ++fStatistics.RowCount;
    }
  }
  SumTavoInStr = IntToStr(ti);
  SumTavoOutStr = IntToStr(to);
  SumManuInStr = IntToStr(mi);
  SumManuOutStr = IntToStr(mo);
  SumDiffInStr = IntToSignedStr(static_cast<int32_t>(dIn));
  SumDiffOutStr = IntToSignedStr(static_cast<int32_t>(dOut));
  fSumDiffInColor = SignColor(static_cast<int32_t>(dIn));
  fSumDiffOutColor = SignColor(static_cast<int32_t>(dOut));
  SumAbsInStr = IntToStr(aIn);
  SumAbsOutStr = IntToStr(aOut);
  fSumTavo = static_cast<int32_t>(ti + to);
  fSumManu = static_cast<int32_t>(mi + mo);
  // The manual sums are the base. With 100 counted by hand, the +2 and -2 above give 0.0 %
  // balanced and 4.0 % unbalanced.
  BalancedErrorInStr = PercentText(dIn, mi);
  BalancedErrorOutStr = PercentText(dOut, mo);
  BalancedErrorStr = PercentText(dIn + dOut, fSumManu);
  // Outside expert mode the unbalanced texts keep what they held before.
  if (expertMode) {
    UnbalancedErrorInStr = PercentText(aIn, mi);
    UnbalancedErrorOutStr = PercentText(aOut, mo);
    UnbalancedErrorStr = PercentText(aIn + aOut, fSumManu);
  }
  // Compares the totals of both directions together. While the sums fit 32 bits this equals
  // BalancedErrorStr, as dIn + dOut is the same difference added up row by row.
  PassengerErrorStr = PercentText(static_cast<int64_t>(fSumTavo) - fSumManu, fSumManu);
}

// Both indices count from 0; anything out of range gives an empty text, so callers need no check
// of their own.
std::u16string TStatisticsModel::GetStatisticCell(int colIdx, int rowIdx) const {
  if (rowIdx < 0 || rowIdx >= fStatistics.RowCount || colIdx < 0) return {};
  const TStatisticRow& row = fStatistics.RowPtrs[static_cast<size_t>(rowIdx)];
  return colIdx < static_cast<int>(row.size()) ? row[static_cast<size_t>(colIdx)] : std::u16string();
}

} // namespace pendlor::windows
