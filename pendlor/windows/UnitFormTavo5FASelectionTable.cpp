/*
 * Lets the user choose which sensor groups of the Vantel system take part. The first showing makes
 * sure the configured driver runs, reads its groups, applies the stored selection and fills one
 * row per sensor, with one check box per group. Ticking only recolours rows and recounts; done
 * turns the ticks into a flag per sensor, hands these to TTavo5Sys and stores them. The sensor
 * lists run in parallel, and the number in column 0 minus 1 is the index into them. In automatic
 * mode a timer ends the window in place of the user.
 */
#include "pendlor/windows/UnitFormTavo5FASelectionTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <map>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTableFile.h"
#include "pendlor/windows/WindowLanguage.h"
#include "pendlor/windows/WindowLayout.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::sensorbridge;
using foundation::TZentIniFile;

namespace {

constexpr int ColumnCount = 8;
// The columns are number, check box, product name, device number, URL, address, position within
// the group, and firmware. Numbers, check boxes and positions have no header text.
constexpr int ColumnWidths[ColumnCount] = {20, 20, 200, 100, 160, 100, 50, 200};

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// A small picture of ticked boxes for the select-all button.
QPixmap SelectAllGlyph() {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(1, 1, 13, 13);
  painter.setPen(QPen(QColor(0, 128, 0), 2));
  painter.drawLine(4, 8, 7, 11);
  painter.drawLine(7, 11, 12, 4);
  return glyph;
}

} // namespace

TFormTavo5FASelectionTable::TFormTavo5FASelectionTable(QWidget* owner, TTavo5Sys& tavo5Sys,
                                                       bool allFAAddrsUniqueRequired, bool assignTavo5SysData,
                                                       TFormTavo5FASelectionTableCloseProc formCloseProc,
                                                       bool automaticMode)
    : QDialog(owner), fTavo5Sys(tavo5Sys) {
  setObjectName(QStringLiteral("FormTavo5FASelectionTable"));
  setWindowTitle(QStringLiteral("Function Area Selection"));
  auto* layout = new QVBoxLayout(this);
  LabelVantelDriverInfo = new QLabel(this);
  LabelVantelDriverInfo->setObjectName(QStringLiteral("LabelVantelDriverInfo"));
  layout->addWidget(LabelVantelDriverInfo);
  AdvStringGridSelection = new QTableWidget(0, ColumnCount, this);
  AdvStringGridSelection->setObjectName(QStringLiteral("AdvStringGridSelection"));
  AdvStringGridSelection->verticalHeader()->hide();
  AdvStringGridSelection->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AdvStringGridSelection->setSelectionMode(QAbstractItemView::NoSelection);
  AdvStringGridSelection->setHorizontalHeaderLabels(QStringList(ColumnCount, QString()));
  layout->addWidget(AdvStringGridSelection, 1);
  // The button is a child of the header and belongs to no layout, so PlaceSelectAllButton has to
  // position it.
  ButtonSelectAll = new QToolButton(AdvStringGridSelection->horizontalHeader());
  ButtonSelectAll->setObjectName(QStringLiteral("ButtonSelectAll"));
  ButtonSelectAll->setIcon(QIcon(SelectAllGlyph()));
  ButtonSelectAll->setIconSize(QSize(16, 16));
  ButtonSelectAll->setFixedSize(16, 16);
  ButtonSelectAll->setAutoRaise(true);
  auto* bottom = new QHBoxLayout;
  LabelSelectionCount = new QLabel(this);
  LabelSelectionCount->setObjectName(QStringLiteral("LabelSelectionCount"));
  bottom->addWidget(LabelSelectionCount, 1);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  bottom->addWidget(ButtonOk);
  bottom->addWidget(ButtonCancel);
  layout->addLayout(bottom);
  TimerAutoMode = new QTimer(this);
  TimerAutoMode->setObjectName(QStringLiteral("TimerAutoMode"));
  TimerAutoMode->setInterval(1000);

  // The order here fixes the message numbers used throughout the window, counted from 0: "Type" is
  // 1, "Firmware" 5, "FA " 6 and the final question 14. Inserting a text in the middle would shift
  // all later ones.
  for (const char16_t* text :
       {u"Vantel driver: ", u"Type", u"Device Number", u"URL", u"Location", u"Firmware", u"FA ", u" / Door ", u" of ",
        u"No function area available.", u"Error occured on filling function area selection table.", u"Error code: ",
        u"No function area selected.", u"Addresses of selected function areas are not unique.",
        u"Are you sure to finish function area selection?"})
    fMsgs.Add(text);
  foundation::LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &fMsgs);

  fAllFAAddrsUniqueRequired = allFAAddrsUniqueRequired;
  fAssignTavo5SysData = assignTavo5SysData;
  fFormCloseProc = std::move(formCloseProc);
  fAutomaticMode = automaticMode;
  fTavo5FASelectionTableFilePath = foundation::ApplDataDDir + std::u16string(Tavo5FASelectionTableFileName);
  fFirstFormActivation = true;

  connect(ButtonSelectAll, &QToolButton::clicked, this, &TFormTavo5FASelectionTable::ButtonSelectAllClick);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormTavo5FASelectionTable::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(TimerAutoMode, &QTimer::timeout, this, &TFormTavo5FASelectionTable::TimerAutoModeTimer);
  // Changing an item's colour also raises itemChanged. Without the fFilling test, TickChanged
  // would call itself through its own recolouring.
  connect(AdvStringGridSelection, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!fFilling && item->column() == 1) TickChanged();
  });
  connect(AdvStringGridSelection->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this] { PlaceSelectAllButton(); });
  FormShow();
}

