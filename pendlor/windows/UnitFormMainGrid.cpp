// The count grid of the main window: a view of the selected door's protocol rows and of the
// row below them that the user types into before it exists.
#include <QFont>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <utility>

#include "pendlor/windows/UnitFormMain.h"

#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"

namespace pendlor::windows {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The manual counts take non-negative whole numbers only.
class TPositiveNumericDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Widens nothing in the base class: the base builds its usual editor, and the validator is added
  // only when that editor is a line edit.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The validator's parent is the line edit, so both go together when the cell's editor closes.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setValidator(new QIntValidator(0, 2147483647, line));
    return editor;
  }
};

// While the grid is filled from the rows, its cells are not taken back into them.
class TGridFill {
public:
  // Sets the flag for the guard's lifetime and remembers what it was. Guards nest:
  // ShowSelectedFAProtocol holds one while ProtocolRowToGrid makes another for each row, and the
  // inner destructor puts back true, so the flag falls only when the outermost guard ends.
  explicit TGridFill(bool& filling) : fFilling(filling), fWas(filling) { fFilling = true; }
  TGridFill(const TGridFill&) = delete;
  TGridFill& operator=(const TGridFill&) = delete;
  ~TGridFill() { fFilling = fWas; }

private:
  bool& fFilling;
  bool fWas;
};

} // namespace

// Grid rows count the header as row 0, while the table widget counts data rows only. A widget with
// 20 rows therefore gives 21, and valid data rows run from 1 to 20.
int32_t TFormMain::GridRowCount() const { return StringGridCount->rowCount() + 1; }

std::u16string TFormMain::GridCell(int32_t row, int32_t col) const {
  // Row 0 is the header, whose texts come from the messages with the column number as message
  // number.
  if (row < 1) return fMsgs.GetMsg(col);
  const QTableWidgetItem* item = StringGridCount->item(GridRowToModelRow(row), col);
  return item ? item->text().toStdU16String() : std::u16string();
}

// Writes one cell, creating its item when there is none; the table then owns the item. The header
// row and rows past the end are ignored, so the row count must be set before the rows are filled.
void TFormMain::SetGridCell(int32_t row, int32_t col, const std::u16string& text) {
  if (row < 1 || row >= GridRowCount()) return;
  QTableWidgetItem* item = StringGridCount->item(GridRowToModelRow(row), col);
  if (!item) {
    item = new QTableWidgetItem(Q(text));
    StringGridCount->setItem(GridRowToModelRow(row), col, item);
  } else {
    item->setText(Q(text));
  }
  // The flags are worked out anew at each write, because whether a cell takes an edit depends on
  // the row count and can change while the text stays the same.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (StringGridCountCanEditCell(row, col)) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
}

void TFormMain::ClearProtocolsAndGrid() {
  fRows.ClearAll();
  fRowsOrigin = TRideRowsOrigin::None;
  fRowsProtocolPath.clear();
  if (StringGridCount) {
    StringGridCount->clearContents();
    // The stored counts include the header row, hence the minus one.
    StringGridCount->setRowCount(fInitialRowCount > 0 ? fInitialRowCount - 1 : InitialGridRowCount - 1);
    StringGridCount->setCurrentCell(0, 1);
    StringGridCount->setEnabled(false);
    StringGridCount->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table does not take ownership of a column's delegate, so the grid is given as its parent
    // to keep it alive and delete it in the end.
    StringGridCount->setItemDelegateForColumn(ManualInCol, new TPositiveNumericDelegate(StringGridCount));
    StringGridCount->setItemDelegateForColumn(ManualOutCol, new TPositiveNumericDelegate(StringGridCount));
  }
  fSenCountReadFromFile = false;
  fFACountReadFromFile = false;
  fSignalFileCount.fill(0);
}

