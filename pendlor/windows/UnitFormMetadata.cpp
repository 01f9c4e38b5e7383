/*
 * Builds the dialog that collects the data of a test ride, vehicle, doors and manual reference
 * counts, and keeps it in step with the metadata model held by the main window. User input travels
 * from a control's signal into the model; values from analyzers, sensor systems, loaded protocols
 * or automatic mode come in through the fill methods. The four door rows are a window onto a
 * longer list of function areas, and fFANoOffsGUI plus the row gives the area number. Initial
 * values are set before the signals are connected, and paging must change the offset before
 * anything is redrawn.
 */
#include "pendlor/windows/UnitFormMetadata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/windows/FolderPicker.h"
#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/WindowLayout.h"
#include "pendlor/windows/WindowColors.h"
#include "pendlor/windows/WindowLanguage.h"

namespace pendlor::windows {

TFormMetadata* FormMetadata = nullptr;

namespace {

// The order of these tables is the order of the combo box items, so an item's index is also its
// table index: door type item 7 is message 33. The user sees the translated message, while the
// model stores the built-in text of the same number.
constexpr int DoorTypeMsgs[8] = {10, 11, 12, 13, 14, 15, 16, 33};
constexpr int DoorEntryMsgs[2] = {39, 40};
constexpr int VehicleCategoryMsgs[5] = {34, 35, 36, 37, 38};
// The red and blue bytes are equal, so the colour reads the same in blue-green-red and in
// red-green-blue order.
constexpr uint32_t clMoneyGreen = 0xC0DCC0;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Gives the widget back, so that creating, naming and assigning it fit in one expression.
template <class W>
W* Named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), QString::fromLatin1(name)); }

// The index of the key among the messages' built-in texts, -1 for none.
template <size_t N>
int KeyIndex(const int (&msgs)[N], const std::u16string& key) {
  // Compares with the built-in texts and not the translated ones, so a stored key is found in any
  // display language. With DoorEntryMsgs, the built-in text of message 40 gives 1. The result can
  // go straight to setCurrentIndex, where -1 clears the selection.
  for (size_t i = 0; i < N; ++i)
    if (key == MetadataMsgTexts[static_cast<size_t>(msgs[i])]) return static_cast<int>(i);
  return -1;
}

// Switches the read-only state together with the background, so a caller that wants only the look
// must set the state again afterwards.
void SetReadOnlyLook(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  // Working on a copy of the edit's own palette keeps a text colour set by SetTextColor.
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, readOnly ? TColorToQColor(clMoneyGreen) : QPalette().color(QPalette::Base));
  edit->setPalette(p);
}

// Red marks a text that EditChange could not accept; otherwise the application's default text
// colour comes back.
void SetTextColor(QLineEdit* edit, bool red) {
  QPalette p = edit->palette();
  p.setColor(QPalette::Text, red ? QColor(255, 0, 0) : QPalette().color(QPalette::Text));
  edit->setPalette(p);
}

} // namespace

TMetadataModel& TFormMetadata::Model() { return fMain.Metadata(); }