void TFormTavo5FASelectionTable::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
  FormActivate();
}

// Runs in the constructor and again at each showing, so it must stay repeatable.
void TFormTavo5FASelectionTable::FormShow() {
  for (int column : {2, 3, 4, 5, 7}) {
    // Columns 2 to 5 take messages 1 to 4, and column 7 takes message 5, because column 6 has no
    // header and is skipped.
    const int msg = column == 7 ? 5 : column - 1;
    AdvStringGridSelection->horizontalHeaderItem(column)->setText(Q(fMsgs.GetMsg(msg)));
  }
  for (int column = 0; column < ColumnCount; ++column) AdvStringGridSelection->setColumnWidth(column, ColumnWidths[column]);
  // Headers and cells whole where the fonts in use need more, and the window as wide as the grid.
  FitGridColumnsToTexts(*AdvStringGridSelection, {});
  KeepGridAsWideAsItsColumns(*AdvStringGridSelection);
  PlaceSelectAllButton();
}

void TFormTavo5FASelectionTable::PlaceSelectAllButton() {
  QHeaderView* header = AdvStringGridSelection->horizontalHeader();
  // Centres the button over the check box column: in a section 20 wide, the 16 wide button starts
  // 2 pixels in.
  const int x = header->sectionViewportPosition(1) + (header->sectionSize(1) - ButtonSelectAll->width()) / 2;
  const int y = (header->height() - ButtonSelectAll->height()) / 2;
  // A header lower than the button would give a negative position, so the button then starts at
  // the top edge.
  ButtonSelectAll->move(x, y < 0 ? 0 : y);
}

