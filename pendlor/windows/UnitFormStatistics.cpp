/*
 * Shows the main window's statistics model for all doors or for one door. The selection is a
 * function-area number, 0 for the total, beside a page offset that moves in steps of four;
 * together they decide which door each panel stands for. A click or function key ends in
 * SelectPanelAndUpdate, which marks the panel, passes the number to the main window and then
 * refills grids and labels from the model. The constructor takes headers and column widths from
 * the main window's count grid, so that grid should exist by then.
 */
#include "pendlor/windows/UnitFormStatistics.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/windows/StatisticsModel.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/WindowColors.h"
#include "pendlor/windows/WindowLanguage.h"
#include "pendlor/windows/WindowLayout.h"

namespace pendlor::windows {

TFormStatistics* FormStatistics = nullptr;

namespace {

constexpr uint32_t PanelSelectedColor = 0xC56A31;
constexpr uint32_t DiffBackgroundColor = 0xC0FFFF;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The colour of a SignColor value; the window text colour comes from the palette.
QColor SignQColor(int32_t value, const QPalette& palette) {
  const uint32_t color = SignColor(value);
  return color == clWindowText ? palette.color(QPalette::Text) : TColorToQColor(color);
}

} // namespace

// The base class draws the cell first, and only a whole number other than 0 is then painted over.
// An empty cell, a text or "0" keeps the ordinary look.
void TStatisticsDiffDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  int32_t value = 0;
  if (!foundation::TryStrToIntWhole(index.data().toString().toStdU16String(), value) || value == 0) return;
  painter->save();
  // The fill hides the unsigned number just drawn by the base class; without it the two texts
  // would overlap. It also covers the selection colour in these cells.
  painter->fillRect(option.rect, TColorToQColor(DiffBackgroundColor));
  painter->setPen(SignQColor(value, option.palette));
  painter->setFont(option.font);
  painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Q(IntToSignedStr(value)));
  painter->restore();
}