// The order matters here: widgets first, then the language texts, then the combo box items made
// from those texts, then the start values, and the signal connections last.
TFormMetadata::TFormMetadata(TFormMain& main, QWidget* parent) : QDialog(parent), fMain(main) {
  setObjectName(QStringLiteral("FormMetadata"));
  setWindowTitle(QStringLiteral("General informations on test ride"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  // The next free grid row; addRow and the root directory line below both move it on.
  int r = 0;
  auto addRow = [&](const char* caption, QWidget* w) {
    top->addWidget(new QLabel(QString::fromLatin1(caption), this), r, 0);
    top->addWidget(w, r++, 1);
  };
  addRow("Location/Route", EditLocation = NewEdit(this, "EditLocation"));
  addRow("Customer/Project", EditCustomer = NewEdit(this, "EditCustomer"));
  addRow("Vehicle category",
         ComboBoxVehicleCategory = Named(new QComboBox(this), QStringLiteral("ComboBoxVehicleCategory")));
  addRow("Vehicle type", EditVehicleType = NewEdit(this, "EditVehicleType"));
  addRow("Manufacturer", EditVehicleManufacturer = NewEdit(this, "EditVehicleManufacturer"));
  addRow("Number plate", EditNumberPlate = NewEdit(this, "EditNumberPlate"));
  addRow("Remarks", MemoRemarks = Named(new QPlainTextEdit(this), QStringLiteral("MemoRemarks")));
  addRow("Analyzer product name", EditAnalyzerProdName = NewEdit(this, "EditAnalyzerProdName"));
  addRow("Device no.", EditB47DevNo = NewEdit(this, "EditB47DevNo"));
  addRow("Firmware", EditFirmware = NewEdit(this, "EditFirmware"));
  addRow("Sensors", MemoSensors = Named(new QPlainTextEdit(this), QStringLiteral("MemoSensors")));
  addRow("User", EditUser = NewEdit(this, "EditUser"));
  // Tab goes on to the next field, as in every other field of the window.
  MemoRemarks->setTabChangesFocus(true);
  // The program alone writes the sensor list, through FillMemoSensors.
  MemoSensors->setReadOnly(true);
  for (QLineEdit* e : {EditAnalyzerProdName, EditB47DevNo, EditFirmware, EditUser}) SetReadOnlyLook(e, true);
  LabelRootDirectory = Named(new QLabel(QStringLiteral("Root directory for signal files"), this),
                             QStringLiteral("LabelRootDirectory"));
  EditRootDirectory = NewEdit(this, "EditRootDirectory");
  // A long folder does not widen the window: the edit scrolls, its tool tip shows it whole.
  connect(EditRootDirectory, &QLineEdit::textChanged, EditRootDirectory,
          [edit = EditRootDirectory](const QString& text) { KeepLineEditBoundedFor(*edit, text); });
  // The user cannot type a folder; it changes through the button or by setText, which read-only
  // does not stop.
  EditRootDirectory->setReadOnly(true);
  ButtonRootDirectory = Named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("ButtonRootDirectory"));
  top->addWidget(LabelRootDirectory, r, 0);
  auto* rootRow = new QHBoxLayout;
  rootRow->addWidget(EditRootDirectory, 1);
  rootRow->addWidget(ButtonRootDirectory);
  top->addLayout(rootRow, r++, 1);
  layout->addLayout(top);

  auto* doors = new QGridLayout;
  const char* heads[] = {"", "Type", "Width", "Height", "Vehicle door no.", "Entry"};
  for (int c = 0; c < 6; ++c) doors->addWidget(new QLabel(QString::fromLatin1(heads[c]), this), 0, c);
  // The row number n is the grid row as well as the index into the control arrays, which are used
  // from 1. Grid row 0 holds the headings.
  for (int n = 1; n <= 4; ++n) {
    const QString s = QString::number(n);
    LabelDoor[n] = Named(new QLabel(this), QStringLiteral("LabelDoor") + s);
    ComboBoxDoorType[n] = Named(new QComboBox(this), QStringLiteral("ComboBoxDoorType") + s);
    ComboBoxDoorEntry[n] = Named(new QComboBox(this), QStringLiteral("ComboBoxDoorEntry") + s);
    LMDEditDoorWidth[n] = Named(new QLineEdit(this), QStringLiteral("LMDEditDoorWidth") + s);
    LMDEditDoorHeight[n] = Named(new QLineEdit(this), QStringLiteral("LMDEditDoorHeight") + s);
    LMDEditVehDoorNo[n] = Named(new QLineEdit(this), QStringLiteral("LMDEditVehDoorNo") + s);
    LMDSpinEditDoorWidth[n] = Named(new QSpinBox(this), QStringLiteral("LMDSpinEditDoorWidth") + s);
    LMDSpinEditDoorHeight[n] = Named(new QSpinBox(this), QStringLiteral("LMDSpinEditDoorHeight") + s);
    LMDSpinEditVehDoorNo[n] = Named(new QSpinBox(this), QStringLiteral("LMDSpinEditVehDoorNo") + s);
    LabelWidth[n] = Named(new QLabel(QStringLiteral("mm"), this), QStringLiteral("LabelWidth") + s);
    LabelHeight[n] = Named(new QLabel(QStringLiteral("mm"), this), QStringLiteral("LabelHeight") + s);
    // Arrows only: the spin edits' own text is not edited.
    for (QSpinBox* spin : {LMDSpinEditDoorWidth[n], LMDSpinEditDoorHeight[n], LMDSpinEditVehDoorNo[n]}) {
      spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
      spin->setFixedWidth(18);
    }
    // Room for the largest value each edit takes.
    KeepLineEditWideFor(*LMDEditDoorWidth[n], QStringLiteral("2500"));
    KeepLineEditWideFor(*LMDEditDoorHeight[n], QStringLiteral("2500"));
    KeepLineEditWideFor(*LMDEditVehDoorNo[n], QStringLiteral("32"));
    doors->addWidget(LabelDoor[n], n, 0);
    doors->addWidget(ComboBoxDoorType[n], n, 1);
    // Puts an edit, its arrows and its unit label into one grid cell; the vehicle door number has
    // no unit and passes null.
    auto pair = [&](QLineEdit* e, QSpinBox* spin, QLabel* unit, int column) {
      auto* box = new QHBoxLayout;
      box->addWidget(e);
      box->addWidget(spin);
      if (unit) box->addWidget(unit);
      doors->addLayout(box, n, column);
    };
    pair(LMDEditDoorWidth[n], LMDSpinEditDoorWidth[n], LabelWidth[n], 2);
    pair(LMDEditDoorHeight[n], LMDSpinEditDoorHeight[n], LabelHeight[n], 3);
    pair(LMDEditVehDoorNo[n], LMDSpinEditVehDoorNo[n], nullptr, 4);
    doors->addWidget(ComboBoxDoorEntry[n], n, 5);
  }
  layout->addLayout(doors);

  LMDGroupBoxCraneRunwayTest = Named(new QGroupBox(QStringLiteral(" Manual count results for crane runway test "), this),
                                     QStringLiteral("LMDGroupBoxCraneRunwayTest"));
  auto* crane = new QGridLayout(LMDGroupBoxCraneRunwayTest);
  LMDCheckBoxSynch = Named(new QCheckBox(QStringLiteral("Synchronize"), LMDGroupBoxCraneRunwayTest),
                           QStringLiteral("LMDCheckBoxSynch"));
  LMDCheckBoxSynch->setChecked(true);
  crane->addWidget(LMDCheckBoxSynch, 0, 0);
  crane->addWidget(new QLabel(QStringLiteral("In"), LMDGroupBoxCraneRunwayTest), 1, 0);
  crane->addWidget(new QLabel(QStringLiteral("Out"), LMDGroupBoxCraneRunwayTest), 2, 0);
  for (int n = 1; n <= 4; ++n) {
    const QString s = QString::number(n);
    LMDSimpleLabelDoor[n] = Named(new QLabel(QStringLiteral("Door ") + s, LMDGroupBoxCraneRunwayTest),
                                  QStringLiteral("LMDSimpleLabelDoor") + s);
    LMDSpinEditRefInCount[n] = Named(new QSpinBox(LMDGroupBoxCraneRunwayTest), QStringLiteral("LMDSpinEditRefInCount") + s);
    LMDSpinEditRefOutCount[n] =
        Named(new QSpinBox(LMDGroupBoxCraneRunwayTest), QStringLiteral("LMDSpinEditRefOutCount") + s);
    // The upper limit is the largest 16-bit value, so the casts in TakeRefCounts lose nothing.
    for (QSpinBox* spin : {LMDSpinEditRefInCount[n], LMDSpinEditRefOutCount[n]}) spin->setRange(0, 65535);
    crane->addWidget(LMDSimpleLabelDoor[n], 0, n);
    crane->addWidget(LMDSpinEditRefInCount[n], 1, n);
    crane->addWidget(LMDSpinEditRefOutCount[n], 2, n);
  }
  LMDRadioButtonStartWithIn = Named(new QRadioButton(QStringLiteral("Start with In"), LMDGroupBoxCraneRunwayTest),
                                    QStringLiteral("LMDRadioButtonStartWithIn"));
  LMDRadioButtonStartWithOut = Named(new QRadioButton(QStringLiteral("Start with Out"), LMDGroupBoxCraneRunwayTest),
                                     QStringLiteral("LMDRadioButtonStartWithOut"));
  LMDRadioButtonStartWithIn->setChecked(true);
  crane->addWidget(LMDRadioButtonStartWithIn, 3, 0, 1, 2);
  crane->addWidget(LMDRadioButtonStartWithOut, 3, 2, 1, 2);
  layout->addWidget(LMDGroupBoxCraneRunwayTest);

  auto* buttons = new QHBoxLayout;
  ButtonOk = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("ButtonOk"));
  // Enter presses OK unless another button takes the key.
  ButtonOk->setDefault(true);
  ButtonCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("ButtonCancel"));
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);

  TMetadataModel& model = Model();
  // This has to run after the widgets exist, as it goes through the form, and before the combo
  // boxes are filled, as their items come from the messages loaded here.
  foundation::LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &model.Msgs());
  const foundation::TMsgs& msgs = model.Msgs();
  // The character set of "Polski" has no meaning with Unicode fonts.
  for (int m : VehicleCategoryMsgs) ComboBoxVehicleCategory->addItem(Q(msgs.GetMsg(m)));
  // Adding the first item to an empty combo box selects it, so the selection is cleared again to
  // make the user choose. No signal is connected yet, so the model does not change.
  ComboBoxVehicleCategory->setCurrentIndex(-1);
  for (int n = 1; n <= 4; ++n) {
    for (int m : DoorTypeMsgs) ComboBoxDoorType[n]->addItem(Q(msgs.GetMsg(m)));
    for (int m : DoorEntryMsgs) ComboBoxDoorEntry[n]->addItem(Q(msgs.GetMsg(m)));
    ComboBoxDoorType[n]->setCurrentIndex(-1);
    ComboBoxDoorEntry[n]->setCurrentIndex(-1);
  }
  // Trailing slashes are cut off, so "/data/" is shown and stored as "/data"; a lone "/" becomes
  // an empty text.
  std::u16string root = fMain.UffRootDDir();
  while (!root.empty() && root.back() == u'/') root.pop_back();
  EditRootDirectory->setText(Q(root));
  // The root directory line is shown only when the program is not in offline mode.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelRootDirectory, EditRootDirectory, ButtonRootDirectory})
    w->setVisible(!fMain.OfflineMode());
  // Each door's vehicle door number is its own number until one is chosen.
  for (int n = 1; n <= 16; ++n) fDefVehDoorNo[static_cast<size_t>(n)] = static_cast<uint8_t>(n);
  // While this flag is set, SpinChange returns at once, so start values do not get into the edits
  // or the model.
  fEnableSpinEditDoorValueInit = true;
  for (int n = 1; n <= 4; ++n) {
    // setRange moves a value lying outside the new range, for example from 0 to 500 for the width,
    // and would signal that as a change.
    const QSignalBlocker b1(LMDSpinEditDoorWidth[n]), b2(LMDSpinEditDoorHeight[n]), b3(LMDSpinEditVehDoorNo[n]);
    LMDSpinEditDoorWidth[n]->setRange(500, 2500);
    LMDSpinEditDoorWidth[n]->setValue(fDefDoorWidthMm);
    LMDSpinEditDoorHeight[n]->setRange(1500, 2500);
    LMDSpinEditDoorHeight[n]->setValue(fDefDoorHeightMm);
    LMDSpinEditVehDoorNo[n]->setRange(1, 32);
    // With an offset of 0, row 3 starts with the default of function area 3.
    LMDSpinEditVehDoorNo[n]->setValue(fDefVehDoorNo[static_cast<size_t>(fFANoOffsGUI + n)]);
  }
  fEnableSpinEditDoorValueInit = false;
  // Tells FormShow to do its one-time preparation at the first showing.
  fFirstFormShowing = true;

  // Connected only now, so that none of the start values above were written to the model. The row
  // is captured by value, as the loop variable is gone when the signals arrive.
  for (int n = 1; n <= 4; ++n) {
    connect(LMDEditDoorWidth[n], &QLineEdit::textChanged, this, [this, n] { EditChange(Value::Width, n); });
    connect(LMDEditDoorHeight[n], &QLineEdit::textChanged, this, [this, n] { EditChange(Value::Height, n); });
    connect(LMDEditVehDoorNo[n], &QLineEdit::textChanged, this, [this, n] { EditChange(Value::VehDoorNo, n); });
    connect(LMDSpinEditDoorWidth[n], &QSpinBox::valueChanged, this, [this, n] { SpinChange(Value::Width, n); });
    connect(LMDSpinEditDoorHeight[n], &QSpinBox::valueChanged, this, [this, n] { SpinChange(Value::Height, n); });
    connect(LMDSpinEditVehDoorNo[n], &QSpinBox::valueChanged, this, [this, n] { SpinChange(Value::VehDoorNo, n); });
    // The model gets the built-in text of the chosen item, or an empty text when the selection is
    // cleared, so it does not depend on the display language.
    connect(ComboBoxDoorType[n], &QComboBox::currentIndexChanged, this, [this, n](int i) {
      Model().SetDoorTypeStr(fFANoOffsGUI + n, i < 0 ? u"" : MetadataMsgTexts[static_cast<size_t>(DoorTypeMsgs[i])]);
    });
    connect(ComboBoxDoorEntry[n], &QComboBox::currentIndexChanged, this, [this, n](int i) {
      Model().SetDoorEntryStr(fFANoOffsGUI + n, i < 0 ? u"" : MetadataMsgTexts[static_cast<size_t>(DoorEntryMsgs[i])]);
    });
    connect(LMDSpinEditRefInCount[n], &QSpinBox::valueChanged, this, [this, n] { RefCountChange(true, n); });
    connect(LMDSpinEditRefOutCount[n], &QSpinBox::valueChanged, this, [this, n] { RefCountChange(false, n); });
  }
  connect(ComboBoxVehicleCategory, &QComboBox::currentIndexChanged, this, [this](int i) {
    Model().SetVehicleCategoryStr(i < 0 ? u"" : MetadataMsgTexts[static_cast<size_t>(VehicleCategoryMsgs[i])]);
  });
  // Ties an edit to one text field of the model. The member pointer is copied into the connected
  // function, so it outlives this local helper.
  auto keep = [this](QLineEdit* edit, std::u16string TMetadataModel::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& t) { Model().*field = t.toStdU16String(); });
  };
  keep(EditLocation, &TMetadataModel::EditLocation);
  keep(EditCustomer, &TMetadataModel::EditCustomer);
  keep(EditVehicleType, &TMetadataModel::EditVehicleType);
  keep(EditVehicleManufacturer, &TMetadataModel::EditVehicleManufacturer);
  keep(EditNumberPlate, &TMetadataModel::EditNumberPlate);
  keep(EditAnalyzerProdName, &TMetadataModel::EditAnalyzerProdName);
  keep(EditB47DevNo, &TMetadataModel::EditB47DevNo);
  keep(EditFirmware, &TMetadataModel::EditFirmware);
  keep(EditUser, &TMetadataModel::EditUser);
  keep(EditRootDirectory, &TMetadataModel::EditRootDirectory);
  // The model's lines are built anew at each change. An empty memo still leaves one empty line,
  // because splitting an empty text gives one element.
  connect(MemoRemarks, &QPlainTextEdit::textChanged, this, [this] {
    Model().MemoRemarks.clear();
    for (const QString& line : MemoRemarks->toPlainText().split(QLatin1Char('\n'))) Model().MemoRemarks.push_back(line.toStdU16String());
  });
  // The edit got its text before its signal was connected, so the model has to be given the folder
  // by hand.
  Model().EditRootDirectory = root;
  // The clicked signal comes from the user and not from setChecked, so FormShow can switch the box
  // off without running the handler.
  connect(LMDCheckBoxSynch, &QCheckBox::clicked, this, &TFormMetadata::LMDCheckBoxSynchClick);
  // Both radio buttons signal when the choice moves; only the one being switched on stores its
  // direction.
  connect(LMDRadioButtonStartWithIn, &QRadioButton::toggled, this, [this](bool on) {
    if (on) fInitialCraneRunwayTestDirection = crtdInOnly;
  });
  connect(LMDRadioButtonStartWithOut, &QRadioButton::toggled, this, [this](bool on) {
    if (on) fInitialCraneRunwayTestDirection = crtdOutOnly;
  });
  connect(ButtonOk, &QPushButton::clicked, this, &TFormMetadata::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(ButtonRootDirectory, &QPushButton::clicked, this, &TFormMetadata::ButtonRootDirectoryClick);
  // Key preview.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // Comes last because it touches nearly all the door and crane controls created above.
  AdjustDoorControlEnableStates();
}

