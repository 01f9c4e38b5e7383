#pragma once

// UTP on a COM port: the receiver that a TZentComPort hands its characters to, with the
// synchronous send-and-wait, and TUniversalTavoProtocol with the senders of every request.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pendlor/comm/UnitTavoCAN.h"
#include "pendlor/comm/UnitTavoProt.h"
#include "pendlor/comm/UnitTavoProtClDisp.h"
#include "pendlor/comm/UnitTavoProtClRec.h"
#include "pendlor/comm/UnitZentComPortObjects.h"

namespace pendlor::comm {

class TUTPComPortReceiver : public TComPortReceiver, public TTavoFrameReceiver {
public:
  explicit TUTPComPortReceiver(TZentComPort& port) : TComPortReceiver(port) {}
  ~TUTPComPortReceiver() override;

  void StartComPortReceiver() override;
  void StopComPortReceiver() override;
  // The port's receive event: reads the characters and runs the state machine over them.
  virtual void UTPOnRxChar(TCustomComPort& sender, int32_t count);

  bool TavoFrameSended(std::string_view datagram);
  // Sends msg to the expected source and waits up to waitTimeMs for a relevant answer, with the
  // event loop running: 0x9400 when the port refused the frame, 1034 without an answer.
  bool TavoFrameSendedAndRespReceived(std::string_view msg, uint32_t waitTimeMs, TTavoMsgDataSet& dataSet, int32_t& errorNo);

protected:
  void FrameCompletedOnLine() override;
  void ReenableRecTimer() override;
  void RecStateChanged() override;

private:
  bool fRecTimerWasEnabled = false;
};

// The whole UTP client of one port: the senders, the dispatch of every answer (the decoder
// part), the synchronous queries, the installation mode and the CAN tunnel.
class TUniversalTavoProtocol : public TUTPComPortReceiver, public TTavoProtDecoder {
public:
  static constexpr int32_t ErrPortRefused = 0x9400;
  static constexpr int32_t ErrInvalidProtSwitch = 1040;
  static constexpr int32_t ErrNoAcknowledgement = 1033;
  static constexpr int32_t ErrNoAnswer = 1034;
  // The wait after a stop of the installation mode and after a protocol switch.
  static constexpr uint32_t SettleWaitMs = 100;

  explicit TUniversalTavoProtocol(TZentComPort& port);

  using TComPortReceiver::LastRecCode;
  using TComPortReceiver::LastRecMsg;
  using TTavoFrameReceiver::RecTavoFrame;
  bool InstModeActive() const { return fInstModeActive; }

  // Ends the installation mode and empties its count requests, then starts over.
  void StartComPortReceiver() override;
  // During the installation mode its own receive path, otherwise the inherited one.
  void UTPOnRxChar(TCustomComPort& sender, int32_t count) override;
  void CallUTPOnRxChar(TCustomComPort& sender, int32_t inputCountOnCall) { UTPOnRxChar(sender, inputCountOnCall); }

