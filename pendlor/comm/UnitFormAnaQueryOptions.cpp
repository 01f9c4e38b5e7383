/*
 * Shows a dialog for choosing interface, protocol, baud rate and device address, queries an
 * analyzer over COM or CAN and holds the devices it finds. The choices live in fLists: a user's
 * pick writes its index there, the lists adapt, and ShowLists copies them back to the boxes. OK
 * clears the old devices, runs the query on the calling thread, takes ownership of the found
 * devices and closes with 1 on success. Command-line or automatic-mode presets can press OK
 * through a timer. The install-mode, door-scan and CAN-sensor methods then reuse the port and
 * analyzer of that query, and the destructor stores the choice in the settings.
 */
#include "pendlor/comm/UnitFormAnaQueryOptions.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"
#include "pendlor/comm/UnitTavoProt.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::comm {

using foundation::AddLogLine;
using foundation::TavoIni;

// The position is the message number, so the order must stay as it is. Some entries are fragments:
// an opening error joins 6, the port name and 7, which for COM3 gives "Error occured on opening of
// COM3."
const char16_t* const AnaQueryMsgTexts[AnaQueryMsgCount] = {
    u"Connect RS-232 service interface of B47 (connector \"C\") to available COM interface of your PC and select it in "
    u"interface list.",
    u"Device address of J1708 analyzer has to be within range 1..3.",
    u"Connecting...",
    u"Error occured on query of TAVO Analyzer.",
    u"Error code: ",
    u"No TAVO Analyzer found.",
    u"Error occured on opening of ",
    u".",
    u"Object for ",
    u" not assigned.",
};

namespace {

// The element-combination list file of the program, in the application-data folder.
constexpr char16_t CycleTabListFileBaseName[] = u"TAVO-B47-Windows";
// The mark that ButtonOkClick puts on the port it is about to use.
constexpr char16_t Usage[] = u"TFormAnaQueryOptions";

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The query's view of the dialog's action label and progress bar.
class TLabelView : public IB47QueryLabel {
public:
  // The label is borrowed, not owned; the view lives on the stack for the length of one query.
  explicit TLabelView(QLabel* label) : fLabel(label) {}
  void SetCaption(const std::u16string& text) override {
    fLabel->setText(Q(text));
    // setText alone leaves the drawing to the event loop, which waits while the query runs;
    // repaint draws the text at once.
    fLabel->repaint();
  }

private:
  QLabel* fLabel;
};

// The same kind of borrowed view for the bar. QProgressBar ignores a value outside its range, so a
// larger maximum has to be set before a position that needs it.
class TProgressView : public IB47QueryProgressBar {
public:
  explicit TProgressView(QProgressBar* bar) : fBar(bar) {}
  int Position() const override { return fBar->value(); }
  void SetPosition(int position) override { fBar->setValue(position); }
  int Max() const override { return fBar->maximum(); }
  // Lowering the maximum below the current value makes Qt reset the bar.
  void SetMax(int max) override { fBar->setMaximum(max); }

private:
  QProgressBar* fBar;
};

// The key of a device in the device list: its address as hexadecimal pairs.
std::u16string DeviceKey(const analyzer::TTavoDevice& device) { return analyzer::ThreeBytesToHexStr(device.DevHeader().DevAddr); }

} // namespace

