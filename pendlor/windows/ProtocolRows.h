#pragma once

// The protocol rows of a ride: per function area the rows of its door openings with the
// system's and the manual counts, the extension rows with the counts per category, and the
// row the user types into below the last one before it exists. No window is needed here: the
// count grid is a view over this store.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pendlor/foundation/UnitTavoC.h"

namespace pendlor::windows {

inline constexpr int MaxFACount = 16;
// Cells of a row: "No.", "File Name", "Door open", "Door closed", "Period", "TAVO In",
// "TAVO Out", "Manual In", "Manual Out", "Remarks".
inline constexpr int ProtocolRowLen = 10;
inline constexpr int ManualInCol = 7;
inline constexpr int ManualOutCol = 8;
inline constexpr int RemarksCol = 9;

using TProtocolRow = std::vector<std::u16string>;

struct TProtocolExtRow {
  foundation::TTavo5CountData CountRes;
};

struct TProtocol {
  int32_t RowCount = 0;
  std::vector<std::unique_ptr<TProtocolRow>> RowPtrs;
  bool ExtRowPtrsValid = false;
  std::vector<std::unique_ptr<TProtocolExtRow>> ExtRowPtrs;
  // Rows (1-based) that may have changed since the changes were last taken, each once.
  std::vector<int32_t> ChangedRows;
  std::vector<bool> RowChanged;
  // The rows were dropped since then: the receiver drops its own first.
  bool Cleared = false;
};

// What a store changed since its changes were last taken: enough to bring a copy that was
// given every earlier change to the store's state, without copying the rows that stayed.
// The pending rows are the window's own and are never handed on.
struct TProtocolRowChanges {
  struct TRow {
    uint8_t FANo = 0;
    int32_t K = 0;
    TProtocolRow Row;
    std::unique_ptr<TProtocolExtRow> ExtRow;
  };
  struct TFA {
    int32_t RowCount = 0;
    int32_t ExtRowCount = 0;
    bool ExtRowPtrsValid = false;
    bool Cleared = false;
  };
  // Every row is here: the receiver drops everything it holds first.
  bool Whole = false;
  uint8_t FACount = 0;
  std::array<TFA, MaxFACount + 1> FAs{};
  bool CategoriesChanged = false;
  std::array<foundation::TTavo5CountCategories, MaxFACount + 1> Categories{};
  std::vector<TRow> Rows;
};

class TProtocolStore {
public:
  TProtocolStore();
  // A copy holds rows of its own. A copy, a move or an assignment counts as a change of
  // everything, as does a new store.
  TProtocolStore(const TProtocolStore& other);
  TProtocolStore& operator=(const TProtocolStore& other);
  TProtocolStore(TProtocolStore&& other) noexcept;
  TProtocolStore& operator=(TProtocolStore&& other) noexcept;

  // The function areas whose rows can be reached (1..16); rows of others are kept but not
  // given out.
  uint8_t FACount() const { return fFACount; }
  void SetFACount(uint8_t count) { fFACount = count > MaxFACount ? MaxFACount : count; }
  // The categories a new extension row of a function area starts from.
  foundation::TTavo5CountCategories& CountCategories(int faNo);
  const foundation::TTavo5CountCategories& CountCategories(int faNo) const;

  // Appends a row of empty cells to FA 1..16, with an extension row (every category not
  // valid) when asked; false for any other FA.
  bool AddProtocolRow(int faNo, bool withExtRow, TProtocolExtRow** extRow, TProtocolRow** row);
  int32_t GetProtocolRowCount(int faNo) const;
  // Row k (1..RowCount) of FA 1..FACount, else null. A row given out for writing counts as
  // changed: change it before the changes are next taken, and keep no pointer past that.
  const TProtocolRow* GetProtocolRowPtr(int faNo, int32_t k) const;
  TProtocolRow* GetProtocolRowPtr(int faNo, int32_t k);
  // The same for extension rows; null while they may not be read.
  const TProtocolExtRow* GetProtocolExtRowPtr(int faNo, int32_t k) const;
  TProtocolExtRow* GetProtocolExtRowPtr(int faNo, int32_t k);
  const TProtocolRow* GetLastProtocolRow(int faNo) const;
  TProtocolRow* GetLastProtocolRow(int faNo);
  void ClearProtocol(int faNo);
  void ClearAll();

  // What the user typed below the last row of the FA (always ProtocolRowLen cells).
  TProtocolRow& PendingRow(int faNo);
  // The manual counts and the remark of the pending row move into the last row.
  void MovePendingManualEntries(int faNo);

  // What changed since the last call, in as many rows as changed; from then on nothing has.
  TProtocolRowChanges TakeChanges();
  // Brings this store to the state of the store whose changes these are, when it was given
  // every earlier change of that store (or the change is whole). The pending rows stay.
  void ApplyChanges(TProtocolRowChanges changes);
  // The next changes hold every row (for a receiver that has none yet).
  void NoteAllChanged() { fAllChanged = true; }

private:
  static bool ValidFA(int faNo) { return faNo >= 1 && faNo <= MaxFACount; }
  void NoteRowChanged(int faNo, int32_t k);
  // What is left of a store moved from: no rows.
  void Forget() noexcept;

  uint8_t fFACount = 0;
  std::array<TProtocol, MaxFACount + 1> fProtocols{};
  std::array<TProtocolRow, MaxFACount + 1> fPending{};
  std::array<foundation::TTavo5CountCategories, MaxFACount + 1> fCategories{};
  bool fAllChanged = true;
  bool fCategoriesChanged = false;
};

// ---- The count grid's geometry (VCL counting: row 0 is the header) ---------------------------

inline constexpr int InitialGridRowCount = 201;
inline constexpr std::array<int, ProtocolRowLen> GridColWidths{27, 80, 70, 70, 60, 60, 60, 70, 70, 388};
inline constexpr std::array<int, 6> GridFontSizes{8, 10, 12, 14, 18, 24};

// Grid row k shows protocol row k; grid row 0 is the header. Model (0-based) row of grid row.
inline int GridRowToModelRow(int gridRow) { return gridRow - 1; }
inline int ModelRowToGridRow(int modelRow) { return modelRow + 1; }
// Rows of the grid (header included) for a function area's row count.
int FitGridRowCount(int32_t rowCount, bool offline);
// The editing rule: whether grid cell (row, col) may be selected and edited.
struct TGridEditState {
  bool DoorSelected = false;  // a door position within the shown function areas
  int32_t GridRowCount = 0;   // header included
  int32_t FARowCount = 0;
  int FirstEditableCol = ManualInCol;
};
bool CanEditGridCell(const TGridEditState& state, int row, int col);
// Font size of a track-bar position (clamped to 0..5) and the column width at that size.
int GridFontSize(int position);
int GridColWidth(int col, int fontSize);

} // namespace pendlor::windows
