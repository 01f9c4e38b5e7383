#pragma once

// The dialog "Select communication path and parameters": the operator chooses a COM port or the
// CAN adapter, the protocol, the baud rate and the device address; OK connects to the analyzer
// and queries it. The dialog then holds the analyzer and every device object of the query until
// the next one, and runs installation mode, the door-state scan and the CAN sensor operations
// over the port for the main window.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pendlor/comm/UnitFormAnaQueryOptionsLists.h"
#include "pendlor/comm/UnitTavoCAN.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitTavoLanguage.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace pendlor::analyzer {
class TTavoB47;
class TTavoDevice;
} // namespace pendlor::analyzer

namespace pendlor::comm {

class TTavoAnaCom;
class TTavoAnaCan;
class TTavoB47ComPort;
class TTavoFACan;
class TZentComPort;

inline constexpr int AnaQueryMsgCount = 10;
inline constexpr int AnaQueryClientHeight = 263;
inline constexpr int AnaQueryClientHeightQuerying = 316;
inline constexpr int AnaQueryAutoModeMs = 100;

// The built-in texts of the dialog's message table.
extern const char16_t* const AnaQueryMsgTexts[AnaQueryMsgCount];

class TFormAnaQueryOptions : public QDialog {
public:
  TFormAnaQueryOptions(QWidget* owner, bool offerCanInterfaces, bool offerComInterfaces,
                       const std::u16string& autoModeParamsFilePath, bool expertMode, bool developerMode);
  // Writes the choice back into the settings and frees the device objects.
  ~TFormAnaQueryOptions() override;

  // ---- Properties ----
  TTavoAnaCom* TavoAnaCom() const { return fTavoAnaCom; }
  TTavoAnaCan* TavoAnaCan() const { return fTavoAnaCan; }
  analyzer::TTavoB47* TavoB47() const;
  TTavoB47ComPort* TavoB47ComPort() const;
  void SetTavoB47ComPort(TTavoB47ComPort* port);
  void SetAutoQuery(bool value) { fAutoQuery = value; }
  bool AutoQuery() const { return fAutoQuery; }
  void SetToResetComAndCanInterrogationFlags(bool value) { fToResetComAndCanInterrogationFlags = value; }
  bool AutomaticMode() const { return fAutomaticMode; }
  uint16_t DeviceCount() const { return fDeviceCount; }
  int DeviceListCount() const { return static_cast<int>(fDeviceList.size()); }
  const std::u16string& DeviceListKey(int index) const { return fDeviceList.at(static_cast<size_t>(index)).first; }
  const foundation::TMsgs& Msgs() const { return fMsgs; }
  const TAnaQueryOptionsLists& Lists() const { return fLists; }

  // ---- The lists ----
  bool SetPortName(const std::u16string& name);
  bool SetProtocolName(const std::u16string& name);
  bool SetBaudRate(int32_t rate);
  bool SetTavoAddress(uint8_t address);
  std::u16string SelectedPortName() const { return fLists.SelectedPortName(); }
  bool CanPortSelected() const { return fLists.CanPortSelected(); }
  int32_t SelectedBaudRate() const { return fLists.SelectedBaudRate(); }
  uint8_t SelectedTavoAddress() const { return fLists.SelectedTavoAddress(); }
  void AdaptComboBoxAddress();

  // ---- Over the port, for the main window ----
  bool StartUTPInstMode(int32_t addBytesPerSecond, bool toResetCountRes, int32_t& errorNo);
  bool StopUTPInstMode(int32_t& errorNo);
  bool StartUTPDoorStateScan(bool toResetCountRes, int32_t& errorNo);
  bool StopUTPDoorStateScan(int32_t& errorNo);
  int32_t B47InstBaudRate() const { return fB47InstBaudRate; }
  uint8_t Runlevel() const { return fRunlevel; }

