/*
 * Runs a serial port for analyzers that may start in IBIS, J1708 or UTP and are then moved to UTP.
 * The three ComOpen forms end in ComReopen, which closes the port, sets parameters, opens it and
 * waits. B47SwitchToTavoProt comes afterwards: it sends the switch telegram on the open line,
 * changes the parameters and starts the receiver. Beside this the port keeps a list of analyzers
 * by device number, refreshed in query rounds, whose items also remember the switch to UTP. At
 * program start one port per COM port name is registered, up to the list's capacity.
 */
#include "pendlor/comm/UnitTavoB47ComCl.h"

#include <array>
#include <exception>

#include "pendlor/comm/UnitTavoProt.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

using analyzer::TB47DevNo;

namespace {

// ItemOfAddr searches only within these limits, so 0 and 240 to 255 never match an item, even one
// stored with such an address.
constexpr uint8_t FirstB47UTPAddr = 1;
constexpr uint8_t LastB47UTPAddr = 239;

// The fixed waits of B47 links.
constexpr uint32_t AfterOpeningWaitMs = 150;
constexpr uint32_t AfterSwitchTelegramWaitMs = 200;
constexpr uint32_t B47StartUpWaitMs = 2000;
constexpr uint32_t B47CanSenInitWaitMs = 1000;
constexpr uint32_t B47AppModuInitWaitMs = 1000;

// The list is a map over this text, so its order, and the positions taken from it, follow the text
// and not the order of discovery.
std::string DevNoKey(const TB47DevNo& devNo) { return analyzer::B47DevNoToStr(devNo).Str(); }


} // namespace

// ---- Parameter sets ----

TComParamSet B47UTPComParamSet(int32_t baudRate) { return {dbEight, prNone, sbOneStopBit, baudRate}; }

TComParamSet B47J1708ComParamSet() { return {dbEight, prNone, sbOneStopBit, 9600}; }

// The IBIS preset supplies the whole set first, then its rate is replaced; the other way round the
// caller's rate would be lost.
TComParamSet B47IbisComParamSet(int32_t baudRate) {
  TComParamSet set;
  GetIbisComParamSet(set);
  set.BaudRate = baudRate;
  return set;
}

std::u16string ComParamSetDisplayStr(const TComParamSet& set, bool withParamText) {
  std::u16string text = EffectiveComBaudRateStr(set.BaudRate) + u"bps";
  if (withParamText) text += u", " + ComParamSetToStr(set);
  return text;
}


// ---- The port ----

namespace {
// The comma expression installs the name reader during static initialization; the constant only
// gives that assignment a place to run.
const bool portNameReaderSet = (B47ComPortNameReader = [](const TTavoB47ComPort& port) { return port.Port(); }, true);
} // namespace

TTavoB47ComPort::TTavoB47ComPort(const std::u16string& port) : TZentComPort(port) {
  // Protocol() casts the port's receiver to this class, so another class here would make it return
  // null and B47SwitchToTavoProt fail.
  ComPortReceiverCreated(ComPortReceiverClassOf<TUniversalTavoProtocol>());
}

TTavoB47ComPort::~TTavoB47ComPort() = default;

std::u16string TTavoB47ComPort::GetProtNameAndComParamStr(bool useIBIS, bool useJ1708) const {
  // IBIS wins when both flags are set, the same precedence as in ComOpen.
  const std::u16string name = useIBIS ? u"IBIS" : useJ1708 ? u"J1708" : u"UTP";
  return name + u", " + ComParamSetDisplayStr(GetCurrentComParamSet(), useIBIS);
}

// Starts a query round: AddQueriedAnaB47 marks the analyzers that answer, then
// CleanUpTavoAnaB47ComList drops the rest. With A and B listed and only A added again, B goes.
// Items survive the reset itself, so A keeps its switched-to-UTP flag.
void TTavoB47ComPort::ResetTavoAnaB47ComList() {
  for (auto& [key, item] : fTavoAnaB47ComList) item->fB47Queried = false;
}

