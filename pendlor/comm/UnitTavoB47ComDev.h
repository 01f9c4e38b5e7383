#pragma once

// The COM device classes of a B47 analyzer (the analyzer, its function areas and sensors), the
// device trees built from a device-information query and the unit's texts. None of it needs the
// port object: this part builds without Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitTavoLanguage.h"

namespace pendlor::comm {

class TTavoB47ComPort;

// Error numbers of the B47 COM operations.
inline constexpr int32_t ErrB47SendFailed = 0x9400;
inline constexpr int32_t ErrB47PortNotOpen = 0x10102;
inline constexpr int32_t ErrB47CreatingDevice = 0x10300;
inline constexpr int32_t ErrB47InitAnalyzer = 0x10301;
inline constexpr int32_t ErrB47FATableFull = 0x10302;
inline constexpr int32_t ErrB47NoInvolvedAna = 0x10303;
inline constexpr int32_t ErrB47Closing = 0x10305;
inline constexpr int32_t ErrB47SwitchAndRunlevel = 0x10320;
inline constexpr int32_t ErrB47Opening = 0x10401;
inline constexpr int32_t ErrB47InstBaudRate = 0x500;
inline constexpr int32_t ErrB47RunlevelTooLow = 0x502;
inline constexpr int32_t ErrB47SetRunlevel4 = 0x503;
inline constexpr int32_t ErrB47RestoreRunlevel = 0x504;
inline constexpr int32_t ErrB47TooManyInstModeElems = 0x83;
// Codes the FA windows get from the installation mode's watch.
inline constexpr int32_t B47InstModeStoppedCode = 0x1000;
static_assert(B47InstModeStoppedCode == analyzer::TavoMsgStreamStopped);
inline constexpr int32_t B47InstModeSendFailedCode = 0x1002;
// The fixed wait before opening a port behind a Bluetooth tunnel.
inline constexpr uint32_t BluetoothTunnelDelayMs = 1000;

// The port's name ("" without a port). The port unit puts its reader in B47ComPortNameReader.
extern std::u16string (*B47ComPortNameReader)(const TTavoB47ComPort& port);
std::u16string B47ComPortName(const TTavoB47ComPort* port);

// A B47 analyzer reached through a COM port.
class TTavoAnaCom : public analyzer::TTavoB47 {
public:
  explicit TTavoAnaCom(const analyzer::TTavoDeviceHeader& header);

  // Takes the configuration and derives the analyzer data from it; warnings are added to the
  // list. EvaluateB47Config's range error passes to the caller.
  bool Initialize(TTavoB47ComPort* tavoB47ComPort, const analyzer::TTavoCycleTabListPrototype& tavoCycleTabList,
                  uint32_t desB47OperationFlags, uint32_t desB47OperationFlagMask, uint32_t b47OperationFlags, uint8_t runlevel,
                  const analyzer::TB47Config& b47Config, int32_t& errorNo, foundation::TStringList* warnings);
  void SetAnaFA(int faNo, analyzer::TTavoFAB47* tavoFA);
  void SetAnaSen(int senNo, analyzer::TTavoSenB47* tavoSen);
  void SetB47FAParams(int faNo, const analyzer::TB47SenUsages& b47SenUsages, uint8_t b47FASenCnt);
  uint8_t GetSenOffsForFA(uint8_t faAddr) const;
  analyzer::TFAAnaData AssignFAAnaData() const;
  // The cycle time of an installation mode of all FAs: the configured one, with class C and CL
  // analyzers streaming at a slower pace than their sensors scan.
  uint16_t GetB47CycleTimeUTPInstMode() const;
  // The two-character values of the cycle-table positions that belong to the FA, in position
  // order, out of a cycle of all FAs.
  std::string SignValueStrForSingleFA(uint8_t faAddr, std::string_view signValueStr) const;

  TTavoB47ComPort* TavoB47ComPort() const { return fTavoB47ComPort; }
  void SetTavoB47ComPort(TTavoB47ComPort* port) { fTavoB47ComPort = port; }

private:
  TTavoB47ComPort* fTavoB47ComPort = nullptr; // not owned
};

// A function area of a B47 analyzer reached through a COM port.
class TTavoFACom : public analyzer::TTavoFAB47 {
public:
  explicit TTavoFACom(const analyzer::TTavoDeviceHeader& header);

  bool Initialize(TTavoAnaCom* tavoAnaCom, const analyzer::TTavoCycleTabListPrototype* tavoCycleTabList, uint8_t anaFANo,
                  analyzer::TB47SenUsages& anaFASenUsages, uint8_t& faSenCnt, analyzer::TB47SenUsages& anaSenUsages);