  // ---- The CAN sensors behind a COM analyzer ----
  // These need a port and a COM analyzer that uses CAN sensors; false otherwise.
  bool SearchCanSensors();
  bool ChangeAddrsOfCanSensors();
  bool DetermineUniqueCanSenAddrs(TLogicalSenAddrAdaptType type, bool toAddLineToZentLog, std::u16string& logLine);
  std::u16string TavoSenB47CanAddrChangeListStr() const;
  TTavoSenB47CanDevNoList& TavoSenB47CanDevNoList() { return fTavoSenB47CanDevNoList; }
  void ClearTavoSenB47CanDevNoList();
  void AssignClearExtTavoSenB47CanDevNoListProc(std::function<void()> proc) { fClearExtTavoSenB47CanDevNoListProc = std::move(proc); }
  void UnassignClearExtTavoSenB47CanDevNoListProc() { fClearExtTavoSenB47CanDevNoListProc = nullptr; }

  // ---- The dialog's handlers ----
  void ComboBoxPortClick();
  void ComboBoxProtocolClick();
  void FormActivate();
  void TimerAutoModeTimer();
  void ButtonOkClick();

  // The handlers that the CAN-TAVO receiver gets.
  static bool CanListenModeQuery(uint32_t faListIdx);
  static void CanProcessSignals(TTavoFACan* fa, uint8_t senCycleNo, int32_t elemNo, int32_t value);

  // ---- Controls (named as the language files know them) ----
  QLabel* LabelPort = nullptr;
  QLabel* LabelProtocol = nullptr;
  QLabel* LabelBaudRate = nullptr;
  QLabel* LabelAddress = nullptr;
  QComboBox* ComboBoxPort = nullptr;
  QComboBox* ComboBoxProtocol = nullptr;
  QComboBox* ComboBoxBaudRate = nullptr;
  QComboBox* ComboBoxAddress = nullptr;
  QLabel* LabelExplanation1 = nullptr;
  QLabel* LabelExplanation2 = nullptr;
  QLabel* LabelExplanation3 = nullptr;
  QLabel* ImageAnalyzer = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QLabel* LabelAction = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTimer* TimerAutoMode = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  // The lists' data into the combo boxes.
  void ShowLists();
  void SetQuerying(bool querying);
  void ClearDeviceList();
  void AddDevice(std::unique_ptr<analyzer::TTavoDevice> device);
  bool QueryOverCan(uint32_t flags, uint32_t mask);
  // The port and COM analyzer of the CAN sensor operations, or null.
  TTavoB47ComPort* CanSensorPort() const;
  bool QueryOverCom(uint32_t flags, uint32_t mask);
  void CheckFlashSectors();
  // Message dialogs: logged, and shown outside automatic mode only.
  void ErrorDlg(const std::u16string& text);
  void WarningDlg(const std::u16string& text);

  bool fOfferCanInterfaces = false;
  bool fOfferComInterfaces = false;
  bool fToResetComAndCanInterrogationFlags = false;
  bool fExpertMode = false;
  bool fDeveloperMode = false;
  bool fAutomaticMode = false;
  std::u16string fAutoModeInterface, fAutoModeProtocol;
  int32_t fAutoModeBaudRate = 0, fAutoModeTavoAddr = 0;
  bool fAutoQuery = false;
  bool fJ1708ModeActive = false;
  bool fSuppressProtocolSwitch = false;
  TZentComPort* fZentComPort = nullptr; // owned by the port list
  uint16_t fDeviceCount = 0;
  TTavoAnaCom* fTavoAnaCom = nullptr;
  TTavoAnaCan* fTavoAnaCan = nullptr;
  // The device objects of the last query by their address text; owned.
  std::vector<std::pair<std::u16string, std::unique_ptr<analyzer::TTavoDevice>>> fDeviceList;
  int32_t fB47InstBaudRate = 0;
  uint8_t fRunlevel = 0;
  TTavoSenB47CanDevNoList fTavoSenB47CanDevNoList;
  std::function<void()> fClearExtTavoSenB47CanDevNoListProc;
  QComboBox* fFocusedComboBox = nullptr;
  bool fShowingLists = false;
  TAnaQueryOptionsLists fLists;
  foundation::TMsgs fMsgs;
};

} // namespace pendlor::comm