// The controls must exist before the rest runs, since the language texts, the preset and ShowLists
// write into them. The preset is worked out last, from the offered interfaces, the command line
// and the automatic-mode file together.
TFormAnaQueryOptions::TFormAnaQueryOptions(QWidget* owner, bool offerCanInterfaces, bool offerComInterfaces,
                                           const std::u16string& autoModeParamsFilePath, bool expertMode, bool developerMode)
    : QDialog(owner) {
  BuildControls();
  // The element-combination list; its troubles show in boxes and never end the program.
  try {
    // The list is global and is replaced by each new dialog. It is assigned before the file is
    // read, so an exception from the reading still leaves a list object in place.
    analyzer::TavoCycleTabList = std::make_unique<analyzer::TTavoCycleTabList>();
    analyzer::TavoCycleTabList->ReadCycleTabListFromFile(foundation::ApplDataDDir + CycleTabListFileBaseName, true);
  } catch (const std::exception& e) {
    AddLogLine(u"TFormAnaQueryOptions.Create: " + foundation::AnsiToText(e.what()));
  }
  fOfferCanInterfaces = offerCanInterfaces;
  fOfferComInterfaces = offerComInterfaces;
  fExpertMode = expertMode;
  fDeveloperMode = developerMode;
  // The built-in texts go in first, so the numbers used with GetMsg are valid even when there are
  // no settings to load a language from.
  for (const char16_t* text : AnaQueryMsgTexts) fMsgs.Add(text);
  if (TavoIni) foundation::LoadFormLanguageTexts(TavoIni->LanguageLibFilePath, this, nullptr, &fMsgs);
  // Offered only COM interfaces, the explanation names no CAN adapter.
  if (fOfferComInterfaces && !fOfferCanInterfaces) {
    LabelExplanation2->setText(Q(fMsgs.GetMsg(0)));
    LabelExplanation3->clear();
  }
  // The command line's automatic connection.
  TAnaQueryPresetInputs in;
  in.OfferCom = fOfferComInterfaces;
  in.OfferCan = fOfferCanInterfaces;
  in.ComPortNames = ComPortNames.Items();
  analyzer::TB47ComProts protocol = analyzer::b47protUnknown;
  // The result says whether the command line asked for an automatic connection; the other values
  // come back through the arguments.
  in.SwitchAGiven = analyzer::GetB47AutoConnectParams(in.SwitchAPort, in.SwitchAAddress, in.SwitchABaudRate, protocol);
  in.SwitchAProtocol = protocol;
  in.Ibis8N1Switch = analyzer::IsIbis8N1Switch();
  // The automatic mode's interface.
  if (!autoModeParamsFilePath.empty()) {
    foundation::TZentIniFile file(autoModeParamsFilePath, false);
    // A missing key yields an empty text or 0, which goes into the preset as it is.
    fAutoModeInterface = file.ReadString(u"Interface", u"Port Name", u"");
    fAutoModeProtocol = file.ReadString(u"Interface", u"Protocol", u"");
    fAutoModeBaudRate = file.ReadInteger(u"Interface", u"Baud Rate", 0);
    fAutoModeTavoAddr = file.ReadInteger(u"Interface", u"Device Address", 0);
    // Naming a parameter file is enough to switch the automatic mode on, whatever values were read
    // from it.
    fAutomaticMode = true;
    AddLogLine(autoModeParamsFilePath + u" read.");
  }
  in.AutomaticMode = fAutomaticMode;
  in.AutoModeInterface = fAutoModeInterface;
  in.AutoModeProtocol = fAutoModeProtocol;
  in.AutoModeBaudRate = fAutoModeBaudRate;
  in.AutoModeTavoAddr = fAutoModeTavoAddr;
  // Preset works on the lists alone; the boxes follow with ShowLists.
  fLists.Preset(in);
  ShowLists();
  // A preset that names everything can be confirmed at once.
  const bool complete = fLists.PresetComplete();
  // Enter goes to the default button: OK when the preset is complete, otherwise Cancel, unless
  // another push button has the focus.
  ButtonOk->setEnabled(complete);
  ButtonOk->setDefault(complete);
  ButtonCancel->setDefault(!complete);
  SetQuerying(false);
  // This just notes the wish; FormActivate starts the timer once the dialog is shown.
  fAutoQuery = fOfferComInterfaces && in.SwitchAGiven;
}

// The choice is stored here however the dialog was closed, a cancelled one included. It is read
// before the lists go away, and without settings nothing is stored.
TFormAnaQueryOptions::~TFormAnaQueryOptions() {
  TimerAutoMode->stop();
  if (TavoIni) {
    const std::u16string port = SelectedPortName();
    const bool can = CanPortSelected();
    const bool com = !can && !port.empty();
    // What the next start interrogates: what was chosen here.
    if (fToResetComAndCanInterrogationFlags) {
      TavoIni->InterrogateCom = false;
    } else {
      TavoIni->InterrogateCom = com;
      TavoIni->InterrogateCAN = fLists.CanPortWasSelected();
    }
    if (com) {
      // The three flags encode the protocol: IBIS 8N1 sets both IBIS flags, plain IBIS the first
      // of them, J1708 its own, and UTP leaves all three false.
      TavoIni->SetInterrogatedComPort(port);
      const int protocol = fLists.Protocol.Index;
      TavoIni->ComInterrogationWithIBIS = protocol == aqpIBIS || protocol == aqpIBIS8N1;
      TavoIni->ComUseIneoFormatIBIS = protocol == aqpIBIS8N1;
      TavoIni->ComInterrogationWithJ1708 = protocol == aqpJ1708;
    }
    // CAN and IBIS rates have separate settings, the IBIS one as text. A rate chosen for J1708 or
    // UTP is not stored here.
    if (can) TavoIni->CANBaudRate = SelectedBaudRate();
    else if (com && TavoIni->ComInterrogationWithIBIS)
      TavoIni->SetComBaudRateStrInterrogationIBIS(foundation::IntToStr(SelectedBaudRate()));
    // Both ends of the address range get the selected address, so with address 2 the range becomes
    // 2..2.
    if (com) TavoIni->ComMinDevAddrInterrogation = TavoIni->ComMaxDevAddrInterrogation = SelectedTavoAddress();
  }
  ClearTavoSenB47CanDevNoList();
  ClearDeviceList();
}

