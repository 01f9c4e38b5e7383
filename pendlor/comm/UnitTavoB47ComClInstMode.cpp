// The installation mode of a B47 analyzer on the port: the rate the stream needs, the switch to
// UTP at that rate, runlevel and cycle table for one FA, the stream's start, its one-second
// watch, the hand-over to the FA windows and the way back to the start-up protocol.

#include <algorithm>
#include <exception>

#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoIBIS.h"
#include "pendlor/comm/UnitTavoJ1708.h"
#include "pendlor/comm/UnitZentIBIS.h"
#include "pendlor/comm/UnitZentJ1708.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

using analyzer::TTavoFA;

// Handed to the protocol at each start of the stream, so a changed value takes effect with the
// next start.
int32_t B47InstModeTimerIntvMs = 1000;

namespace {

constexpr uint32_t InstModeQueryWaitMs = 1000;
constexpr uint32_t CycleTableWaitMs = 2000;
// Every start enters UTP at this rate first. A second switch follows only if the stream needs
// another rate and no Bluetooth tunnel is used.
constexpr int32_t InstModeProtBaudRate = 38400;
// Marks the stream of all FAs. Such a stream gets no runlevel change, no cycle table and no
// continue requests.
constexpr uint8_t AllFAs = 0xFF;
constexpr uint8_t MaxInstModeElems = 88;
constexpr uint8_t SingleFANumCycles = 250;
constexpr uint8_t InstModeRunlevel = 4;
// Bytes per second that the requests beside the stream take.
constexpr int32_t UserCycleTimeAddBytes = 130;
// Used both to derive the cycle time and to compute the rate from it. The two calculations agree
// only while they share this value.
constexpr int32_t DerivedCycleTimeAddBytes = 204;

// Capped rather than cut: a plain cast would turn 300 elements into 44. The 255 is above
// MaxInstModeElems, so such a table is refused later.
uint8_t ElemCntOf(const TTavoFA& fa) {
  return static_cast<uint8_t>(std::min<uint16_t>(fa.FACycleTab()->ElemCount(), 255));
}

// Built once, at the first call, and reused for each message to the windows.
const analyzer::TTavoFAClass& ComFAClass() {
  static const analyzer::TTavoFAClass cls = analyzer::TTavoFAClass::Of<TTavoFACom>();
  return cls;
}

} // namespace

bool TTavoB47ComPort::InstModeActive() const { return Protocol() && Protocol()->InstModeActive(); }
bool TTavoB47ComPort::InstModeIsDoorSignCtrl() const { return Protocol() && Protocol()->fInstModeIsDoorSignCtrl; }
// Returns 0 without a protocol object, which differs from AllFAs.
uint8_t TTavoB47ComPort::InstModeFAAddr() const { return Protocol() ? Protocol()->fInstModeFAAddr : 0; }

// ---- Starting ----

TTavoFACom* TTavoB47ComPort::InstModeFA(TTavoFA* tavoFA, int32_t& errorNo) {
  // The cast gives null for a null pointer as well as for an FA that is not a COM FA. Both end
  // here with -1, as does a missing cycle table or analyzer.
  auto* fa = dynamic_cast<TTavoFACom*>(tavoFA);
  if (!fa || !fa->FACycleTab() || !fa->AnaB47Com()) {
    errorNo = -1;
    return nullptr;
  }
  // The outcome is not tested here. StartInstModeOnPort checks the involved analyzer before it
  // touches the port.
  AssignInvolvedTavoAnaCom(fa->AnaB47Com(), errorNo);
  return fa;
}

bool TTavoB47ComPort::ComStartInstMode(TTavoFA* tavoFA, uint16_t userSelectedCycleTime, int32_t maxB47InstBaudRate,
                                       bool toResetCountRes, int32_t& b47InstBaudRate, uint8_t& runlevel, int32_t& errorNo) {
  TTavoFACom* fa = InstModeFA(tavoFA, errorNo);
  if (!fa) return false;
  // 0 means that the user chose nothing, and the cycle time of the FA applies.
  const uint16_t cycleTime = userSelectedCycleTime != 0 ? userSelectedCycleTime : fa->FACycleTime();
  return StartInstModeOnPort(fa->FAConsiderDoorSignal(), fa->FAAddr(), errorNo, runlevel, b47InstBaudRate, toResetCountRes,
                             maxB47InstBaudRate, UserCycleTimeAddBytes, cycleTime, fa->AnaB47Com()->GetSenOffsForFA(fa->FAAddr()),
                             fa->FACycleTabStr(), ElemCntOf(*fa));
}

