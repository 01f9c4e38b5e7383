#pragma once

// UTP as the program speaks it with B47 analyzers on COM ports: the frame and its checks, the
// records of a received message and of the frame receiver, and the builders of every request.
// The readers of the answers are in UnitTavoProtRead.h. Plain routines without state; no Qt.
//
// This is the analyzers' dialect: a frame carries a message letter and a version byte, and the
// PC is address 254.

#include <cstdint>
#include <string>
#include <string_view>

#include "pendlor/analyzer/ShortString.h"
#include "pendlor/comm/UnitZentCAN.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/UnitTavoC.h"

namespace pendlor::comm {

using analyzer::TShortString;

using TTavoPayload = TShortString<190>;
using TTavoMsg = TShortString<192>;
using TTavoDatagram = TShortString<195>;
using TTavoFrame = TShortString<200>;
using TMemoryContent = TShortString<185>;

inline constexpr uint8_t TavoPCAddr = 254;
inline constexpr uint8_t TavoAnyDevAddr = 255;
inline constexpr size_t TavoFrameHeaderLen = 7;
inline constexpr size_t TavoFrameMinLen = 10;
inline constexpr uint8_t TavoMsgMinLen = 2;
inline constexpr uint8_t TavoMsgMaxLen = 192;

// One message taken out of a frame.
struct TTavoMsgDataSet {
  uint8_t DL = 0; // the frame's Len: 2 + payload bytes
  char DK = 0;
  uint8_t Ver = 0;
  TTavoPayload PayLoad;
};

enum TTavoFrameRecStatus : uint8_t {
  idgrFrameSyncLost,
  idgrCharsPreceedingFrameFound,
  idgrResyncErrOccured,
  idgrPrefixDLExpected,
  idgrPrefixDLErrOccured,
  idgrCompletionExpected,
  idgrCSErrOccured,
  idgrCompleted
};

struct TTavoFrameRecCtrl {
  TTavoFrameRecStatus TavoFrameRecStatus = idgrFrameSyncLost;
  std::string CharsPreceedingFrame;
  TTavoFrame RecTavoFrame;
  uint8_t RecDesAddr = 0;
  uint8_t RecSrcAddr = 0;
  TTavoMsgDataSet RecTavoMsgDataSet;
};

// ---- Frames ----------------------------------------------------------------------------------

// 1..253.
bool IsTavoDevAddr(uint8_t addr);
void ClearTavoMsgDataSet(TTavoMsgDataSet& dataSet);
void TavoMsgToMsgDataSet(std::string_view msg, TTavoMsgDataSet& dataSet);
void InitTavoFrameRecCtrl(TTavoFrameRecCtrl& ctrl);
// NOT of the XOR of every byte; 0xFF for none.
uint8_t TavoCheckByte(std::string_view text);
TTavoDatagram BuildTavoDatagram(uint8_t desAddr, uint8_t srcAddr, std::string_view msg);
// "TAVO" + datagram, cut at 199 bytes, + the check byte of those.
TTavoFrame BuildTavoFrame(std::string_view datagram);
// Checks in this order, stopping at the first failure: 7 bytes (1024), the sync (1025),
// neither address 0 (1026), the addresses differ (1027), Len 2..192 (1028). The addresses are
// set once the sync matched, Len once the addresses passed; ErrorNo only on a failure.
bool CheckTavoFrameHeader(std::string_view head, uint8_t& desAddr, uint8_t& srcAddr, int32_t& errorNo, uint8_t& len);
// At least 10 bytes and the last one the check byte of the others.
bool CheckTavoFrameCheckByte(std::string_view frame);
// DK, Ver and the DL - 2 payload bytes of a whole frame; dataSet.DL is already set.
void ExtractTavoMsg(std::string_view frame, TTavoMsgDataSet& dataSet);

// ---- Requests ----------------------------------------------------------------------------------

std::string LongWordToLEStr(uint32_t value);

TTavoMsg BuildCommuTestMsg(std::string_view commuTestPayload);
TTavoMsg BuildB47DevInfoRequestMsg(uint8_t ver);
TTavoMsg BuildB47HeightClassesRequestMsg();
TTavoMsg BuildB47FlashESectValidFlagsRequestMsg();
TTavoMsg BuildB47SenPhysDataRequestMsg(uint8_t senNo);
TTavoMsg BuildB47StatusRequestMsg();
TTavoMsg BuildStatusRequestMsg(uint8_t ver);
TTavoMsg BuildResetB47ErrorsMsg(uint8_t senCnt);
TTavoMsg BuildVersionRequestMsg(uint8_t ver);
TTavoMsg BuildGetOperationFlagsMsg();
TTavoMsg BuildSetOperationFlagsMsg(uint32_t operationFlags);
TTavoMsg BuildGetRunlevelMsg();
TTavoMsg BuildSetRunlevelMsg(uint8_t runlevel);

// The rate must be one a divisor of 115200 gives exactly and at least 1200; "TAVO" and "1708"
// need 8N1, "IBIS" 7E2 or 8N1, "NAVI" 8O1; other tags are invalid.
bool CustomProtSetValid(std::string_view customProtType, const TComParamSet& comParamSet);
// 'B' 0x10 with rate, data bits, parity letter and stop bits for "TAVO" (unless the tag is asked
// for), else 'B' 0x11 with the 4 tag characters after them.
TTavoMsg BuildCustomProtSetMsg(std::string_view customProtType, const TComParamSet& comParamSet, bool tagAlsoForTavo = false);

// At most 185 bytes are asked for.
TTavoMsg BuildReadMemoryMsg(uint32_t memAddr, uint8_t memByteCnt);
// A 24-bit address; at most 98 bytes.
TTavoMsg BuildReadMemory24Msg(uint32_t memAddr, uint8_t memByteCnt);
TTavoMsg BuildEraseFlashSectMsg(uint32_t flashEPROMSectAddr);
// The count states at most 185; the bytes that fit the message follow.
TTavoMsg BuildWriteMemoryMsg(uint32_t memAddr, std::string_view memBytes);
TTavoMsg BuildStartModuleMsg(uint32_t downloadAreaStartAddr);
// The cycle table of one FA. False (and an empty message) when an element's slot falls outside
// 1..16: the analyzer's table has 16 slots.
bool BuildSetCycleTableMsg(uint8_t faAddr, uint8_t faElemCnt, std::string_view faCycleTabStr, uint8_t senOffsForFA,
                           uint16_t faCycleTime, TTavoMsg& msg);
TTavoMsg BuildResetCycleTableMsg();
TTavoMsg BuildStartInstModeMsg(bool isDoorSignCtrl, uint8_t faAddr, uint8_t numCycles);
TTavoMsg BuildStopInstModeMsg(uint8_t faAddr);
TTavoMsg BuildCycleDataRequestMsg(uint8_t ver, uint8_t faNo);
TTavoMsg BuildStatisticsRequestMsg(uint8_t ver, uint8_t sensorNo);
TTavoMsg BuildDoorStatusRequestMsg(uint8_t faAddr);
TTavoMsg BuildAllDoorStatusesRequestMsg();
bool DoorStatusToWingPositions(foundation::TDoorStatus doorStatus, uint8_t& left, uint8_t& right);
TTavoMsg BuildSetAllDoorStatusesMsg(uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                    const std::array<foundation::TDoorStatus, 16>& doorStatuses);
TTavoMsg BuildDoorAndCountStatusRequestMsg(uint8_t faAddr);
TTavoMsg BuildAllDoorAndCountStatusesRequestMsg();
TTavoMsg BuildCountResultRequestMsg(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faAddr);
TTavoMsg BuildAllFACountResultsRequestMsg(uint8_t hcLowLim, uint8_t hcUppLim);
TTavoMsg BuildSetB47CountDataMsg(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                 const std::array<foundation::TCountDataStatus, 16>& countDataStatuses,
                                 const std::array<foundation::TCountValues, 16>& countValues);
TTavoMsg BuildSwitchPulsCntRequestMsg(uint8_t switchNo);
TTavoMsg BuildGetRTCDateTimeMsg();
TTavoMsg BuildSetRTCDateTimeMsg(foundation::TDateTime dateTime);
TTavoMsg BuildReadLoggerRecordCntListMsg();
TTavoMsg BuildReadLoggerRecordMsg(uint16_t recordIdx);
TTavoMsg BuildEmbCanTavoFrameMsg(uint32_t identifier, uint8_t dataLen, const TCANData& data, uint8_t respTimeout,
                                 uint32_t expRespIdentMask, uint32_t expRespIdentValue, uint8_t expRespFrameCnt);

// The whole frame of an installation-mode cycle-data answer for elemCnt elements, 0..162;
// more raise ERangeError.
uint8_t TavoCycleDataFrameLen(uint8_t elemCnt);

// The IBIS side of a protocol switch: 7E2, or 8N1 with the IBIS 8N1 option, at 1200 baud.
void GetIbisComParamSet(TComParamSet& comParamSet);
void SetIbisComParam8N1(bool value);

} // namespace pendlor::comm