// Creates the widgets, arranges them and connects their signals. The dialog becomes the Qt parent
// of the widgets and deletes them, so the raw pointers need no cleanup.
void TFormAnaQueryOptions::BuildControls() {
  setObjectName(QStringLiteral("FormAnaQueryOptions"));
  setWindowTitle(QStringLiteral("Select communication path and parameters"));
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    // The dialog watches the boxes for focus events; eventFilter uses this to remember the last
    // one focused.
    c->installEventFilter(this);
    return c;
  };
  LabelPort = label("LabelPort", QStringLiteral("Interface"));
  LabelProtocol = label("LabelProtocol", QStringLiteral("Protocol"));
  LabelBaudRate = label("LabelBaudRate", QStringLiteral("Baud Rate"));
  LabelAddress = label("LabelAddress", QStringLiteral("Device Addr."));
  ComboBoxPort = combo("ComboBoxPort");
  ComboBoxProtocol = combo("ComboBoxProtocol");
  ComboBoxBaudRate = combo("ComboBoxBaudRate");
  ComboBoxAddress = combo("ComboBoxAddress");
  LabelExplanation1 =
      label("LabelExplanation1", QStringLiteral("Select desired communication path and parameters suitable for your TAVO Analyzer."));
  LabelExplanation2 = label("LabelExplanation2",
                            QStringLiteral("Connect RS-232 service interface of B47S (connector \"C\") to available COM interface "
                                           "of your PC (selection \"COM...\" in interface list)."));
  LabelExplanation3 = label("LabelExplanation3", QStringLiteral("For B47C(L) systems connect CANusb adapter directly to CAN TAVO "
                                                                "bus (selection \"CANusb\" in interface list)."));
  for (QLabel* l : {LabelExplanation1, LabelExplanation2, LabelExplanation3}) l->setWordWrap(true);
  ImageAnalyzer = label("ImageAnalyzer", QString());
  ImageAnalyzer->setFixedSize(64, 64);
  ImageAnalyzer->setFrameShape(QFrame::StyledPanel);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  // OK stays disabled until the constructor finds the preset complete or later code enables it.
  ButtonOk->setEnabled(false);
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("Bevel"));
  divider->setFrameShape(QFrame::HLine);
  LabelAction = label("LabelAction", QString());
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  TimerAutoMode = new QTimer(this);
  TimerAutoMode->setObjectName(QStringLiteral("TimerAutoMode"));
  TimerAutoMode->setInterval(AnaQueryAutoModeMs);
  // A single shot: each start gives one automatic OK, not a series.
  TimerAutoMode->setSingleShot(true);

  auto* grid = new QGridLayout;
  const std::pair<QLabel*, QComboBox*> columns[] = {
      {LabelPort, ComboBoxPort}, {LabelProtocol, ComboBoxProtocol}, {LabelBaudRate, ComboBoxBaudRate}, {LabelAddress, ComboBoxAddress}};
  // Each pair takes one column, the label in row 0 and its box in row 1; the buddy link lets a
  // shortcut letter in the label's text focus the box.
  for (int c = 0; c < 4; ++c) {
    grid->addWidget(columns[c].first, 0, c);
    grid->addWidget(columns[c].second, 1, c);
    columns[c].first->setBuddy(columns[c].second);
  }
  auto* texts = new QVBoxLayout;
  for (QLabel* l : {LabelExplanation1, LabelExplanation2, LabelExplanation3}) texts->addWidget(l);
  auto* top = new QHBoxLayout;
  top->addWidget(ImageAnalyzer, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  // Constructed with the dialog as parent, this becomes its top layout, and the nested layouts
  // come under its ownership when added.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->addWidget(divider);
  layout->addWidget(LabelAction);
  layout->addWidget(ProgressBar);
  layout->addStretch(1);

  // activated is sent for a user's pick, not for setCurrentIndex, so ShowLists can set the boxes
  // without coming back here. The index has to reach fLists before the click method, which adapts
  // the lists from it.
  connect(ComboBoxPort, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    fLists.Port.Index = index;
    ComboBoxPortClick();
  });
  connect(ComboBoxProtocol, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    fLists.Protocol.Index = index;
    ComboBoxProtocolClick();
  });
  // Baud rate and address just store the index, as no further list is adapted after them.
  connect(ComboBoxBaudRate, qOverload<int>(&QComboBox::activated), this, [this](int index) { fLists.BaudRate.Index = index; });
  connect(ComboBoxAddress, qOverload<int>(&QComboBox::activated), this, [this](int index) { fLists.Address.Index = index; });
  connect(ButtonOk, &QPushButton::clicked, this, &TFormAnaQueryOptions::ButtonOkClick);
  // Cancel closes with 2, a found analyzer with 1; Qt's own Rejected is 0. Code that tests the
  // dialog's result has to tell these apart.
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(TimerAutoMode, &QTimer::timeout, this, &TFormAnaQueryOptions::TimerAutoModeTimer);
}

// Copies the state of fLists into the boxes and labels. Methods that change fLists call it
// afterwards, otherwise the display and the values used by the query would differ.
void TFormAnaQueryOptions::ShowLists() {
  fShowingLists = true;
  const std::pair<QComboBox*, const TChoiceList*> boxes[] = {{ComboBoxPort, &fLists.Port},
                                                            {ComboBoxProtocol, &fLists.Protocol},
                                                            {ComboBoxBaudRate, &fLists.BaudRate},
                                                            {ComboBoxAddress, &fLists.Address}};
  for (const auto& [box, list] : boxes) {
    QStringList items;
    for (const auto& item : list->Items) items << Q(item);
    // The items are compared first and replaced just when the count or a text differs. If the box
    // already holds COM1 and COM3 and the list does too, it is not refilled and only its index and
    // enabled state are set.
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) same = box->itemText(i) == items[i];
    if (!same) {
      box->clear();
      box->addItems(items);
    }
    // Set after the filling, because clear() drops the selection; an index of -1 shows the box
    // without one.
    box->setCurrentIndex(list->Index);
    box->setEnabled(list->Enabled);
  }
  LabelProtocol->setEnabled(fLists.LabelProtocolEnabled);
  LabelBaudRate->setEnabled(fLists.LabelBaudRateEnabled);
  LabelAddress->setEnabled(fLists.LabelAddressEnabled);
  fShowingLists = false;
}