TFormStatistics::TFormStatistics(TFormMain& main, QWidget* parent) : QDialog(parent), fMain(main) {
  setObjectName(QStringLiteral("FormStatistics"));
  setWindowTitle(QStringLiteral("Statistical evaluation"));
  TStatisticsModel& model = fMain.Statistics();
  // Hands over the model's messages before UpdateDoorPanels, at the end of the constructor, takes
  // the door names from them.
  foundation::LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &model.Msgs());
  const foundation::TMsgs& msgs = model.Msgs();

  auto* layout = new QVBoxLayout(this);
  auto* doors = new QHBoxLayout;
  for (int b = 0; b < 5; ++b) {
    PanelDoor[b] = new QFrame(this);
    PanelDoor[b]->setObjectName(QStringLiteral("PanelDoor%1").arg(b));
    PanelDoor[b]->setFrameShape(QFrame::Panel);
    PanelDoor[b]->setAutoFillBackground(true);
    // Panel and label both carry the panel number, because either may receive the click;
    // eventFilter reads it back from this property.
    PanelDoor[b]->setProperty("Tag", b);
    auto* panelLayout = new QHBoxLayout(PanelDoor[b]);
    LabelDoor[b] = new QLabel(b == 0 ? QStringLiteral("Total result") : QString(), PanelDoor[b]);
    LabelDoor[b]->setObjectName(QStringLiteral("LabelDoor%1").arg(b));
    LabelDoor[b]->setAlignment(Qt::AlignCenter);
    LabelDoor[b]->setProperty("Tag", b);
    panelLayout->addWidget(LabelDoor[b]);
    // The loop at the end of the constructor installs the same filter on every child again. Qt
    // then only moves it to the front, so an event still passes through it once.
    PanelDoor[b]->installEventFilter(this);
    LabelDoor[b]->installEventFilter(this);
    doors->addWidget(PanelDoor[b]);
  }
  layout->addLayout(doors);

  StringGridStats = new QTableWidget(1, StatisticsColCount, this);
  StringGridStats->setObjectName(QStringLiteral("StringGridStats"));
  StringGridStats->verticalHeader()->hide();
  StringGridStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridStats->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Headers stay empty where the count grid is absent, has fewer than ten columns or has no header
  // item.
  std::array<std::u16string, 10> countHeaders;
  for (int c = 0; c < 10 && fMain.StringGridCount && c < fMain.StringGridCount->columnCount(); ++c)
    if (QTableWidgetItem* item = fMain.StringGridCount->horizontalHeaderItem(c))
      countHeaders[static_cast<size_t>(c)] = item->text().toStdU16String();
  model.CopyGridHeaders(countHeaders);
  QStringList headers;
  for (const std::u16string& h : model.GridHeaders()) headers << Q(h);
  StringGridStats->setHorizontalHeaderLabels(headers);
  // Entry c names the count grid's column whose width column c takes over here: column 2 is as
  // wide as column 5 there, column 5 as wide as column 8.
  constexpr int countColumns[6] = {0, 1, 5, 6, 7, 8};
  for (int c = 0; c < 6; ++c)
    if (fMain.StringGridCount) StringGridStats->setColumnWidth(c, fMain.StringGridCount->columnWidth(countColumns[c]));
  for (int c = 6; c < 10; ++c) StringGridStats->setColumnWidth(c, c == 9 ? 51 : 50);
  // Wide enough for the headers and the usual counts, and the window wide enough for all columns.
  const std::u16string number = u"-999";
  const std::u16string samples[StatisticsColCount] = {u"999",  foundation::SignalFileBaseName(1, 99999) + u".uff",
                                                      number, number, number, number, number, number, number, number};
  // The widths have to be settled here, because the sum labels below copy them once.
  FitGridColumnsToTexts(*StringGridStats, samples);
  KeepGridAsWideAsItsColumns(*StringGridStats);
  // One delegate serves both difference columns. The grid is its parent and deletes it; setting it
  // for a column does not transfer ownership.
  auto* delegate = new TStatisticsDiffDelegate(StringGridStats);
  StringGridStats->setItemDelegateForColumn(6, delegate);
  StringGridStats->setItemDelegateForColumn(7, delegate);
  layout->addWidget(StringGridStats, 1);

  // Each sum stands under its column.
  auto* sums = new QHBoxLayout;
  sums->setSpacing(0);
  QLabel* sumsTitle = NewLabel(this, "LabelSums", QStringLiteral("Sums"));
  // The title spans the grid's frame and the first two columns, so the first sum starts exactly at
  // column 2.
  sumsTitle->setFixedWidth(StringGridStats->frameWidth() + StringGridStats->columnWidth(0) + StringGridStats->columnWidth(1));
  sums->addWidget(sumsTitle);
  LabelSumTavoIn = NewLabel(this, "LabelSumTavoIn");
  LabelSumTavoOut = NewLabel(this, "LabelSumTavoOut");
  LabelSumManuIn = NewLabel(this, "LabelSumManuIn");
  LabelSumManuOut = NewLabel(this, "LabelSumManuOut");
  LabelSumDiffIn = NewLabel(this, "LabelSumDiffIn");
  LabelSumDiffOut = NewLabel(this, "LabelSumDiffOut");
  LabelSumAbsIn = NewLabel(this, "LabelSumAbsIn");
  LabelSumAbsOut = NewLabel(this, "LabelSumAbsOut");
  // The labels must be added in the order of the grid's columns 2 to 9, since the next loop finds
  // them by position.
  for (QLabel* label : {LabelSumTavoIn, LabelSumTavoOut, LabelSumManuIn, LabelSumManuOut, LabelSumDiffIn,
                        LabelSumDiffOut, LabelSumAbsIn, LabelSumAbsOut})
    sums->addWidget(label);
  for (int c = 2; c < StatisticsColCount; ++c) {
    // Item 0 of the row is the title, so column c has its label at item c - 1: column 2 takes the
    // first sum at item 1, column 9 the eighth at item 8.
    QLabel* label = static_cast<QLabel*>(sums->itemAt(c - 1)->widget());
    label->setFixedWidth(StringGridStats->columnWidth(c));
    label->setIndent(2);
  }
  sums->addStretch(1);
  layout->addLayout(sums);

  StringGridErrors = new QTableWidget(3, 4, this);
  StringGridErrors->setObjectName(QStringLiteral("StringGridErrors"));
  StringGridErrors->horizontalHeader()->hide();
  StringGridErrors->verticalHeader()->hide();
  StringGridErrors->setEditTriggers(QAbstractItemView::NoEditTriggers);
  constexpr int errorWidths[4] = {75, 59, 59, 59};
  std::u16string errorSamples[4];
  for (int c = 0; c < 4; ++c) {
    StringGridErrors->setColumnWidth(c, errorWidths[c]);
    // A column is as wide as its captions and a percentage.
    errorSamples[c] = c == 0 ? u"" : u"-100.0 %";
    for (int r = 0; r < 3; ++r) {
      const std::u16string cell = model.ErrorGridCell(c, r);
      // The longest text is chosen by its number of characters; the fit below then works with that
      // sample.
      if (cell.size() > errorSamples[c].size()) errorSamples[c] = cell;
      StringGridErrors->setItem(r, c, new QTableWidgetItem(Q(cell)));
    }
  }
  FitGridColumnsToTexts(*StringGridErrors, errorSamples);
  int errorsWidth = 2 * StringGridErrors->frameWidth();
  for (int c = 0; c < 4; ++c) errorsWidth += StringGridErrors->columnWidth(c);
  StringGridErrors->setFixedWidth(errorsWidth);
  // The rows are cut down only after all three were measured, so the column widths do not depend
  // on the mode. Cells of a dropped row are deleted, which is why UpdateStatisticsControls checks
  // the row count before it writes to row 2.
  StringGridErrors->setRowCount(TStatisticsModel::ErrorGridRowCount(fMain.ExpertMode()));
  // Width and height are fixed to the sum of the cells plus the frame on both sides, so the small
  // grid needs no scroll bars.
  int height = 2 * StringGridErrors->frameWidth();
  for (int r = 0; r < StringGridErrors->rowCount(); ++r) height += StringGridErrors->rowHeight(r);
  StringGridErrors->setFixedHeight(height);
  layout->addWidget(StringGridErrors);

  auto* base = new QGridLayout;
  base->addWidget(NewLabel(this, "LabelPassengerErrorTitle", QStringLiteral("Passenger error:")), 0, 0);
  LabelPassengerError = NewLabel(this, "LabelPassengerError");
  base->addWidget(LabelPassengerError, 0, 1);
  base->addWidget(NewLabel(this, "LabelStatisticalBase", QStringLiteral("Statistical base:")), 1, 0);
  LabelPassengerCount = NewLabel(this, "LabelPassengerCount");
  LabelSignalFileCount = NewLabel(this, "LabelSignalFileCount");
  LabelErrorFreeCount = NewLabel(this, "LabelErrorFreeCount");
  base->addWidget(LabelPassengerCount, 1, 1);
  base->addWidget(LabelSignalFileCount, 1, 2);
  base->addWidget(LabelErrorFreeCount, 1, 3);
  layout->addLayout(base);

  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
  connect(ButtonOk, &QPushButton::clicked, this, [this] { done(1); });
  // Key preview: the window sees the keys before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  (void)msgs;
  UpdateDoorPanels();
}