// The number of rows on this page that stand for an existing function area. With 6 areas, offset 0
// gives 4 and offset 4 gives 2; an offset beyond the last area gives 0.
int TFormMetadata::RowsInUse() const { return std::clamp(static_cast<int>(fMain.FACount()) - fFANoOffsGUI, 0, 4); }

// Takes the row from 1 to 4, not the function area number. Any kind other than width or height
// means the vehicle door number.
QLineEdit* TFormMetadata::EditOf(Value kind, int row) const {
  return kind == Value::Width ? LMDEditDoorWidth[row] : kind == Value::Height ? LMDEditDoorHeight[row] : LMDEditVehDoorNo[row];
}

QSpinBox* TFormMetadata::SpinOf(Value kind, int row) const {
  return kind == Value::Width    ? LMDSpinEditDoorWidth[row]
         : kind == Value::Height ? LMDSpinEditDoorHeight[row]
                                 : LMDSpinEditVehDoorNo[row];
}

// The value SpinChange starts from when the edit holds no usable number. Vehicle door numbers have
// defaults for areas 1 to 16; any other area gets 1.
uint16_t TFormMetadata::Fallback(Value kind, int faNo) const {
  if (kind == Value::Width) return fDefDoorWidthMm;
  if (kind == Value::Height) return fDefDoorHeightMm;
  return faNo >= 1 && faNo <= 16 ? fDefVehDoorNo[static_cast<size_t>(faNo)] : 1;
}

