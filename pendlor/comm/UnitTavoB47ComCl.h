#pragma once

// B47 analyzers on a COM port: the port object with its list of the analyzers found on it,
// opening and closing with a parameter set, the character time of B47 links, the switch from
// an analyzer's start-up protocol to UTP, the operations on the analyzer the port works for,
// the COM analyzer class, the port list made at program start and the unit's message table.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitZentMemCl.h"
#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "pendlor/comm/UnitTavoCAN.h"
#include "pendlor/comm/UnitTavoProtCl.h"
#include "pendlor/comm/UnitZentComPortObjects.h"
#include "pendlor/foundation/UnitTavoLanguage.h"

namespace pendlor::comm {

class TTavoB47ComPort;


// The parameter sets of B47 links.
TComParamSet B47UTPComParamSet(int32_t baudRate = 38400);
TComParamSet B47J1708ComParamSet();
// 7E2 at the rate, or 8N1 under the IBIS 8N1 setting.
TComParamSet B47IbisComParamSet(int32_t baudRate);
// The effective rate + "bps", with ", " + the three-character format for IBIS only.
std::u16string ComParamSetDisplayStr(const TComParamSet& set, bool withParamText);

// The query dialog's label and progress bar as the queries see them.
class IB47QueryLabel {
public:
  virtual ~IB47QueryLabel() = default;
  virtual void SetCaption(const std::u16string& text) = 0;
};
class IB47QueryProgressBar {
public:
  virtual ~IB47QueryProgressBar() = default;
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
  virtual int Max() const = 0;
  virtual void SetMax(int max) = 0;
};


// One analyzer found on the port.
struct TTavoAnaB47ComListItem {
  analyzer::TB47DevNo fB47DevNo;
  uint8_t fB47TavoAddr = 0;
  bool fB47Queried = false;
  bool fB47SwitchedToUTP = false;
};

class TTavoB47ComPort : public TZentComPort {
public:
  // The analyzer list's capacity.
  static constexpr int AnaListCapacity = 100;

  explicit TTavoB47ComPort(const std::u16string& port);
  ~TTavoB47ComPort() override;

  // The port's receiver; none only when making it failed.
  TUniversalTavoProtocol* Protocol() const { return dynamic_cast<TUniversalTavoProtocol*>(ComPortReceiver()); }

  std::u16string GetProtNameAndComParamStr(bool useIBIS, bool useJ1708) const;

  // ---- The analyzers found on the port ----
  void ResetTavoAnaB47ComList();
  void CleanUpTavoAnaB47ComList();
  int AddQueriedAnaB47(const analyzer::TB47DevNo& devNo, uint8_t addr);
  bool AnaB47Queried(const analyzer::TB47DevNo& devNo) const;
  bool AnaB47SwitchedToUTP(uint8_t addr) const;
  void SetAnaB47SwitchedToUTP(uint8_t addr, bool value);
  int TavoAnaB47ComCount() const { return static_cast<int>(fTavoAnaB47ComList.size()); }
  // The item of the device-number text, none when there is none.
  const TTavoAnaB47ComListItem* TavoAnaB47ComItem(std::string_view devNoStr) const;

  // ---- Character time, opening and closing ----
  void ComChangeParams(const TComParamSet& comParamSet) override;
  bool ComOpen(const TComParamSet& comParamSet, int32_t& errorNo);
  bool ComOpen(const TComParamSet& comParamSet, const TRxCharEvent& dispatcherProc, const std::function<void()>& onTimerProc,
               int32_t& errorNo);
  bool ComOpen(bool useIBIS, bool useJ1708, int32_t ibisBaudRate, TComParamSet& comParamSet, std::u16string& comParamStr,
               int32_t& errorNo);
  bool ComClose(int32_t& errorNo);

  // ---- Installation mode ----
  // One FA at the user's cycle time (the FA's own for 0).
  bool ComStartInstMode(analyzer::TTavoFA* tavoFA, uint16_t userSelectedCycleTime, int32_t maxB47InstBaudRate,
                        bool toResetCountRes, int32_t& b47InstBaudRate, uint8_t& runlevel, int32_t& errorNo);
  // One FA at the shortest cycle time that maxB47InstBaudRate carries.
  bool ComStartInstMode(analyzer::TTavoFA* tavoFA, int32_t maxB47InstBaudRate, bool toResetCountRes,
                        int32_t& b47InstBaudRate, uint16_t& instModeCycleTime, uint8_t& runlevel, int32_t& errorNo);
  // All FAs of the analyzer.
  bool ComStartInstMode(TTavoAnaCom* tavoAnaCom, int32_t addBytesPerSecond, int32_t maxB47InstBaudRate, bool toResetCountRes,
                        int32_t& b47InstBaudRate, uint8_t& runlevel, int32_t& errorNo);
  // Stops installation mode on an open port and ends the involvement of its analyzer; with
  // installation mode inactive nothing is sent. 0x10102 when the port is closed.
  bool ComStopInstMode(uint8_t& runlevel, int32_t& errorNo);
  bool ComStopInstMode(int32_t& errorNo);
  bool ComStopInstModeAndClosePort(uint8_t& runlevel, int32_t& errorNo);
  // Stop request, cycle table reset, runlevel back, start-up protocol; true without anything
  // sent when installation mode is inactive.
  bool B47CancelInstMode(uint8_t& actRunlevel, int32_t& errorNo);