bool TTavoB47ComPort::ComStartInstMode(TTavoFA* tavoFA, int32_t maxB47InstBaudRate, bool toResetCountRes,
                                       int32_t& b47InstBaudRate, uint16_t& instModeCycleTime, uint8_t& runlevel,
                                       int32_t& errorNo) {
  TTavoFACom* fa = InstModeFA(tavoFA, errorNo);
  if (!fa) return false;
  TTavoAnaCom* ana = fa->AnaB47Com();
  // Here the cycle time follows from the allowed rate, while in the overload above the rate
  // follows from the cycle time. The caller gets the derived time back.
  instModeCycleTime =
      InstCycleTimeForBaudRate(ElemCntOf(*fa), maxB47InstBaudRate, ana->IsB47COrCL(), fa->FACycleTime(), DerivedCycleTimeAddBytes);
  return StartInstModeOnPort(fa->FAConsiderDoorSignal(), fa->FAAddr(), errorNo, runlevel, b47InstBaudRate, toResetCountRes,
                             maxB47InstBaudRate, DerivedCycleTimeAddBytes, instModeCycleTime, ana->GetSenOffsForFA(fa->FAAddr()),
                             fa->FACycleTabStr(), ElemCntOf(*fa));
}

bool TTavoB47ComPort::ComStartInstMode(TTavoAnaCom* tavoAnaCom, int32_t addBytesPerSecond, int32_t maxB47InstBaudRate,
                                       bool toResetCountRes, int32_t& b47InstBaudRate, uint8_t& runlevel, int32_t& errorNo) {
  if (!tavoAnaCom) {
    errorNo = -1;
    return false;
  }
  AssignInvolvedTavoAnaCom(tavoAnaCom, errorNo);
  // The empty table and offset 0 are not sent, because AllFAs skips that step. The element count
  // still matters for the rate and the start command.
  return StartInstModeOnPort(false, AllFAs, errorNo, runlevel, b47InstBaudRate, toResetCountRes, maxB47InstBaudRate,
                             addBytesPerSecond, tavoAnaCom->GetB47CycleTimeUTPInstMode(), 0, std::string(),
                             tavoAnaCom->B47CycleTabElemCnt());
}

// rate goes in as the rate the stream needs and comes out as the rate to use. On false the caller
// must not start.
bool TTavoB47ComPort::InstBaudRateAllowed(int32_t& rate, int32_t maxB47InstBaudRate) const {
  // No rate carries a stream without a cycle time, or one faster than the fastest rate.
  if (rate <= 0) return false;
  const foundation::TTavoIni* ini = foundation::TavoIni.get();
  // The forced rate leaves maxB47InstBaudRate out of account. A need of 19200 is raised to 38400
  // and passes, a need of 57600 is refused.
  if (ini && ini->ForceDefUTPBaudrate) {
    if (rate > InstModeProtBaudRate) return false;
    rate = InstModeProtBaudRate;
    return true;
  }
  // Without the tunnel the needed rate is kept as it is, and a maximum of 0 or less refuses every
  // start.
  if (!ini || !ini->UseBluetoothComTunnel) return maxB47InstBaudRate >= 1 && maxB47InstBaudRate >= rate;
  // The tunnel runs at its preset rate. A preset of 115200 carries a need of 57600 and rate
  // becomes 115200; a preset below the need is refused.
  if (ini->PresetUTPBaudRate < rate) return false;
  rate = ini->PresetUTPBaudRate;
  return true;
}

