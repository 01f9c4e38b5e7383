/*
 * Stores the event rows of each function area, with optional extended rows, count categories and a
 * pending row for manual entries, and records what changed so that a second store can follow.
 * Adding a row, fetching one through a non-const getter and moving manual entries mark it by way
 * of NoteRowChanged. TakeChanges copies the marked rows out and resets the marks; ApplyChanges
 * brings such a set into another store, so sets must be applied in the order they were taken. The
 * functions at the end work out grid sizes and editable cells.
 */
#include "pendlor/windows/ProtocolRows.h"

#include <algorithm>
#include <utility>

namespace pendlor::windows {

// MovePendingManualEntries requires full-length rows. Place 0 is filled too, as PendingRow hands
// it out for an invalid FA.
TProtocolStore::TProtocolStore() {
  for (auto& row : fPending) row.assign(ProtocolRowLen, std::u16string());
}

namespace {

template <typename T>
std::vector<std::unique_ptr<T>> CopyRows(const std::vector<std::unique_ptr<T>>& rows) {
  std::vector<std::unique_ptr<T>> copy;
  copy.reserve(rows.size());
  // Null places stay null, so that an extended row keeps the index of its row.
  for (const auto& row : rows) copy.push_back(row ? std::make_unique<T>(*row) : nullptr);
  return copy;
}

} // namespace

// Copies the rows themselves, not the marks of changed rows or of a cleared protocol.
TProtocolStore::TProtocolStore(const TProtocolStore& other)
    : fFACount(other.fFACount), fPending(other.fPending), fCategories(other.fCategories) {
  for (size_t fa = 0; fa < fProtocols.size(); ++fa) {
    const TProtocol& from = other.fProtocols[fa];
    TProtocol& to = fProtocols[fa];
    to.RowCount = from.RowCount;
    to.RowPtrs = CopyRows(from.RowPtrs);
    to.ExtRowPtrsValid = from.ExtRowPtrsValid;
    to.ExtRowPtrs = CopyRows(from.ExtRowPtrs);
  }
}

TProtocolStore& TProtocolStore::operator=(const TProtocolStore& other) {
  // The copy is complete before this store is touched, so a failed allocation leaves it as it was.
  if (this != &other) *this = TProtocolStore(other);
  return *this;
}

TProtocolStore::TProtocolStore(TProtocolStore&& other) noexcept
    : fFACount(other.fFACount), fProtocols(std::move(other.fProtocols)), fPending(std::move(other.fPending)),
      fCategories(std::move(other.fCategories)) {
  // Without this the source could keep its row counts over row lists that the move has emptied.
  other.Forget();
}

TProtocolStore& TProtocolStore::operator=(TProtocolStore&& other) noexcept {
  if (this == &other) return *this;
  fFACount = other.fFACount;
  fProtocols = std::move(other.fProtocols);
  fPending = std::move(other.fPending);
  fCategories = std::move(other.fCategories);
  fAllChanged = true;
  other.Forget();
  return *this;
}

void TProtocolStore::Forget() noexcept {
  fFACount = 0;
  fProtocols = {};
  fAllChanged = true;
}

foundation::TTavo5CountCategories& TProtocolStore::CountCategories(int faNo) {
  // Marked on every call, even if the caller just reads; readers should use the const overload.
  fCategoriesChanged = true;
  return fCategories[ValidFA(faNo) ? faNo : 0];
}

const foundation::TTavo5CountCategories& TProtocolStore::CountCategories(int faNo) const {
  return fCategories[ValidFA(faNo) ? faNo : 0];
}

// k counts from 1 and its row must already be in RowPtrs, whose size RowChanged takes on. The flag
// keeps a row from being listed twice in ChangedRows.
void TProtocolStore::NoteRowChanged(int faNo, int32_t k) {
  TProtocol& p = fProtocols[faNo];
  const auto i = static_cast<size_t>(k - 1);
  if (p.RowChanged.size() <= i) p.RowChanged.resize(p.RowPtrs.size());
  if (p.RowChanged[i]) return;
  p.RowChanged[i] = true;
  p.ChangedRows.push_back(k);
}

// The store owns both rows; the pointers stay good while further rows are added, until the
// protocol is cleared or replaced. The row is marked here once, so after TakeChanges it must be
// fetched again before writing, or the new cells are not passed on.
bool TProtocolStore::AddProtocolRow(int faNo, bool withExtRow, TProtocolExtRow** extRow, TProtocolRow** row) {
  if (extRow) *extRow = nullptr;
  if (row) *row = nullptr;
  if (!ValidFA(faNo)) return false;
  TProtocol& p = fProtocols[faNo];
  p.RowPtrs.push_back(std::make_unique<TProtocolRow>(ProtocolRowLen));
  p.RowCount = static_cast<int32_t>(p.RowPtrs.size());
  NoteRowChanged(faNo, p.RowCount);
  if (row) *row = p.RowPtrs.back().get();
  if (withExtRow) {
    // Stays false if an allocation below throws, and the extended rows then read as absent.
    p.ExtRowPtrsValid = false;
    auto ext = std::make_unique<TProtocolExtRow>();
    foundation::InitTavo5CountDataInvalid(fCategories[faNo], ext->CountRes);
    // Fills gaps with null: if rows 1 and 2 came without an extended row, row 3 makes the list
    // three long with two null places.
    p.ExtRowPtrs.resize(static_cast<size_t>(p.RowCount));
    p.ExtRowPtrs.back() = std::move(ext);
    if (extRow) *extRow = p.ExtRowPtrs.back().get();
    p.ExtRowPtrsValid = true;
  }
  return true;
}

int32_t TProtocolStore::GetProtocolRowCount(int faNo) const { return ValidFA(faNo) ? fProtocols[faNo].RowCount : 0; }

const TProtocolRow* TProtocolStore::GetProtocolRowPtr(int faNo, int32_t k) const {
  if (faNo < 1 || faNo > fFACount) return nullptr;
  const TProtocol& p = fProtocols[faNo];
  if (k < 1 || k > p.RowCount) return nullptr;
  return p.RowPtrs[static_cast<size_t>(k - 1)].get();
}

TProtocolRow* TProtocolStore::GetProtocolRowPtr(int faNo, int32_t k) {
  auto* row = const_cast<TProtocolRow*>(std::as_const(*this).GetProtocolRowPtr(faNo, k));
  // The caller may write through the pointer, so fetching counts as a change.
  if (row) NoteRowChanged(faNo, k);
  return row;
}

const TProtocolExtRow* TProtocolStore::GetProtocolExtRowPtr(int faNo, int32_t k) const {
  if (faNo < 1 || faNo > fFACount) return nullptr;
  const TProtocol& p = fProtocols[faNo];
  if (!p.ExtRowPtrsValid || k < 1 || k > static_cast<int32_t>(p.ExtRowPtrs.size())) return nullptr;
  return p.ExtRowPtrs[static_cast<size_t>(k - 1)].get();
}

TProtocolExtRow* TProtocolStore::GetProtocolExtRowPtr(int faNo, int32_t k) {
  auto* ext = const_cast<TProtocolExtRow*>(std::as_const(*this).GetProtocolExtRowPtr(faNo, k));
  if (ext) NoteRowChanged(faNo, k);
  return ext;
}

const TProtocolRow* TProtocolStore::GetLastProtocolRow(int faNo) const {
  // Without rows, k is 0 and the answer is null.
  return GetProtocolRowPtr(faNo, GetProtocolRowCount(faNo));
}

TProtocolRow* TProtocolStore::GetLastProtocolRow(int faNo) { return GetProtocolRowPtr(faNo, GetProtocolRowCount(faNo)); }

void TProtocolStore::ClearProtocol(int faNo) {
  if (!ValidFA(faNo)) return;
  fProtocols[faNo] = TProtocol();
  // Set after the reset, which would wipe it. It tells the receiver to drop its old rows even when
  // new ones have since taken the same numbers.
  fProtocols[faNo].Cleared = true;
}

void TProtocolStore::ClearAll() {
  for (int fa = 1; fa <= MaxFACount; ++fa) {
    ClearProtocol(fa);
    // Also restores the cell count, which a pending row loses when its store is moved from.
    fPending[fa].assign(ProtocolRowLen, std::u16string());
  }
}

TProtocolRow& TProtocolStore::PendingRow(int faNo) { return fPending[ValidFA(faNo) ? faNo : 0]; }

void TProtocolStore::MovePendingManualEntries(int faNo) {
  if (!ValidFA(faNo)) return;
  TProtocolRow& pending = fPending[faNo];
  TProtocol& p = fProtocols[faNo];
  // With no row yet, the entries stay pending for a later call.
  if (p.RowCount < 1) return;
  TProtocolRow& last = *p.RowPtrs.back();
  if (pending.size() != ProtocolRowLen || last.size() != ProtocolRowLen) return;
  NoteRowChanged(faNo, p.RowCount);
  for (int c = ManualInCol; c <= RemarksCol; ++c) {
    last[c] = std::move(pending[c]);
    pending[c].clear();
  }
}

// Counts go along for every FA, changed or not, but pending rows are not included. A second call
// without changes in between brings no rows.
TProtocolRowChanges TProtocolStore::TakeChanges() {
  TProtocolRowChanges changes;
  changes.Whole = fAllChanged;
  changes.FACount = fFACount;
  changes.CategoriesChanged = fAllChanged || fCategoriesChanged;
  if (changes.CategoriesChanged) changes.Categories = fCategories;
  for (int fa = 1; fa <= MaxFACount; ++fa) {
    TProtocol& p = fProtocols[fa];
    TProtocolRowChanges::TFA& to = changes.FAs[fa];
    to.RowCount = p.RowCount;
    to.ExtRowCount = static_cast<int32_t>(p.ExtRowPtrs.size());
    to.ExtRowPtrsValid = p.ExtRowPtrsValid;
    to.Cleared = p.Cleared;
    auto add = [&](int32_t k) {
      const auto i = static_cast<size_t>(k - 1);
      if (k < 1 || k > p.RowCount || !p.RowPtrs[i]) return;
      TProtocolRowChanges::TRow& row = changes.Rows.emplace_back();
      row.FANo = static_cast<uint8_t>(fa);
      row.K = k;
      row.Row = *p.RowPtrs[i];
      if (i < p.ExtRowPtrs.size() && p.ExtRowPtrs[i]) row.ExtRow = std::make_unique<TProtocolExtRow>(*p.ExtRowPtrs[i]);
    };
    if (fAllChanged) {
      for (int32_t k = 1; k <= p.RowCount; ++k) add(k);
    } else {
      for (const int32_t k : p.ChangedRows) add(k);
    }
    for (const int32_t k : p.ChangedRows) p.RowChanged[static_cast<size_t>(k - 1)] = false;
    p.ChangedRows.clear();
    p.Cleared = false;
  }
  fAllChanged = false;
  fCategoriesChanged = false;
  return changes;
}

void TProtocolStore::ApplyChanges(TProtocolRowChanges changes) {
  fFACount = changes.FACount;
  if (changes.CategoriesChanged) fCategories = std::move(changes.Categories);
  for (int fa = 1; fa <= MaxFACount; ++fa) {
    TProtocol& p = fProtocols[fa];
    const TProtocolRowChanges::TFA& from = changes.FAs[fa];
    if (changes.Whole || from.Cleared) {
      // Must come before the resize: if five rows were cleared and two added, the five go first
      // and the two places are filled anew below.
      p.RowPtrs.clear();
      p.ExtRowPtrs.clear();
    }
    p.RowPtrs.resize(static_cast<size_t>(from.RowCount));
    p.RowCount = from.RowCount;
    p.ExtRowPtrs.resize(static_cast<size_t>(from.ExtRowCount));
    p.ExtRowPtrsValid = from.ExtRowPtrsValid;
  }
  for (TProtocolRowChanges::TRow& row : changes.Rows) {
    TProtocol& p = fProtocols[row.FANo];
    const auto i = static_cast<size_t>(row.K - 1);
    if (i >= p.RowPtrs.size()) continue;
    // Assigned in place, so pointers to this row stay good.
    if (p.RowPtrs[i]) *p.RowPtrs[i] = std::move(row.Row);
    else p.RowPtrs[i] = std::make_unique<TProtocolRow>(std::move(row.Row));
    if (i < p.ExtRowPtrs.size()) p.ExtRowPtrs[i] = std::move(row.ExtRow);
  }
  // What this store holds is a change of everything to whoever takes its changes.
  fAllChanged = true;
}

// Row 0 holds the headers. Outside offline mode there is one more line for the pending row: 12
// rows need 13 lines offline, otherwise 14 or InitialGridRowCount if that is larger.
int FitGridRowCount(int32_t rowCount, bool offline) {
  if (offline) return rowCount + 1;
  return std::max(rowCount + 2, InitialGridRowCount);
}

bool CanEditGridCell(const TGridEditState& state, int row, int col) {
  return state.DoorSelected && row >= 1 && row < state.GridRowCount && row <= state.FARowCount + 1 &&
         col >= state.FirstEditableCol && col < ProtocolRowLen;
}

int GridFontSize(int position) {
  return GridFontSizes[static_cast<size_t>(std::clamp(position, 0, static_cast<int>(GridFontSizes.size()) - 1))];
}

// The widths are meant for font size 8. Multiplying first keeps the precision: a width of 65 at
// size 10 gives 650 / 8 = 81. The column is not checked.
int GridColWidth(int col, int fontSize) { return fontSize * GridColWidths[static_cast<size_t>(col)] / 8; }

} // namespace pendlor::windows
