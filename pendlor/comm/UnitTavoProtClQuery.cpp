// The synchronous queries of TUniversalTavoProtocol: send one request, wait with the event loop
// running until the dispatcher has raised the answer's flag, then take the values.

#include <algorithm>
#include <chrono>

#include "pendlor/comm/UnitTavoProtCl.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

using S = int32_t&;

// Clears the flag, sends, then waits until the dispatcher raises the flag or the scaled waitTimeMs
// runs out. A failed send returns at once with respTimeMs 0 and errorNo as send left it; a timeout
// returns false with timeoutCode. Because events are handled during the wait, a handler must not
// start another query on the same flag: it would clear the flag under the one still waiting.
bool TUniversalTavoProtocol::Awaited(bool& flag, const std::function<bool(int32_t&)>& send, uint32_t waitTimeMs,
                                     uint32_t& respTimeMs, int32_t timeoutCode, int32_t& errorNo) {
  respTimeMs = 0;
  // Cleared before the send and not after it: a flag left over from an earlier answer cannot end
  // the wait, while an answer dispatched as early as during the send still counts.
  flag = false;
  if (!send(errorNo)) return false;
  bool timedOut = false;
  // The clock starts after the send has returned, so respTimeMs covers the wait alone: a send of
  // 30 ms and an answer 50 ms later give about 50. A steady clock keeps changes of the system time
  // out of the difference.
  const auto start = std::chrono::steady_clock::now();
  foundation::WaitForFlag(flag, ScaledComAnswerWait(waitTimeMs), timedOut);
  // Taken before the timeout is looked at, so a query that timed out also reports how long it
  // waited.
  respTimeMs = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (timedOut) {
    errorNo = timeoutCode;
    return false;
  }
  return true;
}

// Empties the outputs, lets Awaited do the exchange and then copies the members the dispatcher has
// filled; the other queries that hand out values work the same way. After a failure the outputs
// are empty, so values of an earlier call cannot be mistaken for an answer.
bool TUniversalTavoProtocol::QueryB47DevInfo(uint8_t ver, uint32_t waitTimeMs, analyzer::TB47ProductName& productName,
                                             bool& productNameValid, analyzer::TB47DevNo& devNo, uint8_t& faCnt,
                                             analyzer::TB47FAAddrs& faAddrs, analyzer::TB47FAApplCodes& faApplCodes,
                                             uint32_t& respTimeMs, int32_t& errorNo) {
  productName.clear();
  productNameValid = false;
  devNo = {};
  faCnt = 0;
  faAddrs = {};
  faApplCodes = {};
  // The lambda may capture by reference because Awaited calls it once, before the wait, and does
  // not keep it. Its parameter is errorNo itself, so a send error reaches the caller directly.
  if (!Awaited(fB47DevInfoReceived, [&](S e) { return B47DevInfoRequestSended(ver, e); }, waitTimeMs, respTimeMs, ErrNoAnswer,
               errorNo))
    return false;
  productName = fB47ProductName;
  productNameValid = fB47ProductNameValid;
  devNo = fB47DevNo;
  // The FA count and addresses sit in the same members that the door and count queries read, so
  // they are copied before another answer can replace them.
  faCnt = fB47FACnt;
  faAddrs = fB47FAAddrs;
  faApplCodes = fB47FAApplCodes;
  return true;
}

bool TUniversalTavoProtocol::QueryVersion(uint8_t ver, uint32_t waitTimeMs, std::string& version, uint32_t& respTimeMs,
                                          int32_t& errorNo) {
  version.clear();
  if (!Awaited(fVersionReceived, [&](S e) { return VersionRequestSended(ver, e); }, waitTimeMs, respTimeMs, ErrNoAnswer, errorNo))
    return false;
  version = fVersion;
  return true;
}