  TTavoB47ComPort* TavoB47ComPort() const { return fTavoB47ComPort; }
  void SetTavoB47ComPort(TTavoB47ComPort* port) { fTavoB47ComPort = port; }
  TTavoAnaCom* AnaB47Com() const;
  void SetAnaB47Com(TTavoAnaCom* ana);
  // The cycle table as the analyzer takes it for an installation mode of this FA alone: two
  // bytes per element, then 0xFF up to 255 bytes.
  std::string FACycleTabStr() const;

private:
  TTavoB47ComPort* fTavoB47ComPort = nullptr; // not owned
};

// A sensor behind a B47 analyzer on a COM port: a view of the analyzer's data that passes no
// change on to a partner sensor object.
class TTavoSenCom : public analyzer::TTavoSenB47 {
public:
  explicit TTavoSenCom(const analyzer::TTavoDeviceHeader& header);

  bool Initialize(TTavoAnaCom* tavoAnaCom, uint8_t b47SenNo, uint32_t b47SenAddr, uint8_t anaSenAddr);
};

// ---- Device trees from a device-information query ----

// Called after each analyzer, function area and sensor object was made and initialised.
using TB47ComDeviceHook = std::function<void(analyzer::TTavoDevice& device, uint32_t& deviceCount)>;
extern TB47ComDeviceHook OnB47ComAnaCreated, OnB47ComFACreated, OnB47ComSenCreated;

// The analyzer object (owned by the caller through tavoAnaCom) with its function areas and
// sensors (owned by the returned lists). True whenever the analyzer object exists.
struct TB47ComDeviceTree {
  std::unique_ptr<TTavoAnaCom> Ana;
  std::vector<std::unique_ptr<TTavoFACom>> FAs;
  std::vector<std::unique_ptr<TTavoSenCom>> Sens;
};
bool BuildB47ComDeviceTree(uint32_t devAddr, uint32_t desB47OperationFlags, uint32_t desB47OperationFlagMask, int32_t& errorNo,
                           uint32_t& deviceCount, TB47ComDeviceTree& tree, TTavoB47ComPort* tavoB47ComPort,
                           const analyzer::TTavoSenPhysDataList& tavoSenPhysDataList,
                           const analyzer::TB47FlashESectBoolAr& b47FlashESectValidFlags, uint8_t b47FlashESectCnt,
                           const analyzer::TB47Config& b47Config, uint8_t runlevel, uint32_t b47OperationFlags);
bool BuildB47ComGatewayDeviceTree(uint32_t devAddr, uint32_t desB47OperationFlags, uint32_t desB47OperationFlagMask,
                                  int32_t& errorNo, uint32_t& deviceCount, TB47ComDeviceTree& tree,
                                  TTavoB47ComPort* tavoB47ComPort, const analyzer::TTavoSenPhysDataList& tavoSenPhysDataList,
                                  const analyzer::TB47FlashESectBoolAr& b47FlashESectValidFlags, uint8_t b47FlashESectCnt,
                                  const analyzer::TB47Config& b47Config, uint8_t runlevel, uint32_t b47OperationFlags,
                                  const analyzer::TB47FAApplCodes& b47FAApplCodes, const analyzer::TB47FAAddrs& b47FAAddrs,
                                  uint8_t b47FACnt, const analyzer::TTavoSenInfoList& tavoSenInfoList, uint8_t b47SenCnt);


// ---- Installation mode: rates and the hand-over to the FA windows ----

// The standard rate that streams elemCnt elements every cycleTime us with addBytesPerSecond
// more, with 10 % to spare; 0 for a cycle time of 0.
int32_t RequiredInstBaudRate(uint8_t elemCnt, uint16_t cycleTime, int32_t addBytesPerSecond);
// The shortest cycle time (us) that maxInstBaudRate carries, for class C and CL a multiple of
// faCycleTime; 0 when the rate carries no cycle or the time does not fit 16 bits.
uint16_t InstCycleTimeForBaudRate(uint8_t elemCnt, int32_t maxInstBaudRate, bool isB47COrCL, uint16_t faCycleTime,
                                  int32_t addBytesPerSecond);

// A cycle of the FA (or of all FAs for 255) to the windows of the analyzer's FAs on the port:
// the CAN sensors' status events first, then the values.
void B47InstModeSignValuesToFAWins(const TTavoAnaCom& ana, std::u16string_view portName, uint8_t faAddr,
                                   uint32_t cycleCount, const std::string& signValueStr);
// A receive code with its text (one byte per character) to the FA's windows; for 255 the text
// is split over the analyzer's FAs.
void B47InstModeErrMsgToFAWins(const TTavoAnaCom& ana, std::u16string_view portName, uint8_t faAddr, int32_t code,
                               std::string_view msg);


// ---- The unit's texts ----

inline constexpr int TavoB47ComClMsgCount = 16;
extern foundation::TMsgs TavoB47ComClMsgs;
void InitUnitTavoB47ComClMsgs();
void LoadUnitTavoB47ComClMsgs(const std::u16string& languageLibFilePath);
std::u16string TavoB47ComClMsg(int index);

} // namespace pendlor::comm
