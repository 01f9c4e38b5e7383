#pragma once

// UTP on a COM port: the receiver that a TZentComPort hands its characters to, with the
// synchronous send-and-wait, and TUniversalTavoProtocol with the senders of every request.

#include <cstdint>
#include <string>
#include <string_view>

#include "pendlor/comm/UnitTavoProt.h"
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

class TUniversalTavoProtocol : public TUTPComPortReceiver {
public:
  static constexpr int32_t ErrPortRefused = 0x9400;
  static constexpr int32_t ErrInvalidProtSwitch = 1040;

  explicit TUniversalTavoProtocol(TZentComPort& port);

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
  bool StartInstModeSended(bool isDoorSignCtrl, uint8_t faAddr, uint8_t numCycles, int32_t& errorNo);
  bool ContinueInstModeSended(bool isDoorSignCtrl, uint8_t faAddr, uint8_t numCycles, int32_t& errorNo);
  bool StopInstModeSended(uint8_t faAddr, int32_t& errorNo);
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

  TTavoPayload fCommuTestPayload;
  TTavoPayload fProtSwitchConfirmPayload;
};

} // namespace pendlor::comm