bool TTavoB47ComPort::StartInstModeOnPort(bool isDoorSignCtrl, uint8_t faAddr, int32_t& errorNo, uint8_t& runlevel,
                                          int32_t& b47InstBaudRate, bool toResetCountRes, int32_t maxB47InstBaudRate,
                                          int32_t addBytesPerSecond, uint16_t cycleTime, uint8_t senOffs,
                                          const std::string& cycleTabStr, uint8_t elemCnt) {
  // Cleared first so that the caller finds zeros after an early refusal.
  errorNo = 0;
  runlevel = 0;
  b47InstBaudRate = 0;
  // Tested before the flags are raised, so this return has none to drop.
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  SetCriticalCommuRunning(true);
  SetCOMOccupiedByOtherTask(true);
  bool result = false;
  try {
    result = StartInstModeSteps(isDoorSignCtrl, faAddr, errorNo, runlevel, b47InstBaudRate, toResetCountRes, maxB47InstBaudRate,
                                addBytesPerSecond, cycleTime, senOffs, cycleTabStr, elemCnt);
    // A failure with an error number that is not minor is undone here. The cancel's own number
    // replaces the first one only if the cancel fails too and its number is minor.
    if (!result && !foundation::IsMinorErrorNo(static_cast<uint32_t>(errorNo))) {
      uint8_t actRunlevel = 0;
      int32_t cancelErrorNo = 0;
      if (!B47CancelInstMode(actRunlevel, cancelErrorNo) && foundation::IsMinorErrorNo(static_cast<uint32_t>(cancelErrorNo)))
        errorNo = cancelErrorNo;
    }
  } catch (...) {
    result = false;
  }
  // After a successful start the port stays marked as occupied, because the stream goes on using
  // it. ComStopInstMode drops the mark.
  SetCOMOccupiedByOtherTask(result);
  SetCriticalCommuRunning(false);
  return result;
}

bool TTavoB47ComPort::StartInstModeSteps(bool isDoorSignCtrl, uint8_t faAddr, int32_t& errorNo, uint8_t& runlevel,
                                         int32_t& b47InstBaudRate, bool toResetCountRes, int32_t maxB47InstBaudRate,
                                         int32_t addBytesPerSecond, uint16_t cycleTime, uint8_t senOffs,
                                         const std::string& cycleTabStr, uint8_t elemCnt) {
  // Held in a local variable because the stop below clears the member.
  TTavoAnaCom* ana = fInvolvedTavoAnaCom;
  const uint8_t addr = static_cast<uint8_t>(ana->DevHeader().DevAddr);
  const int32_t startUpBaudRate = EffectiveComBaudRate(static_cast<float>(ana->B47ConfBaudrate()));
  TComParamSet startUpSet = B47UTPComParamSet(startUpBaudRate);
  std::string switchMsg;
  if (ana->B47J1708()) {
    startUpSet = B47J1708ComParamSet();
    // The J1708 frame is built with the UTP rate, the IBIS telegram with the address only. For an
    // analyzer that starts in UTP, switchMsg stays empty.
    switchMsg = AppendJ1708CheckByte(BuildJ1708SwitchFrame(addr, InstModeProtBaudRate));
  } else if (ana->B47Ibis()) {
    startUpSet = B47IbisComParamSet(startUpBaudRate);
    switchMsg = BuildIbisSwitchTelegram(addr);
  }

  // A mode still running on the port ends first; that also ends the analyzer's involvement,
  // which this start needs back.
  uint8_t stopRunlevel = 0;
  // The outcome is dropped. On a closed port the stop merely reports ErrB47PortNotOpen, which is
  // no obstacle to a start.
  int32_t stopErrorNo = 0;
  ComStopInstModeAndClosePort(stopRunlevel, stopErrorNo);
  fInvolvedTavoAnaCom = ana;
  // Needed again because the stop drops this mark when it finds the port open.
  SetCOMOccupiedByOtherTask(true);
  ComChangeParams(startUpSet);
  if (foundation::TavoIni && foundation::TavoIni->UseBluetoothComTunnel)
    foundation::DelayWithMessages(ScaledComFixedWait(BluetoothTunnelDelayMs));
  Open();

  // Worked out before the switch message is sent, so a refused rate leaves the analyzer in its
  // start-up protocol.
  b47InstBaudRate = RequiredInstBaudRate(elemCnt, cycleTime, addBytesPerSecond);
  if (!InstBaudRateAllowed(b47InstBaudRate, maxB47InstBaudRate)) {
    errorNo = ErrB47InstBaudRate;
    return false;
  }
  if (!SwitchToTavoProtForInstMode(switchMsg, InstModeProtBaudRate, addr, errorNo)) return false;
  if (toResetCountRes && !ResetHCCountResultsOfInvolvedTavoAnaCom(0, 0, true, errorNo)) return false;
  // The caller gets the runlevel read at the switch, not the 4 that a single-FA start sets
  // afterwards.
  runlevel = fRunlevelBeforeInstMode;
  const bool bluetooth = foundation::TavoIni && foundation::TavoIni->UseBluetoothComTunnel;
  // Skipped with the tunnel even if the rates differ, since the tunnel's own rate was put into
  // b47InstBaudRate.
  if (b47InstBaudRate != InstModeProtBaudRate && !bluetooth && !SwitchToInstBaudRate(b47InstBaudRate, errorNo)) return false;
  // The stop that undoes a failed start names the FA of this start.
  Protocol()->fInstModeFAAddr = faAddr;
  // 88 elements pass, 89 do not. By now the analyzer is in UTP, so StartInstModeOnPort has to
  // bring it back after this refusal.
  if (elemCnt > MaxInstModeElems) {
    errorNo = ErrB47TooManyInstModeElems;
    return false;
  }
  return StartInstModeWithCycleTab(isDoorSignCtrl, faAddr, elemCnt, cycleTabStr, senOffs, cycleTime, errorNo);
}