void TFormStatistics::UpdateStatistics(uint8_t faNoSelected) { fMain.UpdateStatisticsOfFA(faNoSelected); }

// Moves only the selection and the highlight. The figures stay as they are until UpdateStatistics
// and UpdateStatisticsControls are called.
void TFormStatistics::SetFANoSelected(uint8_t faNo) {
  // The selected door, and the four panels' page that shows it.
  fFANoSelected = faNo > fMain.FACount() ? 0 : faNo;
  // Door 9 goes from offset 0 to 4 and then to 8, where the difference is 1, so it is shown on
  // panel 1. Door 4 stays on the first page, because 4 is not greater than 4.
  fFANoOffsGUI = 0;
  while (fFANoSelected - fFANoOffsGUI > 4) fFANoOffsGUI = static_cast<uint8_t>(fFANoOffsGUI + 4);
  UpdateDoorPanels();
}

int32_t TFormStatistics::GetStatisticsRowCount() const { return fMain.Statistics().StatisticsRowCount(); }

std::u16string TFormStatistics::GetStatisticCell(int colIdx, int rowIdx) const {
  return fMain.Statistics().GetStatisticCell(colIdx, rowIdx);
}

// Only displays what the model holds at the moment, so the model has to be brought up to date
// first.
void TFormStatistics::UpdateStatisticsControls() {
  const TStatisticsModel& model = fMain.Statistics();
  const foundation::TMsgs& msgs = model.Msgs();
  const bool expert = fMain.ExpertMode();
  // Drops the rows of the previous door but keeps one blank row, so the grid is not bare when
  // there are no statistics. The loop then adds a row whenever the model has more.
  StringGridStats->setRowCount(1);
  for (int c = 0; c < StatisticsColCount; ++c) StringGridStats->setItem(0, c, new QTableWidgetItem);
  for (int i = 0; i < model.StatisticsRowCount(); ++i) {
    if (i >= StringGridStats->rowCount()) StringGridStats->setRowCount(i + 1);
    for (int c = 0; c < StatisticsColCount; ++c)
      StringGridStats->setItem(i, c, new QTableWidgetItem(Q(model.GetStatisticCell(c, i))));
  }
  // Message 10 is used for exactly one file and message 11 for any other number, 0 included.
  LabelSignalFileCount->setText(QString::number(model.ValidStatRows()) +
                                Q(msgs.GetMsg(model.ValidStatRows() == 1 ? 10 : 11)));
  LabelErrorFreeCount->setText(expert ? QString::number(model.ErrorFreeCount()) + Q(msgs.GetMsg(13)) : QString());
  LabelSumTavoIn->setText(Q(model.SumTavoInStr));
  LabelSumTavoOut->setText(Q(model.SumTavoOutStr));
  LabelSumManuIn->setText(Q(model.SumManuInStr));
  LabelSumManuOut->setText(Q(model.SumManuOutStr));
  LabelSumDiffIn->setText(Q(model.SumDiffInStr));
  LabelSumDiffOut->setText(Q(model.SumDiffOutStr));
  LabelSumAbsIn->setText(Q(model.SumAbsInStr));
  LabelSumAbsOut->setText(Q(model.SumAbsOutStr));
  const QPalette palette = this->palette();
  // The colour is set each time, also for the plain case, so a label coloured by an earlier door
  // returns to the window's own text colour.
  for (auto [label, color] : {std::pair{LabelSumDiffIn, model.SumDiffInColor()}, std::pair{LabelSumDiffOut, model.SumDiffOutColor()}}) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color == clWindowText ? palette.color(QPalette::WindowText) : TColorToQColor(color));
    label->setPalette(p);
  }
  // The order in, out, total matches the grid's columns 1 to 3. Column 0 keeps the captions set in
  // the constructor.
  const std::u16string* balanced[3] = {&model.BalancedErrorInStr, &model.BalancedErrorOutStr, &model.BalancedErrorStr};
  const std::u16string* unbalanced[3] = {&model.UnbalancedErrorInStr, &model.UnbalancedErrorOutStr,
                                         &model.UnbalancedErrorStr};
  for (int c = 1; c <= 3; ++c) {
    StringGridErrors->item(1, c)->setText(Q(*balanced[c - 1]));
    if (expert && StringGridErrors->rowCount() > 2) StringGridErrors->item(2, c)->setText(Q(*unbalanced[c - 1]));
  }
  LabelPassengerError->setText(Q(model.PassengerErrorStr));
  LabelPassengerCount->setText(QString::number(model.SumManu()) + Q(msgs.GetMsg(12)));
}

