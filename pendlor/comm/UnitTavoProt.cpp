/*
 * Builds and takes apart UTP frames. A request builder makes a message of letter, version and
 * payload through Msg; BuildTavoDatagram puts the addresses and the length before it, and
 * BuildTavoFrame adds the sync and the check byte. The receiving side goes the other way:
 * CheckTavoFrameHeader on the first 7 bytes, CheckTavoFrameCheckByte on the whole frame, then
 * ExtractTavoMsg, which relies on the length the caller stored in DL. Numbers of more than one
 * byte go out low byte first. The one piece of shared state is the IBIS parameter flag.
 */
#include "pendlor/comm/UnitTavoProt.h"

#include <algorithm>

#include "pendlor/analyzer/UnitTavoB47.h"

namespace pendlor::comm {

namespace {

constexpr std::string_view tavoSync = "TAVO";
constexpr size_t memoryCountMax = 185;
constexpr size_t memory24CountMax = 98;
constexpr size_t faListMax = 16;
constexpr int cycleSlotCnt = 16;

char Ch(uint32_t value) { return static_cast<char>(value & 0xFF); }
// Where char is signed, 0xFE would compare as -2; going through uint8_t keeps addresses and
// lengths at 0..255.
uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

TTavoMsg Msg(char dk, uint8_t ver, std::string_view payload = {}) {
  std::string text{dk, Ch(ver)};
  text.append(payload);
  return TTavoMsg(text);
}

std::string LEWord(uint16_t value) { return {Ch(value), Ch(value >> 8)}; }

// Set by SetIbisComParam8N1 and read by GetIbisComParamSet; a change affects later calls, not
// parameter sets already handed out.
bool ibisComParam8N1 = false;

} // namespace

// ---- Frames ----------------------------------------------------------------------------------

bool IsTavoDevAddr(uint8_t addr) { return addr >= 1 && addr <= 253; }

void ClearTavoMsgDataSet(TTavoMsgDataSet& dataSet) {
  dataSet.DL = 0;
  dataSet.DK = 0;
  dataSet.Ver = 0;
  dataSet.PayLoad.clear();
}

void TavoMsgToMsgDataSet(std::string_view msg, TTavoMsgDataSet& dataSet) {
  msg = msg.substr(0, TTavoMsg::MaxLength);
  dataSet.DL = static_cast<uint8_t>(msg.size());
  dataSet.DK = msg.size() >= 1 ? msg[0] : 0;
  dataSet.Ver = msg.size() >= 2 ? Byte(msg[1]) : 0;
  dataSet.PayLoad = msg.size() > 2 ? msg.substr(2) : std::string_view();
}

void InitTavoFrameRecCtrl(TTavoFrameRecCtrl& ctrl) {
  ctrl.TavoFrameRecStatus = idgrFrameSyncLost;
  ctrl.CharsPreceedingFrame.clear();
  ctrl.RecTavoFrame.clear();
  ctrl.RecDesAddr = 0;
  ctrl.RecSrcAddr = 0;
  ClearTavoMsgDataSet(ctrl.RecTavoMsgDataSet);
}

// For "TAVO" the XOR of 54 41 56 4F (hex) is 0C, so the result is F3.
uint8_t TavoCheckByte(std::string_view text) {
  uint8_t x = 0;
  for (char c : text) x ^= Byte(c);
  return static_cast<uint8_t>(~x);
}

TTavoDatagram BuildTavoDatagram(uint8_t desAddr, uint8_t srcAddr, std::string_view msg) {
  msg = msg.substr(0, TTavoMsg::MaxLength);
  // Len counts letter, version and payload but not the addresses; with 192 it gives the longest
  // datagram, 3 + 192 = 195 bytes.
  std::string datagram{Ch(desAddr), Ch(srcAddr), Ch(static_cast<uint32_t>(msg.size()))};
  datagram.append(msg);
  return TTavoDatagram(datagram);
}

TTavoFrame BuildTavoFrame(std::string_view datagram) {
  std::string frame(tavoSync);
  frame.append(datagram);
  // Leaves one byte free for the check byte. The longest datagram makes 4 + 195 = 199 bytes and so
  // is not cut.
  frame.resize(std::min<size_t>(frame.size(), TTavoFrame::MaxLength - 1));
  frame.push_back(static_cast<char>(TavoCheckByte(frame)));
  return TTavoFrame(frame);
}

bool CheckTavoFrameHeader(std::string_view head, uint8_t& desAddr, uint8_t& srcAddr, int32_t& errorNo, uint8_t& len) {
  if (head.size() < TavoFrameHeaderLen) {
    errorNo = 1024;
    return false;
  }
  if (head.substr(0, 4) != tavoSync) {
    errorNo = 1025;
    return false;
  }
  desAddr = Byte(head[4]);
  srcAddr = Byte(head[5]);
  if (desAddr == 0 || srcAddr == 0) {
    errorNo = 1026;
    return false;
  }
  if (desAddr == srcAddr) {
    errorNo = 1027;
    return false;
  }
  len = Byte(head[6]);
  if (len < TavoMsgMinLen || len > TavoMsgMaxLen) {
    errorNo = 1028;
    return false;
  }
  return true;
}

bool CheckTavoFrameCheckByte(std::string_view frame) {
  // The length test must come first, because back() and size() - 1 are not valid on an empty
  // frame.
  return frame.size() >= TavoFrameMinLen && Byte(frame.back()) == TavoCheckByte(frame.substr(0, frame.size() - 1));
}

void ExtractTavoMsg(std::string_view frame, TTavoMsgDataSet& dataSet) {
  dataSet.DK = frame.size() >= 8 ? frame[7] : 0;
  dataSet.Ver = frame.size() >= 9 ? Byte(frame[8]) : 0;
  // Without the test a DL of 0 or 1 would wrap to a huge length. The length also keeps the check
  // byte out: DL 5 takes the 3 bytes at 9..11 and leaves the one at 12.
  const size_t payloadLen = dataSet.DL >= 2 ? dataSet.DL - 2u : 0u;
  dataSet.PayLoad = frame.size() > 9 ? frame.substr(9, payloadLen) : std::string_view();
}

// ---- Requests ----------------------------------------------------------------------------------

std::string LongWordToLEStr(uint32_t value) { return {Ch(value), Ch(value >> 8), Ch(value >> 16), Ch(value >> 24)}; }

TTavoMsg BuildCommuTestMsg(std::string_view commuTestPayload) {
  std::string payload{'E', Ch(0xFF)};
  payload.append(commuTestPayload);
  return Msg('E', 0x10, payload);
}

TTavoMsg BuildB47DevInfoRequestMsg(uint8_t ver) { return Msg('I', ver); }
TTavoMsg BuildB47HeightClassesRequestMsg() { return Msg('I', 0x12); }
TTavoMsg BuildB47FlashESectValidFlagsRequestMsg() { return Msg('I', 0x17); }
TTavoMsg BuildB47SenPhysDataRequestMsg(uint8_t senNo) { return Msg('I', 0x18, std::string(1, Ch(senNo))); }
TTavoMsg BuildB47StatusRequestMsg() { return Msg('S', 0x20); }
TTavoMsg BuildStatusRequestMsg(uint8_t ver) { return Msg('S', ver); }

// Uses the letter and version of the status request; the zeroed payload is what tells them apart.
// Three sensors give 10 + 1 + 6 = 17 bytes.
TTavoMsg BuildResetB47ErrorsMsg(uint8_t senCnt) {
  std::string payload(10, '\0');
  payload.push_back(Ch(senCnt));
  payload.append(2u * senCnt, '\0');
  return Msg('S', 0x20, payload);
}

TTavoMsg BuildVersionRequestMsg(uint8_t ver) { return Msg('V', ver); }
TTavoMsg BuildGetOperationFlagsMsg() { return Msg('F', 0x10); }
TTavoMsg BuildSetOperationFlagsMsg(uint32_t operationFlags) { return Msg('F', 0x10, LongWordToLEStr(operationFlags)); }
TTavoMsg BuildGetRunlevelMsg() { return Msg('U', 0x10); }
TTavoMsg BuildSetRunlevelMsg(uint8_t runlevel) { return Msg('U', 0x10, std::string(1, Ch(runlevel))); }

bool CustomProtSetValid(std::string_view customProtType, const TComParamSet& comParamSet) {
  if (!IsExactComBaudRate(comParamSet.BaudRate) || comParamSet.BaudRate < 1200) return false;
  const std::u16string params = ComParamSetToStr(comParamSet);
  if (customProtType == "TAVO" || customProtType == "1708") return params == u"8N1";
  if (customProtType == "IBIS") return params == u"7E2" || params == u"8N1";
  if (customProtType == "NAVI") return params == u"8O1";
  return false;
}

TTavoMsg BuildCustomProtSetMsg(std::string_view customProtType, const TComParamSet& comParamSet, bool tagAlsoForTavo) {
  const std::u16string params = ComParamSetToStr(comParamSet);
  // For IBIS at 1200 baud and 7E2 the payload is B0 04 00 00 07 'E' 02 and then "IBIS": the digits
  // of the parameter text become binary numbers, the parity stays a letter.
  std::string payload = LongWordToLEStr(static_cast<uint32_t>(comParamSet.BaudRate));
  payload.push_back(Ch(static_cast<uint32_t>(params[0] - u'0')));
  payload.push_back(static_cast<char>(params[1]));
  payload.push_back(Ch(static_cast<uint32_t>(params[2] - u'0')));
  if (customProtType == "TAVO" && !tagAlsoForTavo) return Msg('B', 0x10, payload);
  payload.append(customProtType.substr(0, 4));
  return Msg('B', 0x11, payload);
}

TTavoMsg BuildReadMemoryMsg(uint32_t memAddr, uint8_t memByteCnt) {
  std::string payload = LongWordToLEStr(memAddr);
  payload.push_back(Ch(std::min<uint32_t>(memByteCnt, memoryCountMax)));
  return Msg('M', 0x10, payload);
}

TTavoMsg BuildReadMemory24Msg(uint32_t memAddr, uint8_t memByteCnt) {
  // The address is low byte first, so the first 3 characters are the low 24 bits: 0x123456 gives
  // 56 34 12.
  std::string payload = LongWordToLEStr(memAddr).substr(0, 3);
  payload.push_back(Ch(std::min<uint32_t>(memByteCnt, memory24CountMax)));
  return Msg('M', 0x11, payload);
}

TTavoMsg BuildEraseFlashSectMsg(uint32_t flashEPROMSectAddr) { return Msg('N', 0x10, LongWordToLEStr(flashEPROMSectAddr)); }

TTavoMsg BuildWriteMemoryMsg(uint32_t memAddr, std::string_view memBytes) {
  std::string payload = LongWordToLEStr(memAddr);
  // Count and data are limited alike, so 200 bytes given become a count of 185 and 185 bytes; the
  // caller has to send the rest itself.
  payload.push_back(Ch(static_cast<uint32_t>(std::min(memBytes.size(), memoryCountMax))));
  payload.append(memBytes.substr(0, memoryCountMax));
  return Msg('P', 0x10, payload); // the message cuts what does not fit
}

TTavoMsg BuildStartModuleMsg(uint32_t downloadAreaStartAddr) { return Msg('R', 0x10, "S" + LongWordToLEStr(downloadAreaStartAddr)); }

// Gives each element a slot from its sensor, the top 3 bits of the pair's second byte, counted
// from the lowest sensor in the table and moved by senOffsForFA. Pairs 30 40 and 50 60 (hex) with
// offset 4 have sensors 2 and 3, so they take slots 5 and 6 and send the element bytes 35 and 56.
bool BuildSetCycleTableMsg(uint8_t faAddr, uint8_t faElemCnt, std::string_view faCycleTabStr, uint8_t senOffsForFA,
                           uint16_t faCycleTime, TTavoMsg& msg) {
  msg.clear();
  // A table text shorter than faElemCnt pairs is read as if filled up with zeros.
  const auto pair = [&](int i, int k) -> uint8_t {
    const size_t at = 2u * static_cast<size_t>(i) + static_cast<size_t>(k);
    return at < faCycleTabStr.size() ? Byte(faCycleTabStr[at]) : 0;
  };
  int minSensor = 16;
  for (int i = 0; i < faElemCnt; ++i) minSensor = std::min(minSensor, pair(i, 1) >> 5);
  std::string slots(cycleSlotCnt, Ch(0xFF));
  std::string elements;
  for (int i = 0; i < faElemCnt; ++i) {
    const int slot = (pair(i, 1) >> 5) - minSensor + senOffsForFA + 1;
    // The message was cleared at the start and is still empty here. Offset 15 with sensors 0 and 1
    // fails on the second, which would need slot 17.
    if (slot < 1 || slot > cycleSlotCnt) return false;
    // Elements of the same sensor write the same slot again, yet each adds its own byte to the
    // element list.
    slots[static_cast<size_t>(slot - 1)] = Ch(faAddr);
    elements.push_back(Ch(static_cast<uint32_t>((pair(i, 0) >> 4) * 16 + slot)));
  }
  msg = Msg('Z', 0x10, LEWord(faCycleTime) + slots + Ch(faElemCnt) + elements);
  return true;
}

// Same letter and version as setting a table; the single zero byte marks the reset. A literal "\0"
// would make an empty payload.
TTavoMsg BuildResetCycleTableMsg() { return Msg('Z', 0x10, std::string(1, '\0')); }

TTavoMsg BuildStartInstModeMsg(bool isDoorSignCtrl, uint8_t faAddr, uint8_t numCycles) {
  std::string payload{isDoorSignCtrl ? 'D' : 'S', Ch(faAddr)};
  // Version 0x11 adds the number of cycles; 0 means the shorter 0x10 form without it.
  if (numCycles == 0) return Msg('Y', 0x10, payload);
  payload.push_back(Ch(numCycles));
  return Msg('Y', 0x11, payload);
}

TTavoMsg BuildStopInstModeMsg(uint8_t faAddr) { return Msg('Y', 0x10, std::string{'E', Ch(faAddr)}); }

TTavoMsg BuildCycleDataRequestMsg(uint8_t ver, uint8_t faNo) {
  std::string payload = "Q";
  if (ver == 0x10) payload.push_back(Ch(faNo));
  return Msg('Y', ver, payload);
}

TTavoMsg BuildStatisticsRequestMsg(uint8_t ver, uint8_t sensorNo) {
  return Msg('Q', ver, ver == 0x20 ? std::string(1, Ch(sensorNo)) : std::string());
}

TTavoMsg BuildDoorStatusRequestMsg(uint8_t faAddr) { return Msg('D', 0x10, std::string(1, Ch(faAddr))); }
TTavoMsg BuildAllDoorStatusesRequestMsg() { return Msg('D', 0x10, std::string(1, Ch(0xFF))); }

// A status that is neither open nor closed gives 0 for both wings and false.
bool DoorStatusToWingPositions(foundation::TDoorStatus doorStatus, uint8_t& left, uint8_t& right) {
  left = right = doorStatus == foundation::dsOpen ? 100 : 0;
  return doorStatus == foundation::dsOpen || doorStatus == foundation::dsClosed;
}

TTavoMsg BuildSetAllDoorStatusesMsg(uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                    const std::array<foundation::TDoorStatus, 16>& doorStatuses) {
  std::string payload;
  // Three bytes per door, so two doors give 6 bytes; a single byte with the same letter and
  // version would be a status request.
  for (size_t i = 0; i < std::min<size_t>(faCnt, faListMax); ++i) {
    uint8_t left = 0, right = 0;
    DoorStatusToWingPositions(doorStatuses[i], left, right);
    payload += {Ch(faAddrs[i]), Ch(left), Ch(right)};
  }
  return Msg('D', 0x10, payload);
}

TTavoMsg BuildDoorAndCountStatusRequestMsg(uint8_t faAddr) { return Msg('D', 0x20, std::string(1, Ch(faAddr))); }
TTavoMsg BuildAllDoorAndCountStatusesRequestMsg() { return Msg('D', 0x20, std::string(1, Ch(0xFF))); }

TTavoMsg BuildCountResultRequestMsg(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faAddr) {
  if (hcLowLim < hcUppLim) return Msg('C', 0x31, std::string{Ch(hcLowLim), Ch(hcUppLim), Ch(faAddr)});
  return Msg('C', 0x30, std::string(1, Ch(faAddr)));
}

TTavoMsg BuildAllFACountResultsRequestMsg(uint8_t hcLowLim, uint8_t hcUppLim) {
  return BuildCountResultRequestMsg(hcLowLim, hcUppLim, 0xFF);
}

TTavoMsg BuildSetB47CountDataMsg(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                 const std::array<foundation::TCountDataStatus, 16>& countDataStatuses,
                                 const std::array<foundation::TCountValues, 16>& countValues) {
  const bool withHeightClasses = hcLowLim < hcUppLim;
  std::string payload;
  if (withHeightClasses) payload += {Ch(hcLowLim), Ch(hcUppLim)};
  for (size_t i = 0; i < std::min<size_t>(faCnt, faListMax); ++i) {
    payload.push_back(Ch(faAddrs[i]));
    payload.push_back(countDataStatuses[i] == foundation::cdsNewCountResAvail ? 1 : 0);
    payload += LEWord(countValues[i].Boarding) + LEWord(countValues[i].Alighting);
  }
  return Msg('C', withHeightClasses ? 0x51 : 0x50, payload);
}

TTavoMsg BuildSwitchPulsCntRequestMsg(uint8_t switchNo) { return Msg('O', 0x20, std::string(1, Ch(switchNo))); }
TTavoMsg BuildGetRTCDateTimeMsg() { return Msg('T', 0x10); }

TTavoMsg BuildSetRTCDateTimeMsg(foundation::TDateTime dateTime) {
  const foundation::TDateTimeParts p = foundation::DecodeDateTime(dateTime);
  // The year goes out as one byte counted from 2000: 2031 becomes 31.
  return Msg('T', 0x10,
             std::string{Ch(static_cast<uint32_t>(p.Year - 2000)), Ch(static_cast<uint32_t>(p.Month)), Ch(static_cast<uint32_t>(p.Day)),
                         Ch(static_cast<uint32_t>(p.Hour)), Ch(static_cast<uint32_t>(p.Minute)),
                         Ch(static_cast<uint32_t>(p.Second))});
}

TTavoMsg BuildReadLoggerRecordCntListMsg() { return Msg('L', 0x20, "S"); }
TTavoMsg BuildReadLoggerRecordMsg(uint16_t recordIdx) { return Msg('L', 0x20, "d" + LEWord(recordIdx)); }

TTavoMsg BuildEmbCanTavoFrameMsg(uint32_t identifier, uint8_t dataLen, const TCANData& data, uint8_t respTimeout,
                                 uint32_t expRespIdentMask, uint32_t expRespIdentValue, uint8_t expRespFrameCnt) {
  std::string payload = LongWordToLEStr(identifier);
  payload.push_back(Ch(dataLen));
  // The copy stops at the end of the array even when dataLen is larger.
  payload.append(reinterpret_cast<const char*>(data.data()), std::min<size_t>(dataLen, data.size()));
  // A timeout of 0 ends the message after the data; mask, value and frame count are added just
  // when timeout, mask and count are all nonzero.
  if (respTimeout != 0) {
    payload.push_back(Ch(respTimeout));
    if (expRespIdentMask != 0 && expRespFrameCnt != 0)
      payload += LongWordToLEStr(expRespIdentMask) + LongWordToLEStr(expRespIdentValue) + Ch(expRespFrameCnt);
  }
  return Msg('A', 0x50, payload);
}

uint8_t TavoCycleDataFrameLen(uint8_t elemCnt) {
  // 162 elements give 12 + 3 * 81 = 255, the most one byte holds; 163 would need 258.
  if (elemCnt > 162) throw analyzer::ERangeError();
  // Three bytes serve two elements, and an odd last one takes a full group: 5 elements give 12 + 9
  // = 21.
  return static_cast<uint8_t>(std::min(12 + 3 * ((elemCnt + 1) / 2), 255));
}

void GetIbisComParamSet(TComParamSet& comParamSet) {
  comParamSet = ibisComParam8N1 ? TComParamSet{dbEight, prNone, sbOneStopBit, 1200} : TComParamSet{dbSeven, prEven, sbTwoStopBits, 1200};
}

void SetIbisComParam8N1(bool value) { ibisComParam8N1 = value; }

} // namespace pendlor::comm
