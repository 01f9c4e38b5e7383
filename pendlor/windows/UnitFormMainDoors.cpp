// The door panels of the main window: four doors of the current page, the selection of the door
// whose rows the count grid shows, paging through more than four function areas, the keys of the
// window's key preview and the door control of the sensors.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/windows/LMDShapeButton.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/WindowColors.h"

namespace pendlor::windows {

using namespace foundation;

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

constexpr uint32_t DoorPanelSelectedColor = 12937777; // $C56A31
constexpr uint32_t DoorOpenColor = 0x8000;
constexpr uint32_t DoorClosedColor = 255;

// The signal display's grid: each cell drawn by the window.
class TDrawGrid : public QWidget {
public:
  TDrawGrid(QWidget* parent, std::vector<int> colWidths, int rowCount, int rowHeight,
            std::function<void(QPainter&, int, int, const QRect&)> drawCell)
      : QWidget(parent), fColWidths(std::move(colWidths)), fRowCount(rowCount), fRowHeight(rowHeight),
        fDrawCell(std::move(drawCell)) {
    FitSize();
    setAutoFillBackground(true);
    QPalette p = palette();
    // The automatic fill uses the Window role by default, so that role is given the Base colour to
    // make the cells look like those of a list.
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
  }

  // Widens the column to the width given, never narrows it.
  void WidenColumn(int col, int width) {
    // at() throws std::out_of_range for a column that does not exist.
    int& w = fColWidths.at(static_cast<size_t>(col));
    w = std::max(w, width);
    FitSize();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    int y = 1;
    // A row takes its height plus one pixel for the line below it: with a height of 17 the rows
    // start at y = 1, 19, 37.
    for (int row = 0; row < fRowCount; ++row, y += fRowHeight + 1) {
      int x = 1;
      for (int col = 0; col < static_cast<int>(fColWidths.size()); ++col) {
        const QRect cell(x, y, fColWidths[static_cast<size_t>(col)], fRowHeight);
        // The fixed row has the button face.
        if (row == 0) painter.fillRect(cell, palette().color(QPalette::Button));
        // Saved and restored around the callback, so that neither the clip nor a pen or font set
        // by it reaches the grid lines and the next cell.
        painter.save();
        painter.setClipRect(cell);
        fDrawCell(painter, col, row, cell);
        painter.restore();
        // Steps over the cell and its line: a first cell of width 31 covers x = 1 to 31, the line
        // is drawn at 32 and the next cell starts at 33.
        x += cell.width() + 1;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(x - 1, y, x - 1, y + fRowHeight);
      }
      painter.drawLine(1, y + fRowHeight, width() - 2, y + fRowHeight);
    }
  }

private:
  // Has to follow the same sums as paintEvent: one pixel of frame, then each column and row with
  // its line. Widths of 31 and 107 with 23 rows of 17 give 141 by 415 pixels.
  void FitSize() {
    int width = 1;
    for (int w : fColWidths) width += w + 1;
    setFixedSize(width, 1 + fRowCount * (fRowHeight + 1));
  }

  std::vector<int> fColWidths;
  int fRowCount, fRowHeight;
  std::function<void(QPainter&, int, int, const QRect&)> fDrawCell;
};

} // namespace

// ---- Controls ------------------------------------------------------------------------------------