void TFormMain::EnableCountGrid() {
  // The cell is restored before the triggers are switched on: they include the change of the
  // current cell, so a later move would open an editor at once.
  RestoreGridCell();
  StringGridCount->setEditTriggers(QAbstractItemView::AllEditTriggers);
  StringGridCount->setEnabled(true);
  // Focus comes after enabling, since a disabled widget does not accept it.
  StringGridCount->setFocus();
  if (TrackBarFont) TrackBarFont->setEnabled(true);
}

// A cell can be selected exactly when it can be edited. The door counts as selected only if both
// its number and its panel position are valid; the rest of the decision is left to
// CanEditGridCell, which gets the row count with the header included.
bool TFormMain::StringGridCountSelectCell(int32_t row, int32_t col) const {
  const uint8_t position = fFANoGUISelected;
  const int fa = GetFANoSelected();
  TGridEditState state;
  state.DoorSelected = fa >= 1 && position >= 1 && position <= FACountGUI();
  state.GridRowCount = GridRowCount();
  state.FARowCount = fRows.GetProtocolRowCount(fa);
  state.FirstEditableCol = fFirstEditableGridCol;
  return CanEditGridCell(state, row, col);
}

void TFormMain::GridItemChanged(const QTableWidgetItem* item) {
  // What the grid shows of the selected door goes into its rows at once, so that taking the
  // grid's entries never has to read the whole grid back.
  const int fa = GetFANoSelected();
  if (fFillingGrid || fa < 1 || item == nullptr) return;
  const int32_t k = ModelRowToGridRow(item->row());
  const int col = item->column();
  if (col < 0 || col >= ProtocolRowLen) return;
  const int32_t count = fRows.GetProtocolRowCount(fa);
  // With 5 protocol rows, a change in grid row 6 goes to the pending row, and one in row 7 is
  // dropped. Offline there is no pending row, so row 6 is dropped too.
  const bool pending = k == count + 1 && !fOfflineMode;
  // The comparison reads through the const access; the writable row is fetched only after a
  // difference is found. Fetching it earlier would count an unchanged row as changed.
  const TProtocolRow* row = k <= count ? std::as_const(fRows).GetProtocolRowPtr(fa, k)
                            : pending  ? &fRows.PendingRow(fa)
                                       : nullptr;
  if (row == nullptr || static_cast<int>(row->size()) != ProtocolRowLen) return;
  const QString text = item->text();
  // Only a cell that changed makes its row one the files must be given again.
  if (QString::fromStdU16String((*row)[col]) == text) return;
  TProtocolRow& changed = pending ? fRows.PendingRow(fa) : *fRows.GetProtocolRowPtr(fa, k);
  changed[col] = text.toStdU16String();
}

void TFormMain::ProtocolRowToGrid(int32_t k) {
  const TProtocolRow* row = std::as_const(fRows).GetProtocolRowPtr(GetFANoSelected(), k);
  if (!row) return;
  // Without the guard each written cell would come back through GridItemChanged.
  const TGridFill fill(fFillingGrid);
  for (int c = 0; c < ProtocolRowLen && c < static_cast<int>(row->size()); ++c) SetGridCell(k, c, (*row)[c]);
}

// Puts the pending row directly below the last protocol row. It needs a selected door, which both
// callers check first.
void TFormMain::PendingRowToGrid() {
  const int fa = GetFANoSelected();
  const TProtocolRow& pending = fRows.PendingRow(fa);
  const int32_t k = fRows.GetProtocolRowCount(fa) + 1;
  const TGridFill fill(fFillingGrid);
  for (int c = 0; c < ProtocolRowLen; ++c) SetGridCell(k, c, pending[c]);
}

void TFormMain::ClearGridRow(int32_t k) {
  const TGridFill fill(fFillingGrid);
  // Cells are written as empty texts instead of being removed, because a table cell without an
  // item is editable by default, while SetGridCell gives it the right flags.
  for (int c = 0; c < ProtocolRowLen; ++c) SetGridCell(k, c, std::u16string());
}