void TFormStatistics::UpdateDoorPanels() {
  const foundation::TMsgs& msgs = fMain.Statistics().Msgs();
  // With 6 function areas and offset 4 this gives 2: panels 1 and 2 stand for doors 5 and 6,
  // panels 3 and 4 are disabled.
  const int inUse = std::min(static_cast<int>(fMain.FACount()) - fFANoOffsGUI, 4);
  // Turns the door number into a panel number: door 6 at offset 4 is panel 2. The total is panel 0
  // on whatever page.
  const int selected = fFANoSelected == 0 ? 0 : fFANoSelected - fFANoOffsGUI;
  const QPalette base = palette();
  for (int b = 0; b < 5; ++b) {
    // Door names start at message 14, so offset 4 and panel 1 give message 18. Panel 0 is left out
    // because it keeps its fixed caption, and message 13 belongs to the error-free count.
    if (b >= 1) LabelDoor[b]->setText(Q(msgs.GetMsg(13 + fFANoOffsGUI + b)));
    const bool used = b == 0 || b <= inUse;
    QPalette panel = PanelDoor[b]->palette();
    QPalette label = LabelDoor[b]->palette();
    if (b == selected && used) {
      panel.setColor(QPalette::Window, TColorToQColor(PanelSelectedColor));
      label.setColor(QPalette::WindowText, Qt::white);
    } else {
      // The window's own colours are put back, which clears the highlight of the panel selected
      // before.
      panel.setColor(QPalette::Window, base.color(QPalette::Window));
      label.setColor(QPalette::WindowText, base.color(QPalette::WindowText));
    }
    PanelDoor[b]->setPalette(panel);
    LabelDoor[b]->setPalette(label);
    PanelDoor[b]->setEnabled(used);
    LabelDoor[b]->setEnabled(used);
  }
}