// Switches between the two heights of the dialog, with or without the action label and progress
// bar. The current width is kept, with 520 as the fallback when it is 0.
void TFormAnaQueryOptions::SetQuerying(bool querying) {
  LabelAction->setVisible(querying);
  ProgressBar->setVisible(querying);
  resize(width() > 0 ? width() : 520, querying ? AnaQueryClientHeightQuerying : AnaQueryClientHeight);
  if (!querying) {
    // Cleared on the way out, so that the next query does not begin with the old text and
    // position.
    LabelAction->clear();
    ProgressBar->setValue(0);
  }
}

// Notes the box that gained the focus and passes the event on to the base class, so the box still
// handles it. ButtonOkClick needs the note because disabling a box takes its focus away.
bool TFormAnaQueryOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn)
    for (QComboBox* box : {ComboBoxPort, ComboBoxProtocol, ComboBoxBaudRate, ComboBoxAddress})
      if (watched == box) fFocusedComboBox = box;
  return QDialog::eventFilter(watched, event);
}

// Runs with each show event, not once per object, so a dialog shown again in automatic mode starts
// its timer again.
void TFormAnaQueryOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// ---- Properties and the lists ----------------------------------------------------------------

analyzer::TTavoB47* TFormAnaQueryOptions::TavoB47() const {
  // The CAN analyzer comes first. ClearDeviceList sets both pointers to null before a query, and a
  // query fills the one for its own path.
  if (fTavoAnaCan) return fTavoAnaCan;
  return fTavoAnaCom;
}

// Null both without a port and with a port object of another class, so one test by the caller
// covers the two cases.
TTavoB47ComPort* TFormAnaQueryOptions::TavoB47ComPort() const { return dynamic_cast<TTavoB47ComPort*>(fZentComPort); }

// The port is not owned here: the destructor leaves it alone, and the next OK replaces the pointer
// with the port looked up by name.
void TFormAnaQueryOptions::SetTavoB47ComPort(TTavoB47ComPort* port) { fZentComPort = port; }

// The display is refreshed whether or not the name was found; the result tells the caller which it
// was. The three setters below work the same way.
bool TFormAnaQueryOptions::SetPortName(const std::u16string& name) {
  const bool found = fLists.SetPortName(name);
  ShowLists();
  return found;
}

bool TFormAnaQueryOptions::SetProtocolName(const std::u16string& name) {
  const bool found = fLists.SetProtocolName(name);
  ShowLists();
  return found;
}

bool TFormAnaQueryOptions::SetBaudRate(int32_t rate) {
  const bool found = fLists.SetBaudRate(rate);
  ShowLists();
  return found;
}

bool TFormAnaQueryOptions::SetTavoAddress(uint8_t address) {
  const bool found = fLists.SetTavoAddress(address);
  ShowLists();
  return found;
}

void TFormAnaQueryOptions::AdaptComboBoxAddress() {
  fLists.AdaptComboBoxAddress();
  ShowLists();
}

void TFormAnaQueryOptions::ComboBoxPortClick() {
  fLists.InterfaceClick();
  ShowLists();
}

void TFormAnaQueryOptions::ComboBoxProtocolClick() {
  fLists.ProtocolClick();
  ShowLists();
}

// ---- Activation and the automatic OK -----------------------------------------------------------

void TFormAnaQueryOptions::FormActivate() {
  // This dialog queries over COM and CAN, so the two other interrogation flags are cleared when it
  // opens.
  if (TavoIni) {
    TavoIni->InterrogateNOLF = false;
    TavoIni->InterrogateUDP = false;
  }
  const bool comPort = fLists.AtLeastOneComPortInstalled();
  // The missing COM port is reported when COM is the sole way offered; with CAN offered too, the
  // user can still go on.
  if (fOfferComInterfaces && !fOfferCanInterfaces && !comPort) ErrorDlg(foundation::GetMsgNoComPortInstalled());
  // The adapter needs no COM port: an unattended query over CAN must not wait for one. In
  // automatic mode the timer runs even without any port, and its tick then cancels.
  if (fAutomaticMode || (fAutoQuery && (comPort || CanPortSelected()))) TimerAutoMode->start();
}

// click() runs ButtonOkClick to its end before it returns. A successful query has closed the
// dialog by then, so a dialog that is still visible means failure or a disabled OK.
void TFormAnaQueryOptions::TimerAutoModeTimer() {
  TimerAutoMode->stop();
  // Cleared before the click, so the command line's automatic query happens once even if the
  // dialog is shown again.
  fAutoQuery = false;
  if (ButtonOk->isEnabled()) ButtonOk->click();
  // The one automatic OK did not find the analyzer (or could not be given): nobody else will
  // press a button, so the dialog ends as Cancel would end it.
  if (fAutomaticMode && isVisible()) {
    AddLogLine(u"Automatic analyzer query failed: the dialog is cancelled");
    reject();
  }
}

