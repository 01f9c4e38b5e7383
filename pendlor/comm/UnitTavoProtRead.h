#pragma once

// The readers of the analyzers' answer payloads. Each clears its outputs, then returns true only
// when the payload has exactly its layout's form; on false the outputs may be partly filled.
// Every count taken from a payload is checked against the layout before it is used, and
// nothing is written beyond a 16-entry array. No Qt.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/comm/UnitTavoProt.h"

namespace pendlor::comm {

// Text without leading and trailing blanks and control characters (0x00 included).
std::string TavoTrimmedText(std::string_view bytes);

bool ReadErrorMsgPayload(uint8_t ver, std::string_view payload, uint8_t& errNo, TTavoPayload& err, uint8_t& rVer, char& rDK);
bool ReadB47DevInfoPayload(uint8_t ver, std::string_view payload, analyzer::TB47ProductName& productName,
                           analyzer::TB47FAApplCodes& faApplCodes, analyzer::TB47FAAddrs& faAddrs, uint8_t& faCnt,
                           uint32_t& value, analyzer::TB47DevNo& devNo, bool& productNameValid);
bool ReadFlashESectValidFlagsPayload(std::string_view payload, uint8_t& sectCnt, analyzer::TB47FlashESectBoolAr& flags);
bool ReadSenPhysDataPayload(std::string_view payload, uint8_t& senNo, analyzer::TTavoSenShortProdName& shortProdName,
                            analyzer::TTavoSenInfo& senInfo, analyzer::TTavoSenFirmwName& firmwName,
                            analyzer::TTavoSenDevNoStr& devNoStr);
bool ReadB47StatusPayload(std::string_view payload, uint16_t& asc0, uint16_t& can1, analyzer::TB47SenStatuses& senStatuses,
                          uint8_t& senCnt, uint16_t& logger, uint16_t& optHardw, uint16_t& senInterf);
bool ReadVersionPayload(uint8_t ver, std::string_view payload, std::string& version);
bool ReadVersionPayload60(std::string_view payload, std::string& version);
bool ReadOpFlagsPayload(std::string_view payload, uint32_t& flags);
bool ReadMemoryPayload(uint8_t ver, std::string_view payload, uint8_t& count, std::string& bytes, uint32_t& startAddr);

// 100/100 open, 0/0 closed, anything else undefined; valid when both are at most 100.
bool DoorWingPositionsValid(uint8_t left, uint8_t right);
foundation::TDoorStatus WingPositionsToDoorStatus(uint8_t left, uint8_t right);
bool ReadDoorStatusRecord(std::string_view record, uint8_t& faAddr, foundation::TDoorStatus& doorStatus);
bool ReadDoorAndCountRecord(uint8_t ver, std::string_view record, uint8_t& faAddr, foundation::TCountDataStatus& countStatus,
                            foundation::TDoorStatus& doorStatus);
bool ReadDoorAndCountRecords(uint8_t ver, std::string_view payload, uint8_t& faCnt, analyzer::TB47CountDataStatuses& countStatuses,
                             analyzer::TB47DoorStatuses& doorStatuses, analyzer::TB47FAAddrs& faAddrs);
// Record i (old state) and record n + i (new state) name the same FA.
bool ReadDoorStatusSetAnswer(std::string_view payload, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                             analyzer::TB47DoorStatuses& doorStatuses, analyzer::TB47DoorStatuses& doorStatusesOld);

bool ReadCountRecord(uint8_t ver, std::string_view record, uint8_t& faAddr, foundation::THCCountValues& hcCountValues,
                     uint8_t& faStatus);
// More than 16 records fail.
bool ReadCountRecords(uint8_t ver, std::string_view payload, uint8_t& faCnt, analyzer::TB47HCCountValueFAArr& hcCountValues,
                      analyzer::TB47FAStatuses& faStatuses, analyzer::TB47FAAddrs& faAddrs);
bool ReadHCCountResults(uint8_t ver, std::string_view payload, uint8_t& hcCnt, bool& hcUsed,
                        analyzer::TB47HCCountValueHCFAArr& hcCountValueHCFAArr, analyzer::TB47FAStatuses& faStatuses,
                        analyzer::TB47FAAddrs& faAddrs, uint8_t& faCnt);

// Values: each 12-bit element value as 2 bytes, low byte first.
bool ReadCycleDataPayload(std::string_view payload, uint8_t& faAddr, uint8_t& cycleNo, std::string& values, uint8_t& elemCnt);
bool ReadClockPayload(std::string_view payload, foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv);

// 'S' the record counts, 's' the total only, 'd' one record; 'D' and other letters fail.
bool ReadLoggerPayload(std::string_view payload, char& letter, uint16_t& recordCnt, bool& respValid,
                       std::vector<analyzer::TB47LoggerRecord>& records, analyzer::TB47LoggerRecordCntList& cntList);

// FrameText is the whole payload.
bool ReadEmbCanTavoFramePayload(std::string_view payload, std::string& frameText);
void SplitEmbCanTavoFrame(std::string_view frameText, uint32_t& identifier, uint8_t& dataLen, TCANData& data);

} // namespace pendlor::comm