void TFormMain::BindDoorPanels() {
  // Positions on the window count from 1 to 4, the control arrays from 0. The handlers capture the
  // position and not a function area, so they stay right when the page changes.
  for (int n = 1; n <= 4; ++n) {
    const size_t i = static_cast<size_t>(n - 1);
    // The frame and its labels select the door; the shape buttons below it set its state.
    for (QLabel* label : {LabelDoor[i], LabelEC[i], LabelFA[i]}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<TLMDShapeButton*>(LMDShapeButtonDoorO[i])->SetDownColor(TColorToQColor(DoorOpenColor));
    static_cast<TLMDShapeButton*>(LMDShapeButtonDoorC[i])->SetDownColor(TColorToQColor(DoorClosedColor));
    connect(LMDShapeButtonDoorO[i], &QPushButton::clicked, this, [this, n] { LMDShapeButtonDoorOpenClick(n); });
    connect(LMDShapeButtonDoorC[i], &QPushButton::clicked, this, [this, n] { LMDShapeButtonDoorCloseClick(n); });
  }
  // Key preview: the window sees every key of its controls before they do, and the clicks on the
  // panels and their labels.
  qApp->installEventFilter(this);
}

// Needs the grid that BuildSignalDisplayAndDoorTimers creates, since the cast is unchecked.
// Columns only grow, so shorter texts set later leave the width as it is.
void TFormMain::FitSignalDisplayToTexts() {
  // The headers are drawn 2 pixels in from the cell's corner.
  auto* grid = static_cast<TDrawGrid*>(DrawGridSignalDisplay);
  const QFontMetrics metrics = grid->fontMetrics();
  // Messages 19 and 20 are the headers that DrawGridSignalDisplayDrawCell draws. A header 40
  // pixels wide needs 44, which widens the first column from 31.
  for (int col = 0; col < 2; ++col) grid->WidenColumn(col, 2 + metrics.horizontalAdvance(Q(fMsgs.GetMsg(19 + col))) + 2);
}

void TFormMain::BuildSignalDisplayAndDoorTimers() {
  // One header row and 22 rows below it. The grid knows nothing of the signals; it calls back into
  // the window for the content of each cell.
  DrawGridSignalDisplay = new TDrawGrid(PanelSignalDisplay, {31, 107}, 23, 17,
                                        [this](QPainter& painter, int col, int row, const QRect& rect) {
                                          DrawGridSignalDisplayDrawCell(painter, col, row, rect);
                                        });
  DrawGridSignalDisplay->setObjectName(QStringLiteral("DrawGridSignalDisplay"));
  PanelSignalDisplay->layout()->addWidget(DrawGridSignalDisplay);
  // The box is enabled only while an analyzer ride runs.
  CheckBoxSignalDisplay->setEnabled(false);
  connect(CheckBoxSignalDisplay, &QCheckBox::toggled, this, &TFormMain::CheckBoxSignalDisplayClick);
  connect(TimerSignalDisplay, &QTimer::timeout, this, &TFormMain::TimerSignalDisplayTimer);
  connect(TimerControl, &QTimer::timeout, this, &TFormMain::TimerControlTimer);
}

// ---- The panels ----------------------------------------------------------------------------------

void TFormMain::EnableDoorPanel(int position, bool enabled) {
  if (position < 1 || position > 4) return;
  const size_t i = static_cast<size_t>(position - 1);
  for (QWidget* w : {PanelDoor[i], static_cast<QWidget*>(LabelDoor[i]), static_cast<QWidget*>(LabelEC[i]),
                     static_cast<QWidget*>(LabelFA[i])})
    w->setEnabled(enabled);
  // The state buttons follow fDoorStateControl and not the argument: without door control they
  // stay disabled on a panel in use as well.
  LMDShapeButtonDoorO[i]->setEnabled(fDoorStateControl);
  LMDShapeButtonDoorC[i]->setEnabled(fDoorStateControl);
}

// Redraws one panel from the current page and state; it does not change fFANoGUISelected.
// EnableDoorPanel has to run first, because the enabled state decides whether values and selection
// colours appear.
void TFormMain::UpdateDoorPanel(int position, TDoorPanelLook look) {
  if (position < 1 || position > 4) return;
  const bool selected = look == TDoorPanelLook::Selected;
  const size_t i = static_cast<size_t>(position - 1);
  const int fa = GetFANo(position);
  LabelDoor[i]->setText(Q(fMsgs.GetMsg(149 + fa)));
  // The values only while the panel is enabled, each only when it is set.
  const bool enabled = PanelDoor[i]->isEnabledTo(PanelDoor[i]->parentWidget());
  // Offline the layout comes from fTavoTesselPlr, otherwise from the ini settings. It decides
  // whether the second label shows the element combination's name or the sensor count.
  const bool analyzerLayout = fOfflineMode ? !fTavoTesselPlr : !TavoIni->TAVOTessel;
  std::u16string ec, faText = fMsgs.GetMsg(18);
  if (analyzerLayout) {
    ec = fMsgs.GetMsg(17);
    // Testing enabled first also keeps the per-area arrays from being read for a position that has
    // no function area on this page.
    if (enabled && !fElemCombNames[static_cast<size_t>(fa)].empty()) ec += fElemCombNames[static_cast<size_t>(fa)];
  } else {
    ec = fMsgs.GetMsg(89);
    if (enabled && fFASenCnts[static_cast<size_t>(fa)] != 0) ec += IntToStr(fFASenCnts[static_cast<size_t>(fa)]);
  }
  if (enabled && fFAAddrs[static_cast<size_t>(fa)] >= 1) faText += IntToStr(fFAAddrs[static_cast<size_t>(fa)]);
  LabelEC[i]->setText(Q(ec));
  LabelFA[i]->setText(Q(faText));
  // The window's own colours for every state, so that a disabled panel looks disabled; the
  // selection's colours only where the panel is enabled.
  QPalette panelPalette = palette();
  QPalette labelPalette = palette();
  if (selected && enabled)
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      panelPalette.setColor(group, QPalette::Window, TColorToQColor(DoorPanelSelectedColor));
      labelPalette.setColor(group, QPalette::WindowText, Qt::white);
    }
  PanelDoor[i]->setPalette(panelPalette);
  for (QLabel* label : {LabelDoor[i], LabelEC[i], LabelFA[i]}) label->setPalette(labelPalette);
  UpdateDoorButtons(position);
}