void TTavoB47ComPort::CleanUpTavoAnaB47ComList() {
  std::erase_if(fTavoAnaB47ComList, [](const auto& entry) { return !entry.second->fB47Queried; });
}

// Returns the item's position in key order, or -1 when a new analyzer finds the list full. A known
// one is updated even then. A position holds only until the list changes: a later key that sorts
// earlier moves it up by one.
int TTavoB47ComPort::AddQueriedAnaB47(const TB47DevNo& devNo, uint8_t addr) {
  const std::string key = DevNoKey(devNo);
  auto it = fTavoAnaB47ComList.find(key);
  if (it == fTavoAnaB47ComList.end()) {
    if (TavoAnaB47ComCount() >= AnaListCapacity) return -1;
    it = fTavoAnaB47ComList.emplace(key, std::make_unique<TTavoAnaB47ComListItem>()).first;
  }
  it->second->fB47DevNo = devNo;
  it->second->fB47TavoAddr = addr;
  it->second->fB47Queried = true;
  return static_cast<int>(std::distance(fTavoAnaB47ComList.begin(), it));
}

bool TTavoB47ComPort::AnaB47Queried(const TB47DevNo& devNo) const {
  const auto it = fTavoAnaB47ComList.find(DevNoKey(devNo));
  return it != fTavoAnaB47ComList.end() && it->second->fB47Queried;
}

const TTavoAnaB47ComListItem* TTavoB47ComPort::TavoAnaB47ComItem(std::string_view devNoStr) const {
  const auto it = fTavoAnaB47ComList.find(std::string(devNoStr));
  return it == fTavoAnaB47ComList.end() ? nullptr : it->second.get();
}

// Addresses need not be unique in the list; the first match in key order is taken.
TTavoAnaB47ComListItem* TTavoB47ComPort::ItemOfAddr(uint8_t addr) const {
  if (addr < FirstB47UTPAddr || addr > LastB47UTPAddr) return nullptr;
  for (const auto& [key, item] : fTavoAnaB47ComList)
    if (item->fB47TavoAddr == addr) return item.get();
  return nullptr;
}

bool TTavoB47ComPort::AnaB47SwitchedToUTP(uint8_t addr) const {
  const TTavoAnaB47ComListItem* item = ItemOfAddr(addr);
  return item && item->fB47SwitchedToUTP;
}

void TTavoB47ComPort::SetAnaB47SwitchedToUTP(uint8_t addr, bool value) {
  if (TTavoAnaB47ComListItem* item = ItemOfAddr(addr)) item->fB47SwitchedToUTP = value;
}

// B47 links run with a longer character time than the line's rate gives.
void TTavoB47ComPort::ComChangeParams(const TComParamSet& comParamSet) {
  // The base call must come first: the scaling below reads back the character time and would
  // otherwise work on the value from before the change.
  TZentComPort::ComChangeParams(comParamSet);
  const float factor = foundation::TavoIni ? foundation::TavoIni->ComChrTimeFactor : 1.0f;
  SetCOMChTime(static_cast<int32_t>(factor * OSComChrTimeFactor * static_cast<float>(COMChTime())));
}

// A failed close does not stop the attempt to open, but the result stays false even if the port
// then connects. The error number from closing is overwritten at the end, so callers see either 0
// or ErrB47Opening. Exceptions end here and count as failure.
bool TTavoB47ComPort::ComReopen(const TComParamSet& comParamSet, int32_t& errorNo) {
  bool result = false;
  try {
    result = ComClose(errorNo);
    SetTimeouts(TComTimeouts{});
    ComChangeParams(comParamSet);
    // The tunnel gets its extra delay between closing and opening again.
    if (foundation::TavoIni && foundation::TavoIni->UseBluetoothComTunnel)
      foundation::DelayWithMessages(ScaledComFixedWait(BluetoothTunnelDelayMs));
    Open();
    Wait(ScaledComFixedWait(AfterOpeningWaitMs));
    result = result && Connected();
  } catch (const std::exception& e) {
    RecordLibraryError(e);
    result = false;
  } catch (...) {
    result = false;
  }
  SetLastOpeningFailed(!result);
  errorNo = result ? 0 : ErrB47Opening;
  return result;
}

