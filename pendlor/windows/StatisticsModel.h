#pragma once

// The statistical evaluation of a ride, without its window: per protocol row the differences
// between the system's and the manual counts, their sums, the error percentages and the
// passenger error, for one function area or for all.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pendlor/foundation/UnitTavoLanguage.h"

namespace pendlor::windows {

class TProtocolStore;

inline constexpr int StatisticsMsgCount = 30;
inline constexpr int StatisticsColCount = 10;
extern const std::array<const char16_t*, StatisticsMsgCount> StatisticsMsgTexts;

using TStatisticRow = std::vector<std::u16string>;

struct TStatistics {
  int32_t RowCount = 0;
  std::vector<TStatisticRow> RowPtrs;
};

// "0", "+ n" or "- n".
std::u16string IntToSignedStr(int32_t value);
// TColor values: red below 0, the window text colour (clWindowText) at 0, green above.
inline constexpr uint32_t clRed = 0x0000FF;
inline constexpr uint32_t clWindowText = 0x80000008;
inline constexpr uint32_t clStatGreen = 0x008000;
uint32_t SignColor(int32_t value);
// x * 100 / base as "%.1f %", "-" for base 0.
std::u16string PercentText(int64_t x, int64_t base);

class TStatisticsModel {
public:
  TStatisticsModel();

  foundation::TMsgs& Msgs() { return fMsgs; }
  const foundation::TMsgs& Msgs() const { return fMsgs; }
  // Headers of the statistics grid: columns 0..5 follow the count grid's headers 0, 1, 5,
  // 6, 7, 8; columns 6..9 are messages 0..3.
  void CopyGridHeaders(const std::array<std::u16string, 10>& countGridHeaders);
  const std::array<std::u16string, StatisticsColCount>& GridHeaders() const { return fHeaders; }
  // The error grid's cells (4 columns, 3 rows) as far as they are fixed texts.
  std::u16string ErrorGridCell(int col, int row) const;
  // The rows the error grid keeps: outside expert mode it has no "Unbalanced" row.
  static int ErrorGridRowCount(bool expertMode) { return expertMode ? 3 : 2; }

  // FA 0 takes every function area 1..faCount.
  void UpdateStatistics(const TProtocolStore& rows, uint8_t faCount, uint8_t faNoSelected, bool expertMode);
  int32_t StatisticsRowCount() const { return fStatistics.RowCount; }
  std::u16string GetStatisticCell(int colIdx, int rowIdx) const;

  int32_t ValidStatRows() const { return fValidStatRows; }
  int32_t ErrorFreeCount() const { return fErrorFreeCount; }
  int32_t SumTavo() const { return fSumTavo; }
  int32_t SumManu() const { return fSumManu; }
  uint32_t SumDiffInColor() const { return fSumDiffInColor; }
  uint32_t SumDiffOutColor() const { return fSumDiffOutColor; }
  std::u16string SumTavoInStr, SumTavoOutStr, SumManuInStr, SumManuOutStr, SumDiffInStr, SumDiffOutStr,
      SumAbsInStr, SumAbsOutStr;
  std::u16string BalancedErrorInStr, BalancedErrorOutStr, BalancedErrorStr;
  std::u16string UnbalancedErrorInStr, UnbalancedErrorOutStr, UnbalancedErrorStr;
  std::u16string PassengerErrorStr;

private:
  foundation::TMsgs fMsgs;
  std::array<std::u16string, StatisticsColCount> fHeaders{};
  TStatistics fStatistics;
  int32_t fValidStatRows = 0, fErrorFreeCount = 0, fSumTavo = 0, fSumManu = 0;
  uint32_t fSumDiffInColor = clWindowText, fSumDiffOutColor = clWindowText;
};

} // namespace pendlor::windows