bool TUniversalTavoProtocol::GetOperationFlags(uint32_t waitTimeMs, uint32_t& operationFlags, uint32_t& respTimeMs,
                                               int32_t& errorNo) {
  operationFlags = 0;
  if (!Awaited(fOperationFlagsReceived, [&](S e) { return GetOperationFlagsCmdSended(e); }, waitTimeMs, respTimeMs, ErrNoAnswer,
               errorNo))
    return false;
  operationFlags = fOperationFlags;
  return true;
}

// Waits on the same flag as GetOperationFlags and reads the same member. The flags from the answer
// are not compared with the requested ones: if 5 was asked for and 4 comes back, the result is
// still true and the caller has to compare.
bool TUniversalTavoProtocol::SetOperationFlags(uint32_t operationFlags, uint32_t waitTimeMs, uint32_t& actOperationFlags,
                                               uint32_t& respTimeMs, int32_t& errorNo) {
  actOperationFlags = 0;
  if (!Awaited(fOperationFlagsReceived, [&](S e) { return SetOperationFlagsCmdSended(operationFlags, e); }, waitTimeMs,
               respTimeMs, ErrNoAnswer, errorNo))
    return false;
  actOperationFlags = fOperationFlags;
  return true;
}

// The runlevel is 0 after a failure too, so the return value has to be checked before the level is
// used.
bool TUniversalTavoProtocol::GetRunlevel(uint32_t waitTimeMs, uint8_t& runlevel, uint32_t& respTimeMs, int32_t& errorNo) {
  runlevel = 0;
  if (!Awaited(fRunlevelReceived, [&](S e) { return GetRunLevelCmdSended(e); }, waitTimeMs, respTimeMs, ErrNoAnswer, errorNo))
    return false;
  runlevel = fRunlevel;
  return true;
}

bool TUniversalTavoProtocol::SetRunlevel(uint8_t runlevel, uint32_t waitTimeMs, uint8_t& actRunlevel, uint32_t& respTimeMs,
                                         int32_t& errorNo) {
  // Runlevel 0 restarts the analyzer, which does not answer.
  if (runlevel == 0) {
    // There is nothing to wait for, so true means only that the command was sent, and actRunlevel
    // keeps the value the caller passed in.
    respTimeMs = 0;
    return SetRunLevelCmdSended(0, errorNo);
  }
  actRunlevel = 0;
  if (!Awaited(fRunlevelReceived, [&](S e) { return SetRunLevelCmdSended(runlevel, e); }, waitTimeMs, respTimeMs, ErrNoAnswer,
               errorNo))
    return false;
  // This is the level the answer reported, which may differ from the requested one; the difference
  // is not treated as an error.
  actRunlevel = fRunlevel;
  return true;
}