void TFormMain::UpdateDoorButtons(int position) {
  if (position < 1 || position > 4) return;
  const size_t i = static_cast<size_t>(position - 1);
  const bool open = DoorOpen(GetFANo(position));
  auto* openButton = static_cast<TLMDShapeButton*>(LMDShapeButtonDoorO[i]);
  auto* closeButton = static_cast<TLMDShapeButton*>(LMDShapeButtonDoorC[i]);
  if (fDoorStateControl) {
    // The pair acts as one group: the button of the door's state is pressed.
    openButton->setChecked(open);
    closeButton->setChecked(!open);
    // Only the button that would change the state explains itself; the pressed one gets an empty
    // tool tip.
    openButton->setToolTip(open ? QString() : Q(fMsgs.GetMsg(115)));
    closeButton->setToolTip(open ? Q(fMsgs.GetMsg(116)) : QString());
  } else {
    // Disabled, the buttons show the state in their disabled colour.
    const QColor shadow = palette().color(QPalette::Shadow);
    openButton->SetDisabledColor(open ? TColorToQColor(DoorOpenColor) : shadow);
    closeButton->SetDisabledColor(open ? shadow : TColorToQColor(DoorClosedColor));
  }
}

// Sets up all four panels for the current page, then selects one. With two areas in use, panels 1
// and 2 are enabled and 3 and 4 lose their values. Position 0 selects none, as UpdateDoorPanel
// ignores it.
void TFormMain::RebuildDoorPanels(int position) {
  const int inUse = FACountGUI();
  for (int p = 1; p <= 4; ++p) {
    EnableDoorPanel(p, p <= inUse);
    UpdateDoorPanel(p, TDoorPanelLook::Plain);
  }
  fFANoGUISelected = static_cast<uint8_t>(position);
  UpdateDoorPanel(position, TDoorPanelLook::Selected);
}