void TFormAnaQueryOptions::ErrorDlg(const std::u16string& text) { foundation::ShowErrorBox(text); }
void TFormAnaQueryOptions::WarningDlg(const std::u16string& text) { foundation::ShowWarningBox(text); }

// ---- The query ---------------------------------------------------------------------------------

void TFormAnaQueryOptions::ClearDeviceList() {
  // The CAN receiver's list names the same objects: it forgets them first.
  if (fTavoAnaCan || !fDeviceList.empty())
    if (TCanTavoDispatcher* dispatcher = CanTavoReceiver ? CanTavoDispatcher() : nullptr) dispatcher->ClearCanTavoDevList();
  // Function areas and sensors before the analyzers they refer to.
  for (auto& entry : fDeviceList)
    if (!dynamic_cast<analyzer::TTavoAna*>(entry.second.get())) entry.second.reset();
  // The entries that are not analyzers are already null here, so this destroys the analyzers last.
  fDeviceList.clear();
  fDeviceList.reserve(100);
  fDeviceCount = 0;
  // Both pointers name objects that the list owned; left as they were, they would dangle.
  fTavoAnaCom = nullptr;
  fTavoAnaCan = nullptr;
}

// Takes ownership and ignores null, so a tree without an analyzer can be passed in. The key is
// made first, because the pointer is empty after the move.
void TFormAnaQueryOptions::AddDevice(std::unique_ptr<analyzer::TTavoDevice> device) {
  if (!device) return;
  std::u16string key = DeviceKey(*device);
  fDeviceList.emplace_back(std::move(key), std::move(device));
}

bool TFormAnaQueryOptions::CanListenModeQuery(uint32_t) { return true; }

void TFormAnaQueryOptions::CanProcessSignals(TTavoFACan* fa, uint8_t senCycleNo, int32_t elemNo, int32_t value) {
  if (fa) fa->ProcessCanTavoSignals(senCycleNo, elemNo, value);
}

// Sets the interface up, lets the dispatcher search the bus and moves the found devices into
// fDeviceList. TavoIni must exist, as it is used without a test; ButtonOkClick checks it before
// the call.
bool TFormAnaQueryOptions::QueryOverCan(uint32_t flags, uint32_t mask) {
  // An interface that an earlier query left active keeps its rate: a query at another
  // rate starts it anew, or a corrected rate would never reach the bus.
  if (CanInterfaceActive() && !CanInterfaceRunsAt(SelectedBaudRate())) CloseCanInterface();
  // Stored before the setup, which gets no rate among its arguments.
  TavoIni->CANBaudRate = SelectedBaudRate();
  SetCanStopRequested(false);
  // The dispatcher is looked up at each call, not captured, so the function copes with a time when
  // there is none.
  const TCANDispProc dispatch = [] {
    if (TCanTavoDispatcher* dispatcher = CanTavoDispatcher()) dispatcher->DispatchCanFrames();
  };
  // A failed first attempt is closed before the second, which differs in its second argument. When
  // both fail the query ends with false.
  if (SetupCanInterface(nullptr, false, dispatch) != CanSetupOk) {
    CloseCanInterface();
    if (SetupCanInterface(nullptr, true, dispatch) != CanSetupOk) return false;
  }
  TCanTavoDispatcher* dispatcher = CanTavoDispatcher();
  if (!CanTavoReceiver || !dispatcher) return false;
  CanTavoReceiver->SetCollectingCanFrames(false);
  // The callbacks, and then the flags and mask, are in place before the query begins.
  CanTavoReceiver->AssignMethods(CanListenModeQuery, CanProcessSignals, [](uint32_t) {}, [](const TCanTavoFrame&) {},
                                 [] { TCanTavoDispatcher::ResetSignCycleRequestMarks(); });
  CanTavoReceiver->AssignData(flags, mask);
  bool error = false;
  std::u16string errorText;
  // The device list is checked just when the query itself reported no error, so the first error
  // text is the one shown.
  dispatcher->CanTavoDeviceQuery(fDeviceCount, error, errorText);
  if (!error) dispatcher->CheckCanTavoDeviceList(error, errorText);
  // The dialog takes the device objects over.
  TCanTavoDevList& list = CanTavoReceiver->CanTavoDevList();
  // The loop stops at the smaller of device count and row count and skips rows without an object.
  // Ownership passes here even after an error, so the next ClearDeviceList destroys those devices
  // as well. The key is taken from column 9 instead of being computed by DeviceKey.
  for (int row = 0; row < CanTavoReceiver->CanTavoDevCount() && row < list.RowCount(); ++row)
    if (analyzer::TTavoDevice* device = list.Object(row))
      fDeviceList.emplace_back(list.Cell(9, row), std::unique_ptr<analyzer::TTavoDevice>(device));
  fTavoAnaCan = CanTavoReceiver->TavoAnaCan();
  // Success needs an analyzer and no error; sensors alone end in the message below.
  if (fTavoAnaCan && !error) {
    const analyzer::TZentLogProc log = [](std::u16string_view line) { AddLogLine(line); };
    analyzer::AddAnaInfoToZentLog(*fTavoAnaCan, log);
    fTavoAnaCan->AddSenInfoToZentLog(log);
    return true;
  }
  ErrorDlg(error ? errorText : fMsgs.GetMsg(5));
  return false;
}