bool TTavoB47ComPort::SwitchToTavoProtForInstMode(std::string_view switchMsg, int32_t tavoProtBaudRate, uint8_t b47DevAddr,
                                                  int32_t& errorNo) {
  if (!Connected()) {
    errorNo = ErrB47PortNotOpen;
    return false;
  }
  if (!B47SwitchToTavoProt(switchMsg, tavoProtBaudRate, b47DevAddr, errorNo)) return false;
  uint8_t rl = 0;
  uint32_t respTimeMs = 0;
  // The runlevel answer is the proof that the switch worked. Without it the UTP mark is cleared
  // and fInstModeSwitched is not set here.
  if (!Protocol()->GetRunlevel(InstModeQueryWaitMs, rl, respTimeMs, errorNo)) {
    SetAnaB47SwitchedToUTP(b47DevAddr, false);
    return false;
  }
  fRunlevelBeforeInstMode = rl;
  // From here a failed start has an analyzer in UTP to bring back.
  fInstModeSwitched = true;
  // A level below 4 is refused, not raised. A higher one passes and is set to 4 later for a single
  // FA.
  if (rl < InstModeRunlevel) {
    errorNo = ErrB47RunlevelTooLow;
    return false;
  }
  int32_t flagsErrorNo = 0;
  // A failed update does not stop the start, hence the separate error number.
  UpdateOperationFlagsOfInvolvedTavoAnaCom(flagsErrorNo);
  return true;
}

bool TTavoB47ComPort::SwitchToInstBaudRate(int32_t b47InstBaudRate, int32_t& errorNo) {
  uint32_t respTimeMs = 0;
  // The type "TAVO" keeps the analyzer in UTP and changes only the port parameters.
  if (!Protocol()->SwitchToCustomProt("TAVO", B47UTPComParamSet(b47InstBaudRate), InstModeQueryWaitMs, respTimeMs, errorNo))
    return false;
  ClearBuffer(true, false);
  return true;
}

