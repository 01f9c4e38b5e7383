#pragma once

// The program's settings: built-in defaults, overlaid by the settings file and then by the
// command line, written back at program end; and the path rules of the language files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/foundation/PortNamesAndRates.h"
#include "pendlor/foundation/StringList.h"

class QComboBox;

namespace pendlor::foundation {

class TZentIniFile;

using TTavoIniFileWriteProc = std::function<void()>;

// Which write-back stores a key: the settings object's own, or the main window's.
enum TTavoIniWriter : uint8_t { IniWriterNone = 0, IniWriterOwn = 1, IniWriterMain = 2 };

class TTavoIni {
public:
  // Defaults, then the settings file (when it exists), then the command line.
  TTavoIni();
  // Runs the write procedure; a failure in it is reported by the procedure itself.
  virtual ~TTavoIni();
  TTavoIni(const TTavoIni&) = delete;
  TTavoIni& operator=(const TTavoIni&) = delete;

  // ---- Keys of the settings file, in the order they are read; the defaults are in the key
  // table, which the constructor applies first -------------------------------------------
  bool TAVOB47SOnly{};
  bool TAVOTessel{};
  bool LanguageSupport{};
  std::u16string LanguageName{};
  float ComChrTimeFactor{};
  bool ComSwitchToMaxBaudRate{};
  std::u16string CANDLL{};
  int32_t CANBaudRate{};
  bool CANHigherDispThreadPriority{};
  int32_t CANWaitingForIniData{};
  int32_t CANWaitingForSignalData{};
  bool CANTavoDevEmulationMode{};
  bool SuppressLUMO4IdleState{};
  std::u16string IPAddressStr{};
  bool IPSuppressLocalSubnetBroadcasts{};
  bool IPSuppressGlobalBroadcast{};
  std::u16string IPAddNetworksStr{};
  bool InterrogateCom{};
  bool InterrogateCAN{};
  bool InterrogateNOLF{};
  bool InterrogateUDP{};
  bool StartWithInterrogation{};
  TStringList InterrogatedComPorts{};
  bool ComInterrogationWithIBIS{};
  bool ComInterrogationWithJ1708{};
  TStringList ComBaudRateStrsInterrogationIBIS{};
  int32_t ComOwnTAVOAddr{};
  int32_t ComMinDevAddrInterrogation{};
  int32_t ComMaxDevAddrInterrogation{};
  TStringList ComBaudRateStrsInterrogationTAVO{};
  bool IntegratedModeWithoutAnaCheck{};
  bool ShowValuesByDefault{};
  int32_t DefFAWinRange{};
  int32_t EquilLevCalcValueCnt{};
  std::u16string ComPortCommuTestIBIS{};
  std::u16string ComBaudRateStrCommuTestIBIS{};
  int32_t ComMinAddrCommuTestIBIS{};
  int32_t ComMaxAddrCommuTestIBIS{};
  bool ComSendingEchoTestStrIBIS{};
  bool ComActivateTavoCntSimuIBIS{};
  bool ComUseIneoFormatIBIS{};
  std::u16string ComPortCommuTestJ1708{};
  bool ComSendJ1708CallUps{};
  bool ComShowRecJ1708MsgAsHexNos{};
  std::u16string ComPortCommuTestTAVO{};
  std::u16string ComBaudRateStrCommuTestTAVO{};
  int32_t ComMinAddrCommuTestTAVO{};
  int32_t ComMaxAddrCommuTestTAVO{};
  bool ComSendingEchoTestStrTAVO{};
  bool UsingTessaro{};
  bool PreferDefaultOpenDlg{};
  bool PreferPointedCharts{};
  uint32_t FAGraphicsBackgrColor{};
  bool ShowIntro{};
  std::u16string LastSignalFolder{};
  std::u16string LastFAFileFolder{};
  std::u16string LastS19FileFolder{};
  std::u16string LastHexFileFolder{};

  // ---- Properties without a key -------------------------------------------------------------
  bool LanguageSelected = false;
  std::u16string LanguageLibFilePath;
  std::u16string LanguageApplFilePath;
  bool ComOwnTAVOAddrSet = false;
  bool ConductInstallation = false;
  bool InServiceMode = false;
  bool ForceDefUTPBaudrate = false;
  bool UseBluetoothComTunnel = false;
  int32_t PresetUTPBaudRate = 38400;
  bool ReadFromIniFile = false;
  // The write-back run at destruction; the main window installs its own.
  TTavoIniFileWriteProc TavoIniFileWriteProc;
  bool WrittenToIniFile = false;

  std::u16string IniFileName() const;

  // Single-value access to the first entry of the two lists.
  std::u16string InterrogatedComPort() const;
  void SetInterrogatedComPort(const std::u16string& value);
  std::u16string ComBaudRateStrInterrogationIBIS() const;
  void SetComBaudRateStrInterrogationIBIS(const std::u16string& value);

  // The PC's own address given to the sensor library as its listen address.
  std::u16string GetVantelListenIPAddressStr() const;

  // Interrogation addresses into 1..239.
  void ValidateAddresses();
  void ValidateLastSignalFolder();
  void ApplyLumo4IdleStateSuppression(bool force, uint32_t mask, uint32_t& flags) const;
  // Empties the combo box; false when hi < lo, else lists lo..hi and selects `selected` (the
  // first entry when it is not listed).
  static bool FillComboBoxWithNumbers(QComboBox* box, uint8_t lo, uint8_t hi, uint8_t selected);

  // The own write-back; reports a failure in a message box and leaves WrittenToIniFile false.
  void WriteIniFile();
  void WriteIniFileIfNotWritten();
  // Sets the keys that the given write-back stores (for the own one and the main window's).
  void WriteKeys(TZentIniFile& ini, TTavoIniWriter writer) const;

private:
  void ReadDefaults();
  void ReadIniFile();
  void ReadCmdLine();
};

extern std::unique_ptr<TTavoIni> TavoIni;
extern TZentComBaudRateStrs ComBaudRateStrs;

// The seven standard rates 1200..38400 as texts.
void FillComBaudRateStrs();

// ---- Language files -----------------------------------------------------------------------

// ExeDDir + "LIB_" + language + ".ZLF" and ExeDDir + ExeName + "_" + language + ".ZLF"; the
// name of an existing file that differs only in case stands for it. Empty for an empty
// language.
std::u16string LanguageLibFilePathOf(std::u16string_view language);
std::u16string LanguageApplFilePathOf(std::u16string_view language);
bool LanguageFilesExist(std::u16string_view language);
// The name without extension after "LIB_" (case counts); empty without "LIB_".
std::u16string LanguageNameOfLibFile(std::u16string_view fileName);
// The name up to its first ".", its first letter a..z made upper case.
std::u16string LanguageDisplayName(std::u16string_view language);
// The languages to choose from: every "LIB_*.ZLF" in ExeDDir (any case) whose application
// file exists, by display name, sorted.
TStringList LanguageChoiceNames();
// The file named `name` in `dDir`, or one whose name differs only in case; empty when none.
std::u16string FindFileIgnoringCase(const std::u16string& dDir, std::u16string_view name);

// The unit's start-up: the rate texts, the settings object, then the language choice when
// language support is on (needs Qt). And its end: the settings are written back.
void InitializeUnitTavoIni();
void FinalizeUnitTavoIni();

} // namespace pendlor::foundation