  void SetInstModeEMCStatusRequest(uint8_t tavoSVer);
  void ResetInstModeEMCStatusRequest();
  void SetInstModeCountsRequest(uint8_t faAddr);
  void ResetInstModeCountsRequest(uint8_t faAddr);
  void SetSignValuesMsgValidAddProc(TSignValuesMsgValidProc proc) { fSignValuesMsgValidAddProc = std::move(proc); }
  bool InstModeActive() const;
  bool InstModeIsDoorSignCtrl() const;
  uint8_t InstModeFAAddr() const;

  // The receiver's installation-mode handlers.
  void ErrMsgFADisp(uint8_t faAddr);
  void SignValuesMsgValid(uint8_t faAddr, uint8_t recCycleNo, uint32_t cycleCount, const std::string& signValueStr);
  void SignValuesFADisp(uint8_t faAddr, uint32_t cycleCount, const std::string& signValueStr);
  // Every second while installation mode runs: the stream's watch and the requests it carries.
  void InstModeTimerTimer();
  // Hands the three installation-mode handlers to the receiver, all others none.
  void AssignReceiverMethods();

  // ---- Protocol switch ----
  bool B47SwitchToTavoProt(std::string_view switchToTavoProtMsg, int32_t tavoProtBaudRate, uint8_t b47DevAddr,
                           int32_t& errorNo);

  // Opens the port with the start-up protocol's parameters, switches to UTP and reads the
  // runlevel; the port is closed again at the end.
  bool B47SwitchToTavoProtAndGetRunlevel(analyzer::TB47ComProts b47ComProt, int32_t customerBaudRate, int32_t tavoProtBaudRate,
                                         uint8_t b47DevAddr, std::string& recTavoFrame, uint8_t& runlevel, int32_t& errorNo);