// The order matters: the new selection is stored first, the main window gets it next, and the
// controls read the model last.
void TFormStatistics::SelectPanelAndUpdate(int panel) {
  if (panel == 0) {
    // Choosing the total also turns back to the first page.
    fFANoOffsGUI = 0;
    fFANoSelected = 0;
  } else {
    fFANoSelected = static_cast<uint8_t>(fFANoOffsGUI + panel);
  }
  UpdateDoorPanels();
  UpdateStatistics(fFANoSelected);
  UpdateStatisticsControls();
}

void TFormStatistics::PanelDoorClick(int panel) {
  // The function keys arrive here as well, and a disabled panel does not hold them back, so unused
  // panels are refused explicitly.
  if (panel < 0 || panel > 4 || !PanelDoor[static_cast<size_t>(panel)]->isEnabled()) return;
  SelectPanelAndUpdate(panel);
}

bool TFormStatistics::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const QVariant tag = watched->property("Tag");
    // A panel has the window as its parent, a label has it as its grandparent; both lead to the
    // same panel number.
    if (tag.isValid() && (watched->parent() == this || watched->parent()->parent() == this)) {
      PanelDoorClick(tag.toInt());
      // Consuming the event keeps a click on a label from going on to its panel and selecting the
      // door twice.
      return true;
    }
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Only Shift, Ctrl and Alt count, so another modifier, such as the keypad flag, does not spoil
  // the comparisons below.
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key->key() == Qt::Key_T && mods == (Qt::ControlModifier | Qt::AltModifier)) {
    SelectPanelAndUpdate(0);
    return true;
  }
  if (mods != Qt::NoModifier) return QDialog::eventFilter(watched, event);
  switch (key->key()) {
  case Qt::Key_F1:
  case Qt::Key_F2:
  case Qt::Key_F3:
  case Qt::Key_F4:
    // F1 to F4 have consecutive key codes, so F3 gives panel 3. The key is consumed even when that
    // panel is unused.
    PanelDoorClick(key->key() - Qt::Key_F1 + 1);
    return true;
  case Qt::Key_F5:
    // Turns the page only if doors remain beyond it: with 9 doors and offset 4, 5 are left and the
    // offset becomes 8; with 8 doors, 4 are left and the page stays. The new page opens with its
    // first door selected.
    if (fMain.FACount() - fFANoOffsGUI > 4) {
      fFANoOffsGUI = static_cast<uint8_t>(fFANoOffsGUI + 4);
      SelectPanelAndUpdate(1);
    }
    return true;
  case Qt::Key_F6:
    if (fFANoOffsGUI > 0) {
      // The offset is always a multiple of four, so above 0 it is at least 4 and the subtraction
      // cannot wrap.
      fFANoOffsGUI = static_cast<uint8_t>(fFANoOffsGUI - 4);
      SelectPanelAndUpdate(1);
    }
    return true;
  default:
    return QDialog::eventFilter(watched, event);
  }
}

// Centring is repeated whenever the window is shown, so a position the user dragged it to is not
// kept.
void TFormStatistics::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOverMain();
}

void TFormStatistics::CenterOverMain() {
  // Frame sizes are used so that the title bars count too. A main window at left 100, 1000 wide,
  // and a dialog 601 wide give 100 + 399 / 2 = 299.
  const QRect main = fMain.frameGeometry();
  // Integer division truncates toward zero, as the form's own centring does.
  move(main.left() + (main.width() - frameGeometry().width()) / 2,
       main.top() + (main.height() - frameGeometry().height()) / 2);
}

} // namespace pendlor::windows