// Expects the function area number, so callers add the page offset to the row first.
void TFormMetadata::StoreValue(Value kind, int faNo, int32_t value) {
  if (kind == Value::Width) Model().SetDoorWidthMm(faNo, value);
  else if (kind == Value::Height) Model().SetDoorHeightMm(faNo, value);
  else Model().SetVehDoorNo(faNo, value);
}

// Runs at every change of the text, also while the user is still typing. For a width with the
// range 500 to 2500, "90" turns red and stores 0, and "900" turns black, moves the arrows' value
// along and stores 900.
void TFormMetadata::EditChange(Value kind, int row) {
  QLineEdit* edit = EditOf(kind, row);
  QSpinBox* spin = SpinOf(kind, row);
  int32_t value = 0;
  const bool ok = foundation::TryStrToIntWhole(edit->text().toStdU16String(), value) && value >= spin->minimum() &&
                  value <= spin->maximum();
  if (ok) {
    // Without the block, SpinChange would run and write the number back into the edit the user is
    // typing in.
    const QSignalBlocker block(spin);
    spin->setValue(value);
  }
  SetTextColor(edit, !ok);
  // 0 is stored for an empty, unreadable or out-of-range text, so an earlier valid value does not
  // stay in the model behind a red text.
  StoreValue(kind, fFANoOffsGUI + row, ok ? value : 0);
}

// Runs when the arrows change the value. The spin box already holds the new number here, so a
// valid edit simply takes it over.
void TFormMetadata::SpinChange(Value kind, int row) {
  if (fEnableSpinEditDoorValueInit) return;
  QLineEdit* edit = EditOf(kind, row);
  QSpinBox* spin = SpinOf(kind, row);
  const int faNo = fFANoOffsGUI + row;
  int32_t value = 0;
  // Without a valid number in the edit there is nothing to step from, so the first press of an
  // arrow brings the default instead of a step. An empty width edit thus shows fDefDoorWidthMm
  // after one press.
  if (!foundation::TryStrToIntWhole(edit->text().toStdU16String(), value) || value < spin->minimum() ||
      value > spin->maximum()) {
    const QSignalBlocker block(spin);
    spin->setValue(Fallback(kind, faNo));
  }
  // A changed text runs EditChange, which also takes away the red colour.
  edit->setText(QString::number(spin->value()));
  // Stored directly as well, because setText sends no signal when the text stays the same.
  StoreValue(kind, faNo, spin->value());
}