  // ---- Synchronous queries: one attempt each; RespTimeMs the milliseconds waited ----
  bool QueryB47DevInfo(uint8_t ver, uint32_t waitTimeMs, analyzer::TB47ProductName& productName, bool& productNameValid,
                       analyzer::TB47DevNo& devNo, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                       analyzer::TB47FAApplCodes& faApplCodes, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryVersion(uint8_t ver, uint32_t waitTimeMs, std::string& version, uint32_t& respTimeMs, int32_t& errorNo);
  bool GetOperationFlags(uint32_t waitTimeMs, uint32_t& operationFlags, uint32_t& respTimeMs, int32_t& errorNo);
  bool SetOperationFlags(uint32_t operationFlags, uint32_t waitTimeMs, uint32_t& actOperationFlags, uint32_t& respTimeMs,
                         int32_t& errorNo);
  bool GetRunlevel(uint32_t waitTimeMs, uint8_t& runlevel, uint32_t& respTimeMs, int32_t& errorNo);
  bool SetRunlevel(uint8_t runlevel, uint32_t waitTimeMs, uint8_t& actRunlevel, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryB47FlashESectValidFlags(uint32_t waitTimeMs, uint8_t& sectCnt, analyzer::TB47FlashESectBoolAr& validFlags,
                                    uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryB47SenPhysDataAndSenInfo(uint8_t senNo, uint32_t waitTimeMs, analyzer::TTavoSenShortProdName& shortProdName,
                                     analyzer::TTavoSenDevNoStr& devNoStr, analyzer::TTavoSenFirmwName& firmwName,
                                     analyzer::TTavoSenInfo& senInfo, uint32_t& respTimeMs, int32_t& errorNo);
  // While the answer may carry the modem's secrets, the port's log withholds what it receives.
  bool ReadMemory(uint32_t memAddr, uint8_t memByteCnt, uint32_t waitTimeMs, std::string& destination, uint32_t& respTimeMs,
                  int32_t& errorNo);
  bool WriteMemory(uint32_t memAddr, std::string_view memBytes, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool EraseFlashEPROMSect(uint32_t flashEPROMSectAddr, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool StartDownloadedModul(uint32_t downloadAreaStartAddr, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool SetB47CycleTableForSingleFA(uint8_t faAddr, uint8_t faElemCnt, std::string_view faCycleTabStr, uint8_t senOffsForFA,
                                   uint16_t faCycleTime, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool ResetB47CycleTable(uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryStatistics(uint8_t sensorNo, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryCycleData(uint8_t faNo, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryStatus(uint8_t ver, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryB47Status(uint32_t waitTimeMs, uint16_t& asc0, uint16_t& can1, uint16_t& senInterf, uint16_t& optHardw,
                      uint16_t& logger, uint8_t& senCnt, analyzer::TB47SenStatuses& senStatuses, uint32_t& respTimeMs,
                      int32_t& errorNo);
  bool ResetB47Errors(uint8_t senCnt, uint32_t waitTimeMs, uint16_t& asc0, uint16_t& can1, uint16_t& senInterf,
                      uint16_t& optHardw, uint16_t& logger, analyzer::TB47SenStatuses& senStatuses, uint32_t& respTimeMs,
                      int32_t& errorNo);
  bool QueryDoorStatus(uint8_t faAddr, uint32_t waitTimeMs, foundation::TDoorStatus& faDoorStatus, uint32_t& respTimeMs,
                       int32_t& errorNo);
  bool QueryAllDoorStatuses(uint32_t waitTimeMs, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                            analyzer::TB47DoorStatuses& faDoorStatuses, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryDoorAndCountDataStatus(uint8_t faAddr, uint32_t waitTimeMs, foundation::TDoorStatus& faDoorStatus,
                                   foundation::TCountDataStatus& faCountStatus, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryAllDoorAndCountDataStatuses(uint32_t waitTimeMs, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                                        analyzer::TB47DoorStatuses& faDoorStatuses,
                                        analyzer::TB47CountDataStatuses& faCountStatuses, uint32_t& respTimeMs, int32_t& errorNo);
  bool SetAllDoorStatuses(uint8_t faCnt, const analyzer::TB47FAAddrs& faAddrs, const analyzer::TB47DoorStatuses& faDoorStatusesDes,
                          uint32_t waitTimeMs, analyzer::TB47DoorStatuses& faDoorStatusesOld,
                          analyzer::TB47DoorStatuses& faDoorStatuses, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryCountResult(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faAddr, uint32_t waitTimeMs, uint8_t& faStatus,
                        foundation::THCCountValues& hcCountResult, uint32_t& respTimeMs, int32_t& errorNo);
  bool QueryB47HCCountResults(uint8_t hcLowLim, uint8_t hcUppLim, uint32_t waitTimeMs, uint8_t& faCnt,
                              analyzer::TB47FAAddrs& faAddrs, analyzer::TB47FAStatuses& faStatuses,
                              analyzer::TB47HCCountValueFAArr& hcCountResults, uint32_t& respTimeMs, int32_t& errorNo);
  bool SetB47CountData(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faCnt, const analyzer::TB47FAAddrs& faAddrs,
                       const analyzer::TB47CountDataStatuses& countDataStatuses, const analyzer::TB47CountValueFAArr& countValueFAArr,
                       uint32_t waitTimeMs, analyzer::TB47FAStatuses& faStatuses, analyzer::TB47HCCountValueFAArr& hcCountValueFAArr,
                       uint32_t& respTimeMs, int32_t& errorNo);
  bool GetDateTime(uint32_t waitTimeMs, foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv,
                   uint32_t& respTimeMs, int32_t& errorNo);
  bool SetDateTime(foundation::TDateTime dateTimeDes, uint32_t waitTimeMs, foundation::TDateTime& dateTime,
                   uint32_t& systemTickCnt, uint16_t& loggerIntv, uint32_t& respTimeMs, int32_t& errorNo);
  bool SyncDateTime(uint32_t waitTimeMs, foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv,
                    uint32_t& respTimeMs, int32_t& errorNo);
  bool ReadLoggerRecordCntList(uint32_t waitTimeMs, uint16_t& recordCnt, analyzer::TB47LoggerRecordCntList& recordCntList,
                               bool& respValid, uint32_t& respTimeMs, int32_t& errorNo);
  bool ReadLoggerRecord(uint32_t waitTimeMs, uint16_t recordIdx, analyzer::TB47LoggerRecord& record, bool& respValid,
                        uint32_t& respTimeMs, int32_t& errorNo);
  bool SwitchToCustomProt(std::string_view customProtType, const TComParamSet& customComParamSet, uint32_t waitTimeMs,
                          uint32_t& respTimeMs, int32_t& errorNo);

  // ---- Installation mode and door-state scan ----
  bool StartInstModeSended(bool isDoorSignCtrl, uint8_t faAddr, uint8_t elemCnt, uint8_t numCycles, int32_t timerIntv,
                           std::function<void()> onTimerProc, int32_t& errorNo);
  bool ContinueInstModeSended(int32_t& errorNo);
  bool StopInstModeSended(int32_t& errorNo);
  bool StartDoorStateScan(uint8_t faAddr, int32_t& errorNo);
  void ContDoorStateScan() { SetRequestForAllFAs(fInstModeFAAddr == 0xFF); }
  void StopDoorStateScan() { StartComPortReceiver(); }

  // ---- CAN tunnel to the CAN sensors behind the analyzer ----
  static constexpr int32_t ErrCanSenAddrInvalid = CanSenAddrInvalidErrorNo;
  static constexpr int32_t ErrCanSenListInvalid = 1038;
  static constexpr int32_t ErrCanAnswerMismatch = 1039;
  static constexpr int32_t ErrNoAssignObject = 1041;
  static constexpr int32_t ErrCanSenEEPParamsInvalid = CanSenEEPParamsInvalidErrorNo;

  // Sends one CAN-TAVO frame and waits, with the event loop running, for expRespFrameCnt answer
  // frames or 1.5 x respTimeout ms. True whenever the frame was sent; TimeOut tells the rest.
  bool CToverUTPCommunication(uint32_t identifier, uint8_t canDataLen, const TCANData& canData, uint8_t respTimeout,
                              uint32_t expRespIdentMask, uint32_t expRespIdentValue, uint8_t expRespFrameCnt, bool& timeOut,
                              uint32_t& respTimeMs, int32_t& errorNo);
  bool ActivateCToverUTPMode(uint8_t respTimeout, int32_t& errorNo);
  bool DeactivateCToverUTPMode(uint8_t respTimeout, int32_t& errorNo);
  bool ActivateSensorServiceMode(uint8_t respTimeout, int32_t& errorNo);
  bool TriggerSensorSoftwareReset(uint8_t respTimeout, int32_t& errorNo);
  // Adds one line per answering sensor (the caller frees the objects); no answer at all
  // gives true with nothing added. The list must be unsorted (it always takes duplicates).
  bool SearchForPresentCanTavoSensors(uint8_t expSenCnt, uint8_t respTimeout, TTavoSenB47CanDevNoList* senDevNoList,
                                      int32_t& errorNo);
  bool TavoSenB47AssignObjectValid(const TTavoSenB47AssignObject* assignObject, int32_t& errorNo);
  bool SelectCanTavoSensorEEPArea(const TTavoSenB47AssignObject* assignObject, uint8_t senEEPAreaSelCode, uint8_t respTimeout,
                                  int32_t& errorNo);
  bool ReadCanTavoSensorEEPArea(const TTavoSenB47AssignObject* assignObject, uint8_t senEEPAreaAddrCnt,
                                const TCANData& senEEPAreaAddrs, uint8_t respTimeout, TCANData& senEEPAreaBytes, int32_t& errorNo);
  bool ReadCanTavoSensorEEPArea(const TTavoSenB47AssignObject* assignObject, const TCANData& senEEPAreaAddrs,
                                uint8_t respTimeout, TCANData& senEEPAreaBytes, int32_t& errorNo);
  bool QueryCanTavoSensorDevImmaData(const TTavoSenB47AssignObject* assignObject, bool toQueryAddData, uint8_t respTimeout,
                                     std::string& senDevNoStr, int32_t& errorNo);
  bool QueryCanTavoSensorDevImmaData(TTavoSenB47AssignObject* assignObject, uint8_t respTimeout, int32_t& errorNo);
  bool QueryCanTavoSensorAddr(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout, uint32_t& senAddr,
                              int32_t& errorNo);
  bool WriteCanTavoSensorAddress(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout, int32_t& errorNo);
  bool UpdateCanTavoSensorEEPChecksum(const TTavoSenB47AssignObject* assignObject, int32_t eepChecksumOffs, uint8_t respTimeout,
                                      int32_t& errorNo);
  bool CanTavoSensorEEPWritingFinished(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout, int32_t& errorNo);
  // Gives the sensor, addressed at its physical address, the address fNewAddr and mends the
  // EEPROM checksum by the change of byte 41, read from the sensor first.
  bool ChangeCanTavoSensorAddr(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout, int32_t& errorNo);

  const TTavoPayload& CommuTestPayload() const { return fCommuTestPayload; }
  void SetCommuTestPayload(std::string_view payload) { fCommuTestPayload = payload; }
  const TTavoPayload& ProtSwitchConfirmPayload() const { return fProtSwitchConfirmPayload; }

  bool CommuTestFrameSended(int32_t& errorNo);
  bool B47DevInfoRequestSended(uint8_t ver, int32_t& errorNo);
  bool B47FlashESectValidFlagsRequestSended(int32_t& errorNo);
  bool B47SenPhysDataAndSenInfoRequestSended(uint8_t senNo, int32_t& errorNo);
  bool B47StatusRequestSended(int32_t& errorNo);
  bool StatusRequestSended(uint8_t ver, int32_t& errorNo);
  bool ResetB47ErrorsRequestSended(uint8_t senCnt, int32_t& errorNo);
  bool VersionRequestSended(uint8_t ver, int32_t& errorNo);
  bool GetOperationFlagsCmdSended(int32_t& errorNo);
  bool SetOperationFlagsCmdSended(uint32_t operationFlags, int32_t& errorNo);
  bool GetRunLevelCmdSended(int32_t& errorNo);
  bool SetRunLevelCmdSended(uint8_t runlevel, int32_t& errorNo);
  bool CustomProtSetCmdSended(std::string_view customProtType, const TComParamSet& customComParamSet, int32_t& errorNo);
  bool ReadMemoryCmdSended(uint32_t memAddr, uint8_t memByteCnt, int32_t& errorNo);
  bool EraseFlashEPROMSectCmdSended(uint32_t flashEPROMSectAddr, int32_t& errorNo);
  bool WriteMemoryCmdSended(uint32_t memAddr, std::string_view memBytes, int32_t& errorNo);
  bool StartDownloadedModulCmdSended(uint32_t downloadAreaStartAddr, int32_t& errorNo);
  // Sends nothing (false, ErrorNo -1) when an element's slot would fall outside the table.
  bool CycleTableSetCmdSended(uint8_t faAddr, uint8_t faElemCnt, std::string_view faCycleTabStr, uint8_t senOffsForFA,
                              uint16_t faCycleTime, int32_t& errorNo);
  bool CycleTableResetCmdSended(int32_t& errorNo);
  bool CycleDataRequestSended(uint8_t faNo, int32_t& errorNo);
  bool StatisticsRequestSended(uint8_t ver, uint8_t sensorNo, int32_t& errorNo);
  bool DoorStatusRequestSended(uint8_t faAddr, int32_t& errorNo);
  bool AllDoorStatusesRequestSended(int32_t& errorNo);
  bool SetAllDoorStatusesRequestSended(uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                       const std::array<foundation::TDoorStatus, 16>& doorStatuses, int32_t& errorNo);
  bool DoorAndCountDataStatusRequestSended(uint8_t faAddr, int32_t& errorNo);
  bool AllDoorAndCountDataStatusesRequestSended(int32_t& errorNo);
  bool CountResultRequestSended(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faAddr, int32_t& errorNo);
  bool AllFACountResultsRequestSended(uint8_t hcLowLim, uint8_t hcUppLim, int32_t& errorNo);
  bool SetB47CountDataRequestSended(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                    const std::array<foundation::TCountDataStatus, 16>& countDataStatuses,
                                    const std::array<foundation::TCountValues, 16>& countValues, int32_t& errorNo);
  bool SwitchPulsCntRequestSended(uint8_t switchNo, int32_t& errorNo);
  bool GetRTCDateTimeCmdSended(int32_t& errorNo);
  bool SetRTCDateTimeCmdSended(foundation::TDateTime dateTime, int32_t& errorNo);
  bool SynchRTCDateTimeCmdSended(int32_t& errorNo);
  bool ReadLoggerRecordCntListCmdSended(int32_t& errorNo);
  bool ReadLoggerRecordCmdSended(uint16_t recordIdx, int32_t& errorNo);
  bool EmbCanTavoFrameSended(uint32_t identifier, uint8_t dataLen, const TCANData& data, uint8_t respTimeout,
                             uint32_t expRespIdentMask, uint32_t expRespIdentValue, uint8_t expRespFrameCnt, int32_t& errorNo);

protected:
  // The message to the expected source; ErrorNo 0, or 0x9400 when the port refused it.
  bool MsgSended(std::string_view msg, int32_t& errorNo);
  void RecChanged() override;

private:
  // Steps 1 to 4 of every query: the flag cleared, the request sent, the wait; false with
  // timeoutCode when the flag did not come.
  bool Awaited(bool& flag, const std::function<bool(int32_t&)>& send, uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t timeoutCode, int32_t& errorNo);
  bool SetDateTimeBy(const std::function<bool(int32_t&)>& send, uint32_t waitTimeMs, foundation::TDateTime& dateTime,
                     uint32_t& systemTickCnt, uint16_t& loggerIntv, uint32_t& respTimeMs, int32_t& errorNo);
  void InstModeOnRxChar();
  // The muzzle command to every device: the analyzer passes the tunnel on while it is on.
  bool CtModeSet(uint8_t on, uint8_t respTimeout, int32_t& errorNo);
  // One frame to the CAN bus; identifier from its three fields.
  bool CanTunnelled(uint32_t msgType, uint32_t recClass, uint32_t devAddr, uint8_t dataLen, const TCANData& data,
                    uint8_t respTimeout, uint32_t mask, uint32_t value, uint8_t frameCnt, bool& timeOut, int32_t& errorNo);
  // A single-sensor exchange: one frame to the sensor's address, the one answer of msgType + 1
  // from that address split into answerLen and answer; false without an answer or with another
  // type or address.
  bool SensorExchanged(const TTavoSenB47AssignObject& object, uint32_t msgType, uint8_t dataLen, const TCANData& data,
                       uint8_t respTimeout, uint8_t& answerLen, TCANData& answer, int32_t& errorNo);
};

} // namespace pendlor::comm