// Opens the port, reads the device information, builds the device tree from it and moves the tree
// into fDeviceList. The port is closed again on success, failure and exception.
bool TFormAnaQueryOptions::QueryOverCom(uint32_t flags, uint32_t mask) {
  auto* port = TavoB47ComPort();
  const std::u16string portName = SelectedPortName();
  // A port without its object.
  if (!port) {
    ErrorDlg(fMsgs.GetMsg(8) + portName + fMsgs.GetMsg(9));
    AddLogLine(u"Object for " + portName + u" not assigned");
    return false;
  }
  const int protocol = fLists.Protocol.Index;
  SetIbisComParam8N1(protocol == aqpIBIS8N1);
  fJ1708ModeActive = protocol == aqpJ1708;
  fSuppressProtocolSwitch = protocol == aqpUTP;
  // IBIS is what remains when neither J1708 nor UTP is chosen: IBIS and IBIS 8N1 give useIBIS
  // true, J1708 gives useJ1708 true, and UTP gives false for both.
  const bool useIBIS = !fJ1708ModeActive && !fSuppressProtocolSwitch;
  const bool useJ1708 = fJ1708ModeActive;
  TComParamSet paramSet{};
  std::u16string paramText;
  int32_t errorNo = 0;
  if (!port->ComOpen(useIBIS, useJ1708, SelectedBaudRate(), paramSet, paramText, errorNo)) {
    const std::u16string hex = foundation::IntToHexMin(errorNo);
    ErrorDlg(fMsgs.GetMsg(6) + portName + fMsgs.GetMsg(7) + u"\n\r" + fMsgs.GetMsg(4) + hex);
    AddLogLine(u"Error " + hex + u" occured on opening of " + portName);
    return false;
  }
  bool built = false;
  // Declared outside the try block because the messages after the closing still need B47Found.
  TTavoB47ComPort::TB47DeviceInfo info;
  try {
    const uint8_t address = SelectedTavoAddress();
    port->ResetTavoAnaB47ComList();
    TLabelView label(LabelAction);
    TProgressView bar(ProgressBar);
    const bool read = port->B47GetDeviceInfo(address, useIBIS, useJ1708, false, flags, mask, &label, &bar, info);
    // Follows the reading whether it succeeded or not, before the result is looked at.
    port->CleanUpTavoAnaB47ComList();
    if (read) {
      uint32_t count = 0;
      // These hooks are global and count the created devices. They must be set back to null on the
      // normal path and in the catch block, or later builds elsewhere would still call them.
      OnB47ComAnaCreated = OnB47ComFACreated = OnB47ComSenCreated = [](analyzer::TTavoDevice&, uint32_t& n) { ++n; };
      TB47ComDeviceTree tree;
      // A gateway's tree is built with extra data from the device information: function-area codes
      // and addresses and the sensor list.
      if (analyzer::IsUsedAsTavo5Gateway(info.B47Config))
        built = BuildB47ComGatewayDeviceTree(address, flags, mask, errorNo, count, tree, port, info.TavoSenPhysDataList,
                                             info.B47FlashESectValidFlags, info.B47FlashESectCnt, info.B47Config, info.Runlevel,
                                             info.OperationFlags, info.B47FAApplCodes, info.B47FAAddrs, info.B47FACnt,
                                             info.TavoSenInfoList, info.B47SenCnt);
      else
        built = BuildB47ComDeviceTree(address, flags, mask, errorNo, count, tree, port, info.TavoSenPhysDataList,
                                      info.B47FlashESectValidFlags, info.B47FlashESectCnt, info.B47Config, info.Runlevel,
                                      info.OperationFlags);
      OnB47ComAnaCreated = OnB47ComFACreated = OnB47ComSenCreated = nullptr;
      fDeviceCount = static_cast<uint16_t>(count);
      // The raw pointer is taken before the move, since tree.Ana is empty afterwards. It stays
      // valid because the object itself does not move, only its ownership.
      fTavoAnaCom = tree.Ana.get();
      AddDevice(std::move(tree.Ana));
      for (auto& fa : tree.FAs) AddDevice(std::move(fa));
      for (auto& sen : tree.Sens) AddDevice(std::move(sen));
      // Both are needed: a build that reports success without an analyzer counts as failed. Parts
      // of a failed tree are in fDeviceList by now and go with the next clearing.
      built = built && fTavoAnaCom;
    }
  } catch (...) {
    // The hooks and the port are put back before the exception goes on to ButtonOkClick, which
    // shows it in a box.
    OnB47ComAnaCreated = OnB47ComFACreated = OnB47ComSenCreated = nullptr;
    port->CloseAndFinishUsage();
    port->OnRxChar = nullptr;
    throw;
  }
  port->CloseAndFinishUsage();
  port->OnRxChar = nullptr;
  if (built) {
    const analyzer::TZentLogProc log = [](std::u16string_view line) { AddLogLine(line); };
    analyzer::AddAnaInfoToZentLog(*fTavoAnaCom, log);
    fTavoAnaCom->AddSenInfoToZentLog(log);
    return true;
  }
  // Not found comes before the error number: the code is shown just when an analyzer had been
  // found and a later step failed.
  if (!info.B47Found) {
    ErrorDlg(fMsgs.GetMsg(5));
    AddLogLine(u"No TAVO Analyzer found");
  } else if (errorNo != 0) {
    const std::u16string hex = foundation::IntToHexMin(errorNo);
    ErrorDlg(fMsgs.GetMsg(3) + u"\n\r" + fMsgs.GetMsg(4) + hex);
    AddLogLine(u"Error " + hex + u" occured on query of TAVO Analyzer");
  }
  return false;
}

