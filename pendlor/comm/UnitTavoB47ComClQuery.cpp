// The queries of a B47 analyzer over its COM port: repeated UTP queries, multi-block memory
// transfers, the device-information query, the logger, and the operations on the involved
// analyzer that switch it between its start-up protocol and UTP.

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <exception>

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoIBIS.h"
#include "pendlor/comm/UnitTavoJ1708.h"
#include "pendlor/comm/UnitZentJ1708.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

using namespace analyzer;

namespace {

constexpr uint32_t QueryWaitMs = 1000;
constexpr uint32_t QueryAttempts = 3;
// Half of QueryWaitMs: this first query after a switch gets a single, shorter wait.
constexpr uint32_t RunlevelAfterSwitchWaitMs = 500;
constexpr uint32_t BeforeSwitchDelayMs = 50;
constexpr uint32_t AfterSwitchTelegramWaitMs = 200;
constexpr uint32_t AfterFailedIdentWaitMs = 800;
constexpr uint32_t BeforeRestoreWaitMs = 500;
// Must stay at or below 255, because B47ReadMemoryMulti casts the block length to one byte.
constexpr uint32_t MemReadBlockMax = 185;
constexpr uint8_t B47RunlevelForQuery = 4;
// Fixed here and not taken from the image, so the downloaded areas must put the module's start at
// this address.
constexpr uint32_t B47DownloadedModulStartAddr = 0x8F000;
// Each configuration block is one step and the further data are four more. A block added to
// B47ConfigBlockPlaces needs a higher maximum.
constexpr int ConfigProgressMax = 27;

bool Terminating() { return foundation::ProgramClosing.load(); }

// Event handlers run inside this call and may change the program's state, so a closing program can
// show itself right after it.
void ProcessMessages() { QCoreApplication::processEvents(); }

void SetLabel(IB47QueryLabel* label, const std::u16string& text) {
  if (label) label->SetCaption(text);
}
void SetProgress(IB47QueryProgressBar* bar, int position) {
  if (bar) bar->SetPosition(position);
}
void StepProgress(IB47QueryProgressBar* bar) {
  if (bar) bar->SetPosition(bar->Position() + 1);
}

std::u16string Num(int64_t n) { return foundation::IntToStr(n); }

// The repetition rule of every repeated query.
template <class Query> bool Repeated(uint32_t maxAttemptCnt, uint32_t& attemptNo, int32_t& errorNo, Query query) {
  // attemptNo ends as the number of calls made. With maxAttemptCnt 0 nothing is sent, the result
  // is true and errorNo keeps its old value.
  attemptNo = 0;
  bool result = true;
  while (maxAttemptCnt > 0) {
    // Cleared before each attempt, so a success at the second attempt does not carry the error of
    // the first.
    errorNo = 0;
    result = query();
    ++attemptNo;
    // A failed sending is not repeated, other failures are. With three attempts, two missing
    // answers followed by a good one give true and attemptNo 3; a send failure at the first gives
    // false and attemptNo 1.
    if (result || errorNo == ErrB47SendFailed || attemptNo >= maxAttemptCnt) break;
  }
  return result;
}

// Called before the repeated query, so these outputs are defined even when there is no protocol
// object and the query returns at once.
void ClearDateTimeOutputs(foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv, int32_t& errorNo) {
  dateTime = {};
  systemTickCnt = 0;
  loggerIntv = 0;
  errorNo = 0;
}

} // namespace

void TTavoB47ComPort::AddErrorText(std::u16string& errorMsg, const std::u16string& text) {
  // A blank line separates the texts, and the first text gets no leading break.
  errorMsg = errorMsg.empty() ? text : errorMsg + u"\r\n\r\n" + text;
}

// ---- Repeated queries ----

#define ZENT_B47_REPEAT(call)                                                                     \
  TUniversalTavoProtocol* protocol = Protocol();                                                  \
  if (!protocol) return false;                                                                    \
  return Repeated(maxAttemptCnt, attemptNo, errorNo, [&] { return protocol->call; })

bool TTavoB47ComPort::B47QueryDevInfo(uint8_t ver, uint32_t waitTimeMs, uint32_t maxAttemptCnt, TB47ProductName& productName,
                                      bool& productNameValid, TB47DevNo& devNo, uint8_t& faCnt, TB47FAAddrs& faAddrs,
                                      TB47FAApplCodes& faApplCodes, uint32_t& respTimeMs, uint32_t& attemptNo,
                                      int32_t& errorNo) {
  // The macro returns false without a protocol object and leaves errorNo and attemptNo alone. All
  // attempts write to the same outputs, so what the caller sees comes from the last one.
  ZENT_B47_REPEAT(QueryB47DevInfo(ver, waitTimeMs, productName, productNameValid, devNo, faCnt, faAddrs, faApplCodes, respTimeMs,
                                  errorNo));
}

bool TTavoB47ComPort::B47QueryInherFirmwName(uint32_t waitTimeMs, uint32_t maxAttemptCnt, std::string& name,
                                             uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  TUniversalTavoProtocol* protocol = Protocol();
  if (!protocol) return false;
  const bool result =
      Repeated(maxAttemptCnt, attemptNo, errorNo, [&] { return protocol->QueryVersion(0x20, waitTimeMs, name, respTimeMs, errorNo); });
  // Kept in the port only after success, so a failed query leaves the name read earlier in place.
  if (result) fB47InherFirmwName = TB47FirmwName(name).Str();
  return result;
}

bool TTavoB47ComPort::B47QueryAdaptFirmwName(uint32_t waitTimeMs, uint32_t maxAttemptCnt, std::string& name,
                                             uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  TUniversalTavoProtocol* protocol = Protocol();
  if (!protocol) return false;
  const bool result =
      Repeated(maxAttemptCnt, attemptNo, errorNo, [&] { return protocol->QueryVersion(0x21, waitTimeMs, name, respTimeMs, errorNo); });
  // The same rule as for the inherent name; the two queries differ in the version selector and the
  // member they fill.
  if (result) fB47AdaptFirmwName = TB47FirmwName(name).Str();
  return result;
}