bool TTavoB47ComPort::ComOpen(const TComParamSet& comParamSet, int32_t& errorNo) { return ComReopen(comParamSet, errorNo); }

bool TTavoB47ComPort::ComOpen(const TComParamSet& comParamSet, const TRxCharEvent& dispatcherProc,
                              const std::function<void()>& onTimerProc, int32_t& errorNo) {
  const bool result = ComReopen(comParamSet, errorNo);
  // Handlers are set even when opening failed; an empty one leaves the present handler in place.
  if (dispatcherProc) OnRxChar = dispatcherProc;
  if (onTimerProc) OnTimerCOMRecTimeOut = onTimerProc;
  return result;
}

bool TTavoB47ComPort::ComOpen(bool useIBIS, bool useJ1708, int32_t ibisBaudRate, TComParamSet& comParamSet,
                              std::u16string& comParamStr, int32_t& errorNo) {
  // Later assignments override earlier ones: UTP is the default, J1708 replaces it and IBIS
  // replaces both. ibisBaudRate counts for IBIS only.
  comParamSet = B47UTPComParamSet(foundation::TavoIni ? foundation::TavoIni->PresetUTPBaudRate : 38400);
  if (useJ1708) comParamSet = B47J1708ComParamSet();
  if (useIBIS) comParamSet = B47IbisComParamSet(ibisBaudRate);
  comParamStr = ComParamSetDisplayStr(comParamSet, useIBIS);
  return ComReopen(comParamSet, errorNo);
}

bool TTavoB47ComPort::ComClose(int32_t& errorNo) {
  // The earlier state is restored at the end, so a close inside an already critical section does
  // not end that section.
  const bool wasCritical = CriticalCommuRunning();
  SetCriticalCommuRunning(true);
  bool result = true;
  try {
    int32_t stopErrorNo = 0;
    // Must precede Close, since stopping needs an open port. Its result is ignored; only an
    // exception makes closing fail.
    ComStopInstMode(stopErrorNo);
    Close();
    errorNo = 0;
  } catch (...) {
    errorNo = ErrB47Closing;
    result = false;
  }
  SetCriticalCommuRunning(wasCritical);
  return result;
}

// With an empty telegram nothing is sent and the line parameters stay as they are; only the
// receiver is started. errorNo is written on failure only, and ErrB47SendFailed also stands for a
// port without a receiver.
bool TTavoB47ComPort::B47SwitchToTavoProt(std::string_view switchToTavoProtMsg, int32_t tavoProtBaudRate, uint8_t b47DevAddr,
                                          int32_t& errorNo) {
  ActivateRTSAndWaitIfLocalEchoExpected();
  bool ok = true;
  if (!switchToTavoProtMsg.empty()) {
    // The line goes over to UTP whatever became of the telegram: the analyzer may have heard it.
    ok = COMSend(switchToTavoProtMsg);
    Wait(ScaledComFixedWait(AfterSwitchTelegramWaitMs));
    ComChangeParams(B47UTPComParamSet(tavoProtBaudRate));
    SetAnaB47SwitchedToUTP(b47DevAddr, true);
  }
  TUniversalTavoProtocol* protocol = Protocol();
  if (ok && protocol) {
    // The expected sender is set before the receiver starts, so that the first frames are already
    // matched against it.
    protocol->AssignExpSrcAddr(b47DevAddr);
    protocol->StartComPortReceiver();
  } else {
    ok = false;
    errorNo = ErrB47SendFailed;
  }
  return ok;
}

// ---- The involved analyzer ----

bool TTavoB47ComPort::InvolvedTavoAnaComValid() const {
  if (!fInvolvedTavoAnaCom) return false;
  try {
    // An analyzer counts as valid when its firmware date reads as a build date; an exception while
    // reading it means invalid.
    return foundation::IsValidBuildDateStr(foundation::AnsiToText(fInvolvedTavoAnaCom->B47FirmwParamProgDate()));
  } catch (...) {
    return false;
  }
}