bool TTavoB47ComPort::StartInstModeWithCycleTab(bool isDoorSignCtrl, uint8_t faAddr, uint8_t elemCnt,
                                                const std::string& cycleTabStr, uint8_t senOffs, uint16_t cycleTime,
                                                int32_t& errorNo) {
  if (!Connected()) {
    errorNo = ErrB47PortNotOpen;
    return false;
  }
  TUniversalTavoProtocol* protocol = Protocol();
  // Only a single FA needs its own table, and the runlevel must be set before that table is sent.
  if (faAddr != AllFAs) {
    uint8_t actRunlevel = 0;
    uint32_t respTimeMs = 0;
    bool ok = protocol->SetRunlevel(InstModeRunlevel, InstModeQueryWaitMs, actRunlevel, respTimeMs, errorNo);
    // A request can succeed while the analyzer answers with another level, so the level itself is
    // compared.
    if (ok && actRunlevel != InstModeRunlevel) {
      errorNo = ErrB47SetRunlevel4;
      ok = false;
    }
    ok = ok && protocol->SetB47CycleTableForSingleFA(faAddr, elemCnt, cycleTabStr, senOffs, cycleTime, CycleTableWaitMs,
                                                     respTimeMs, errorNo);
    if (!ok) {
      // The restore has its own error number, so the caller still sees why the start failed.
      int32_t restoreErrorNo = 0;
      protocol->SetRunlevel(fRunlevelBeforeInstMode, InstModeQueryWaitMs, actRunlevel, respTimeMs, restoreErrorNo);
      return false;
    }
  }
  return SendStartInstMode(isDoorSignCtrl, faAddr, elemCnt, errorNo);
}

bool TTavoB47ComPort::SendStartInstMode(bool isDoorSignCtrl, uint8_t faAddr, uint8_t elemCnt, int32_t& errorNo) {
  // Cleared before the start so that the watch does not take the values of an earlier stream for
  // those of this one.
  fFstSignValuesReceived = false;
  fNextSignValuesReceived = false;
  // The stream of one FA ends by itself unless the watch asks again; the stream of all goes on.
  const uint8_t numCycles = faAddr == AllFAs ? 0 : SingleFANumCycles;
  // The timer callback holds this port object, so the object must outlive the running timer.
  return Protocol()->StartInstModeSended(isDoorSignCtrl, faAddr, elemCnt, numCycles, B47InstModeTimerIntvMs,
                                         [this] { InstModeTimerTimer(); }, errorNo);
}

bool TTavoB47ComPort::SendContinueInstMode(int32_t& errorNo) { return Protocol()->ContinueInstModeSended(errorNo); }

bool TTavoB47ComPort::SendStopInstMode(int32_t& errorNo) {
  TUniversalTavoProtocol* protocol = Protocol();
  // Read before the stop is sent, so the choice below rests on the stream that was running,
  // whatever the stop does to this field.
  const uint8_t faAddr = protocol->fInstModeFAAddr;
  if (!protocol->StopInstModeSended(errorNo)) return false;
  // Only a single-FA stream had a table set, so only then is it reset. A failure of the reset is
  // not reported.
  if (faAddr != AllFAs) {
    uint32_t respTimeMs = 0;
    int32_t resetErrorNo = 0;
    protocol->ResetB47CycleTable(CycleTableWaitMs, respTimeMs, resetErrorNo);
  }
  return true;
}

// ---- Stopping ----

bool TTavoB47ComPort::B47CancelInstMode(uint8_t& actRunlevel, int32_t& errorNo) {
  errorNo = 0;
  bool result = true;
  TUniversalTavoProtocol* protocol = Protocol();
  if (!Connected() || !protocol) {
    errorNo = ErrB47PortNotOpen;
    result = false;
  } else if (protocol->InstModeActive() || fInstModeSwitched) {
    // Keeps the first failure's number while the later steps still run. If the stop fails with 3
    // and the protocol switch with 9, errorNo is 3.
    const auto failed = [&](int32_t e) {
      if (result) errorNo = e;
      result = false;
    };
    int32_t e = 0;
    if (!SendStopInstMode(e)) failed(e);
    WaitForEndOfB47AppModuInit();
    // 0 means that no runlevel was read at the switch, and then none is sent, because runlevel 0
    // would restart the analyzer.
    const uint8_t kept = fRunlevelBeforeInstMode;
    if (kept != 0) {
      uint32_t respTimeMs = 0;
      if (!protocol->SetRunlevel(kept, InstModeQueryWaitMs, actRunlevel, respTimeMs, e)) failed(e);
    }
    // Comes after the runlevel, since that request needs UTP and an IBIS or J1708 analyzer leaves
    // UTP here.
    if (!SwitchInvolvedTavoAnaComToStartUpProt(e)) failed(e);
    // A level that did not come back takes the place of an earlier error number.
    if (kept != 0 && actRunlevel != kept) {
      errorNo = ErrB47RestoreRunlevel;
      result = false;
    }
  }
  // Forgotten after a failed cancel too, so a second cancel with no active stream sends nothing.
  fRunlevelBeforeInstMode = 0;
  fInstModeSwitched = false;
  return result;
}