void TFormMain::SetGridRowCount(int32_t n) {
  // The cursor leaves the rows about to be cut off before they go. With n = 6 the widget keeps
  // rows 0 to 4, so a cursor on row 5 moves to row 4, and one on row 4 stays.
  if (StringGridCount->currentRow() + 1 >= n) StringGridCount->setCurrentCell(n - 2, StringGridCount->currentColumn());
  StringGridCount->setRowCount(n - 1);
}

int32_t TFormMain::FitGridRowCount() const {
  // The namespace is spelled out because this method hides the free function of the same name.
  return windows::FitGridRowCount(fRows.GetProtocolRowCount(GetFANoSelected()), false);
}

// Saves the cursor and the status label of the selected door so that they return when the door is
// shown again. The cell texts need no saving here, as GridItemChanged has already put them into
// the rows. It must run while the old door is still selected.
void TFormMain::CommitGridEdits() {
  fRows.SetFACount(FACount());
  const int fa = GetFANoSelected();
  if (fa < 1) return;
  fSelectedRow[fa] = StringGridCount->currentRow() + 1;
  fSelectedCol[fa] = StringGridCount->currentColumn();
  fStatus[fa] = LabelStatus ? LabelStatus->text().toStdU16String() : std::u16string();
  fColor[fa] = fLabelStatusColor;
}

void TFormMain::ShowSelectedFAProtocol() {
  fRows.SetFACount(FACount());
  const int fa = GetFANoSelected();
  if (fa < 1) {
    // No door: the grid shows nothing and takes no edit.
    StringGridCount->clearContents();
    return;
  }
  const int32_t count = fRows.GetProtocolRowCount(fa);
  StringGridCount->setUpdatesEnabled(false);
  // Offline the grid holds just the header and the protocol rows; otherwise room for the pending
  // row is needed as well. The count changes outside the signal blocker below, because the view
  // must learn of added and removed rows.
  SetGridRowCount(fOfflineMode ? count + 1 : FitGridRowCount());
  {
    // The whole door is filled without a signal per cell and announced once.
    const TGridFill fill(fFillingGrid);
    QAbstractItemModel* model = StringGridCount->model();
    {
      const QSignalBlocker quiet(model);
      for (int32_t k = 1; k <= count; ++k) ProtocolRowToGrid(k);
      if (!fOfflineMode) PendingRowToGrid();
      // Starts below the pending row, or below the last protocol row when offline, so that nothing
      // of the door shown before remains.
      for (int32_t k = fOfflineMode ? count + 1 : count + 2; k < GridRowCount(); ++k) ClearGridRow(k);
    }
    if (model->rowCount() > 0)
      emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, model->columnCount() - 1));
  }
  StringGridCount->setUpdatesEnabled(true);
  // Comes after the filling, because the choice of cell depends on the new row count.
  RestoreGridCell();
  if (LabelStatus) ShowStatusLabel(fStatus[fa], fColor[fa]);
}

// Refreshes the selected door from one row down and leaves the rows above untouched. When a door
// grows from 4 to 5 rows, a call with 5 writes the new row over the old pending row and puts the
// pending row into row 6.
void TFormMain::ShowSelectedFARowsFrom(int32_t from) {
  fRows.SetFACount(FACount());
  const int fa = GetFANoSelected();
  if (fa < 1) return;
  const int32_t count = fRows.GetProtocolRowCount(fa);
  const int32_t before = GridRowCount();
  SetGridRowCount(fOfflineMode ? count + 1 : FitGridRowCount());
  for (int32_t k = std::max(from, 1); k <= count; ++k) ProtocolRowToGrid(k);
  // The pending row is written at each call, since its place moves with the row count.
  if (!fOfflineMode) PendingRowToGrid();
  // Rows the grid grew by get their cells, which take no edit.
  for (int32_t k = std::max(before, fOfflineMode ? count + 1 : count + 2); k < GridRowCount(); ++k) ClearGridRow(k);
  RestoreGridCell();
  if (LabelStatus) ShowStatusLabel(fStatus[fa], fColor[fa]);
}