// Does not test whether the panel is enabled; the callers do so before. A click on the door
// already selected changes nothing, so a running grid edit is kept.
void TFormMain::DoorClick(int position) {
  if (position < 1 || position > 4 || position == fFANoGUISelected) return;
  if (fFANoGUISelected != 0) {
    // Committed before the selection changes, while the grid still stands for the door the edits
    // were made for.
    CommitGridEdits();
    UpdateDoorPanel(fFANoGUISelected, TDoorPanelLook::Plain);
  }
  fFANoGUISelected = static_cast<uint8_t>(position);
  UpdateDoorPanel(position, TDoorPanelLook::Selected);
  ShowSelectedFAProtocol();
  RefreshSelectedDoorView();
}

// Calls the two timer handlers directly, so that the new door's values appear at once and not with
// the next tick.
void TFormMain::RefreshSelectedDoorView() {
  TimerRecordingTimer();
  if (StringGridCount->isEnabled()) StringGridCount->setFocus();
  TimerSignalDisplayTimer();
}

// ---- Paging --------------------------------------------------------------------------------------

bool TFormMain::NextFAPage(uint8_t& offset) const {
  offset = fFANoOffsGUI;
  if (static_cast<int>(FACount()) - fFANoOffsGUI <= 4) return false;
  offset = static_cast<uint8_t>(fFANoOffsGUI + 4);
  return true;
}

bool TFormMain::PrevFAPage(uint8_t& offset) const {
  offset = fFANoOffsGUI;
  if (fFANoOffsGUI == 0) return false;
  // Relies on the offset being a multiple of 4: from 2 the subtraction would wrap to 254 in the
  // uint8_t.
  offset = static_cast<uint8_t>(fFANoOffsGUI - 4);
  return true;
}

void TFormMain::ChangeFAPage(uint8_t offset) {
  // Has to come before the offset changes, because the same panel position stands for another
  // function area afterwards.
  CommitGridEdits();
  fFANoOffsGUI = offset;
  // Position 1 is in use on each page NextFAPage leads to, since it requires more than four areas
  // from the old offset on.
  RebuildDoorPanels(1);
  ShowSelectedFAProtocol();
  RefreshSelectedDoorView();
}

// ---- Keys and clicks -----------------------------------------------------------------------------

bool TFormMain::FormKeyDown(const QKeyEvent& key) {
  if (IsLogWindowToggleKey(key)) {
    if (TFormZentLog* log = FormZentLog()) log->ToggleVisible();
    return true;
  }
  // Keys with a modifier pass through; otherwise Alt+F4 would select the fourth door instead of
  // closing the window.
  if ((key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::NoModifier) return false;
  uint8_t offset = 0;
  int32_t errorNo = 0;
  switch (key.key()) {
  case Qt::Key_F1:
  case Qt::Key_F2:
  case Qt::Key_F3:
  case Qt::Key_F4: {
    // Qt numbers the function keys in sequence, so F3 gives position 3.
    const int position = key.key() - Qt::Key_F1 + 1;
    if (PanelDoor[static_cast<size_t>(position - 1)]->isEnabled()) DoorClick(position);
    return true;
  }
  case Qt::Key_F5:
    if (NextFAPage(offset)) ChangeFAPage(offset);
    return true;
  case Qt::Key_F6:
    if (PrevFAPage(offset)) ChangeFAPage(offset);
    return true;
  case Qt::Key_F9:
    if (CheckBoxSignalDisplay->isEnabled()) CheckBoxSignalDisplay->toggle();
    return true;
  case Qt::Key_F10:
  case Qt::Key_F12:
    // The sensors report what they did; a failure changes nothing here.
    if (DoorStateControlActive()) {
      // Caught here because this runs inside an event filter, and Qt does not support exceptions
      // passing through its event handling.
      try {
        if (key.key() == Qt::Key_F10) (void)fTavo5Sys->SetAllDoorStatesToOpen(errorNo);
        else (void)fTavo5Sys->SetAllDoorStatesToClosed(errorNo);
      } catch (...) {
      }
    }
    return true;
  default:
    return false;
  }
}

bool TFormMain::DoorPanelsEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees the keys of other windows too; those, and
    // objects that are no widgets, are left alone.
    if (widget == nullptr || widget->window() != this) return false;
    return FormKeyDown(static_cast<const QKeyEvent&>(*event));
  }
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
  const QVariant tag = watched->property("Tag");
  if (!tag.isValid()) return false;
  const int position = tag.toInt();
  if (position < 1 || position > 4) return false;
  QWidget* panel = PanelDoor[static_cast<size_t>(position - 1)];
  // Other objects carry a "Tag" as well, so the number alone does not prove that the click belongs
  // to this panel.
  if (watched != panel && watched->parent() != panel) return false;
  // The door is selected on release of the left button. Presses and other buttons on the panel are
  // used up without an effect.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      panel->isEnabled())
    DoorClick(position);
  return true;
}