bool TTavoB47ComPort::ComStopInstMode(uint8_t& runlevel, int32_t& errorNo) {
  // The earlier state is restored at the end instead of false, because a start calls this with the
  // flag already raised and still needs it.
  const bool wasCritical = CriticalCommuRunning();
  SetCriticalCommuRunning(true);
  bool result = false;
  if (!Connected()) {
    // On a closed port the involvement and the occupied mark stay as they are.
    errorNo = ErrB47PortNotOpen;
  } else {
    try {
      result = B47CancelInstMode(runlevel, errorNo);
    } catch (...) {
      errorNo = ErrB47Closing;
      result = false;
    }
    // This clean-up also follows a cancel that failed or threw, so the port is free for other
    // tasks in either case.
    fFstSignValuesReceived = false;
    fNextSignValuesReceived = false;
    UnassignInvolvedTavoAnaCom();
    SetCOMOccupiedByOtherTask(false);
  }
  SetCriticalCommuRunning(wasCritical);
  return result;
}

bool TTavoB47ComPort::ComStopInstMode(int32_t& errorNo) {
  uint8_t runlevel = 0;
  return ComStopInstMode(runlevel, errorNo);
}

bool TTavoB47ComPort::ComStopInstModeAndClosePort(uint8_t& runlevel, int32_t& errorNo) {
  const bool wasCritical = CriticalCommuRunning();
  SetCriticalCommuRunning(true);
  const bool result = ComStopInstMode(runlevel, errorNo);
  // An exception from closing is swallowed, and the result stays that of the stop.
  try {
    Close();
  } catch (...) {
  }
  SetCriticalCommuRunning(wasCritical);
  return result;
}

// ---- Requests during the stream ----

void TTavoB47ComPort::SetInstModeEMCStatusRequest(uint8_t tavoSVer) {
  // The version is stored even without a protocol object. The request itself stays set until it is
  // reset, so each tick of the watch that gets that far sends it again.
  fTavoSVer = tavoSVer;
  if (TUniversalTavoProtocol* protocol = Protocol()) protocol->fInstModeEMCStatusRequested = true;
}

void TTavoB47ComPort::ResetInstModeEMCStatusRequest() {
  if (TUniversalTavoProtocol* protocol = Protocol()) protocol->fInstModeEMCStatusRequested = false;
}

void TTavoB47ComPort::SetInstModeCountsRequest(uint8_t faAddr) {
  if (TUniversalTavoProtocol* protocol = Protocol()) protocol->AddInstModeCountsRequest(faAddr);
}

void TTavoB47ComPort::ResetInstModeCountsRequest(uint8_t faAddr) {
  if (TUniversalTavoProtocol* protocol = Protocol()) protocol->RemoveInstModeCountsRequest(faAddr);
}