bool TTavoB47ComPort::InvolvedTavoAnaComValidOrError(int32_t& errorNo) const {
  if (InvolvedTavoAnaComValid()) return true;
  errorNo = ErrB47NoInvolvedAna;
  return false;
}

bool TTavoB47ComPort::AssignInvolvedTavoAnaCom(TTavoAnaCom* tavoAnaCom, int32_t& errorNo) {
  // A null pointer is refused and the earlier assignment stays. Validity is not checked here but
  // at each use.
  if (!tavoAnaCom) {
    errorNo = -1;
    return false;
  }
  fInvolvedTavoAnaCom = tavoAnaCom;
  errorNo = 0;
  return true;
}

void TTavoB47ComPort::UnassignInvolvedTavoAnaCom() {
  fInvolvedTavoAnaCom = nullptr;
  fRunlevelBeforeInstMode = 0;
}

bool TTavoB47ComPort::OpenComForInvolvedTavoAnaCom(std::u16string& comParamStr, int32_t& errorNo) {
  if (!InvolvedTavoAnaComValidOrError(errorNo)) return false;
  TComParamSet set;
  return ComOpen(fInvolvedTavoAnaCom->B47Ibis(), fInvolvedTavoAnaCom->B47J1708(), fInvolvedTavoAnaCom->B47ConfBaudrate(), set,
                 comParamStr, errorNo);
}

bool TTavoB47ComPort::OpenComForInvolvedTavoAnaCom(std::u16string& comParamStr, std::u16string& errorMsg) {
  int32_t errorNo = 0;
  const bool result = OpenComForInvolvedTavoAnaCom(comParamStr, errorNo);
  errorMsg = result ? std::u16string() : foundation::IntToHexMin(errorNo);
  return result;
}

// The nominal 2000 ms, and 1000 ms for the two waits below, are scaled at each call.
void TTavoB47ComPort::WaitForEndOfB47StartUp() { Wait(ScaledComFixedWait(B47StartUpWaitMs)); }
void TTavoB47ComPort::WaitForEndOfB47CanSenInit() { Wait(ScaledComFixedWait(B47CanSenInitWaitMs)); }
void TTavoB47ComPort::WaitForEndOfB47AppModuInit() { Wait(ScaledComFixedWait(B47AppModuInitWaitMs)); }

// ---- Ports, handlers and texts of the unit ----

TZentComPortList ComPortList;

// Stops at the capacity or at the first failure; ports already made stay listed. With 40 names and
// an empty list, 32 ports are made and the result is true, because created still holds the last
// success.
bool RegisterB47ComPorts() {
  bool created = false;
  const TZentComPortClass portClass = ZentComPortClassOf<TTavoB47ComPort>();
  const TComPortReceiverClass receiverClass = ComPortReceiverClassOf<TUniversalTavoProtocol>();
  for (int i = 0; i < ComPortNames.Count(); ++i) {
    if (ComPortList.Count() >= ComPortListCapacity) break;
    ComPortList.Add(ComPortNames[i], portClass, &receiverClass, created);
    if (!created) break;
    // The port just added is the last in the list; it gets its installation-mode handlers here.
    if (auto* port = dynamic_cast<TTavoB47ComPort*>(ComPortList[ComPortList.Count() - 1])) port->AssignReceiverMethods();
  }
  return created;
}


void InitializeUnitTavoB47ComCl() {
  analyzer::TavoFAClassByMedium[0] = analyzer::TTavoFAClass::Of<TTavoFACom>();
  RegisterB47ComPorts();
  // Without settings the message table is loaded with an empty path.
  LoadUnitTavoB47ComClMsgs(foundation::TavoIni ? foundation::TavoIni->LanguageLibFilePath : std::u16string());
}

void FinalizeUnitTavoB47ComCl() {
  ComPortList.Clear();
  TavoB47ComClMsgs.Clear();
}

} // namespace pendlor::comm