// ---- Door control --------------------------------------------------------------------------------

void TFormMain::LMDShapeButtonDoorOpenClick(int position) {
  int32_t errorNo = 0;
  if (DoorStateControlActive()) (void)fTavo5Sys->SetDoorStateToOpen(GetFANo(position), errorNo);
}

void TFormMain::LMDShapeButtonDoorCloseClick(int position) {
  int32_t errorNo = 0;
  if (DoorStateControlActive()) (void)fTavo5Sys->SetDoorStateToClosed(GetFANo(position), errorNo);
}

void TFormMain::TimerControlTimer() {
  // The counter stands still without sensors, so a cycle goes on from where it was.
  if (!fUseVantel || !fTavo5Sys) return;
  ++fControlCounter;
  int32_t errorNo = 0;
  // With a closing count of 5 and an opening count of 10, the fifth tick closes the doors, the
  // tenth opens them and the cycle starts again. A closing count above the opening one is not
  // reached.
  if (fControlCounter == fControlCounterDoorClosed && !fTavo5Sys->SetAllDoorStatesToClosed(errorNo))
    ShowInformationBox(u"SetAllDoorStatesToClosed: " + IntToHexMin(errorNo));
  if (fControlCounter == fControlCounterDoorOpened) {
    // Reset before the call, so that a failure to open does not stop the cycle.
    fControlCounter = 0;
    if (!fTavo5Sys->SetAllDoorStatesToOpen(errorNo)) ShowInformationBox(u"SetAllDoorStatesToOpen: " + IntToHexMin(errorNo));
  }
}

// ---- The signal display --------------------------------------------------------------------------

void TFormMain::CheckBoxSignalDisplayClick() {
  const bool visible = CheckBoxSignalDisplay->isChecked();
  PanelSignalDisplay->setVisible(visible);
  BevelSignalDisplay->setVisible(visible);
}

void TFormMain::TimerSignalDisplayTimer() {
  // update() only asks for a repaint; the values are read when paintEvent calls back for the
  // cells.
  if (!TavoIni->TAVOTessel && fUffRecording) DrawGridSignalDisplay->update();
}

void TFormMain::DrawGridSignalDisplayDrawCell(QPainter& painter, int col, int row, const QRect& rect) {
  if (row == 0) {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Q(fMsgs.GetMsg(col == 0 ? 19 : 20)));
    return;
  }
  // The elements' rows need the selected door's cycle table, which only analyzers have.
  const int fa = GetFANoSelected();
  // The range of fa is tested before it serves as an index. Cells stay blank when no door is
  // selected, the position is not in use or the area has no table.
  if (fFANoGUISelected < 1 || fFANoGUISelected > FACountGUI() || fa < 1 || fFACycleTabPtrs[static_cast<size_t>(fa)] == nullptr)
    return;
  DrawAnalyzerSignalCell(painter, fa, col, row, rect);
}

} // namespace pendlor::windows