void TTavoB47ComPort::InstModeTimerTimer() {
  TUniversalTavoProtocol* protocol = Protocol();
  // A tick may still arrive while the program closes or after the stream has ended, and must then
  // send nothing.
  if (foundation::ProgramClosing || !protocol || !protocol->InstModeActive()) return;
  const uint8_t faAddr = protocol->fInstModeFAAddr;
  // The windows of a stream of all FAs are every COM FA window on the port.
  const uint8_t winAddr = faAddr == AllFAs ? 0 : faAddr;
  const std::u16string portName = Port();
  // The stream counts as stopped if values came earlier, none came since the last tick and no
  // bytes are waiting. Before the first cycle a slow start is not mistaken for a stop.
  if (fFstSignValuesReceived && !fNextSignValuesReceived && InputCount() == 0) {
    // The text tells the windows the kind of stream: 0 for door sign control, 1 otherwise.
    std::u16string text = foundation::ByteToHex(protocol->fInstModeIsDoorSignCtrl ? 0 : 1);
    DispatchMessageToFAWins(ComFAClass(), portName, winAddr, B47InstModeStoppedCode, text);
    return;
  }
  int32_t e = 0;
  // ok links all requests of this tick: after one failure the rest are not sent, and the windows
  // get that failure's number.
  bool ok = faAddr == AllFAs || SendContinueInstMode(e);
  if (ok && protocol->fInstModeEMCStatusRequested) ok = protocol->StatusRequestSended(fTavoSVer, e);
  while (ok && protocol->GetInstModeCountsPending()) {
    const uint8_t addr = protocol->GetNextInstModeCountsRequestAddr();
    // Address 0 ends the loop as well, even if a request is still reported as pending.
    if (addr == 0) break;
    ok = protocol->DoorAndCountDataStatusRequestSended(addr, e) && protocol->CountResultRequestSended(0, 0, addr, e);
  }
  if (!ok) {
    std::u16string text = foundation::WordToHex(static_cast<uint16_t>(e));
    DispatchMessageToFAWins(ComFAClass(), portName, winAddr, B47InstModeSendFailedCode, text);
  }
  // Cleared at the end of the tick, so the next tick judges only the cycles that arrive in
  // between.
  fNextSignValuesReceived = false;
}

// ---- The receiver's handlers ----

void TTavoB47ComPort::ErrMsgFADisp(uint8_t faAddr) {
  TUniversalTavoProtocol* protocol = Protocol();
  if (!protocol || !InvolvedTavoAnaComValid()) return;
  // The qualified calls read the decoder base directly and bypass any override in the derived
  // protocol class.
  B47InstModeErrMsgToFAWins(*fInvolvedTavoAnaCom, Port(), faAddr, protocol->TTavoProtDecoder::LastRecCode(),
                            protocol->TTavoProtDecoder::LastRecMsg());
}

void TTavoB47ComPort::SignValuesMsgValid(uint8_t faAddr, uint8_t recCycleNo, uint32_t cycleCount, const std::string& signValueStr) {
  // This mark stays set until the stream is started or stopped anew, while the one below is
  // cleared by the watch at each full tick.
  fFstSignValuesReceived = true;
  fNextSignValuesReceived = true;
  // The optional extra handler sees the values before the windows do.
  if (fSignValuesMsgValidAddProc) fSignValuesMsgValidAddProc(faAddr, recCycleNo, cycleCount, signValueStr);
  // The receiver only reports a valid cycle; the windows get it from here.
  if (TUniversalTavoProtocol* protocol = Protocol(); protocol && protocol->fSignValuesFADispProc)
    protocol->fSignValuesFADispProc(faAddr, cycleCount, signValueStr);
}

void TTavoB47ComPort::SignValuesFADisp(uint8_t faAddr, uint32_t cycleCount, const std::string& signValueStr) {
  if (!InvolvedTavoAnaComValid()) return;
  B47InstModeSignValuesToFAWins(*fInvolvedTavoAnaCom, Port(), faAddr, cycleCount, signValueStr);
}

void TTavoB47ComPort::AssignReceiverMethods() {
  TUniversalTavoProtocol* protocol = Protocol();
  if (!protocol) return;
  protocol->UseDispatchTavoMsg();
  // These handlers hold this port object and replace the ones set before. Valid values pass
  // through SignValuesMsgValid first, which then calls the display handler set last here.
  protocol->fErrMsgFADispProc = [this](uint8_t faAddr) { ErrMsgFADisp(faAddr); };
  protocol->fSignValuesMsgValidProc = [this](uint8_t faAddr, uint8_t recCycleNo, uint32_t cycleCount, const std::string& values) {
    SignValuesMsgValid(faAddr, recCycleNo, cycleCount, values);
  };
  protocol->fSignValuesFADispProc = [this](uint8_t faAddr, uint32_t cycleCount, const std::string& values) {
    SignValuesFADisp(faAddr, cycleCount, values);
  };
}

} // namespace pendlor::comm