  // ---- Repeated queries: up to maxAttemptCnt attempts, a failed send is not repeated ----
  bool B47QueryDevInfo(uint8_t ver, uint32_t waitTimeMs, uint32_t maxAttemptCnt, analyzer::TB47ProductName& productName,
                       bool& productNameValid, analyzer::TB47DevNo& devNo, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                       analyzer::TB47FAApplCodes& faApplCodes, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47QueryInherFirmwName(uint32_t waitTimeMs, uint32_t maxAttemptCnt, std::string& name, uint32_t& respTimeMs,
                              uint32_t& attemptNo, int32_t& errorNo);
  bool B47QueryAdaptFirmwName(uint32_t waitTimeMs, uint32_t maxAttemptCnt, std::string& name, uint32_t& respTimeMs,
                              uint32_t& attemptNo, int32_t& errorNo);
  bool B47GetOperationFlags(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint32_t& operationFlags, uint32_t& respTimeMs,
                            uint32_t& attemptNo, int32_t& errorNo);
  bool B47SetOperationFlags(uint32_t operationFlags, uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint32_t& actOperationFlags,
                            uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47GetRunlevel(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint8_t& runlevel, uint32_t& respTimeMs, uint32_t& attemptNo,
                      int32_t& errorNo);
  bool B47SetRunlevel(uint8_t runlevel, uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint8_t& actRunlevel, uint32_t& respTimeMs,
                      uint32_t& attemptNo, int32_t& errorNo);
  bool B47QueryFlashESectValidFlags(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint8_t& sectCnt,
                                    analyzer::TB47FlashESectBoolAr& validFlags, uint32_t& respTimeMs, uint32_t& attemptNo,
                                    int32_t& errorNo);
  bool B47QueryStatus(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint16_t& asc0, uint16_t& can1, uint16_t& senInterf,
                      uint16_t& optHardw, uint16_t& logger, uint8_t& senCnt, analyzer::TB47SenStatuses& senStatuses,
                      uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47QuerySenPhysDataAndSenInfo(uint8_t senNo, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                     analyzer::TTavoSenPhysData& physData, analyzer::TTavoSenInfo& senInfo,
                                     uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47ReadMemory(uint32_t memAddr, uint8_t memByteCnt, uint32_t waitTimeMs, uint32_t maxAttemptCnt, std::string& destination,
                     uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47WriteMemory(uint32_t memAddr, std::string_view memBytes, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                      uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47StartDownloadedModul(uint32_t downloadAreaStartAddr, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                               uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47GetDateTime(uint32_t waitTimeMs, uint32_t maxAttemptCnt, foundation::TDateTime& dateTime, uint32_t& systemTickCnt,
                      uint16_t& loggerIntv, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47SetDateTime(foundation::TDateTime dateTimeDes, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                      foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv, uint32_t& respTimeMs,
                      uint32_t& attemptNo, int32_t& errorNo);
  bool B47SyncDateTime(uint32_t waitTimeMs, uint32_t maxAttemptCnt, foundation::TDateTime& dateTime, uint32_t& systemTickCnt,
                       uint16_t& loggerIntv, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47ReadLoggerRecordCntList(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint16_t& recordCnt,
                                  analyzer::TB47LoggerRecordCntList& recordCntList, bool& respValid, uint32_t& respTimeMs,
                                  uint32_t& attemptNo, int32_t& errorNo);
  bool B47ReadLoggerRecord(uint16_t recordIdx, uint32_t waitTimeMs, uint32_t maxAttemptCnt, analyzer::TB47LoggerRecord& record,
                           bool& respValid, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  bool B47SwitchToCustomProt(std::string_view customProtType, const TComParamSet& customComParamSet, uint32_t waitTimeMs,
                             uint32_t maxAttemptCnt, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  const std::string& B47InherFirmwName() const { return fB47InherFirmwName; }
  const std::string& B47AdaptFirmwName() const { return fB47AdaptFirmwName; }

  // ---- Composite queries ----
  // Blocks of at most 185 bytes; memAddr and memByteCnt name the failed or the last block.
  bool B47ReadMemoryMulti(uint32_t memStartAddr, uint32_t memSize, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                          std::string& destination, uint32_t& memAddr, uint8_t& memByteCnt, uint32_t& respTimeMs,
                          uint32_t& attemptNo, int32_t& errorNo);
  // The area's bytes in blocks of desB47MemBlockLen, the remainder last.
  bool B47WriteMemoryArea(const analyzer::TB47MemArea& b47MemArea, std::string_view b47MemAreaStr, uint32_t desB47MemBlockLen,
                          uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint32_t& b47MemBlockStaAddr, uint32_t& b47MemBlockLen,
                          uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo);
  // Writes every SRAM area of the image, then starts the downloaded program.
  bool TavoB47MemSRAMDownloadedAndStarted(analyzer::TZentMem& tavoB47MemSRAM, uint32_t desB47MemBlockLen,
                                          IB47QueryProgressBar* progressBar, int32_t& errorNo);
  bool B47SenPhysDataListAndSenInfoQueried(uint8_t& b47SenCnt, analyzer::TTavoSenPhysDataList& physDataList,
                                           analyzer::TTavoSenInfoList& senInfoList);
  bool B47OperationFlagsUpdated(bool isB47COrCL, uint32_t desOperationFlags, uint32_t desOperationFlagMask,
                                uint32_t& operationFlags);

  // What a device-information query brings back.
  struct TB47DeviceInfo {
    bool B47Found = false;
    bool LocalEchoDetected = false;
    uint32_t OperationFlags = 0;
    uint8_t Runlevel = 0;
    analyzer::TB47Config B47Config{};
    uint8_t B47FlashESectCnt = 0;
    analyzer::TB47FlashESectBoolAr B47FlashESectValidFlags{};
    uint8_t B47SenCnt = 0;
    analyzer::TTavoSenPhysDataList TavoSenPhysDataList{};
    analyzer::TTavoSenInfoList TavoSenInfoList{};
    uint8_t B47FACnt = 0;
    analyzer::TB47FAAddrs B47FAAddrs{};
    analyzer::TB47FAApplCodes B47FAApplCodes{};
  };
  bool B47GetDeviceInfo(uint8_t devAddr, bool startUpProtIBISAssumed, bool startUpProtJ1708Assumed,
                        bool nonDefUTPBaudRateAllowed, uint32_t desOperationFlags, uint32_t desOperationFlagMask,
                        IB47QueryLabel* label, IB47QueryProgressBar* progressBar, TB47DeviceInfo& info);
  bool B47DeviceInfoReceived(bool startUpProtJ1708Assumed, std::string_view switchToTavoProtMsg, int32_t utpBaudRate,
                             uint8_t b47DevAddr, uint32_t desOperationFlags, uint32_t desOperationFlagMask,
                             IB47QueryLabel* label, IB47QueryProgressBar* progressBar, TB47DeviceInfo& info,
                             std::u16string& errorMsg);
  bool B47ReadLogger(IB47QueryLabel* label, IB47QueryProgressBar* progressBar, analyzer::TB47Logger& b47Logger,
                     bool& b47LoggerValid, int64_t& b47LoggerReadSecs, int32_t& errorNo);

  // ---- CAN sensors behind a B47 analyzer of class C or CL ----
  // Search and address change with their boxes and log lines; the analyzer is involved while
  // they run. The found list is sorted when its device numbers are all different.
  bool FindCanSensorsConnectedToB47C(TTavoAnaCom* tavoAnaCom, uint8_t expSenCnt, TTavoSenB47CanDevNoList* sortedTavoSenDevNoList,
                                     IB47QueryLabel* label, IB47QueryProgressBar* progressBar);
  bool ChangeAddrsOfCanSensorsConnectedToB47C(TTavoAnaCom* tavoAnaCom, TTavoSenB47CanDevNoList* sortedTavoSenDevNoList,
                                              IB47QueryLabel* label, IB47QueryProgressBar* progressBar);
  // Open, switch, run, switch back by reset, close; ErrorMsg is the error number in hex.
  bool B47CSensorsFound(uint8_t expSenCnt, IB47QueryLabel* label, IB47QueryProgressBar* progressBar,
                        TTavoSenB47CanDevNoList* tavoSenDevNoList, std::u16string& errorMsg);
  bool AddrOfB47CSensorsChanged(TTavoSenB47CanDevNoList* tavoSenDevNoList, IB47QueryLabel* label,
                                IB47QueryProgressBar* progressBar, std::u16string& errorMsg);
  // On an analyzer already in UTP.
  bool CanTavoSensorsFound(uint8_t expSenCnt, TTavoSenB47CanDevNoList* tavoSenDevNoList, int32_t& errorNo);
  bool CanTavoSensorsFoundAdv(uint8_t expSenCnt, TTavoSenB47CanDevNoList* tavoSenDevNoList, int32_t& errorNo);
  bool CanTavoSenAddrsChanged(TTavoSenB47CanDevNoList* tavoSenDevNoList, int32_t& errorNo);

  // ---- The involved analyzer ----
  TTavoAnaCom* InvolvedTavoAnaCom() const { return InvolvedTavoAnaComValid() ? fInvolvedTavoAnaCom : nullptr; }
  bool InvolvedTavoAnaComValid() const;
  bool AssignInvolvedTavoAnaCom(TTavoAnaCom* tavoAnaCom, int32_t& errorNo);
  void UnassignInvolvedTavoAnaCom();
  bool OpenComForInvolvedTavoAnaCom(std::u16string& comParamStr, int32_t& errorNo);
  bool OpenComForInvolvedTavoAnaCom(std::u16string& comParamStr, std::u16string& errorMsg);

  bool SwitchInvolvedTavoAnaComToTavoProt(uint8_t& runlevel, int32_t& errorNo);
  bool SwitchInvolvedTavoAnaComToTavoProt(uint16_t& asc0, uint16_t& can1, uint16_t& senInterf, uint16_t& optHardw,
                                          uint16_t& logger, uint8_t& senCnt, analyzer::TB47SenStatuses& senStatuses,
                                          int32_t& errorNo);
  bool SwitchInvolvedTavoAnaComToStartUpProt(int32_t& errorNo);
  bool SwitchInvolvedTavoAnaComToStartUpProtByReset(int32_t& errorNo);
  bool UpdateOperationFlagsOfInvolvedTavoAnaCom(int32_t& errorNo);
  bool QueryHCCountResultsFromInvolvedTavoAnaCom(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                                                 analyzer::TB47DoorStatuses& doorStatuses,
                                                 analyzer::TB47CountDataStatuses& countDataStatuses,
                                                 analyzer::TB47FAStatuses& faStatuses,
                                                 analyzer::TB47HCCountValueFAArr& hcCountValues, int32_t& errorNo);
  bool ResetHCCountResultsOfInvolvedTavoAnaCom(uint8_t hcLowLim, uint8_t hcUppLim, bool toResetApplCounters, int32_t& errorNo);
  bool AssignInvolvedTavoAnaComAndSwitchToTavoProt(TTavoAnaCom* tavoAnaCom, int32_t& errorNo);

  void WaitForEndOfB47StartUp();
  void WaitForEndOfB47CanSenInit();
  void WaitForEndOfB47AppModuInit();

  // Installation-mode state kept by the port.
  uint8_t RunlevelBeforeInstMode() const { return fRunlevelBeforeInstMode; }
  bool FstSignValuesReceived() const { return fFstSignValuesReceived; }
  bool NextSignValuesReceived() const { return fNextSignValuesReceived; }
  uint8_t TavoSVer() const { return fTavoSVer; }

private:
  bool StartInstModeOnPort(bool isDoorSignCtrl, uint8_t faAddr, int32_t& errorNo, uint8_t& runlevel, int32_t& b47InstBaudRate,
                           bool toResetCountRes, int32_t maxB47InstBaudRate, int32_t addBytesPerSecond, uint16_t cycleTime,
                           uint8_t senOffs, const std::string& cycleTabStr, uint8_t elemCnt);
  bool StartInstModeSteps(bool isDoorSignCtrl, uint8_t faAddr, int32_t& errorNo, uint8_t& runlevel, int32_t& b47InstBaudRate,
                          bool toResetCountRes, int32_t maxB47InstBaudRate, int32_t addBytesPerSecond, uint16_t cycleTime,
                          uint8_t senOffs, const std::string& cycleTabStr, uint8_t elemCnt);
  // The middle operations' frame around an inner one.
  bool B47CSensorsRun(const std::function<bool(int32_t&)>& inner, std::u16string& errorMsg);
  // How the CAN sensors' searches and changes end: the reset once the relay is on, then the run's end.
  bool CanSenRunEnded(bool relayOn, bool result, int32_t& errorNo);
  bool InstBaudRateAllowed(int32_t& rate, int32_t maxB47InstBaudRate) const;
  bool SwitchToTavoProtForInstMode(std::string_view switchMsg, int32_t tavoProtBaudRate, uint8_t b47DevAddr, int32_t& errorNo);
  bool SwitchToInstBaudRate(int32_t b47InstBaudRate, int32_t& errorNo);
  bool StartInstModeWithCycleTab(bool isDoorSignCtrl, uint8_t faAddr, uint8_t elemCnt, const std::string& cycleTabStr,
                                 uint8_t senOffs, uint16_t cycleTime, int32_t& errorNo);
  bool SendStartInstMode(bool isDoorSignCtrl, uint8_t faAddr, uint8_t elemCnt, int32_t& errorNo);
  bool SendContinueInstMode(int32_t& errorNo);
  bool SendStopInstMode(int32_t& errorNo);
  // The single-FA forms' common preparation; false (ErrorNo -1) without a COM FA that has a
  // cycle table and an analyzer.
  TTavoFACom* InstModeFA(analyzer::TTavoFA* tavoFA, int32_t& errorNo);

  bool ComReopen(const TComParamSet& comParamSet, int32_t& errorNo);
  TTavoAnaB47ComListItem* ItemOfAddr(uint8_t addr) const;
  bool SwitchInvolvedToTavoProt(int32_t& errorNo);
  // 0x10303 when there is no valid involved analyzer.
  bool InvolvedTavoAnaComValidOrError(int32_t& errorNo) const;
  // Appends a text to the error message, two line breaks apart from an earlier one.
  static void AddErrorText(std::u16string& errorMsg, const std::u16string& text);

  std::string fB47InherFirmwName;
  std::string fB47AdaptFirmwName;

  // Keyed by B47DevNoToStr; owns its items.
  std::map<std::string, std::unique_ptr<TTavoAnaB47ComListItem>> fTavoAnaB47ComList;
  TTavoAnaCom* fInvolvedTavoAnaCom = nullptr; // not owned
  uint8_t fRunlevelBeforeInstMode = 0;
  bool fFstSignValuesReceived = false;
  bool fNextSignValuesReceived = false;
  uint8_t fTavoSVer = 0;
  // The analyzer was switched for an installation mode that has not been cancelled yet.
  bool fInstModeSwitched = false;
  TSignValuesMsgValidProc fSignValuesMsgValidAddProc;
};


// ---- Ports, handlers and texts of the unit ----

// The installation mode's watch interval; 0 starts no timer (tests tick by hand).
extern int32_t B47InstModeTimerIntvMs;

// One TTavoB47ComPort per COM port of the machine.
extern TZentComPortList ComPortList;
inline constexpr int ComPortListCapacity = 32;

// One port per name of ComPortNames, in list order; false when there is none or making one
// failed.
bool RegisterB47ComPorts();



// Program start and end.
void InitializeUnitTavoB47ComCl();
void FinalizeUnitTavoB47ComCl();

} // namespace pendlor::comm