// Warns without changing the outcome of the query. Without an analyzer, or with a sector count of
// 0, there is nothing to judge and it returns quietly.
void TFormAnaQueryOptions::CheckFlashSectors() {
  analyzer::TTavoB47* ana = TavoB47();
  if (!ana || ana->B47FlashESectCnt() == 0) return;
  if (analyzer::B47FlashESectsValid(ana->TavoCantuVer(), ana->B47FlashESectCnt(), ana->B47FlashESectValidFlags())) return;
  WarningDlg(analyzer::FlashESectStatesText(ana->TavoCantuVer(), ana->B47FlashESectCnt(), ana->B47FlashESectValidFlags()));
}

void TFormAnaQueryOptions::ButtonOkClick() {
  const std::u16string portName = SelectedPortName();
  // Looked up by name and class anew at each OK, so the port follows the current selection; null
  // is allowed here and is handled by QueryOverCom.
  fZentComPort = ComPortList.GetZentComPortByNameAndClass(portName, ZentComPortClassOf<TTavoB47ComPort>());
  if (fZentComPort) fZentComPort->SetUsage(Usage);
  const bool can = CanPortSelected();
  // Left before the controls are disabled, so nothing has to be restored.
  if (!can && portName.empty()) return;
  // The controls wait while the query runs.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelPort, LabelProtocol, LabelBaudRate, LabelAddress, ComboBoxPort,
                                                    ComboBoxProtocol, ComboBoxBaudRate, ComboBoxAddress, ButtonOk, ButtonCancel})
    w->setEnabled(false);
  LabelAction->setText(Q(fMsgs.GetMsg(2)));
  ProgressBar->setValue(0);
  SetQuerying(true);
  // Draws the disabled controls and the progress area now, as the query below holds up the event
  // loop.
  repaint();
  // Pointers to devices of an earlier query become invalid here, even if the new query finds
  // nothing.
  ClearDeviceList();
  bool found = false;
  try {
    // Flags and mask both start with bit 0 alone; without settings they go to the query unchanged.
    uint32_t flags = 1;
    const uint32_t mask = 1;
    if (TavoIni) TavoIni->ApplyLumo4IdleStateSuppression(!fExpertMode, mask, flags);
    found = can ? (TavoIni && QueryOverCan(flags, mask)) : QueryOverCom(flags, mask);
    CheckFlashSectors();
  } catch (const std::exception& e) {
    // An exception after a successful query, for instance from the sector check, also turns the
    // result into a failure and keeps the dialog open.
    found = false;
    ErrorDlg(foundation::AnsiToText(e.what()));
  } catch (...) {
    found = false;
    ErrorDlg(u"Unknown error");
  }
  // The controls again.
  LabelPort->setEnabled(true);
  ComboBoxPort->setEnabled(true);
  // The other boxes and labels are not simply enabled: they get the state that fLists derives from
  // the port, so a box that does not apply to it stays disabled.
  ComboBoxPortClick();
  ButtonOk->setEnabled(true);
  ButtonOk->setDefault(true);
  ButtonCancel->setEnabled(true);
  SetQuerying(false);
  repaint();
  // The focus goes back to the box used last, if it is enabled again.
  if (fFocusedComboBox && fFocusedComboBox->isEnabled()) fFocusedComboBox->setFocus();
  // Closing comes last, when the controls are restored, so the dialog can be shown again.
  if (found) done(1);
}

// ---- Over the port, for the main window ---------------------------------------------------------

bool TFormAnaQueryOptions::StartUTPInstMode(int32_t addBytesPerSecond, bool toResetCountRes, int32_t& errorNo) {
  // Error -1 stands for a missing port object. The analyzer may be null, and the default rate is
  // then 0. The port fills in the install rate and run level, which StopUTPInstMode uses and
  // clears.
  errorNo = 0;
  TTavoB47ComPort* port = TavoB47ComPort();
  if (!port) {
    errorNo = -1;
    return false;
  }
  const int32_t defaultRate = fTavoAnaCom ? analyzer::B47DefaultBaudRate(fTavoAnaCom->B47ProductName().Str()) : 0;
  return port->ComStartInstMode(fTavoAnaCom, addBytesPerSecond, defaultRate, toResetCountRes, fB47InstBaudRate, fRunlevel,
                                errorNo);
}

bool TFormAnaQueryOptions::StopUTPInstMode(int32_t& errorNo) {
  errorNo = 0;
  TTavoB47ComPort* port = TavoB47ComPort();
  bool result = false;
  if (port) result = port->ComStopInstModeAndClosePort(fRunlevel, errorNo);
  else errorNo = -1;
  // Cleared even when stopping failed or no port was there, so a repeated stop passes run level 0.
  fB47InstBaudRate = 0;
  fRunlevel = 0;
  return result;
}