bool TUniversalTavoProtocol::QueryB47FlashESectValidFlags(uint32_t waitTimeMs, uint8_t& sectCnt,
                                                          analyzer::TB47FlashESectBoolAr& validFlags, uint32_t& respTimeMs,
                                                          int32_t& errorNo) {
  sectCnt = 0;
  validFlags = {};
  if (!Awaited(fB47FlashESectValidFlagsReceived, [&](S e) { return B47FlashESectValidFlagsRequestSended(e); }, waitTimeMs,
               respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // The count and the flags are handed over together, with no event handling in between, so they
  // come from the same state of the members.
  sectCnt = fB47FlashESectCnt;
  validFlags = fB47FlashESectValidFlags;
  return true;
}

bool TUniversalTavoProtocol::QueryB47SenPhysDataAndSenInfo(uint8_t senNo, uint32_t waitTimeMs,
                                                           analyzer::TTavoSenShortProdName& shortProdName,
                                                           analyzer::TTavoSenDevNoStr& devNoStr,
                                                           analyzer::TTavoSenFirmwName& firmwName, analyzer::TTavoSenInfo& senInfo,
                                                           uint32_t& respTimeMs, int32_t& errorNo) {
  shortProdName.clear();
  devNoStr.clear();
  firmwName.clear();
  senInfo = {};
  if (!Awaited(fB47SenPhysDataAndSenInfoReceived, [&](S e) { return B47SenPhysDataAndSenInfoRequestSended(senNo, e); },
               waitTimeMs, respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // The flag says only that data of some sensor has come. An answer to an earlier request raises
  // it too: with senNo 3 and a late answer for sensor 2 the query fails with ErrNoAnswer, the
  // outputs stay empty and the wait is not resumed.
  if (fB47SenNo != senNo) {
    errorNo = ErrNoAnswer;
    return false;
  }
  shortProdName = fTavoSenShortProdName;
  devNoStr = fTavoSenDevNoStr;
  firmwName = fTavoSenFirmwName;
  senInfo = fTavoSenInfo;
  return true;
}

namespace {

// Whether the memory range touches one of the modem's secrets.
bool HoldsSecrets(uint32_t memAddr, uint32_t count) {
  for (const analyzer::TB47SecretRange& r : analyzer::B47MirtelSecretRanges) {
    // The table holds offsets into the flash while callers pass absolute addresses, so the base is
    // added before comparing.
    const uint32_t start = analyzer::B47MirtelFlashAddr + r.Offset;
    // Two ranges overlap when each starts before the other ends. For a range with start 100 and
    // Size 16, a read of 10 bytes from 90 ends just before it and does not touch it, a read of 11
    // bytes does, and a read from 116 lies behind it.
    if (memAddr < start + r.Size && start < memAddr + count) return true;
  }
  return false;
}

} // namespace

// One call reads at most 255 bytes, since memByteCnt is a uint8_t; larger areas need several
// calls. If the range touches a secret, the port is told to withhold received data from its log
// for the whole exchange.
bool TUniversalTavoProtocol::ReadMemory(uint32_t memAddr, uint8_t memByteCnt, uint32_t waitTimeMs, std::string& destination,
                                        uint32_t& respTimeMs, int32_t& errorNo) {
  destination.clear();
  const bool withhold = HoldsSecrets(memAddr, memByteCnt);
  // The setting found here is put back afterwards instead of a plain false, so a caller that had
  // already switched withholding on keeps it on.
  const bool wasWithheld = fZentComPort.WithholdReceivedFromLog();
  // This has to come before the request, because the answer can arrive at any moment after it. It
  // applies to whatever is received until the wait ends, not just to the memory block.
  if (withhold) fZentComPort.SetWithholdReceivedFromLog(true);
  const bool awaited = Awaited(fMemoryBlockReceived, [&](S e) { return ReadMemoryCmdSended(memAddr, memByteCnt, e); }, waitTimeMs,
                               respTimeMs, ErrNoAnswer, errorNo);
  // Restored ahead of the returns below, so that a failed send or a timeout also leaves the port
  // as it was.
  if (withhold) fZentComPort.SetWithholdReceivedFromLog(wasWithheld);
  if (!awaited) return false;
  // Address and length must both match, or a late answer for another block would pass as the
  // requested bytes. If 16 bytes were asked for and 8 come back, the read fails and destination
  // stays empty.
  if (fMemoryStartAddress != memAddr || fMemoryContentLength != memByteCnt) {
    errorNo = ErrNoAnswer;
    return false;
  }
  destination = fMemoryContent.Str();
  return true;
}

// No values come back, so the result of Awaited is the result of the command: true means that a
// write confirmation was raised in time. A timeout gives ErrNoAcknowledgement, where the queries
// for values give ErrNoAnswer. The written bytes are not compared; that takes a ReadMemory
// afterwards.
bool TUniversalTavoProtocol::WriteMemory(uint32_t memAddr, std::string_view memBytes, uint32_t waitTimeMs, uint32_t& respTimeMs,
                                         int32_t& errorNo) {
  return Awaited(fMemWriteConfirmReceived, [&](S e) { return WriteMemoryCmdSended(memAddr, memBytes, e); }, waitTimeMs,
                 respTimeMs, ErrNoAcknowledgement, errorNo);
}

// Erasing waits on a flag other than the one for writing, so the two confirmations are kept apart.
bool TUniversalTavoProtocol::EraseFlashEPROMSect(uint32_t flashEPROMSectAddr, uint32_t waitTimeMs, uint32_t& respTimeMs,
                                                 int32_t& errorNo) {
  return Awaited(fFESectErasureConfirmReceived, [&](S e) { return EraseFlashEPROMSectCmdSended(flashEPROMSectAddr, e); },
                 waitTimeMs, respTimeMs, ErrNoAcknowledgement, errorNo);
}

// True says that the start was confirmed, and nothing about how the started module goes on.
bool TUniversalTavoProtocol::StartDownloadedModul(uint32_t downloadAreaStartAddr, uint32_t waitTimeMs, uint32_t& respTimeMs,
                                                  int32_t& errorNo) {
  return Awaited(fModulStartConfirmReceived, [&](S e) { return StartDownloadedModulCmdSended(downloadAreaStartAddr, e); },
                 waitTimeMs, respTimeMs, ErrNoAcknowledgement, errorNo);
}

// Shares its confirmation flag with ResetB47CycleTable, and nothing in the confirmation is checked
// against faAddr. Set and reset commands therefore have to run one after the other, each finishing
// its wait before the next is sent.
bool TUniversalTavoProtocol::SetB47CycleTableForSingleFA(uint8_t faAddr, uint8_t faElemCnt, std::string_view faCycleTabStr,
                                                         uint8_t senOffsForFA, uint16_t faCycleTime, uint32_t waitTimeMs,
                                                         uint32_t& respTimeMs, int32_t& errorNo) {
  return Awaited(
      fSetCycleTableConfirmReceived,
      [&](S e) { return CycleTableSetCmdSended(faAddr, faElemCnt, faCycleTabStr, senOffsForFA, faCycleTime, e); }, waitTimeMs,
      respTimeMs, ErrNoAcknowledgement, errorNo);
}

bool TUniversalTavoProtocol::ResetB47CycleTable(uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo) {
  return Awaited(fSetCycleTableConfirmReceived, [&](S e) { return CycleTableResetCmdSended(e); }, waitTimeMs, respTimeMs,
                 ErrNoAcknowledgement, errorNo);
}

// Only sends: waitTimeMs is unused, respTimeMs is 0 and true means that the request went out. The
// answer is not waited for, so no values are returned here.
bool TUniversalTavoProtocol::QueryStatistics(uint8_t sensorNo, uint32_t /*waitTimeMs*/, uint32_t& respTimeMs, int32_t& errorNo) {
  respTimeMs = 0;
  return StatisticsRequestSended(0x20, sensorNo, errorNo);
}
// Sends without waiting as well, so an error number can only come from the sending.
bool TUniversalTavoProtocol::QueryCycleData(uint8_t faNo, uint32_t /*waitTimeMs*/, uint32_t& respTimeMs, int32_t& errorNo) {
  respTimeMs = 0;
  return CycleDataRequestSended(faNo, errorNo);
}
// Also returns right after sending; QueryB47Status is the one that waits and hands out values.
bool TUniversalTavoProtocol::QueryStatus(uint8_t ver, uint32_t /*waitTimeMs*/, uint32_t& respTimeMs, int32_t& errorNo) {
  respTimeMs = 0;
  return StatusRequestSended(ver, errorNo);
}

bool TUniversalTavoProtocol::QueryB47Status(uint32_t waitTimeMs, uint16_t& asc0, uint16_t& can1, uint16_t& senInterf,
                                            uint16_t& optHardw, uint16_t& logger, uint8_t& senCnt,
                                            analyzer::TB47SenStatuses& senStatuses, uint32_t& respTimeMs, int32_t& errorNo) {
  // Zeroed so that a failed query shows no bits of an earlier call; a word of 0 therefore says
  // something only when the result is true.
  asc0 = can1 = senInterf = optHardw = logger = 0;
  senCnt = 0;
  senStatuses = {};
  if (!Awaited(fB47StatusReceived, [&](S e) { return B47StatusRequestSended(e); }, waitTimeMs, respTimeMs, ErrNoAnswer, errorNo))
    return false;
  asc0 = fB47ASC0StatusBits;
  can1 = fB47CAN1StatusBits;
  senInterf = fB47SenInterfStatusBits;
  optHardw = fB47OptHardwStatusBits;
  logger = fB47LoggerStatusBits;
  senCnt = fB47SenCnt;
  senStatuses = fB47SenStatuses;
  return true;
}

// Waits on the same flag and reads the same members as QueryB47Status. The sensor count is no
// output here: the caller states it, and the answer has to agree.
bool TUniversalTavoProtocol::ResetB47Errors(uint8_t senCnt, uint32_t waitTimeMs, uint16_t& asc0, uint16_t& can1,
                                            uint16_t& senInterf, uint16_t& optHardw, uint16_t& logger,
                                            analyzer::TB47SenStatuses& senStatuses, uint32_t& respTimeMs, int32_t& errorNo) {
  asc0 = can1 = senInterf = optHardw = logger = 0;
  senStatuses = {};
  if (!Awaited(fB47StatusReceived, [&](S e) { return ResetB47ErrorsRequestSended(senCnt, e); }, waitTimeMs, respTimeMs,
               ErrNoAnswer, errorNo))
    return false;
  // With senCnt 4 and an answer for 6 sensors the status list would not fit the request, so the
  // outputs stay zeroed. The request has been sent by then, so a false result does not prove that
  // nothing was reset.
  if (fB47SenCnt != senCnt) {
    errorNo = ErrNoAnswer;
    return false;
  }
  asc0 = fB47ASC0StatusBits;
  can1 = fB47CAN1StatusBits;
  senInterf = fB47SenInterfStatusBits;
  optHardw = fB47OptHardwStatusBits;
  logger = fB47LoggerStatusBits;
  senStatuses = fB47SenStatuses;
  return true;
}

bool TUniversalTavoProtocol::QueryDoorStatus(uint8_t faAddr, uint32_t waitTimeMs, foundation::TDoorStatus& faDoorStatus,
                                             uint32_t& respTimeMs, int32_t& errorNo) {
  faDoorStatus = foundation::dsUndefined;
  if (!Awaited(fDoorAndCountDataStatusesReceived, [&](S e) { return DoorStatusRequestSended(faAddr, e); }, waitTimeMs, respTimeMs,
               ErrNoAnswer, errorNo))
    return false;
  // Four queries wait on this flag, so a late answer for several FAs can end the wait. Testing the
  // address alone is not enough: for faAddr 2 a late list of 2, 3 and 4 matches in its first entry
  // and is refused only by its count of 3. An empty list fails on the count before entry 0 is
  // looked at.
  if (fB47FACnt != 1 || fB47FAAddrs[0] != faAddr) {
    errorNo = ErrNoAnswer;
    return false;
  }
  faDoorStatus = fB47FADoorStatuses[0];
  return true;
}

// The caller has no list to compare with, so the FAs named by the answer are taken as they come,
// and faCnt goes out with them.
bool TUniversalTavoProtocol::QueryAllDoorStatuses(uint32_t waitTimeMs, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                                                  analyzer::TB47DoorStatuses& faDoorStatuses, uint32_t& respTimeMs,
                                                  int32_t& errorNo) {
  faCnt = 0;
  faAddrs = {};
  faDoorStatuses = {};
  if (!Awaited(fDoorAndCountDataStatusesReceived, [&](S e) { return AllDoorStatusesRequestSended(e); }, waitTimeMs, respTimeMs,
               ErrNoAnswer, errorNo))
    return false;
  faCnt = fB47FACnt;
  faAddrs = fB47FAAddrs;
  faDoorStatuses = fB47FADoorStatuses;
  return true;
}

bool TUniversalTavoProtocol::QueryDoorAndCountDataStatus(uint8_t faAddr, uint32_t waitTimeMs, foundation::TDoorStatus& faDoorStatus,
                                                         foundation::TCountDataStatus& faCountStatus, uint32_t& respTimeMs,
                                                         int32_t& errorNo) {
  faDoorStatus = foundation::dsUndefined;
  faCountStatus = foundation::cdsUndefined;
  if (!Awaited(fDoorAndCountDataStatusesReceived, [&](S e) { return DoorAndCountDataStatusRequestSended(faAddr, e); },
               waitTimeMs, respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // Exactly one entry for the requested FA is demanded, so both statuses below come from entry 0
  // and belong to faAddr.
  if (fB47FACnt != 1 || fB47FAAddrs[0] != faAddr) {
    errorNo = ErrNoAnswer;
    return false;
  }
  faDoorStatus = fB47FADoorStatuses[0];
  faCountStatus = fB47FACountStatuses[0];
  return true;
}

bool TUniversalTavoProtocol::QueryAllDoorAndCountDataStatuses(uint32_t waitTimeMs, uint8_t& faCnt, analyzer::TB47FAAddrs& faAddrs,
                                                              analyzer::TB47DoorStatuses& faDoorStatuses,
                                                              analyzer::TB47CountDataStatuses& faCountStatuses,
                                                              uint32_t& respTimeMs, int32_t& errorNo) {
  faCnt = 0;
  faAddrs = {};
  faDoorStatuses = {};
  faCountStatuses = {};
  if (!Awaited(fDoorAndCountDataStatusesReceived, [&](S e) { return AllDoorAndCountDataStatusesRequestSended(e); }, waitTimeMs,
               respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // The count, the addresses and both status lists are copied in one go, because a later answer
  // overwrites these shared members.
  faCnt = fB47FACnt;
  faAddrs = fB47FAAddrs;
  faDoorStatuses = fB47FADoorStatuses;
  faCountStatuses = fB47FACountStatuses;
  return true;
}

// faDoorStatusesDes must not be the same object as one of the outputs: both outputs are cleared
// before the request is sent, and the desired statuses would be lost.
bool TUniversalTavoProtocol::SetAllDoorStatuses(uint8_t faCnt, const analyzer::TB47FAAddrs& faAddrs,
                                                const analyzer::TB47DoorStatuses& faDoorStatusesDes, uint32_t waitTimeMs,
                                                analyzer::TB47DoorStatuses& faDoorStatusesOld,
                                                analyzer::TB47DoorStatuses& faDoorStatuses, uint32_t& respTimeMs,
                                                int32_t& errorNo) {
  faDoorStatusesOld = {};
  faDoorStatuses = {};
  if (!Awaited(fDoorStatusesSetConfirmReceived,
               [&](S e) { return SetAllDoorStatusesRequestSended(faCnt, faAddrs, faDoorStatusesDes, e); }, waitTimeMs, respTimeMs,
               ErrNoAnswer, errorNo))
    return false;
  // The answer has to name the same FAs as the request. The address lists are compared as a whole
  // and not just up to faCnt, so entries behind the last used one have to match too.
  if (fB47FACnt != faCnt || fB47FAAddrs != faAddrs) {
    errorNo = ErrNoAnswer;
    return false;
  }
  faDoorStatusesOld = fB47FADoorStatusesOld;
  faDoorStatuses = fB47FADoorStatuses;
  return true;
}

bool TUniversalTavoProtocol::QueryCountResult(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faAddr, uint32_t waitTimeMs,
                                              uint8_t& faStatus, foundation::THCCountValues& hcCountResult, uint32_t& respTimeMs,
                                              int32_t& errorNo) {
  faStatus = 0;
  hcCountResult = {};
  if (!Awaited(fCountResultsReceived, [&](S e) { return CountResultRequestSended(hcLowLim, hcUppLim, faAddr, e); }, waitTimeMs,
               respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // Queries for all FAs and SetB47CountData raise the same flag, hence the check for a single
  // entry with the requested address. The limits hcLowLim and hcUppLim go into the request only
  // and are not compared.
  if (fB47FACnt != 1 || fB47FAAddrs[0] != faAddr) {
    errorNo = ErrNoAnswer;
    return false;
  }
  faStatus = fB47FAStatuses[0];
  hcCountResult = fB47FACountResults[0];
  return true;
}

bool TUniversalTavoProtocol::QueryB47HCCountResults(uint8_t hcLowLim, uint8_t hcUppLim, uint32_t waitTimeMs, uint8_t& faCnt,
                                                    analyzer::TB47FAAddrs& faAddrs, analyzer::TB47FAStatuses& faStatuses,
                                                    analyzer::TB47HCCountValueFAArr& hcCountResults, uint32_t& respTimeMs,
                                                    int32_t& errorNo) {
  faCnt = 0;
  faAddrs = {};
  faStatuses = {};
  hcCountResults = {};
  if (!Awaited(fCountResultsReceived, [&](S e) { return AllFACountResultsRequestSended(hcLowLim, hcUppLim, e); }, waitTimeMs,
               respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // Unlike in QueryCountResult no FA is expected, so an answer with any count is accepted.
  faCnt = fB47FACnt;
  faAddrs = fB47FAAddrs;
  faStatuses = fB47FAStatuses;
  hcCountResults = fB47FACountResults;
  return true;
}

// Sends count data and gets count results back in the same members as the count queries. The
// returned statuses and values are those of the answer, not copies of what was passed in.
bool TUniversalTavoProtocol::SetB47CountData(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faCnt, const analyzer::TB47FAAddrs& faAddrs,
                                             const analyzer::TB47CountDataStatuses& countDataStatuses,
                                             const analyzer::TB47CountValueFAArr& countValueFAArr, uint32_t waitTimeMs,
                                             analyzer::TB47FAStatuses& faStatuses,
                                             analyzer::TB47HCCountValueFAArr& hcCountValueFAArr, uint32_t& respTimeMs,
                                             int32_t& errorNo) {
  faStatuses = {};
  hcCountValueFAArr = {};
  if (!Awaited(
          fCountResultsReceived,
          [&](S e) { return SetB47CountDataRequestSended(hcLowLim, hcUppLim, faCnt, faAddrs, countDataStatuses, countValueFAArr, e); },
          waitTimeMs, respTimeMs, ErrNoAnswer, errorNo))
    return false;
  // Count and addresses must equal those of the request, so that entry i of the results belongs to
  // entry i of the caller's list.
  if (fB47FACnt != faCnt || fB47FAAddrs != faAddrs) {
    errorNo = ErrNoAnswer;
    return false;
  }
  faStatuses = fB47FAStatuses;
  hcCountValueFAArr = fB47FACountResults;
  return true;
}

namespace {
void ClearClock(foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv) {
  dateTime = foundation::TDateTime();
  systemTickCnt = 0;
  loggerIntv = 0;
}
} // namespace

// Getting, setting and synchronising the clock differ only in the command sent; SetDateTimeBy does
// the rest for all three, which therefore share one flag and one set of results.
bool TUniversalTavoProtocol::GetDateTime(uint32_t waitTimeMs, foundation::TDateTime& dateTime, uint32_t& systemTickCnt,
                                         uint16_t& loggerIntv, uint32_t& respTimeMs, int32_t& errorNo) {
  return SetDateTimeBy([&](S e) { return GetRTCDateTimeCmdSended(e); }, waitTimeMs, dateTime, systemTickCnt, loggerIntv,
                       respTimeMs, errorNo);
}

// The desired time is passed by value, so a caller may use one variable for it and for the
// returned time, although the output is cleared before the command goes out. The returned time is
// the one the answer reports.
bool TUniversalTavoProtocol::SetDateTime(foundation::TDateTime dateTimeDes, uint32_t waitTimeMs, foundation::TDateTime& dateTime,
                                         uint32_t& systemTickCnt, uint16_t& loggerIntv, uint32_t& respTimeMs, int32_t& errorNo) {
  return SetDateTimeBy([&](S e) { return SetRTCDateTimeCmdSended(dateTimeDes, e); }, waitTimeMs, dateTime, systemTickCnt,
                       loggerIntv, respTimeMs, errorNo);
}

bool TUniversalTavoProtocol::SyncDateTime(uint32_t waitTimeMs, foundation::TDateTime& dateTime, uint32_t& systemTickCnt,
                                          uint16_t& loggerIntv, uint32_t& respTimeMs, int32_t& errorNo) {
  return SetDateTimeBy([&](S e) { return SynchRTCDateTimeCmdSended(e); }, waitTimeMs, dateTime, systemTickCnt, loggerIntv,
                       respTimeMs, errorNo);
}

bool TUniversalTavoProtocol::SetDateTimeBy(const std::function<bool(int32_t&)>& send, uint32_t waitTimeMs,
                                           foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv,
                                           uint32_t& respTimeMs, int32_t& errorNo) {
  // Cleared before the send, so that a failed send leaves no old clock values behind either.
  ClearClock(dateTime, systemTickCnt, loggerIntv);
  if (!Awaited(fDateTimeReceived, send, waitTimeMs, respTimeMs, ErrNoAnswer, errorNo)) return false;
  dateTime = fDateTime;
  systemTickCnt = fSystemTickCnt;
  loggerIntv = fLoggerIntv;
  return true;
}

bool TUniversalTavoProtocol::ReadLoggerRecordCntList(uint32_t waitTimeMs, uint16_t& recordCnt,
                                                     analyzer::TB47LoggerRecordCntList& recordCntList, bool& respValid,
                                                     uint32_t& respTimeMs, int32_t& errorNo) {
  recordCnt = 0;
  recordCntList = {};
  respValid = false;
  // ReadLoggerRecord waits on the same flag, so the two logger commands must not overlap.
  if (!Awaited(fLoggerRespReceived, [&](S e) { return ReadLoggerRecordCntListCmdSended(e); }, waitTimeMs, respTimeMs, ErrNoAnswer,
               errorNo))
    return false;
  recordCnt = fB47LoggerRecordCnt;
  recordCntList = fB47LoggerRecordCntList;
  // An answer that came in time but is marked invalid still gives true, so callers have to check
  // respValid as well as the result.
  respValid = fB47LoggerRespValid;
  return true;
}

bool TUniversalTavoProtocol::ReadLoggerRecord(uint32_t waitTimeMs, uint16_t recordIdx, analyzer::TB47LoggerRecord& record,
                                              bool& respValid, uint32_t& respTimeMs, int32_t& errorNo) {
  record = {};
  respValid = false;
  if (!Awaited(fLoggerRespReceived, [&](S e) { return ReadLoggerRecordCmdSended(recordIdx, e); }, waitTimeMs, respTimeMs,
               ErrNoAnswer, errorNo))
    return false;
  // Not one record: false, with no error number.
  if (fB47LoggerRecords.size() != 1) return false;
  record = fB47LoggerRecords.front();
  // A record with another index is handed out but marked invalid: for recordIdx 7 and a record
  // with Index 6 the method returns true with respValid false.
  respValid = fB47LoggerRespValid && record.Index == recordIdx;
  return true;
}

// The order matters: the confirmation is awaited with the present port parameters, and only then
// does the port change to the new ones. Without a confirmation the port stays as it is, so the old
// protocol can still be used.
bool TUniversalTavoProtocol::SwitchToCustomProt(std::string_view customProtType, const TComParamSet& customComParamSet,
                                                uint32_t waitTimeMs, uint32_t& respTimeMs, int32_t& errorNo) {
  if (!Awaited(fProtSwitchConfirmReceived, [&](S e) { return CustomProtSetCmdSended(customProtType, customComParamSet, e); },
               waitTimeMs, respTimeMs, ErrNoAcknowledgement, errorNo))
    return false;
  fZentComPort.ComChangeParams(customComParamSet);
  // Gives the line time to settle after the change while events are still handled; callers can
  // send once this returns.
  foundation::DelayWithMessages(SettleWaitMs);
  return true;
}

} // namespace pendlor::comm
