#include "pendlor/windows/ProtocolRows.h"

#include <algorithm>

namespace pendlor::windows {

TProtocolStore::TProtocolStore() {
  for (auto& row : fPending) row.assign(ProtocolRowLen, std::u16string());
}

namespace {

template <typename T>
std::vector<std::unique_ptr<T>> CopyRows(const std::vector<std::unique_ptr<T>>& rows) {
  std::vector<std::unique_ptr<T>> copy;
  copy.reserve(rows.size());
  for (const auto& row : rows) copy.push_back(row ? std::make_unique<T>(*row) : nullptr);
  return copy;
}

} // namespace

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
  if (this != &other) *this = TProtocolStore(other);
  return *this;
}

foundation::TTavo5CountCategories& TProtocolStore::CountCategories(int faNo) {
  return fCategories[ValidFA(faNo) ? faNo : 0];
}

const foundation::TTavo5CountCategories& TProtocolStore::CountCategories(int faNo) const {
  return fCategories[ValidFA(faNo) ? faNo : 0];
}

bool TProtocolStore::AddProtocolRow(int faNo, bool withExtRow, TProtocolExtRow** extRow, TProtocolRow** row) {
  if (extRow) *extRow = nullptr;
  if (row) *row = nullptr;
  if (!ValidFA(faNo)) return false;
  TProtocol& p = fProtocols[faNo];
  p.RowPtrs.push_back(std::make_unique<TProtocolRow>(ProtocolRowLen));
  p.RowCount = static_cast<int32_t>(p.RowPtrs.size());
  if (row) *row = p.RowPtrs.back().get();
  if (withExtRow) {
    p.ExtRowPtrsValid = false;
    auto ext = std::make_unique<TProtocolExtRow>();
    foundation::InitTavo5CountDataInvalid(fCategories[faNo], ext->CountRes);
    p.ExtRowPtrs.resize(static_cast<size_t>(p.RowCount));
    p.ExtRowPtrs.back() = std::move(ext);
    if (extRow) *extRow = p.ExtRowPtrs.back().get();
    p.ExtRowPtrsValid = true;
  }
  return true;
}

int32_t TProtocolStore::GetProtocolRowCount(int faNo) const { return ValidFA(faNo) ? fProtocols[faNo].RowCount : 0; }

TProtocolRow* TProtocolStore::GetProtocolRowPtr(int faNo, int32_t k) const {
  if (faNo < 1 || faNo > fFACount) return nullptr;
  const TProtocol& p = fProtocols[faNo];
  if (k < 1 || k > p.RowCount) return nullptr;
  return p.RowPtrs[static_cast<size_t>(k - 1)].get();
}

TProtocolExtRow* TProtocolStore::GetProtocolExtRowPtr(int faNo, int32_t k) const {
  if (faNo < 1 || faNo > fFACount) return nullptr;
  const TProtocol& p = fProtocols[faNo];
  if (!p.ExtRowPtrsValid || k < 1 || k > static_cast<int32_t>(p.ExtRowPtrs.size())) return nullptr;
  return p.ExtRowPtrs[static_cast<size_t>(k - 1)].get();
}

TProtocolRow* TProtocolStore::GetLastProtocolRow(int faNo) const {
  return GetProtocolRowPtr(faNo, GetProtocolRowCount(faNo));
}

void TProtocolStore::ClearProtocol(int faNo) {
  if (!ValidFA(faNo)) return;
  fProtocols[faNo] = TProtocol();
}

void TProtocolStore::ClearAll() {
  for (int fa = 1; fa <= MaxFACount; ++fa) {
    ClearProtocol(fa);
    fPending[fa].assign(ProtocolRowLen, std::u16string());
  }
}

TProtocolRow& TProtocolStore::PendingRow(int faNo) { return fPending[ValidFA(faNo) ? faNo : 0]; }

void TProtocolStore::MovePendingManualEntries(int faNo) {
  if (!ValidFA(faNo)) return;
  TProtocolRow& pending = fPending[faNo];
  TProtocol& p = fProtocols[faNo];
  if (p.RowCount < 1) return;
  TProtocolRow& last = *p.RowPtrs.back();
  if (pending.size() != ProtocolRowLen || last.size() != ProtocolRowLen) return;
  for (int c = ManualInCol; c <= RemarksCol; ++c) {
    last[c] = std::move(pending[c]);
    pending[c].clear();
  }
}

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

int GridColWidth(int col, int fontSize) { return fontSize * GridColWidths[static_cast<size_t>(col)] / 8; }

} // namespace pendlor::windows