// Works for any function area, but touches an edit only if the area is on the current page. With
// offset 4, areas 5 to 8 are visible and area 6 is row 2; area 2 goes to the model alone and
// appears when its page is opened.
void TFormMetadata::SetDoorWidthMm(int faNo, int32_t mm) {
  Model().SetDoorWidthMm(faNo, mm);
  if (faNo > fFANoOffsGUI && faNo <= fFANoOffsGUI + 4)
    LMDEditDoorWidth[faNo - fFANoOffsGUI]->setText(Q(DoorWidthMmToStr(Model().GetDoorWidthMm(faNo))));
}

// Follows the same page rule as the width: off-page areas change in the model only.
void TFormMetadata::SetDoorHeightMm(int faNo, int32_t mm) {
  Model().SetDoorHeightMm(faNo, mm);
  if (faNo > fFANoOffsGUI && faNo <= fFANoOffsGUI + 4)
    LMDEditDoorHeight[faNo - fFANoOffsGUI]->setText(Q(DoorHeightMmToStr(Model().GetDoorHeightMm(faNo))));
}

void TFormMetadata::SetVehDoorNo(int faNo, int32_t n) {
  Model().SetVehDoorNo(faNo, n);
  if (faNo > fFANoOffsGUI && faNo <= fFANoOffsGUI + 4)
    LMDEditVehDoorNo[faNo - fFANoOffsGUI]->setText(Q(VehDoorNoToStr(Model().GetVehDoorNo(faNo))));
}

// Takes a built-in text, not a translated one. The selection follows what the model holds after
// the call, and only for an area on the current page.
void TFormMetadata::SetDoorTypeStr(int faNo, const std::u16string& text) {
  Model().SetDoorTypeStr(faNo, text);
  if (faNo > fFANoOffsGUI && faNo <= fFANoOffsGUI + 4)
    ComboBoxDoorType[faNo - fFANoOffsGUI]->setCurrentIndex(KeyIndex(DoorTypeMsgs, Model().FAData(faNo).DoorTypeStr));
}

void TFormMetadata::SetDoorEntryStr(int faNo, const std::u16string& text) {
  Model().SetDoorEntryStr(faNo, text);
  if (faNo > fFANoOffsGUI && faNo <= fFANoOffsGUI + 4)
    ComboBoxDoorEntry[faNo - fFANoOffsGUI]->setCurrentIndex(KeyIndex(DoorEntryMsgs, Model().FAData(faNo).DoorEntryStr));
}

// The combo box comes first because its change handler writes to the model too, with an empty text
// if the key is not in the list. Setting the model last leaves it with the text that was passed
// in.
void TFormMetadata::SetVehicleCategoryStr(const std::u16string& text) {
  ComboBoxVehicleCategory->setCurrentIndex(KeyIndex(VehicleCategoryMsgs, text));
  Model().SetVehicleCategoryStr(text);
}

// Copies the model into the four rows of the current page. Signals are blocked throughout, since
// otherwise merely turning the page would write values back into the model.
void TFormMetadata::ShowDoorValues() {
  for (int n = 1; n <= 4; ++n) {
    const int faNo = fFANoOffsGUI + n;
    const TFADataRec data = Model().FAData(faNo);
    const QSignalBlocker b1(ComboBoxDoorType[n]), b2(ComboBoxDoorEntry[n]);
    ComboBoxDoorType[n]->setCurrentIndex(KeyIndex(DoorTypeMsgs, data.DoorTypeStr));
    ComboBoxDoorEntry[n]->setCurrentIndex(KeyIndex(DoorEntryMsgs, data.DoorEntryStr));
    for (auto [edit, text] : {std::pair{LMDEditDoorWidth[n], DoorWidthMmToStr(data.DoorWidthMm)},
                              std::pair{LMDEditDoorHeight[n], DoorHeightMmToStr(data.DoorHeightMm)},
                              std::pair{LMDEditVehDoorNo[n], VehDoorNoToStr(data.VehDoorNo)}}) {
      const QSignalBlocker block(edit);
      edit->setText(Q(text));
      // EditChange does not run while signals are blocked, so a red colour left from the previous
      // page is taken away here.
      SetTextColor(edit, false);
    }
  }
}

// Brings all door controls in line with the number of function areas, the page and the read-only
// marks of the model. Call it after any of these change, and after ShowDoorValues, which fills
// unused rows too.
void TFormMetadata::AdjustDoorControlEnableStates() {
  const foundation::TMsgs& msgs = Model().Msgs();
  const int inUse = RowsInUse();
  for (int n = 1; n <= 4; ++n) {
    const int faNo = fFANoOffsGUI + n;
    const bool used = n <= inUse;
    const TFADataRec& data = Model().FAData(faNo);
    // The door captions start at message 17 for function area 1, so area 5, the first row of the
    // second page, takes message 21.
    LabelDoor[n]->setText(Q(msgs.GetMsg(16 + faNo)));
    LabelDoor[n]->setEnabled(used);
    for (QComboBox* box : {ComboBoxDoorType[n], ComboBoxDoorEntry[n]}) {
      box->setEnabled(used);
      if (!used) {
        // The emptied row is display only; without the block, the handler would store an empty
        // text in the model.
        const QSignalBlocker block(box);
        box->setCurrentIndex(-1);
      }
    }
    // An unused row is disabled and emptied without telling the model. In a used row, a read-only
    // value stays readable, but its arrows are off, as they would change it all the same.
    auto rule = [used](QLineEdit* edit, QSpinBox* spin, QLabel* unit, bool readOnly) {
      edit->setEnabled(used);
      edit->setReadOnly(readOnly);
      if (!used) {
        const QSignalBlocker block(edit);
        edit->clear();
      }
      spin->setEnabled(used && !readOnly);
      if (unit) unit->setEnabled(used);
    };
    rule(LMDEditDoorWidth[n], LMDSpinEditDoorWidth[n], LabelWidth[n], data.DoorWidthMmReadOnly);
    rule(LMDEditDoorHeight[n], LMDSpinEditDoorHeight[n], LabelHeight[n], data.DoorHeightMmReadOnly);
    // The vehicle door number has no read-only mark and can be edited in every used row.
    rule(LMDEditVehDoorNo[n], LMDSpinEditVehDoorNo[n], nullptr, false);
    if (fMain.CraneRunwayTest()) {
      LMDSimpleLabelDoor[n]->setEnabled(used);
      for (QSpinBox* spin : {LMDSpinEditRefInCount[n], LMDSpinEditRefOutCount[n]}) {
        spin->setEnabled(used);
        if (!used) spin->setValue(spin->minimum());
      }
    }
  }
}