// Returns the cursor to the door's remembered cell, or to the nearest fallback. The column is
// tried first, on row 1 if no row is remembered, and gives way to the first editable one; then the
// row is tried with that column and gives way to row 1.
void TFormMain::RestoreGridCell() {
  const int fa = GetFANoSelected();
  if (fa < 1) return;
  int32_t col = fSelectedCol[fa];
  if (!StringGridCountSelectCell(fSelectedRow[fa] > 0 ? fSelectedRow[fa] : 1, col)) col = fFirstEditableGridCol;
  int32_t row = fSelectedRow[fa];
  if (!StringGridCountSelectCell(row, col)) row = 1;
  StringGridCount->setCurrentCell(GridRowToModelRow(row), col);
}

// Only remembers the cell; the cursor moves at the next RestoreGridCell. With 3 protocol rows it
// is row 4, the pending row. Door numbers outside the arrays are ignored.
void TFormMain::SetEditCellBelowLastRow(int faNo) {
  if (faNo < 1 || faNo > MaxFACount) return;
  fSelectedRow[faNo] = fRows.GetProtocolRowCount(faNo) + 1;
  fSelectedCol[faNo] = fFirstEditableGridCol;
}

void TFormMain::SetEditCellToFirstRow(int faNo) {
  if (faNo < 1 || faNo > MaxFACount) return;
  fSelectedRow[faNo] = 1;
  fSelectedCol[faNo] = fFirstEditableGridCol;
}

namespace {

bool IsTabKey(const QKeyEvent& key) { return key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab; }
// Shift+Tab can arrive as a Backtab key or as Tab with the shift modifier, so both are tested.
// Meaningful only for a key that IsTabKey accepts.
bool IsShiftTab(const QKeyEvent& key) {
  return key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier) != Qt::NoModifier;
}

} // namespace

// Handles a single Tab after fToSelectCurrentManualInCell was set: the flag is used up and the
// cursor goes to the last protocol row, not the pending one. With no rows it goes to row 1.
// Returning true keeps StringGridCountKeyDown from moving the cursor a second time.
bool TFormMain::StringGridCountKeyPress(const QKeyEvent& key) {
  if (!IsTabKey(key) || !fToSelectCurrentManualInCell) return false;
  fToSelectCurrentManualInCell = false;
  const int fa = GetFANoSelected();
  const int32_t row = std::max(fRows.GetProtocolRowCount(fa), 1);
  if (fa >= 1) {
    fSelectedRow[fa] = row;
    fSelectedCol[fa] = fFirstEditableGridCol;
  }
  // Leaving the cell commits and closes its editor.
  StringGridCount->setCurrentCell(GridRowToModelRow(row), fFirstEditableGridCol);
  return true;
}

bool TFormMain::StringGridCountKeyDown(const QKeyEvent& key) {
  if (!IsTabKey(key)) return false;
  const int col = StringGridCount->currentColumn();
  // Forward Tab has no further column to go to from the remarks, so the cell stays current and its
  // editor is opened.
  if (!IsShiftTab(key) && col == RemarksCol) {
    if (QTableWidgetItem* item = StringGridCount->currentItem()) StringGridCount->editItem(item);
    return true;
  }
  // The grid's own Tab: to the neighbouring cell of the row that takes an edit; the protected
  // columns are never entered and the focus stays in the grid.
  const int32_t row = ModelRowToGridRow(StringGridCount->currentRow());
  const int step = IsShiftTab(key) ? -1 : 1;
  // Walks to the row's edge, skipping cells that cannot be selected. If none is found the cursor
  // stays, yet the key still counts as handled.
  for (int c = col + step; c >= 0 && c < ProtocolRowLen; c += step)
    if (StringGridCountSelectCell(row, c)) {
      StringGridCount->setCurrentCell(StringGridCount->currentRow(), c);
      break;
    }
  return true;
}