void TFormTavo5FASelectionTable::FormActivate() {
  // The driver check and the filling happen once per window. While the program is closing the flag
  // is left set, so nothing counts as done.
  if (!fFirstFormActivation || foundation::ProgramClosing) return;
  fFirstFormActivation = false;
  std::u16string errorText;
  fSelectionEnabled = fTavo5Sys.Activated();
  if (!fSelectionEnabled) {
    errorText = u"Vantel is not active.";
  } else {
    // The driver of the settings, started when the system runs another one.
    TVantelDriverTypes driverType = sadUnknown;
    GetDriverTypeFromIni(driverType);
    TVantelUdpDriverOptions udp;
    TVantelCanDriverOptions can;
    TVantelSerialDriverOptions serial;
    GetVantelDriverOptionsFromIni(udp, can, serial);
    // A running driver of the configured type is kept. Only the type is compared, not the options.
    fSelectionEnabled = fTavo5Sys.Driver() != nullptr && fTavo5Sys.VantelDriverType() == driverType;
    if (!fSelectionEnabled) {
      // Without loaded settings the own address is passed as 0.
      const auto ownAddr = static_cast<uint8_t>(foundation::TavoIni ? foundation::TavoIni->ComOwnTAVOAddr : 0);
      fSelectionEnabled = fTavo5Sys.StartupSelectedDriver(driverType, udp, can, serial, ownAddr);
      if (!fSelectionEnabled)
        errorText = u"Startup of selected Vantel driver \"" +
                    VantelDriverDescription(driverType, udp, can, serial.PortName) + u"\" failed.";
    }
  }
  // Kept apart from fSelectionEnabled, which only says that a driver is running. OK is also barred
  // when reading the groups fails or finds none.
  bool okEnabled = fSelectionEnabled;
  if (fSelectionEnabled) {
    const int errorNo = FillTable();
    if (errorNo != 0) {
      errorText = fMsgs.GetMsg(10) + u"\r\n" + fMsgs.GetMsg(11) + foundation::IntToHexMin(errorNo);
      okEnabled = false;
    } else if (fSensorGroupCount > 0) {
      // This switch ticks every group and so overrides the stored selection that FillTable has
      // just applied.
      if (foundation::CmdLineSwitchOn(u"TAVO5FASELECTALL")) ButtonSelectAllClick();
      ButtonOk->setFocus();
    } else {
      foundation::ShowInformationBox(fMsgs.GetMsg(9));
      okEnabled = false;
    }
  }
  if (!errorText.empty()) foundation::ShowErrorBox(errorText);
  // Cancel becomes the default button, so that Enter still closes the window when there is nothing
  // to accept.
  if (!okEnabled) {
    ButtonOk->setEnabled(false);
    ButtonOk->setDefault(false);
    ButtonCancel->setDefault(true);
    ButtonCancel->setFocus();
  }
  // The timer is started even if OK is disabled; its handler then cancels, so an unattended run
  // does not hang here.
  if (fAutomaticMode) TimerAutoMode->start();
}

// Returns 0 on success and otherwise an error number, which FormActivate shows in hexadecimal.
int TFormTavo5FASelectionTable::FillTable() {
  std::u16string name, version, prefix;
  GetVantelDriverNames(fTavo5Sys.Driver(), name, version, prefix);
  LabelVantelDriverInfo->setText(Q(fMsgs.GetMsg(0) + name + u" " + version));
  fSensorURLList.clear();
  fSensorDataList.clear();
  fSensorGroupIdxList.clear();
  fSensorIncludeFlagList.clear();
  fGroupFirstRows.clear();
  int32_t groupCount = 0, sensorCount = 0, errorNo = 0;
  if (!GetSensorGroupsOfDriver(fTavo5Sys.Driver(), groupCount, fGroupSensorCounts, errorNo, fSensorGroupIdxList,
                               fSensorDataList, fSensorURLList, sensorCount)) {
    fSensorCount = 0;
    fSensorGroupCount = 0;
    // A failure reported without a number gets ErrReadGroups, because the caller would take 0 for
    // success.
    return errorNo != 0 ? errorNo : ErrReadGroups;
  }
  fSensorGroupCount = groupCount;
  fSensorCount = sensorCount;
  // Has to come after the count and the sensor data are set, which it uses to size and match the
  // flags, and before the rows, whose ticks depend on those flags.
  ReadTavo5FASelectionTableFile();
  fFilling = true;
  const QPalette palette = AdvStringGridSelection->palette();
  int base = 0;
  AdvStringGridSelection->setRowCount(0);
  // The variable base counts the sensors of the groups already done. With groups of 2 and 3
  // sensors, the first fills rows 0 and 1 with numbers 1 and 2, the second starts at base 2 and
  // fills rows 2 to 4 with numbers 3 to 5. The driver's sensor lists must therefore be ordered by
  // group.
  for (int g = 0; g < fSensorGroupCount && g < static_cast<int>(fGroupSensorCounts.size()); ++g) {
    const int s = fGroupSensorCounts[static_cast<size_t>(g)];
    const int firstRow = AdvStringGridSelection->rowCount();
    AdvStringGridSelection->setRowCount(firstRow + s);
    fGroupFirstRows.push_back(firstRow);
    // Alternating backgrounds make the groups distinguishable.
    const QColor background = palette.color(g % 2 == 0 ? QPalette::Base : QPalette::ToolTipBase);
    bool all = true;
    for (int k = 1; k <= s; ++k) {
      const size_t idx = static_cast<size_t>(base + k - 1);
      // If the group sizes promise more sensors than the list holds, the remaining rows stay
      // without items. That is why the tick item is tested for null below.
      if (idx >= fSensorDataList.size()) break;
      const TSensorData& data = fSensorDataList[idx];
      const int row = firstRow + k - 1;
      const QString texts[ColumnCount] = {
          QString::number(base + k),
          QString(),
          Q(data.ProductName),
          Q(data.DeviceNumberStr),
          idx < fSensorURLList.size() ? Q(fSensorURLList[idx]) : QString(),
          Q(fMsgs.GetMsg(6)) + QString::number(data.FAAddr) + Q(fMsgs.GetMsg(7)) + QString::number(data.DoorAddr),
          QString::number(k) + Q(fMsgs.GetMsg(8)) + QString::number(s),
          Q(data.FirmwareName)};
      for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // Cells start without a check box. Only a group's first row gets one, and done recognises
        // that row by the checkable flag.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(background);
        AdvStringGridSelection->setItem(row, column, item);
      }
      // One excluded sensor is enough to leave the whole group unticked, since the single check
      // box cannot show a partial selection.
      if (!fSensorIncludeFlagList[idx]) all = false;
    }
    QTableWidgetItem* tick = AdvStringGridSelection->item(firstRow, 1);
    if (tick) {
      tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      tick->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    }
    base += s;
  }
  fFilling = false;
  // Signals were ignored during filling, so colours and counts are worked out once here.
  TickChanged();
  return 0;
}