// Expects a step the caller has checked: the offset is an unsigned byte, so going back from 0
// would give 252. The offset changes first because the three calls read it, and the unused rows
// are emptied only after all four have been filled.
void TFormMetadata::ChangePage(int delta) {
  fFANoOffsGUI = static_cast<uint8_t>(fFANoOffsGUI + delta);
  FillMemoSensors();
  ShowDoorValues();
  AdjustDoorControlEnableStates();
}

// Installed on the child widgets, so it sees their keys before they do. Returning true keeps a key
// from the focused control; all else goes on to the dialog.
bool TFormMetadata::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Only Shift, Ctrl and Alt count, so other modifiers, such as the keypad's, do not spoil the
  // comparison.
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key->key() == Qt::Key_T && mods == (Qt::ControlModifier | Qt::AltModifier)) {
    FillInTestMetadata();
    return true;
  }
  if (mods != Qt::NoModifier) return QDialog::eventFilter(watched, event);
  if (key->key() == Qt::Key_F5) {
    // Goes on only if an area lies beyond this page. With 9 areas, offset 4 leaves 5 and moves to
    // 8, where 1 is left and the key has no effect. F5 is used up either way.
    if (fMain.FACount() - fFANoOffsGUI > 4) ChangePage(4);
    return true;
  }
  if (key->key() == Qt::Key_F6) {
    if (fFANoOffsGUI > 0) ChangePage(-4);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Copies the changed count to the other direction while Synchronize is checked. Setting the other
// spin box calls this method again; fSynchronizing stops that inner call from copying back.
void TFormMetadata::RefCountChange(bool in, int door) {
  if (LMDCheckBoxSynch->isChecked() && !fSynchronizing) {
    fSynchronizing = true;
    (in ? LMDSpinEditRefOutCount : LMDSpinEditRefInCount)[door]->setValue(
        (in ? LMDSpinEditRefInCount : LMDSpinEditRefOutCount)[door]->value());
    fSynchronizing = false;
  }
  // Needed on every path, since without synchronizing, or when the other box already had the
  // value, no inner call stores the counts.
  TakeRefCounts();
}

// When the box is switched on, the In counts win and overwrite the Out counts. FormShow calls this
// as well, which puts the start counts into the arrays.
void TFormMetadata::LMDCheckBoxSynchClick() {
  if (!LMDCheckBoxSynch->isChecked()) return;
  for (int n = 1; n <= 4; ++n) RefCountChange(true, n);
}

// Takes the counts of at most four doors, as there are no more spin boxes. Entries above the
// number of function areas keep their old content.
void TFormMetadata::TakeRefCounts() {
  const int doors = std::min(static_cast<int>(fMain.FACount()), 4);
  for (int n = 1; n <= doors; ++n) {
    fRefInCounts[static_cast<size_t>(n)] = static_cast<uint16_t>(LMDSpinEditRefInCount[n]->value());
    fRefOutCounts[static_cast<size_t>(n)] = static_cast<uint16_t>(LMDSpinEditRefOutCount[n]->value());
  }
}

// A door number outside 1 to FACountGUI gives 0 instead of reading the array, so callers may ask
// for any door.
uint16_t TFormMetadata::GetRefInCount(int door) const {
  return door >= 1 && door <= fMain.FACountGUI() ? fRefInCounts[static_cast<size_t>(door)] : 0;
}

uint16_t TFormMetadata::GetRefOutCount(int door) const {
  return door >= 1 && door <= fMain.FACountGUI() ? fRefOutCounts[static_cast<size_t>(door)] : 0;
}

void TFormMetadata::ButtonRootDirectoryClick() {
  std::u16string folder;
  // If no folder is picked, the old one stays.
  if (!PickFolder(this, Model().Msgs().GetMsg(0), EditRootDirectory->text().toStdU16String(), folder)) return;
  // The text change also carries the folder into the model.
  EditRootDirectory->setText(Q(folder));
}

// Checks the required fields from top to bottom and reports the first empty one, leaving the
// dialog open. Number plate, remarks and door values are not required.
void TFormMetadata::ButtonOkClick() {
  const foundation::TMsgs& msgs = Model().Msgs();
  // -1 means nothing is missing; 0 would not do, as it is a message number itself.
  int failed = -1;
  if (EditLocation->text().isEmpty()) failed = 2;
  else if (EditCustomer->text().isEmpty()) failed = 1;
  else if (ComboBoxVehicleCategory->currentIndex() < 0) failed = 41;
  else if (EditVehicleType->text().isEmpty()) failed = 3;
  else if (EditVehicleManufacturer->text().isEmpty()) failed = 4;
  if (failed >= 0) {
    foundation::ShowErrorBox(msgs.GetMsg(failed));
    return;
  }
  done(mrOk);
}

// Reached with Ctrl+Alt+T. It writes into the controls, and their change signals carry the texts
// into the model.
void TFormMetadata::FillInTestMetadata() {
  EditLocation->setText(QStringLiteral("Teststadt"));
  EditCustomer->setText(QStringLiteral("Test"));
  // This is the key text; the combo box shows its translation.
  SetVehicleCategoryStr(u"Building");
  EditVehicleType->setText(QStringLiteral("Labor"));
  EditVehicleManufacturer->setText(QStringLiteral("Musterbau GmbH"));
  EditNumberPlate->setText(QStringLiteral("TS-T 123"));
}

void TFormMetadata::FillInCraneRunwayTestMetadata() {
  EditLocation->setText(QStringLiteral("Teststadt"));
  EditCustomer->setText(QStringLiteral("Kranbahntest"));
  SetVehicleCategoryStr(u"Building");
  EditVehicleType->setText(QStringLiteral("Labor"));
  EditVehicleManufacturer->setText(QStringLiteral("Musterbau GmbH"));
  // Without version information the number plate stays empty.
  EditNumberPlate->setText(Q(foundation::ExeVersionInfo ? foundation::ExeVersionInfo->ProductVersion() : u""));
}

// Only reads the parameters into fAuto and turns automatic mode on; FillInAutoMetadata shows them
// and therefore has to be called later.
void TFormMetadata::ReadAutoModeParams(const std::u16string& path) {
  foundation::TZentIniFile file(path, false);
  file.SetReadOnly(true);
  ReadAutoModeParamsFrom(file, fMain.CraneRunwayTest(), fAuto);
  fAutomaticMode = true;
}

// Goes through the controls like a user would, so the change handlers bring the values into the
// model.
void TFormMetadata::FillInAutoMetadata() {
  EditLocation->setText(Q(fAuto.Location));
  EditCustomer->setText(Q(fAuto.Customer));
  SetVehicleCategoryStr(fAuto.VehicleCategory);
  EditVehicleType->setText(Q(fAuto.VehicleType));
  EditVehicleManufacturer->setText(Q(fAuto.VehicleManufacturer));
  EditNumberPlate->setText(Q(fAuto.NumberPlate));
  QStringList lines;
  // The remark lines are numbered from 1, so element 0 is not used.
  for (int n = 1; n <= fAuto.RemLineCnt; ++n) lines << Q(fAuto.RemLines[static_cast<size_t>(n)]);
  MemoRemarks->setPlainText(lines.join(QLatin1Char('\n')));
  if (fMain.CraneRunwayTest()) {
    for (int n = 1; n <= 4; ++n) {
      LMDSpinEditRefInCount[n]->setValue(fAuto.RefInCounts[static_cast<size_t>(n)]);
      LMDSpinEditRefOutCount[n]->setValue(fAuto.RefOutCounts[static_cast<size_t>(n)]);
    }
    // Start with In is checked by the constructor, so only the other direction needs a step. The
    // button's handler stores the direction.
    if (fAuto.InitialDirection == crtdOutOnly) LMDRadioButtonStartWithOut->setChecked(true);
  }
}

// Takes sensors and mounting heights from a sensor system connected without an analyzer, hence the
// empty analyzer texts. With null, only those texts are cleared and the control states refreshed;
// sensors and doors in the model stay.
void TFormMetadata::FillInTavo5Metadata(sensorbridge::TTavo5Sys* tavo5Sys, bool /*listAll*/) {
  fTavo5Sys = tavo5Sys;
  ShowAnalyzerTexts(u"", u"", u"");
  if (tavo5Sys) {
    TMetadataModel& model = Model();
    model.ClearSensors();
    // The system may filter up to 255 sensors; the list keeps the first 32.
    const int count = std::min<int>(tavo5Sys->SensorCountFiltered(), MaxMetadataSensors);
    model.SetSenCount(static_cast<uint8_t>(count));
    for (int n = 1; n <= count; ++n) {
      // The model counts sensors from 1 and the system from 0, so sensor 1 of the model is index 0
      // there.
      model.SetSenFANo(n, static_cast<uint8_t>(tavo5Sys->GetFANoOfFilteredSensor(n - 1)));
      model.SetSenInfo(n, tavo5Sys->GetFilteredSensorInfoStr(n - 1));
    }
    FillMemoSensors();
    model.ClearFAData();
    for (int j = 1; j <= tavo5Sys->FACount() && j <= MaxMetadataFAs; ++j) {
      // The first sensor assigned to the area supplies the door height. An area whose sensor has
      // no valid data, or a height outside the accepted range, keeps the cleared value and stays
      // editable.
      const int s = tavo5Sys->GetFASenAssignments(j)[1];
      if (!tavo5Sys->GetSensorDataValid(s)) continue;
      const uint16_t height = tavo5Sys->GetSensorData(s).MountingHeight;
      if (!IsValidDoorHeightMm(height)) continue;
      SetDoorHeightMm(j, height);
      // Locks the measured height except in developer mode, and passes the present width mark on
      // unchanged, as the call sets both.
      model.SetDoorReadOnly(j, model.FAData(j).DoorWidthMmReadOnly, !fMain.DeveloperMode());
    }
    model.SetFACount(static_cast<uint8_t>(std::min<int>(tavo5Sys->FACount(), MaxMetadataFAs)));
  }
  // Must follow the loop, because it applies the read-only marks set there.
  AdjustDoorControlEnableStates();
}

void TFormMetadata::ShowAnalyzerTexts(const std::u16string& productName, const std::u16string& devNo,
                                      const std::u16string& firmware) {
  // The model too: a loaded protocol may have set it apart from the edits, whose unchanged text
  // would not pass the new one on.
  TMetadataModel& model = Model();
  for (auto [edit, field, text] : {std::tuple{EditAnalyzerProdName, &TMetadataModel::EditAnalyzerProdName, &productName},
                                   std::tuple{EditB47DevNo, &TMetadataModel::EditB47DevNo, &devNo},
                                   std::tuple{EditFirmware, &TMetadataModel::EditFirmware, &firmware}}) {
    edit->setText(Q(*text));
    model.*field = *text;
  }
}

void TFormMetadata::FillInTavoB47Metadata(analyzer::TTavoB47* tavoB47) {
  // The pointer is kept, and FillMemoSensors uses it later, so the object must live until another
  // one or null is passed in.
  fTavoB47 = tavoB47;
  if (tavoB47) {
    TMetadataModel& model = Model();
    ShowAnalyzerTexts(foundation::AnsiToText(tavoB47->B47ProductName().Str()),
                      foundation::AnsiToText(tavoB47->B47DevNoStr().Str()),
                      foundation::AnsiToText(tavoB47->B47AdaptFirmwName().Str()));
    model.ClearSensors();
    // Limited to what the model can hold before the narrowing to a byte.
    const uint8_t senCount = static_cast<uint8_t>(std::min<int>(fMain.SenCount(), MaxMetadataSensors));
    model.SetSenCount(senCount);
    // Only a B47C or B47CL knows its sensors' texts and function areas.
    if (analyzer::IsB47COrCLProductName(tavoB47->B47ProductName().Str())) {
      for (int n = 1; n <= senCount; ++n) {
        const analyzer::TTavoSenB47* sen = tavoB47->GetTavoSenB47(n);
        // A sensor that is not there leaves its cleared entry in the list, so the numbers of the
        // others do not shift.
        if (!sen) continue;
        model.SetSenFANo(n, sen->GetSenAnaFANo(1));
        model.SetSenInfo(n, foundation::AnsiToText(tavoB47->UsedAsTavo5Gateway() ? sen->SenInfoWithoutFirmwareName() : sen->SenInfo()));
      }
    }
    model.SetFACount(static_cast<uint8_t>(std::min<int>(fMain.FACount(), MaxMetadataFAs)));
    // Comes after the sensor data and count are in the model, which is where the list is read
    // from.
    FillMemoSensors();
  }
  // Also runs for null, where the displayed texts and the model's sensors are left as they are.
  AdjustDoorControlEnableStates();
}

// Lists the sensors that belong to the function areas on the current page, so it has to run again
// at each page change. With 6 areas and offset 4, these are the sensors of areas 5 and 6. A sensor
// with area 0 appears only when all are listed.
void TFormMetadata::FillMemoSensors() {
  const TMetadataModel& model = Model();
  QString text;
  // An analyzer that forwards for sensor-library sensors lists them all.
  const bool all = fTavoB47 && fTavoB47->UsedAsTavo5Gateway();
  for (int n = 1; n <= model.SenCount(); ++n) {
    const int faNo = model.GetSenFANo(n);
    if (all || (faNo > fFANoOffsGUI && faNo <= fFANoOffsGUI + RowsInUse()))
      text += Q(model.GetSenInfo(n)) + QStringLiteral("\r\n");
  }
  MemoSensors->setPlainText(text);
}

// Allows choosing another folder with the button.
void TFormMetadata::EnableRootDirectorySelection() {
  SetReadOnlyLook(EditRootDirectory, false);
  // The call above has also lifted the read-only state, which is set again so that the edit looks
  // normal but still takes no typing.
  EditRootDirectory->setReadOnly(true);
  ButtonRootDirectory->setEnabled(true);
}

// Locks the folder and shows it with the read-only background; the text itself does not change.
void TFormMetadata::DisableRootDirectorySelection() {
  SetReadOnlyLook(EditRootDirectory, true);
  ButtonRootDirectory->setEnabled(false);
}

void TFormMetadata::ShowLoadedValues() {
  // The model holds what the protocol gave; writing it into the controls gives nothing back.
  const TMetadataModel& model = Model();
  // The user and the root directory are not in this list, so their edits keep what they show.
  for (auto [edit, text] : {std::pair{EditLocation, &model.EditLocation}, std::pair{EditCustomer, &model.EditCustomer},
                            std::pair{EditVehicleType, &model.EditVehicleType},
                            std::pair{EditVehicleManufacturer, &model.EditVehicleManufacturer},
                            std::pair{EditNumberPlate, &model.EditNumberPlate},
                            std::pair{EditAnalyzerProdName, &model.EditAnalyzerProdName},
                            std::pair{EditB47DevNo, &model.EditB47DevNo}, std::pair{EditFirmware, &model.EditFirmware}}) {
    const QSignalBlocker block(edit);
    edit->setText(Q(*text));
  }
  {
    const QSignalBlocker block(ComboBoxVehicleCategory);
    // Blocked like the edits, so that an index of -1 does not empty the stored category.
    ComboBoxVehicleCategory->setCurrentIndex(model.VehicleCategoryIndex());
  }
  // Joined with the same line feed at which the memo's change handler splits.
  QStringList lines;
  for (const std::u16string& line : model.MemoRemarks) lines << Q(line);
  {
    const QSignalBlocker block(MemoRemarks);
    MemoRemarks->setPlainText(lines.join(QLatin1Char('\n')));
  }
  FillMemoSensors();
  ShowDoorValues();
  AdjustDoorControlEnableStates();
}

// Prepares the crane runway group at the first showing and centres the dialog over the main window
// at every showing.
void TFormMetadata::FormShow() {
  if (fFirstFormShowing) {
    EditUser->setText(Q(fMain.ComputerAndUserNamePlr()));
    if (!fMain.CraneRunwayTestPlr()) {
      // The group is needed only for a crane runway test, so other rides get a smaller dialog.
      LMDGroupBoxCraneRunwayTest->hide();
    } else if (fMain.OfflineMode()) {
      ShowLoadedValues();
      // The counts of the loaded protocol, shown as they are: nothing to synchronize.
      LMDCheckBoxSynch->setChecked(false);
      LMDCheckBoxSynch->hide();
      // With Synchronize off, a loaded pair such as 120 In and 118 Out stays as it is; with it on,
      // setting Out would overwrite In.
      for (int n = 1; n <= 4; ++n) {
        if (n <= fMain.FACount()) {
          LMDSpinEditRefInCount[n]->setValue(fMain.GetCraneRunwayTestRefInCount(n));
          LMDSpinEditRefOutCount[n]->setValue(fMain.GetCraneRunwayTestRefOutCount(n));
        }
        LMDSpinEditRefInCount[n]->setEnabled(false);
        LMDSpinEditRefOutCount[n]->setEnabled(false);
        LMDSimpleLabelDoor[n]->setEnabled(n <= fMain.FACount());
      }
      // The direction of door 1 stands for the whole test, as the dialog has one choice for all
      // doors.
      if (fMain.GetCraneRunwayTestInitDirection(1) == crtdOutOnly) LMDRadioButtonStartWithOut->setChecked(true);
      else LMDRadioButtonStartWithIn->setChecked(true);
      LMDRadioButtonStartWithIn->setEnabled(false);
      LMDRadioButtonStartWithOut->setEnabled(false);
    } else {
      // Matches the Out counts to the In counts and stores both, so the arrays are filled even if
      // the user touches nothing.
      LMDCheckBoxSynchClick();
      // The constructor checked the radio button before its handler was connected, so the
      // direction is taken from the buttons here.
      fInitialCraneRunwayTestDirection = LMDRadioButtonStartWithOut->isChecked() ? crtdOutOnly : crtdInOnly;
    }
    // Shrinks or grows the dialog to the groups now visible; it has to come before the centring,
    // which uses the size.
    adjustSize();
    fFirstFormShowing = false;
  }
  // Half the difference in size is the margin: over a main window at 100 that is 1000 wide, a
  // dialog 600 wide goes to 300. For a dialog wider than the main window the margin is negative
  // and it sticks out equally on both sides.
  const QRect main = fMain.frameGeometry();
  move(main.left() + (main.width() - frameGeometry().width()) / 2,
       main.top() + (main.height() - frameGeometry().height()) / 2);
}

// The base class handles the event first; then FormShow sets up and places the dialog.
void TFormMetadata::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

} // namespace pendlor::windows