bool TFormAnaQueryOptions::StartUTPDoorStateScan(bool toResetCountRes, int32_t& errorNo) {
  errorNo = 0;
  TTavoB47ComPort* port = TavoB47ComPort();
  if (!port) {
    errorNo = -1;
    return false;
  }
  // Assign and switch, reset the counts if wanted, then start the scan: each step runs just when
  // the one before succeeded. A missing protocol object counts as a failed start.
  bool result = port->AssignInvolvedTavoAnaComAndSwitchToTavoProt(fTavoAnaCom, errorNo);
  if (result && toResetCountRes)
    result = port->ResetHCCountResultsOfInvolvedTavoAnaCom(0, 0, !(TavoIni && TavoIni->TAVOTessel), errorNo);
  if (result) result = port->Protocol() && port->Protocol()->StartDoorStateScan(255, errorNo);
  return result;
}

bool TFormAnaQueryOptions::StopUTPDoorStateScan(int32_t& errorNo) {
  errorNo = 0;
  TTavoB47ComPort* port = TavoB47ComPort();
  if (!port) {
    errorNo = -1;
    return false;
  }
  // The scan stops while its protocol is still active, and the analyzer is switched back while it
  // is still assigned and the port open. Unassigning and closing follow even if the switch fails;
  // the result reports the switch alone.
  if (port->Protocol()) port->Protocol()->StopDoorStateScan();
  const bool result = port->SwitchInvolvedTavoAnaComToStartUpProt(errorNo);
  port->UnassignInvolvedTavoAnaCom();
  port->Close();
  return result;
}

// ---- The CAN sensors behind a COM analyzer -------------------------------------------------------

TTavoB47ComPort* TFormAnaQueryOptions::CanSensorPort() const {
  // One gate for the CAN-sensor methods: null unless there is a port, an analyzer found over COM
  // and CAN sensors in use on it.
  TTavoB47ComPort* port = TavoB47ComPort();
  return port && fTavoAnaCom && fTavoAnaCom->UsingCanSensors() ? port : nullptr;
}

bool TFormAnaQueryOptions::SearchCanSensors() {
  TTavoB47ComPort* port = CanSensorPort();
  if (!port) return false;
  // Results of an earlier search are dropped first, so the list holds this search alone.
  ClearTavoSenB47CanDevNoList();
  port->SetUsage(u"TFormAnaQueryOptions.SearchCanSensors");
  const bool found = port->FindCanSensorsConnectedToB47C(fTavoAnaCom, 9, &fTavoSenB47CanDevNoList, nullptr, nullptr);
  port->SetUsage(u"");
  return found;
}

bool TFormAnaQueryOptions::ChangeAddrsOfCanSensors() {
  TTavoB47ComPort* port = CanSensorPort();
  if (!port) return false;
  port->SetUsage(u"TFormAnaQueryOptions.ChangeAddrsOfCanSensors");
  // Works on the list that SearchCanSensors filled, so a search has to come first.
  const bool changed = port->ChangeAddrsOfCanSensorsConnectedToB47C(fTavoAnaCom, &fTavoSenB47CanDevNoList, nullptr, nullptr);
  port->SetUsage(u"");
  return changed;
}

bool TFormAnaQueryOptions::DetermineUniqueCanSenAddrs(TLogicalSenAddrAdaptType type, bool toAddLineToZentLog,
                                                      std::u16string& logLine) {
  // Empty when the method returns false. With lsaatMinimumChange it reads "Making TAVO Sensor
  // addresses unique using method Minimum Change".
  logLine.clear();
  if (!CanSensorPort()) return false;
  logLine = u"Making TAVO Sensor addresses unique using ";
  switch (type) {
    case lsaatMinimumChange: logLine += u"method Minimum Change"; break;
    case lsaatAllLogical: logLine += u"method All Logical"; break;
    case lsaatAllPhysical: logLine += u"method All Physical"; break;
    default: logLine += u"unknown method"; break;
  }
  if (toAddLineToZentLog) AddLogLine(logLine);
  // Works on the list in memory; ChangeAddrsOfCanSensors is the step that goes through the port.
  fTavoSenB47CanDevNoList.DetermineUniqueCanSenAddrs(type);
  return true;
}

std::u16string TFormAnaQueryOptions::TavoSenB47CanAddrChangeListStr() const {
  return fTavoSenB47CanDevNoList.TavoSenB47CanAddrChangeListStr();
}

// With an external clearing procedure set, the objects are not deleted here. The list forgets its
// pointers first and the procedure runs afterwards, so the list does not name objects that the
// procedure may destroy.
void TFormAnaQueryOptions::ClearTavoSenB47CanDevNoList() {
  if (!fClearExtTavoSenB47CanDevNoListProc)
    for (int i = 0; i < fTavoSenB47CanDevNoList.Count(); ++i) delete fTavoSenB47CanDevNoList.Objects(i);
  fTavoSenB47CanDevNoList.Clear();
  if (fClearExtTavoSenB47CanDevNoListProc) fClearExtTavoSenB47CanDevNoListProc();
}

} // namespace pendlor::comm