bool TFormTavo5FASelectionTable::GroupTicked(int group) const {
  if (group < 0 || group >= static_cast<int>(fGroupFirstRows.size())) return false;
  const QTableWidgetItem* tick = AdvStringGridSelection->item(fGroupFirstRows[static_cast<size_t>(group)], 1);
  return tick && tick->checkState() == Qt::Checked;
}

// Unless fFilling is set, a changed state raises itemChanged and so runs TickChanged at once.
void TFormTavo5FASelectionTable::SetGroupTicked(int group, bool ticked) {
  if (group < 0 || group >= static_cast<int>(fGroupFirstRows.size())) return;
  if (QTableWidgetItem* tick = AdvStringGridSelection->item(fGroupFirstRows[static_cast<size_t>(group)], 1))
    tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFormTavo5FASelectionTable::SetRowTextColor(int row, const QColor& color) {
  for (int column = 0; column < ColumnCount; ++column)
    if (QTableWidgetItem* item = AdvStringGridSelection->item(row, column)) item->setForeground(color);
}

void TFormTavo5FASelectionTable::TickChanged() {
  // The previous value is put back at the end, so a caller that is itself filling stays protected.
  const bool filling = fFilling;
  fFilling = true;
  const QPalette palette = AdvStringGridSelection->palette();
  const QColor gray = palette.color(QPalette::Disabled, QPalette::Text);
  const QColor text = palette.color(QPalette::Text);
  const int groups = static_cast<int>(fGroupFirstRows.size());
  auto groupSize = [this](int g) { return fGroupSensorCounts[static_cast<size_t>(g)]; };
  // Returns the data of the group's first sensor, found through the number in column 0. An index
  // beyond the list gives a default entry.
  auto faAddr = [this](int g) {
    const size_t first = static_cast<size_t>(AdvStringGridSelection->item(fGroupFirstRows[static_cast<size_t>(g)], 0)
                                                 ->text()
                                                 .toInt() -
                                             1);
    return first < fSensorDataList.size() ? fSensorDataList[first] : TSensorData{};
  };
  // Per function-area address: how many ticked groups claim it.
  std::map<uint16_t, int> tickedPerAddr;
  // The counting must be finished before any ticked group is coloured, or the first of two equal
  // addresses would look unique. With ticked groups at addresses 1, 2 and 1, the counts are two
  // for address 1 and one for address 2, so the first and third groups are the ones in conflict.
  for (int g = 0; g < groups; ++g) {
    if (!GroupTicked(g)) {
      for (int k = 0; k < groupSize(g); ++k) SetRowTextColor(fGroupFirstRows[static_cast<size_t>(g)] + k, gray);
    } else {
      ++tickedPerAddr[faAddr(g).FAAddr];
    }
  }
  // An address that two ticked groups claim shows red where it must be unique.
  fSelectedSensorGroupCnt = 0;
  fAllFAAddrsUnique = true;
  for (int g = 0; g < groups; ++g) {
    if (!GroupTicked(g)) continue;
    ++fSelectedSensorGroupCnt;
    const TSensorData first = faAddr(g);
    const bool twice = tickedPerAddr[first.FAAddr] > 1;
    // Recorded even where duplicates are allowed, because the close procedure receives it; the red
    // colour and the question in CloseQuery depend on the requirement as well.
    if (twice) fAllFAAddrsUnique = false;
    const QColor color = twice && fAllFAAddrsUniqueRequired ? QColor(255, 0, 0) : text;
    const int firstRow = fGroupFirstRows[static_cast<size_t>(g)];
    // At least one row is coloured even if the sensor reports a count of 0, and the loop stops at
    // the end of the table.
    const int rows = first.FASenCnt > 0 ? first.FASenCnt : 1;
    for (int k = 0; k < rows && firstRow + k < AdvStringGridSelection->rowCount(); ++k)
      SetRowTextColor(firstRow + k, color);
  }
  LabelSelectionCount->setText(QString::number(fSelectedSensorGroupCnt) + QStringLiteral(" of ") +
                               QString::number(fSensorGroupCount) + QStringLiteral(" selected"));
  fFilling = filling;
}

void TFormTavo5FASelectionTable::ButtonSelectAllClick() {
  // Holds back the signals of the single ticks, so that rows are recoloured once and not once per
  // group.
  fFilling = true;
  for (int g = 0; g < static_cast<int>(fGroupFirstRows.size()); ++g) SetGroupTicked(g, true);
  fFilling = false;
  TickChanged();
}

void TFormTavo5FASelectionTable::ButtonOkClick() { done(mrOk); }

void TFormTavo5FASelectionTable::TimerAutoModeTimer() {
  // The timer would otherwise fire again every second; one expiry is enough.
  TimerAutoMode->stop();
  // Without a selection to take nobody could go on: the table ends as Cancel would end it.
  if (!ButtonOk->isEnabled()) {
    foundation::AddLogLine(u"Automatic function area selection failed: the table is cancelled");
    done(mrCancel);
    return;
  }
  ButtonOkClick();
}

// Asks only when something is odd: first an empty selection, then duplicate addresses where they
// must be unique. The user may still confirm either, so neither strictly prevents closing.
bool TFormTavo5FASelectionTable::CloseQuery() {
  std::u16string text;
  if (fSelectedSensorGroupCnt == 0)
    text = fMsgs.GetMsg(12);
  else if (fAllFAAddrsUniqueRequired && !fAllFAAddrsUnique)
    text = fMsgs.GetMsg(13);
  if (text.empty()) return true;
  return foundation::AskYesNo(text + u"\r\n\r\n" + fMsgs.GetMsg(14), 0);
}

// OK, Cancel, the Escape key and the timer all end here, so this is the one place that applies or
// discards the selection. A result other than mrOk counts as cancelled.
void TFormTavo5FASelectionTable::done(int result) {
  const bool ok = result == mrOk;
  // If the question is answered with no, the window stays open and nothing has been changed yet.
  // Automatic mode skips the question, since nobody is there to answer it.
  if (ok && !fAutomaticMode && !CloseQuery()) return;
  TimerAutoMode->stop();
  foundation::TStringList& urls = fTavo5Sys.SensorURLIncludeList();
  // Cleared for both outcomes: OK refills the list below, while Cancel leaves it empty.
  urls.Clear();
  if (ok) {
    // A row with a check box sets the state its group's following rows inherit.
    if (fSelectionEnabled) {
      // With groups of 2 and 3 sensors and only the second ticked, row 0 sets false and row 1
      // inherits it, then row 2 sets true for rows 3 and 4. The flags become false, false, true,
      // true, true.
      bool current = false;
      for (int row = 0; row < AdvStringGridSelection->rowCount(); ++row) {
        if (QTableWidgetItem* tick = AdvStringGridSelection->item(row, 1);
            tick && (tick->flags() & Qt::ItemIsUserCheckable))
          current = tick->checkState() == Qt::Checked;
        const QTableWidgetItem* number = AdvStringGridSelection->item(row, 0);
        bool isNumber = false;
        const int idx = number ? number->text().toInt(&isNumber) - 1 : -1;
        // Rows without a usable number, such as those left without items, have no sensor behind
        // them and are skipped.
        if (!isNumber || idx < 0 || idx >= static_cast<int>(fSensorIncludeFlagList.size())) continue;
        fSensorIncludeFlagList[static_cast<size_t>(idx)] = current;
        if (current && static_cast<size_t>(idx) < fSensorURLList.size()) urls.Add(fSensorURLList[static_cast<size_t>(idx)]);
      }
    }
    // Follows the loop because it passes on the flags just computed.
    fTavo5Sys.SetSensorIncludeList(fSensorCount, fSensorIncludeFlagList, fSensorDataList);
    if (fAssignTavo5SysData) {
      int32_t errorNo = 0;
      fTavo5Sys.AssignTavo5SysData(fSensorCount, fSensorIncludeFlagList, errorNo, fSensorGroupIdxList, fSensorDataList,
                                   fSensorURLList);
    }
    // Written on OK only, so Cancel keeps the selection stored earlier.
    WriteTavo5FASelectionTableFile();
  } else {
    // Cancelled: no sensor is taken.
    std::fill(fSensorIncludeFlagList.begin(), fSensorIncludeFlagList.end(), false);
  }
  // The close procedure runs before the dialog itself finishes and learns whether OK was chosen
  // and whether the addresses are unique.
  if (fFormCloseProc) fFormCloseProc({ok, fAllFAAddrsUnique});
  QDialog::done(result);
}

void TFormTavo5FASelectionTable::ReadTavo5FASelectionTableFile() {
  // Every sensor is taken unless the stored selection says otherwise.
  fSensorIncludeFlagList.assign(static_cast<size_t>(fSensorCount < 0 ? 0 : fSensorCount), true);
  // Without sensors there is nothing to match, so the file is not opened.
  if (fSensorCount <= 0) return;
  if (!std::filesystem::exists(zent::platform::toUtf8(fTavo5FASelectionTableFilePath))) return;
  // An unreadable file does not stop the selection: the message is shown and the flags stay as
  // they stood when the exception came.
  try {
    TZentIniFile file(fTavo5FASelectionTableFilePath, false);
    file.SetReadOnly(true);
    ApplyTavo5FASelectionTable(file, fSensorDataList, fSensorIncludeFlagList);
  } catch (const std::exception& e) {
    foundation::ShowInformationBox(u"TFormTavo5FASelectionTable.ReadTavo5FASelectionTableFile: " +
                                   zent::platform::fromUtf8(e.what()));
  }
}

void TFormTavo5FASelectionTable::WriteTavo5FASelectionTableFile() {
  // A failed write is only reported. The selection has already been handed to fTavo5Sys by then
  // and remains in force; only the next start lacks it.
  try {
    TZentIniFile file(fTavo5FASelectionTableFilePath, false);
    UpdateTavo5FASelectionTable(file, fSensorDataList, fSensorIncludeFlagList);
    file.UpdateFile();
  } catch (const std::exception& e) {
    foundation::ShowInformationBox(u"TFormTavo5FASelectionTable.WriteTavo5FASelectionTableFile: " +
                                   zent::platform::fromUtf8(e.what()));
  }
}

} // namespace pendlor::windows
