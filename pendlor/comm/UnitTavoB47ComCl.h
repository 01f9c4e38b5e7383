#pragma once

// B47 analyzers on a COM port: the port object with its list of the analyzers found on it,
// opening and closing with a parameter set, the character time of B47 links, the switch from
// an analyzer's start-up protocol to UTP, the operations on the analyzer the port works for,
// the COM analyzer class, the port list made at program start and the unit's message table.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/comm/UnitTavoProtCl.h"
#include "pendlor/comm/UnitZentComPortObjects.h"
#include "pendlor/foundation/UnitTavoLanguage.h"

namespace pendlor::comm {

class TTavoB47ComPort;

// Error numbers of the B47 COM operations.
inline constexpr int32_t ErrB47SendFailed = 0x9400;
inline constexpr int32_t ErrB47CreatingDevice = 0x10300;
inline constexpr int32_t ErrB47InitAnalyzer = 0x10301;
inline constexpr int32_t ErrB47FATableFull = 0x10302;
inline constexpr int32_t ErrB47NoInvolvedAna = 0x10303;
inline constexpr int32_t ErrB47Closing = 0x10305;
inline constexpr int32_t ErrB47SwitchAndRunlevel = 0x10320;
inline constexpr int32_t ErrB47Opening = 0x10401;

// The parameter sets of B47 links.
TComParamSet B47UTPComParamSet(int32_t baudRate = 38400);
TComParamSet B47J1708ComParamSet();
// 7E2 at the rate, or 8N1 under the IBIS 8N1 setting.
TComParamSet B47IbisComParamSet(int32_t baudRate);
// The effective rate + "bps", with ", " + the three-character format for IBIS only.
std::u16string ComParamSetDisplayStr(const TComParamSet& set, bool withParamText);

// A B47 analyzer reached through a COM port.
class TTavoAnaCom : public analyzer::TTavoB47 {
public:
  explicit TTavoAnaCom(const analyzer::TTavoDeviceHeader& header);

  TTavoB47ComPort* TavoB47ComPort() const { return fTavoB47ComPort; }
  void SetTavoB47ComPort(TTavoB47ComPort* port) { fTavoB47ComPort = port; }

private:
  TTavoB47ComPort* fTavoB47ComPort = nullptr; // not owned
};

// A function area of a B47 analyzer reached through a COM port.
class TTavoFACom : public analyzer::TTavoFAB47 {
public:
  explicit TTavoFACom(const analyzer::TTavoDeviceHeader& header);

  TTavoB47ComPort* TavoB47ComPort() const { return fTavoB47ComPort; }
  void SetTavoB47ComPort(TTavoB47ComPort* port) { fTavoB47ComPort = port; }
  TTavoAnaCom* AnaB47Com() const;
  void SetAnaB47Com(TTavoAnaCom* ana);

private:
  TTavoB47ComPort* fTavoB47ComPort = nullptr; // not owned
};

// A sensor behind a B47 analyzer on a COM port: a view of the analyzer's data that passes no
// change on to a partner sensor object.
class TTavoSenCom : public analyzer::TTavoSenB47 {
public:
  explicit TTavoSenCom(const analyzer::TTavoDeviceHeader& header);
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
  // Stops installation mode on the port; with installation mode inactive nothing is sent.
  bool ComStopInstMode(int32_t& errorNo);

  // ---- Protocol switch ----
  bool B47SwitchToTavoProt(std::string_view switchToTavoProtMsg, int32_t tavoProtBaudRate, uint8_t b47DevAddr,
                           int32_t& errorNo);

  // ---- The involved analyzer ----
  TTavoAnaCom* InvolvedTavoAnaCom() const { return InvolvedTavoAnaComValid() ? fInvolvedTavoAnaCom : nullptr; }
  bool InvolvedTavoAnaComValid() const;
  bool AssignInvolvedTavoAnaCom(TTavoAnaCom* tavoAnaCom, int32_t& errorNo);
  void UnassignInvolvedTavoAnaCom();
  bool OpenComForInvolvedTavoAnaCom(std::u16string& comParamStr, int32_t& errorNo);
  bool OpenComForInvolvedTavoAnaCom(std::u16string& comParamStr, std::u16string& errorMsg);

  void WaitForEndOfB47StartUp();
  void WaitForEndOfB47CanSenInit();
  void WaitForEndOfB47AppModuInit();

  // Installation-mode state kept by the port.
  uint8_t RunlevelBeforeInstMode() const { return fRunlevelBeforeInstMode; }
  bool FstSignValuesReceived() const { return fFstSignValuesReceived; }
  bool NextSignValuesReceived() const { return fNextSignValuesReceived; }
  uint8_t TavoSVer() const { return fTavoSVer; }

private:
  bool ComReopen(const TComParamSet& comParamSet, int32_t& errorNo);
  TTavoAnaB47ComListItem* ItemOfAddr(uint8_t addr) const;

  // Keyed by B47DevNoToStr; owns its items.
  std::map<std::string, std::unique_ptr<TTavoAnaB47ComListItem>> fTavoAnaB47ComList;
  TTavoAnaCom* fInvolvedTavoAnaCom = nullptr; // not owned
  uint8_t fRunlevelBeforeInstMode = 0;
  bool fFstSignValuesReceived = false;
  bool fNextSignValuesReceived = false;
  uint8_t fTavoSVer = 0;
};

// ---- Ports, handlers and texts of the unit ----

// One TTavoB47ComPort per COM port of the machine.
extern TZentComPortList ComPortList;
inline constexpr int ComPortListCapacity = 32;

// One port per name of ComPortNames, in list order; false when there is none or making one
// failed.
bool RegisterB47ComPorts();

// Consumers of installation-mode messages handed to every port's receiver.
void ErrMsgFADisp(TTavoB47ComPort& port, const std::u16string& errMsg);
void SignValuesMsgValid(TTavoB47ComPort& port, uint8_t faAddr, std::string_view signValueStr);
void SignValuesFADisp(TTavoB47ComPort& port, uint8_t faAddr, std::string_view signValueStr);

inline constexpr int TavoB47ComClMsgCount = 16;
extern foundation::TMsgs TavoB47ComClMsgs;
void InitUnitTavoB47ComClMsgs();
void LoadUnitTavoB47ComClMsgs(const std::u16string& languageLibFilePath);
std::u16string TavoB47ComClMsg(int index);

// Program start and end.
void InitializeUnitTavoB47ComCl();
void FinalizeUnitTavoB47ComCl();

} // namespace pendlor::comm