bool TTavoB47ComPort::B47GetOperationFlags(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint32_t& operationFlags,
                                           uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  ZENT_B47_REPEAT(GetOperationFlags(waitTimeMs, operationFlags, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47SetOperationFlags(uint32_t operationFlags, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                           uint32_t& actOperationFlags, uint32_t& respTimeMs, uint32_t& attemptNo,
                                           int32_t& errorNo) {
  ZENT_B47_REPEAT(SetOperationFlags(operationFlags, waitTimeMs, actOperationFlags, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47GetRunlevel(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint8_t& runlevel, uint32_t& respTimeMs,
                                     uint32_t& attemptNo, int32_t& errorNo) {
  // Set to 0 first, so the caller does not find an old level when the query returns early.
  runlevel = 0;
  ZENT_B47_REPEAT(GetRunlevel(waitTimeMs, runlevel, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47SetRunlevel(uint8_t runlevel, uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint8_t& actRunlevel,
                                     uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  // True means that the request was answered, not that the level was reached. Callers who depend
  // on the level compare actRunlevel.
  ZENT_B47_REPEAT(SetRunlevel(runlevel, waitTimeMs, actRunlevel, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47QueryFlashESectValidFlags(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint8_t& sectCnt,
                                                   TB47FlashESectBoolAr& validFlags, uint32_t& respTimeMs, uint32_t& attemptNo,
                                                   int32_t& errorNo) {
  ZENT_B47_REPEAT(QueryB47FlashESectValidFlags(waitTimeMs, sectCnt, validFlags, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47QueryStatus(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint16_t& asc0, uint16_t& can1,
                                     uint16_t& senInterf, uint16_t& optHardw, uint16_t& logger, uint8_t& senCnt,
                                     TB47SenStatuses& senStatuses, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  ZENT_B47_REPEAT(QueryB47Status(waitTimeMs, asc0, can1, senInterf, optHardw, logger, senCnt, senStatuses, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47QuerySenPhysDataAndSenInfo(uint8_t senNo, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                                    TTavoSenPhysData& physData, TTavoSenInfo& senInfo, uint32_t& respTimeMs,
                                                    uint32_t& attemptNo, int32_t& errorNo) {
  ZENT_B47_REPEAT(QueryB47SenPhysDataAndSenInfo(senNo, waitTimeMs, physData.ShortProdName, physData.DevNoStr, physData.FirmwName,
                                                senInfo, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47ReadMemory(uint32_t memAddr, uint8_t memByteCnt, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                    std::string& destination, uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  ZENT_B47_REPEAT(ReadMemory(memAddr, memByteCnt, waitTimeMs, destination, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47WriteMemory(uint32_t memAddr, std::string_view memBytes, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                     uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  ZENT_B47_REPEAT(WriteMemory(memAddr, memBytes, waitTimeMs, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47StartDownloadedModul(uint32_t downloadAreaStartAddr, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                              uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  ZENT_B47_REPEAT(StartDownloadedModul(downloadAreaStartAddr, waitTimeMs, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47GetDateTime(uint32_t waitTimeMs, uint32_t maxAttemptCnt, foundation::TDateTime& dateTime,
                                     uint32_t& systemTickCnt, uint16_t& loggerIntv, uint32_t& respTimeMs, uint32_t& attemptNo,
                                     int32_t& errorNo) {
  ClearDateTimeOutputs(dateTime, systemTickCnt, loggerIntv, errorNo);
  ZENT_B47_REPEAT(GetDateTime(waitTimeMs, dateTime, systemTickCnt, loggerIntv, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47SetDateTime(foundation::TDateTime dateTimeDes, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                     foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv,
                                     uint32_t& respTimeMs, uint32_t& attemptNo, int32_t& errorNo) {
  ClearDateTimeOutputs(dateTime, systemTickCnt, loggerIntv, errorNo);
  ZENT_B47_REPEAT(SetDateTime(dateTimeDes, waitTimeMs, dateTime, systemTickCnt, loggerIntv, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47SyncDateTime(uint32_t waitTimeMs, uint32_t maxAttemptCnt, foundation::TDateTime& dateTime,
                                      uint32_t& systemTickCnt, uint16_t& loggerIntv, uint32_t& respTimeMs, uint32_t& attemptNo,
                                      int32_t& errorNo) {
  ClearDateTimeOutputs(dateTime, systemTickCnt, loggerIntv, errorNo);
  ZENT_B47_REPEAT(SyncDateTime(waitTimeMs, dateTime, systemTickCnt, loggerIntv, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47ReadLoggerRecordCntList(uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint16_t& recordCnt,
                                                 TB47LoggerRecordCntList& recordCntList, bool& respValid, uint32_t& respTimeMs,
                                                 uint32_t& attemptNo, int32_t& errorNo) {
  // respValid is separate from the result: B47ReadLogger takes a true result with respValid false
  // as a log that was read but is not valid.
  recordCnt = 0;
  recordCntList = {};
  respValid = false;
  ZENT_B47_REPEAT(ReadLoggerRecordCntList(waitTimeMs, recordCnt, recordCntList, respValid, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47ReadLoggerRecord(uint16_t recordIdx, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                          TB47LoggerRecord& record, bool& respValid, uint32_t& respTimeMs, uint32_t& attemptNo,
                                          int32_t& errorNo) {
  // Emptied before the query so that a failed read does not hand back the record of an earlier
  // index.
  record = {};
  respValid = false;
  ZENT_B47_REPEAT(ReadLoggerRecord(waitTimeMs, recordIdx, record, respValid, respTimeMs, errorNo));
}

bool TTavoB47ComPort::B47SwitchToCustomProt(std::string_view customProtType, const TComParamSet& customComParamSet,
                                            uint32_t waitTimeMs, uint32_t maxAttemptCnt, uint32_t& respTimeMs,
                                            uint32_t& attemptNo, int32_t& errorNo) {
  TUniversalTavoProtocol* protocol = Protocol();
  if (!protocol) return false;
  const bool result = Repeated(maxAttemptCnt, attemptNo, errorNo, [&] {
    return protocol->SwitchToCustomProt(customProtType, customComParamSet, waitTimeMs, respTimeMs, errorNo);
  });
  // The UTP mark is cleared for whatever type was requested, "TAVO" included. A mere change of the
  // UTP rate therefore has to call the protocol directly, as the other methods do.
  if (result) SetAnaB47SwitchedToUTP(protocol->ExpSrcAddr(), false);
  return result;
}

#undef ZENT_B47_REPEAT

// ---- Composite queries ----

bool TTavoB47ComPort::B47ReadMemoryMulti(uint32_t memStartAddr, uint32_t memSize, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                         std::string& destination, uint32_t& memAddr, uint8_t& memByteCnt, uint32_t& respTimeMs,
                                         uint32_t& attemptNo, int32_t& errorNo) {
  // Size 0 gives true and an empty string without a request, and errorNo is not written.
  destination.clear();
  memAddr = memStartAddr;
  memByteCnt = 0;
  bool result = true;
  uint32_t done = 0;
  while (done < memSize) {
    // A size of 400 is read as 185, 185 and 30 bytes.
    memByteCnt = static_cast<uint8_t>(std::min(MemReadBlockMax, memSize - done));
    std::string block;
    result = B47ReadMemory(memAddr, memByteCnt, waitTimeMs, maxAttemptCnt, block, respTimeMs, attemptNo, errorNo);
    // memAddr and memByteCnt still describe the failed block here. The device query puts them into
    // its error text.
    if (!result) break;
    // A short answer is filled with zero bytes and a long one is cut, so the next block keeps its
    // proper offset in destination.
    block.resize(memByteCnt, '\0');
    destination += block;
    done += memByteCnt;
    // The address does not move past the last block. From 0x1000 with size 400 it goes to 0x10B9
    // and ends at 0x1172.
    if (done < memSize) memAddr += memByteCnt;
  }
  return result;
}

bool TTavoB47ComPort::B47WriteMemoryArea(const TB47MemArea& b47MemArea, std::string_view b47MemAreaStr,
                                         uint32_t desB47MemBlockLen, uint32_t waitTimeMs, uint32_t maxAttemptCnt,
                                         uint32_t& b47MemBlockStaAddr, uint32_t& b47MemBlockLen, uint32_t& respTimeMs,
                                         uint32_t& attemptNo, int32_t& errorNo) {
  b47MemBlockStaAddr = b47MemArea.B47MemAreaStaAddr;
  b47MemBlockLen = 0;
  // An end before the start would wrap the length below, and a block length of 0 would keep the
  // loop from advancing. Neither case sets errorNo.
  if (b47MemArea.B47MemAreaEndAddr < b47MemArea.B47MemAreaStaAddr || desB47MemBlockLen == 0) return false;
  // The end address belongs to the area: 0x100 to 0x1FF is 256 bytes.
  const uint32_t areaLen = b47MemArea.B47MemAreaEndAddr - b47MemArea.B47MemAreaStaAddr + 1;
  bool result = true;
  for (uint32_t pos = 0; pos < areaLen; pos += b47MemBlockLen) {
    // An area of 256 bytes with a wanted length of 100 is written as 100, 100 and 56.
    b47MemBlockLen = std::min(desB47MemBlockLen, areaLen - pos);
    // The test is needed because substr throws when the position lies beyond the end of the
    // string.
    const std::string_view bytes = pos < b47MemAreaStr.size() ? b47MemAreaStr.substr(pos, b47MemBlockLen) : std::string_view();
    result = B47WriteMemory(b47MemBlockStaAddr, bytes, waitTimeMs, maxAttemptCnt, respTimeMs, attemptNo, errorNo);
    if (!result) break;
    // Skipped after a failure, so the outputs name the block that failed. After success the
    // address lies one past the area.
    b47MemBlockStaAddr += b47MemBlockLen;
  }
  return result;
}

bool TTavoB47ComPort::TavoB47MemSRAMDownloadedAndStarted(TZentMem& tavoB47MemSRAM, uint32_t desB47MemBlockLen,
                                                         IB47QueryProgressBar* progressBar, int32_t& errorNo) {
  errorNo = 0;
  uint32_t respTimeMs = 0, attemptNo = 0, blockAddr = 0, blockLen = 0;
  // The image's reading position must be set to its SRAM part before the loop asks for areas.
  tavoB47MemSRAM.InitB47MemReading(ipmtSRAM);
  uint32_t staAddr = 0, endAddr = 0;
  while (tavoB47MemSRAM.ContB47MemReading(staAddr, endAddr)) {
    // Belongs to the area that ContB47MemReading has just announced, so the two calls must stay in
    // this order.
    const std::string bytes = tavoB47MemSRAM.ReadB47MemArea();
    // The first failed block ends the download before the start command, so an incomplete module
    // is not run.
    if (!B47WriteMemoryArea({staAddr, endAddr, ipmtSRAM}, bytes, desB47MemBlockLen, QueryWaitMs, QueryAttempts, blockAddr, blockLen,
                            respTimeMs, attemptNo, errorNo))
      return false;
    StepProgress(progressBar);
  }
  // Reached only after all areas have been written. errorNo is then that of the start request.
  return B47StartDownloadedModul(B47DownloadedModulStartAddr, QueryWaitMs, QueryAttempts, respTimeMs, attemptNo, errorNo);
}

bool TTavoB47ComPort::B47SenPhysDataListAndSenInfoQueried(uint8_t& b47SenCnt, TTavoSenPhysDataList& physDataList,
                                                          TTavoSenInfoList& senInfoList) {
  uint16_t asc0 = 0, can1 = 0, senInterf = 0, optHardw = 0, logger = 0;
  TB47SenStatuses statuses{};
  uint32_t respTimeMs = 0, attemptNo = 0;
  int32_t errorNo = 0;
  b47SenCnt = 0;
  bool result = B47QueryStatus(QueryWaitMs, QueryAttempts, asc0, can1, senInterf, optHardw, logger, b47SenCnt, statuses, respTimeMs,
                               attemptNo, errorNo);
  if (b47SenCnt == 0) return true;
  // At most 16 sensors are queried, while b47SenCnt keeps the reported number. With 20 reported,
  // the loop makes 16 queries.
  const uint8_t count = std::min<uint8_t>(b47SenCnt, 16);
  for (uint8_t n = 1; n <= count; ++n) {
    // Sensors count from 1 and the lists from 0, so sensor 1 fills entry 0. Entries filled before
    // a failure stay filled.
    result = B47QuerySenPhysDataAndSenInfo(n, QueryWaitMs, QueryAttempts, physDataList[n - 1u], senInfoList[n - 1u], respTimeMs,
                                           attemptNo, errorNo);
    if (!result) break;
  }
  return result;
}

bool TTavoB47ComPort::B47OperationFlagsUpdated(bool isB47COrCL, uint32_t desOperationFlags, uint32_t desOperationFlagMask,
                                               uint32_t& operationFlags) {
  uint32_t respTimeMs = 0, attemptNo = 0;
  int32_t errorNo = 0;
  uint32_t read = 0;
  // On a failed read operationFlags keeps the caller's value, because only a successful read is
  // copied into it.
  if (!B47GetOperationFlags(QueryWaitMs, QueryAttempts, read, respTimeMs, attemptNo, errorNo)) return false;
  operationFlags = read;
  uint32_t merged = read;
  // False from the merge means that there is nothing to write. The method then succeeds without a
  // second request, and operationFlags holds what was read.
  if (!MergeMaskedOperationFlags(isB47COrCL, read, desOperationFlags, desOperationFlagMask, merged)) return true;
  return B47SetOperationFlags(merged, QueryWaitMs, QueryAttempts, operationFlags, respTimeMs, attemptNo, errorNo);
}

bool TTavoB47ComPort::B47GetDeviceInfo(uint8_t devAddr, bool startUpProtIBISAssumed, bool startUpProtJ1708Assumed,
                                       bool nonDefUTPBaudRateAllowed, uint32_t desOperationFlags, uint32_t desOperationFlagMask,
                                       IB47QueryLabel* label, IB47QueryProgressBar* progressBar, TB47DeviceInfo& info) {
  // Cleared before the first check, so a refused query does not leave the data of an earlier
  // analyzer.
  info = TB47DeviceInfo{};
  if (Terminating()) return false;
  foundation::AddLogLine(u"Query of TAVO Analyzer connected to " + Port());
  // Only one switch message can be sent, so the two assumptions exclude each other. With neither,
  // the analyzer is taken to be in UTP already.
  if (startUpProtIBISAssumed && startUpProtJ1708Assumed) {
    foundation::AddLogLine(u"Aborted because of invalid protocol selection ");
    return false;
  }
  // The preset rate applies if there are settings, otherwise 38400.
  int32_t baud = foundation::TavoIni ? foundation::TavoIni->PresetUTPBaudRate : 38400;
  // The plain IBIS telegram is built without a rate, so another rate is possible only with the
  // telegram that takes one, which the caller must allow.
  if (startUpProtIBISAssumed && !nonDefUTPBaudRateAllowed && baud != 38400) {
    foundation::AddLogLine(u"Aborted because of invalid UTP baud rate " + EffectiveComBaudRateStr(baud));
    return false;
  }
  // The narrower ranges of IBIS and J1708 are tested before the general one. Address 70 is refused
  // here, yet passes as a UTP address.
  if (startUpProtIBISAssumed && (devAddr < 1 || devAddr > 63)) {
    foundation::AddLogLine(u"Aborted because of invalid TAVO Analyzer address (IBIS) " + Num(devAddr));
    return false;
  }
  if (startUpProtJ1708Assumed && (devAddr < 1 || devAddr > 3)) {
    foundation::AddLogLine(u"Aborted because of invalid TAVO Analyzer address (J1708) " + Num(devAddr));
    return false;
  }
  if (devAddr < 1 || devAddr > 239) {
    foundation::AddLogLine(u"Aborted because of invalid TAVO Analyzer address (UTP) " + Num(devAddr));
    return false;
  }
  const bool echo = LocalEchoFound();
  foundation::AddLogLine(echo ? u"Local echo detected" : u"No local echo detected");
  // With a local echo on J1708 the switch frame asks for 9600 instead of the preset rate. The same
  // baud goes on to the query, so both sides use it.
  if (startUpProtJ1708Assumed && echo) baud = 9600;
  Wait(ScaledComFixedWait(BeforeSwitchDelayMs));
  foundation::AddLogLine(u"Query " + GetProtNameAndComParamStr(startUpProtIBISAssumed, startUpProtJ1708Assumed) +
                         u", device address " + Num(devAddr));
  // Stays empty without an assumed start-up protocol, and the query then takes the analyzer to be
  // in UTP.
  std::string message;
  if (startUpProtJ1708Assumed)
    message = AppendJ1708CheckByte(BuildJ1708SwitchFrame(devAddr, baud));
  else if (startUpProtIBISAssumed)
    message = nonDefUTPBaudRateAllowed ? BuildIbisSwitchTelegramBaud(devAddr, baud) : BuildIbisSwitchTelegram(devAddr);
  std::u16string errorMsg;
  const bool result = B47DeviceInfoReceived(startUpProtJ1708Assumed, message, baud, devAddr, desOperationFlags,
                                            desOperationFlagMask, label, progressBar, info, errorMsg);
  // No box opens while the program closes, but the text is still logged. Success with text gives a
  // warning, for example at runlevel 3.
  if (!Terminating() && !errorMsg.empty()) {
    if (result)
      foundation::ShowWarningBox(errorMsg);
    else
      foundation::ShowErrorBox(errorMsg);
  }
  if (!errorMsg.empty()) foundation::AddLogLine(errorMsg);
  return result;
}

bool TTavoB47ComPort::B47DeviceInfoReceived(bool startUpProtJ1708Assumed, std::string_view switchToTavoProtMsg,
                                            int32_t utpBaudRate, uint8_t b47DevAddr, uint32_t desOperationFlags,
                                            uint32_t desOperationFlagMask, IB47QueryLabel* label,
                                            IB47QueryProgressBar* progressBar, TB47DeviceInfo& info, std::u16string& errorMsg) {
  info = TB47DeviceInfo{};
  errorMsg.clear();
  if (Terminating()) return false;
  if (!Connected()) {
    errorMsg = u"COM Port " + Port() + u" not open !";
    return false;
  }
  TUniversalTavoProtocol* protocol = Protocol();
  if (!protocol) return false;
  // Must be read before the switch. An analyzer already marked as in UTP and queried without a
  // switch message is left in UTP at the end; in the other cases the start-up protocol is to be
  // restored.
  const bool restoreStartUp = !switchToTavoProtMsg.empty() || !AnaB47SwitchedToUTP(b47DevAddr);
  int32_t errorNo = 0;
  uint32_t respTimeMs = 0, attemptNo = 0;
  if (!B47SwitchToTavoProt(switchToTavoProtMsg, utpBaudRate, b47DevAddr, errorNo)) {
    errorMsg = u"Could not send string " + foundation::AnsiToText(switchToTavoProtMsg) + u" on " + Port() + u" !";
    return false;
  }

  // Identify the analyzer.
  SetProgress(progressBar, 0);
  SetLabel(label, TavoB47ComClMsg(3) + Num(b47DevAddr) + TavoB47ComClMsg(4));
  TB47ProductName productName;
  bool productNameValid = false;
  TB47DevNo devNo;
  // One attempt only, so an address without an analyzer costs a single answer wait. The later
  // queries repeat up to QueryAttempts times.
  if (!B47QueryDevInfo(0x10, QueryWaitMs, 1, productName, productNameValid, devNo, info.B47FACnt, info.B47FAAddrs,
                       info.B47FAApplCodes, respTimeMs, attemptNo, errorNo)) {
    SetAnaB47SwitchedToUTP(b47DevAddr, false);
    // A missing answer leaves errorMsg empty, so B47GetDeviceInfo shows no box for an address
    // where nothing answers.
    if (errorNo == ErrB47SendFailed) errorMsg = u"Could not send B47 device information query command !";
    Wait(ScaledComFixedWait(AfterFailedIdentWaitMs));
    return false;
  }
  const bool isB47COrCL = IsB47COrCLProductName(productName.Str());
  info.B47Found = true;
  info.LocalEchoDetected = protocol->FirstLocalEchoDetected();
  // Leaves with false, no error text and B47Found already true, so B47Found alone does not mean
  // that info is complete. The test must precede AddQueriedAnaB47, or the analyzer would match its
  // own entry.
  if (AnaB47Queried(devNo)) return false; // it answered at a second address
  AddQueriedAnaB47(devNo, b47DevAddr);
  const std::u16string devNoText = foundation::AnsiToText(B47DevNoToStr(devNo).Str());

  bool result = true;
  // Tells the restore step below whether info.Runlevel came from the analyzer or is merely the
  // cleared value.
  bool runlevelRead = false;
  try {
    // Hold the runlevel.
    runlevelRead = B47GetRunlevel(QueryWaitMs, QueryAttempts, info.Runlevel, respTimeMs, attemptNo, errorNo);
    if (!runlevelRead) {
      AddErrorText(errorMsg, u"Runlevel couldn't be determined !?");
      result = false;
    } else if (info.Runlevel < 2) {
      AddErrorText(errorMsg, u"Runlevel lower than 2 !?");
      result = false;
    } else if (info.Runlevel == 5) {
      // Level 5 is lowered to 4 for the reading. info.Runlevel keeps the 5, which is what the
      // restore step sends back.
      uint8_t act = 0;
      if (!B47SetRunlevel(B47RunlevelForQuery, QueryWaitMs, QueryAttempts, act, respTimeMs, attemptNo, errorNo)) {
        AddErrorText(errorMsg, u"Runlevel couldn't be set to 4 !?");
        result = false;
      }
    } else if (info.Runlevel < 4) {
      // Levels 2 and 3 add a text but leave the result true, so the reading goes on and can end in
      // a warning.
      AddErrorText(errorMsg, u"Runlevel " + Num(info.Runlevel) + u" is lower than required minimum runlevel 4.\r\n" +
                                 u"Switch off B47 power, wait 1 second and switch on again.");
    }

    // The configuration, area by area.
    if (result) {
      if (progressBar) progressBar->SetMax(ConfigProgressMax);
      SetLabel(label, TavoB47ComClMsg(5) + devNoText + TavoB47ComClMsg(6));
      std::u16string readError;
      // The configuration is filled as raw bytes at the offsets of the block table, so the layout
      // of B47Config and that table have to be changed together.
      auto* bytes = reinterpret_cast<uint8_t*>(&info.B47Config);
      for (const TB47ConfigBlockPlace& place : B47ConfigBlockPlaces) {
        std::string block;
        uint32_t memAddr = 0;
        uint8_t memByteCnt = 0;
        if (!B47ReadMemoryMulti(place.FlashAddr, place.Size, QueryWaitMs, QueryAttempts, block, memAddr, memByteCnt, respTimeMs,
                                attemptNo, errorNo)) {
          // Names the block of at most 185 bytes that failed, not the whole area of this table
          // entry.
          readError += u"\r\nError reading " + Num(memByteCnt) + u" bytes from address $" + foundation::LongWordToHex(memAddr);
          result = false;
          break;
        }
        // Bytes of B47Config that no table entry covers keep the value they had in the cleared
        // info.
        std::memcpy(bytes + place.ConfigOffset, block.data(), std::min<size_t>(block.size(), place.Size));
        StepProgress(progressBar);
      }
      if (!result) {
        AddErrorText(errorMsg, u"Configuration data could not be read correctly: " + readError);
      } else if (bytes[0] != 1 || bytes[1] != 2 || bytes[148] != 1 || bytes[149] < 3 || bytes[149] > 7) {
        // The fields of B47Config are used by name further down, which makes sense only for the
        // layouts that these version bytes announce.
        AddErrorText(errorMsg, u"Unsupported configuration data versions");
        result = false;
      }
    }

    // Further data; they do not change the result.
    if (result) {
      SetLabel(label, TavoB47ComClMsg(5) + devNoText + TavoB47ComClMsg(7));
      B47QueryFlashESectValidFlags(QueryWaitMs, QueryAttempts, info.B47FlashESectCnt, info.B47FlashESectValidFlags, respTimeMs,
                                   attemptNo, errorNo);
      StepProgress(progressBar);
      // Sensor data that cannot be read leave the result true, and the fields not reached keep
      // their cleared values.
      B47SenPhysDataListAndSenInfoQueried(info.B47SenCnt, info.TavoSenPhysDataList, info.TavoSenInfoList);
      StepProgress(progressBar);
      B47OperationFlagsUpdated(isB47COrCL, desOperationFlags, desOperationFlagMask, info.OperationFlags);
      StepProgress(progressBar);
      if (IsUsedAsTavo5Gateway(info.B47Config)) {
        // A gateway is asked for its FAs, while for other analyzers they come from the
        // configuration just read. This call overwrites devNo, but the labels use devNoText, which
        // was made earlier.
        B47QueryDevInfo(0x11, QueryWaitMs, QueryAttempts, productName, productNameValid, devNo, info.B47FACnt, info.B47FAAddrs,
                        info.B47FAApplCodes, respTimeMs, attemptNo, errorNo);
      } else {
        GetFAAddrsFromB47Config(info.B47Config, info.B47FACnt, info.B47FAAddrs);
      }
      StepProgress(progressBar);
    }

    // Give the analyzer its runlevel back. Without a runlevel read nothing was changed, and
    // sending 0 would restart it.
    if (runlevelRead) {
      uint8_t act = 0;
      // Also runs after a failed configuration read. An answer with another level counts as a
      // failure even though the request succeeded.
      if (!B47SetRunlevel(info.Runlevel, QueryWaitMs, QueryAttempts, act, respTimeMs, attemptNo, errorNo) || act != info.Runlevel) {
        AddErrorText(errorMsg, u"Runlevel couldn't be Reset to " + Num(info.Runlevel) + u" !?");
        result = false;
      }
    }
    Wait(ScaledComFixedWait(BeforeRestoreWaitMs));

    // Back to the start-up protocol the configuration names.
    if (restoreStartUp) {
      // The switch back is sent only if the configured protocol fits the assumed one: 3 with
      // J1708, 2 without. In other combinations nothing is sent and restored stays true.
      const uint8_t prot = info.B47Config.Versioned.ComProtId;
      TComParamSet startUp;
      B47ComParamsFromDevInfo(info.B47Config, startUp);
      bool restored = true;
      if (startUpProtJ1708Assumed && prot == 3)
        restored = B47SwitchToCustomProt("1708", startUp, QueryWaitMs, QueryAttempts, respTimeMs, attemptNo, errorNo);
      else if (!startUpProtJ1708Assumed && prot == 2)
        restored = B47SwitchToCustomProt("IBIS", startUp, QueryWaitMs, QueryAttempts, respTimeMs, attemptNo, errorNo);
      if (!restored) {
        AddErrorText(errorMsg, u"Default protocol couldn't be restored !?");
        result = false;
      }
    }
  } catch (const std::exception& e) {
    // A standard exception from any step turns into error text and a false result instead of
    // reaching the caller.
    AddErrorText(errorMsg, foundation::AnsiToText(e.what()));
    result = false;
  }

  if (!Terminating()) {
    if (result) {
      SetLabel(label, info.B47Found ? TavoB47ComClMsg(8) + devNoText + TavoB47ComClMsg(9) : TavoB47ComClMsg(10));
      // Moves the bar to its end, however many steps were counted.
      if (progressBar) progressBar->SetPosition(progressBar->Max());
    } else {
      SetLabel(label, info.B47Found ? TavoB47ComClMsg(8) + devNoText + TavoB47ComClMsg(11) : TavoB47ComClMsg(12));
    }
  }
  return result;
}

bool TTavoB47ComPort::B47ReadLogger(IB47QueryLabel* label, IB47QueryProgressBar* progressBar, TB47Logger& b47Logger,
                                    bool& b47LoggerValid, int64_t& b47LoggerReadSecs, int32_t& errorNo) {
  b47Logger = TB47Logger{};
  b47LoggerValid = false;
  b47LoggerReadSecs = 0;
  errorNo = 0;
  // Pending events run first, so that a request to close the program is seen by the test that
  // follows.
  ProcessMessages();
  if (Terminating()) return false;
  SetProgress(progressBar, 0);
  SetLabel(label, u"Reading B47 logger record count list ...");
  const foundation::TDateTime start = foundation::NowDateTime();
  uint32_t respTimeMs = 0, attemptNo = 0;
  uint16_t count = 0;
  TB47LoggerRecordCntList countList;
  bool valid = false;
  bool result =
      B47ReadLoggerRecordCntList(QueryWaitMs, QueryAttempts, count, countList, valid, respTimeMs, attemptNo, errorNo);
  // Starts with the validity of the count list and can only fall to false in the loop. One invalid
  // record marks the whole log as invalid.
  if (result) b47LoggerValid = valid;
  std::vector<TB47LoggerRecord> records;
  // An empty logger succeeds with no records and with the validity of the count list.
  if (result && count > 0) {
    if (progressBar) progressBar->SetMax(count);
    SetLabel(label, u"Reading B47 logger records ...");
    for (uint16_t index = 0; index < count; ++index) {
      TB47LoggerRecord record;
      bool recordValid = false;
      result = B47ReadLoggerRecord(index, QueryWaitMs, QueryAttempts, record, recordValid, respTimeMs, attemptNo, errorNo);
      // After a failed read the records collected so far are dropped, because b47Logger is filled
      // only on success.
      if (!result) {
        b47LoggerValid = false;
        break;
      }
      if (!recordValid) b47LoggerValid = false;
      // An invalid record is stored as well, so positions in the vector stay equal to the record
      // indexes in the analyzer.
      records.push_back(std::move(record));
      // Closing the program ends the loop with the result still true. Records may then hold fewer
      // entries than RecordCnt says.
      if (Terminating()) break;
      SetProgress(progressBar, index + 1);
      SetLabel(label, u"Reading B47 logger records (" + Num(index + 1) + u" of " + Num(count) + u" done) ...");
    }
  }
  if (result) {
    b47Logger.Records = std::move(records);
    b47Logger.RecordCntList = countList;
    b47Logger.RecordCnt = count;
  }
  // Set after a failed read too, and counted from before the count list was requested.
  b47LoggerReadSecs = static_cast<int64_t>(foundation::SecondsBetween(foundation::NowDateTime(), start));
  return result;
}

// ---- Switching between the start-up protocol and UTP ----

bool TTavoB47ComPort::B47SwitchToTavoProtAndGetRunlevel(TB47ComProts b47ComProt, int32_t customerBaudRate,
                                                        int32_t tavoProtBaudRate, uint8_t b47DevAddr,
                                                        std::string& recTavoFrame, uint8_t& runlevel, int32_t& errorNo) {
  recTavoFrame.clear();
  runlevel = 0;
  errorNo = 0;
  bool result = false;
  try {
    // The port starts with the parameters of the customer's protocol, because the switch message
    // has to be sent in them. They change to UTP only after the switch.
    TComParamSet set{0, 0, 0, 0};
    if (b47ComProt == b47protUTP)
      set = B47UTPComParamSet();
    else if (b47ComProt == b47protIBIS)
      set = B47IbisComParamSet(EffectiveComBaudRate(static_cast<float>(customerBaudRate)));
    else if (b47ComProt == b47protJ1708)
      set = B47J1708ComParamSet();
    ComChangeParams(set);
    Open();
    const bool echo = LocalEchoFound();
    int32_t baud = tavoProtBaudRate;
    // The same rule as in B47GetDeviceInfo. It has to be applied before the frame is built, since
    // the rate goes into it.
    if (b47ComProt == b47protJ1708 && echo) baud = 9600;
    foundation::DelayWithMessages(ScaledComFixedWait(BeforeSwitchDelayMs));
    std::string message;
    if (b47ComProt == b47protIBIS)
      message = BuildIbisSwitchTelegram(b47DevAddr);
    else if (b47ComProt == b47protJ1708)
      message = AppendJ1708CheckByte(BuildJ1708SwitchFrame(b47DevAddr, baud));
    // Another selector has no switch and no answer to wait for.
    if ((b47ComProt == b47protUTP || !message.empty()) && B47SwitchToTavoProt(message, baud, b47DevAddr, errorNo)) {
      // The switch message gets time to finish before the port moves to the UTP parameters.
      Wait(ScaledComFixedWait(AfterSwitchTelegramWaitMs));
      ComChangeParams(B47UTPComParamSet(baud));
      TUniversalTavoProtocol* protocol = Protocol();
      // The expected sender is set before the receiver starts, so that answers are judged against
      // the address being asked.
      protocol->AssignExpSrcAddr(b47DevAddr);
      protocol->StartComPortReceiver();
      uint32_t respTimeMs = 0;
      result = protocol->GetRunlevel(RunlevelAfterSwitchWaitMs, runlevel, respTimeMs, errorNo);
      // Copied before the port closes, and after a missing runlevel as well, so the caller can
      // look at what was received.
      recTavoFrame = protocol->RecTavoFrame();
      if (result) SetAnaB47SwitchedToUTP(b47DevAddr, true);
    }
  } catch (...) {
    // Whatever was thrown, the caller sees one common number instead of the exception.
    errorNo = ErrB47SwitchAndRunlevel;
    result = false;
  }
  try {
    // The port is closed on every path, so a caller has to open it again for further requests. A
    // failing close turns a success into a failure, though runlevel keeps what was read.
    Close();
  } catch (...) {
    errorNo = ErrB47SwitchAndRunlevel;
    result = false;
  }
  return result;
}

bool TTavoB47ComPort::SwitchInvolvedToTavoProt(int32_t& errorNo) {
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  TTavoAnaCom* ana = fInvolvedTavoAnaCom;
  const uint8_t addr = static_cast<uint8_t>(ana->DevHeader().DevAddr);
  // Remains empty for an analyzer whose start-up protocol is UTP, as there is nothing to switch.
  std::string message;
  if (ana->B47Ibis())
    message = BuildIbisSwitchTelegram(addr);
  else if (ana->B47J1708())
    message = AppendJ1708CheckByte(BuildJ1708SwitchFrame(addr, 38400));
  // True does not yet prove that the analyzer speaks UTP. Both callers follow with a query and set
  // the mark from its outcome.
  return B47SwitchToTavoProt(message, 38400, addr, errorNo);
}

bool TTavoB47ComPort::SwitchInvolvedTavoAnaComToTavoProt(uint8_t& runlevel, int32_t& errorNo) {
  if (!SwitchInvolvedToTavoProt(errorNo)) return false;
  uint32_t respTimeMs = 0;
  const bool result = Protocol()->GetRunlevel(QueryWaitMs, runlevel, respTimeMs, errorNo);
  // The mark follows the answer: without one the analyzer counts as not switched, and the way back
  // will send no request to an IBIS or J1708 analyzer.
  SetAnaB47SwitchedToUTP(static_cast<uint8_t>(fInvolvedTavoAnaCom->DevHeader().DevAddr), result);
  return result;
}

bool TTavoB47ComPort::SwitchInvolvedTavoAnaComToTavoProt(uint16_t& asc0, uint16_t& can1, uint16_t& senInterf, uint16_t& optHardw,
                                                         uint16_t& logger, uint8_t& senCnt, TB47SenStatuses& senStatuses,
                                                         int32_t& errorNo) {
  // Cleared before the switch, so a failure there leaves zeros and not old status words.
  asc0 = can1 = senInterf = optHardw = logger = 0;
  senCnt = 0;
  senStatuses.fill(0);
  if (!SwitchInvolvedToTavoProt(errorNo)) return false;
  uint32_t respTimeMs = 0;
  const bool result =
      Protocol()->QueryB47Status(QueryWaitMs, asc0, can1, senInterf, optHardw, logger, senCnt, senStatuses, respTimeMs, errorNo);
  // Here the status answer serves as the proof of UTP, as the runlevel does in the overload above.
  SetAnaB47SwitchedToUTP(static_cast<uint8_t>(fInvolvedTavoAnaCom->DevHeader().DevAddr), result);
  return result;
}

bool TTavoB47ComPort::SwitchInvolvedTavoAnaComToStartUpProt(int32_t& errorNo) {
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  TTavoAnaCom* ana = fInvolvedTavoAnaCom;
  TUniversalTavoProtocol* protocol = Protocol();
  const uint8_t addr = protocol->ExpSrcAddr();
  // Looked up for the address that the protocol currently expects, so that address must still be
  // the involved analyzer's.
  const bool switched = AnaB47SwitchedToUTP(addr);
  uint32_t respTimeMs = 0;
  bool result = true;
  if (ana->B47Ibis() || ana->B47J1708()) {
    // An IBIS or J1708 analyzer not marked as switched gets no request, and the result is true.
    if (switched) {
      result = ana->B47Ibis() ? protocol->SwitchToCustomProt("IBIS", B47IbisComParamSet(ana->B47ConfBaudrate()), QueryWaitMs,
                                                             respTimeMs, errorNo)
                              : protocol->SwitchToCustomProt("1708", B47J1708ComParamSet(), QueryWaitMs, respTimeMs, errorNo);
    }
    // After a failed request the mark stays, so another call tries the switch again.
    if (result) SetAnaB47SwitchedToUTP(addr, false);
  } else if (CustomBaudRate() != ana->B47ConfBaudrate()) {
    // An analyzer that starts in UTP needs only its configured rate back. If the port already runs
    // at it, nothing is sent.
    result = protocol->SwitchToCustomProt("TAVO", B47UTPComParamSet(ana->B47ConfBaudrate()), QueryWaitMs, respTimeMs, errorNo);
  }
  return result;
}

bool TTavoB47ComPort::SwitchInvolvedTavoAnaComToStartUpProtByReset(int32_t& errorNo) {
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  TTavoAnaCom* ana = fInvolvedTavoAnaCom;
  TUniversalTavoProtocol* protocol = Protocol();
  const uint8_t addr = protocol->ExpSrcAddr();
  // Read before the mark is cleared below, because the port parameters need changing only after a
  // switch.
  const bool switched = AnaB47SwitchedToUTP(addr);
  // Runlevel 0 restarts the analyzer, which then comes up in its start-up protocol by itself. Only
  // the port has to follow, so no protocol switch is requested.
  const bool result = protocol->SetRunLevelCmdSended(0, errorNo);
  // The port parameters change after this wait, so the command has gone out in the old ones.
  WaitForEndOfB47StartUp();
  if (ana->B47Ibis() || ana->B47J1708()) {
    if (switched) ComChangeParams(ana->B47Ibis() ? B47IbisComParamSet(ana->B47ConfBaudrate()) : B47J1708ComParamSet());
    // Cleared even if the command failed, unlike in the method that asks for the protocol.
    SetAnaB47SwitchedToUTP(addr, false);
  } else if (CustomBaudRate() != ana->B47ConfBaudrate()) {
    // Changes only the port; in the method above the corresponding step is a request to the
    // analyzer.
    ComChangeParams(B47UTPComParamSet(ana->B47ConfBaudrate()));
  }
  return result;
}

bool TTavoB47ComPort::UpdateOperationFlagsOfInvolvedTavoAnaCom(int32_t& errorNo) {
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  TTavoAnaCom* ana = fInvolvedTavoAnaCom;
  TUniversalTavoProtocol* protocol = Protocol();
  uint32_t respTimeMs = 0, flags = 0;
  if (!protocol->GetOperationFlags(QueryWaitMs, flags, respTimeMs, errorNo)) return false;
  uint32_t merged = flags;
  bool result = true;
  // A write follows only if the merge finds a difference between the flags read and those wanted
  // for this analyzer.
  if (MergeMaskedOperationFlags(IsB47COrCLProductName(ana->B47ProductName().Str()), flags, ana->DesB47OperationFlags(),
                                ana->DesB47OperationFlagMask(), merged))
    result = protocol->SetOperationFlags(merged, QueryWaitMs, flags, respTimeMs, errorNo);
  // flags holds the value read, or what the write request returned in it. It is stored even if the
  // write failed.
  ana->SetB47OperationFlags(flags);
  return result;
}

bool TTavoB47ComPort::QueryHCCountResultsFromInvolvedTavoAnaCom(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t& faCnt,
                                                                TB47FAAddrs& faAddrs, TB47DoorStatuses& doorStatuses,
                                                                TB47CountDataStatuses& countDataStatuses,
                                                                TB47FAStatuses& faStatuses,
                                                                TB47HCCountValueFAArr& hcCountValues, int32_t& errorNo) {
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  TUniversalTavoProtocol* protocol = Protocol();
  uint32_t respTimeMs = 0;
  // The second query runs only if the first succeeded. Both write faCnt and faAddrs, so after
  // success these come from the count query.
  return protocol->QueryAllDoorAndCountDataStatuses(QueryWaitMs, faCnt, faAddrs, doorStatuses, countDataStatuses, respTimeMs,
                                                    errorNo) &&
         protocol->QueryB47HCCountResults(hcLowLim, hcUppLim, QueryWaitMs, faCnt, faAddrs, faStatuses, hcCountValues, respTimeMs,
                                          errorNo);
}

bool TTavoB47ComPort::ResetHCCountResultsOfInvolvedTavoAnaCom(uint8_t hcLowLim, uint8_t hcUppLim, bool toResetApplCounters,
                                                              int32_t& errorNo) {
  uint8_t faCnt = 0;
  TB47FAAddrs faAddrs{};
  TB47DoorStatuses doorStatuses{};
  TB47CountDataStatuses countDataStatuses{};
  TB47FAStatuses faStatuses{};
  TB47HCCountValueFAArr hcCountValues{};
  // Comes before the reset because it supplies the FA count and the addresses that the write below
  // needs.
  if (!QueryHCCountResultsFromInvolvedTavoAnaCom(hcLowLim, hcUppLim, faCnt, faAddrs, doorStatuses, countDataStatuses, faStatuses,
                                                 hcCountValues, errorNo))
    return false;
  // Without toResetApplCounters the method ends as a mere query, and nothing is written.
  if (!toResetApplCounters) return true;
  TB47CountDataStatuses resetStatuses;
  // Each FA is sent the status 1 together with zero counts. Entries beyond faCnt are filled too,
  // which spares a loop over the FAs.
  resetStatuses.fill(static_cast<foundation::TCountDataStatus>(1));
  const TB47CountValueFAArr zeroCounts{};
  uint32_t respTimeMs = 0;
  return Protocol()->SetB47CountData(hcLowLim, hcUppLim, faCnt, faAddrs, resetStatuses, zeroCounts, QueryWaitMs, faStatuses,
                                     hcCountValues, respTimeMs, errorNo);
}

bool TTavoB47ComPort::AssignInvolvedTavoAnaComAndSwitchToTavoProt(TTavoAnaCom* tavoAnaCom, int32_t& errorNo) {
  std::u16string comParamStr;
  uint8_t runlevel = 0;
  // The order is fixed: opening needs the involved analyzer, and switching needs the open port.
  // The first failure ends the chain, and nothing here closes the port or drops the analyzer
  // again.
  return AssignInvolvedTavoAnaCom(tavoAnaCom, errorNo) && OpenComForInvolvedTavoAnaCom(comParamStr, errorNo) &&
         SwitchInvolvedTavoAnaComToTavoProt(runlevel, errorNo);
}

} // namespace pendlor::comm