bool TFormMain::CountGridEventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGridCount->viewport() && event->type() == QEvent::Resize) {
    StretchRemarksColumn();
    // The viewport must still process its own resize, so the event is passed on.
    return false;
  }
  // A cell that takes no edit cannot be selected either: a click on it or an arrow key towards it
  // leaves the cursor where it is.
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      watched == StringGridCount->viewport()) {
    const QModelIndex index = StringGridCount->indexAt(static_cast<const QMouseEvent*>(event)->position().toPoint());
    // A click on the empty area has no valid index and is let through.
    return index.isValid() && !StringGridCountSelectCell(ModelRowToGridRow(index.row()), index.column());
  }
  if (event->type() != QEvent::KeyPress) return false;
  // The grid itself or its in-place editor.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || (widget != StringGridCount && !StringGridCount->isAncestorOf(widget))) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  // Arrow keys may carry the keypad modifier, which is therefore masked out. Only keys sent to the
  // grid itself are checked; in an open editor the arrows move the text cursor.
  if (widget == StringGridCount && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    const int dRow = key.key() == Qt::Key_Up ? -1 : key.key() == Qt::Key_Down ? 1 : 0;
    const int dCol = key.key() == Qt::Key_Left ? -1 : key.key() == Qt::Key_Right ? 1 : 0;
    if ((dRow != 0 || dCol != 0) &&
        !StringGridCountSelectCell(ModelRowToGridRow(StringGridCount->currentRow()) + dRow,
                                   StringGridCount->currentColumn() + dCol))
      return true;
  }
  // The order matters: the one-time jump gets the Tab before the ordinary step does.
  return StringGridCountKeyPress(key) || StringGridCountKeyDown(key);
}

void TFormMain::TrackBarFontChange() {
  if (!StringGridCount->isEnabled() || GetFANoSelected() < 1) return;
  fGridFontSize = GridFontSize(TrackBarFont->value());
  QFont font = StringGridCount->font();
  font.setPointSize(fGridFontSize);
  StringGridCount->setFont(font);
  StringGridCount->horizontalHeader()->setFont(font);
  // Row height follows the font with 6 pixels to spare, so a font 20 pixels high gives rows of 26.
  const int height = QFontMetrics(font).height() + 6;
  StringGridCount->verticalHeader()->setDefaultSectionSize(height);
  FitGridColumns();
  RestoreGridCell();
  StringGridCount->setFocus();
}

void TFormMain::SelectDoorPosition(int position) {
  // Must come before the panels are rebuilt, because it stores the cursor and status under the
  // door selected until now.
  CommitGridEdits();
  // A page left open by an earlier ride with more doors would show none of this ride's doors.
  if (fFANoOffsGUI >= FACount()) fFANoOffsGUI = 0;
  RebuildDoorPanels(position);
  ShowSelectedFAProtocol();
}

void TFormMain::UpdateStatisticsOfFA(int faNo) {
  // Also brings the row store to the current door count, which the statistics are then given.
  CommitGridEdits();
  fStatistics.UpdateStatistics(fRows, FACount(), static_cast<uint8_t>(faNo), fExpertMode);
}

void TFormMain::CalculateStatisticsAndUpdateWindow(int faNo) {
  UpdateStatisticsOfFA(faNo);
  if (FormStatistics) {
    FormStatistics->SetFANoSelected(static_cast<uint8_t>(faNo));
    FormStatistics->UpdateStatisticsControls();
  }
}

void TFormMain::ButtonStatisticsClick() {
  // The figures are calculated before the dialog opens, since the modal call returns only when it
  // is closed.
  CalculateStatisticsAndUpdateWindow(0);
  if (FormStatistics) ShowModal(*FormStatistics);
}

void TFormMain::ButtonMetadataClick() {
  if (FormMetadata) ShowModal(*FormMetadata);
}

} // namespace pendlor::windows
