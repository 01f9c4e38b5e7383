#pragma once

// The device model of the older counting systems: devices with their header, sensors,
// analyzers and function areas (doors), the signal window of a function area, and the
// program-wide table of function areas through which the serial and CAN receivers find the
// area (and its window) that a frame belongs to. The bus-specific classes derive from these.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/analyzer/ShortString.h"
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/foundation/UnitTavoC.h"

class QWidget;

namespace pendlor::analyzer {

class TTavoFA;

using TTavoDevDesc = TShortString<255>;
using TTavoDevNoStr = TShortString<10>;

inline constexpr uint8_t TavoDevClassSensor = 1;
inline constexpr uint8_t TavoDevClassAnalyzer = 2;
inline constexpr uint8_t TavoDevClassFA = 3;

// The types of the device messages a function area hands to its window.
inline constexpr int32_t TavoMsgDoorStatus = 1;
inline constexpr int32_t TavoMsgCountDataStatus = 2;
inline constexpr int32_t TavoMsgCountResult = 3;
inline constexpr int32_t TavoMsgSenTemperature = 4;
inline constexpr int32_t TavoMsgSetting = 4096;
// The same type from a COM analyzer's installation mode: its stream of cycles stopped.
inline constexpr int32_t TavoMsgStreamStopped = TavoMsgSetting;

struct TTavoDeviceHeader {
  uint8_t DevClass = 0; // 1 sensor, 2 analyzer, 3 function area
  uint8_t DevType = 0;
  uint32_t DevAddr = 0; // for a function area its FA address
  uint32_t DevAddrInt = 0;
  // The port's whole name ("COM1", "CAN1", or a device path such as "/dev/ttyUSB0"), compared
  // exactly when a receiver looks for its function area.
  std::u16string DevCom;
  TTavoDevDesc DevDesc;
  TTavoDevNoStr DevNoStr;
};

class TTavoDevice {
public:
  // Copies the header; its description becomes the device class's text.
  explicit TTavoDevice(const TTavoDeviceHeader& header);
  virtual ~TTavoDevice();
  TTavoDevice(const TTavoDevice&) = delete;
  TTavoDevice& operator=(const TTavoDevice&) = delete;

  // True here; the subclasses read their device and set DevValid.
  virtual bool Initialize();

  const TTavoDeviceHeader& DevHeader() const { return fDevHeader; }
  void SetDevHeader(const TTavoDeviceHeader& header) { fDevHeader = header; }
  const TTavoDevDesc& DevDesc() const { return fDevHeader.DevDesc; }
  void SetDevDesc(std::string_view desc) { fDevHeader.DevDesc = desc; }
  bool DevValid() const { return fDevValid; }

  void SetTavoDevAddr(uint32_t addr) { fDevHeader.DevAddr = addr; }
  void SetTavoDevDesc(std::string_view desc) { fDevHeader.DevDesc = desc; }
  // Cut to 10 characters.
  void SetTavoDevNoStr(std::string_view devNoStr) { fDevHeader.DevNoStr = devNoStr; }
  // DevAddr as 6 upper-case hexadecimal digits.
  std::u16string DevAToHex() const;

protected:
  TTavoDeviceHeader fDevHeader;
  bool fDevValid = false;
};

class TTavoSen : public TTavoDevice {
public:
  explicit TTavoSen(const TTavoDeviceHeader& header) : TTavoDevice(header) {}

  // Bit 7: mounted mirrored.
  uint8_t SenTypeInfo() const { return fSenTypeInfo; }
  void SetSenTypeInfo(uint8_t info) { fSenTypeInfo = info; }
  const std::u16string& SenName() const { return fSenName; }
  void SetSenName(const std::u16string& name) { fSenName = name; }
  uint16_t SenTavoFunctions() const { return fSenTavoFunctions; }
  void SetSenTavoFunctions(uint16_t functions) { fSenTavoFunctions = functions; }
  // The sensor's address at its analyzer.
  uint8_t AnaSenAddr() const { return fAnaSenAddr; }
  void SetAnaSenAddr(uint8_t addr) { fAnaSenAddr = addr; }
  bool GetMirrorFlag() const { return (fSenTypeInfo & 0x80) != 0; }

protected:
  uint8_t fSenTypeInfo = 0;
  std::u16string fSenName;
  uint16_t fSenTavoFunctions = 0;
  uint8_t fAnaSenAddr = 0;
};

// References by number 1..32; the objects belong to the part of the program that made them.
// Other numbers read null and are ignored when written.
template <typename T>
class TTavoDevList {
public:
  static constexpr int Low = 1;
  static constexpr int High = 32;
  T* Get(int no) const { return no >= Low && no <= High ? fItems[static_cast<size_t>(no - Low)] : nullptr; }
  void Set(int no, T* item) {
    if (no >= Low && no <= High) fItems[static_cast<size_t>(no - Low)] = item;
  }

private:
  std::array<T*, High - Low + 1> fItems{};
};

using TTavoFAList = TTavoDevList<TTavoFA>;
using TTavoSenList = TTavoDevList<TTavoSen>;

class TTavoAna : public TTavoDevice {
public:
  explicit TTavoAna(const TTavoDeviceHeader& header) : TTavoDevice(header) {}

  uint8_t AnaFACount() const { return fAnaFACount; }
  void SetAnaFACount(uint8_t count) { fAnaFACount = count; }
  uint8_t AnaSenCount() const { return fAnaSenCount; }
  void SetAnaSenCount(uint8_t count) { fAnaSenCount = count; }
  TTavoFAList& FAList() { return fFAList; }
  const TTavoFAList& FAList() const { return fFAList; }
  TTavoSenList& SenList() { return fSenList; }
  const TTavoSenList& SenList() const { return fSenList; }

  bool FANoValid(int faNo) const { return faNo >= 1 && faNo <= fAnaFACount; }
  bool FASenCountValid(int count) const { return count >= 1 && count <= fAnaSenCount; }
  bool SenNoValid(int senNo) const { return senNo >= 1 && senNo <= fAnaSenCount; }

protected:
  uint8_t fAnaFACount = 0;
  uint8_t fAnaSenCount = 0;
  TTavoFAList fFAList;
  TTavoSenList fSenList;
};

// The signal window of one function area, realised by the analyzer windows. It is no widget
// itself, so that the model builds without Qt. Both operations do nothing here.
class TFormTavoFAWinPrototype {
public:
  virtual ~TFormTavoFAWinPrototype() = default;

  TTavoFA* TavoFA() const { return fTavoFA; }
  void SetTavoFA(TTavoFA* fa) { fTavoFA = fa; }
  bool ReadyForProcessing() const { return fReadyForProcessing; }
  void SetReadyForProcessing(bool ready) { fReadyForProcessing = ready; }

  virtual void ProcessNextSignValues(uint32_t cycleCnt, std::string& signValues) {}
  virtual void ProcessMessage(int32_t msgType, std::u16string& msg) {}

protected:
  TFormTavoFAWinPrototype() = default;

  TTavoFA* fTavoFA = nullptr;
  bool fReadyForProcessing = false;
  bool fSensorSignalsReceived = false;
};

// How a signal window passes on the values of the newest cycle.
using TProcessCurrentSignValue = std::function<void(uint16_t signValue, uint16_t elemNo, uint8_t faNo,
                                                    uint8_t senNoInFA, uint8_t elemAddr, uint8_t senNo,
                                                    uint16_t senElemNo)>;

class TTavoFA : public TTavoDevice {
public:
  // No table entry, numbers 0, 2 bytes per value, no windows, two new empty cycle tables.
  explicit TTavoFA(const TTavoDeviceHeader& header);
  // Clears the global table's entry when it is this FA.
  ~TTavoFA() override;

  bool Initialize() override;

  // 0 without a current cycle table.
  uint8_t FASenCount() const;
  void SetFASenCount(uint8_t count) { fFASenCount = count; }
  // The current cycle table's count (0 without one); writing keeps the value apart.
  uint16_t ElemCount() const;
  void SetElemCount(uint16_t count) { fElemCount = count; }
  std::u16string FACycleTabDesc() const;

  TTavoAna* Ana() const { return fAna; }
  void SetAna(TTavoAna* ana) { fAna = ana; }
  TTavoSenList& SenList() { return fSenList; }
  const TTavoSenList& SenList() const { return fSenList; }
  uint32_t GlobalTavoFAListIdx() const { return fGlobalTavoFAListIdx; }
  void SetGlobalTavoFAListIdx(uint32_t idx) { fGlobalTavoFAListIdx = idx; }
  uint8_t AnaFANo() const { return fAnaFANo; }
  void SetAnaFANo(uint8_t no) { fAnaFANo = no; }
  uint8_t FAAddr() const { return fFAAddr; }
  void SetFAAddr(uint8_t addr) { fFAAddr = addr; }
  uint16_t FACycleTime() const { return fFACycleTime; }
  void SetFACycleTime(uint16_t t) { fFACycleTime = t; }
  uint8_t FADataByteCnt() const { return fFADataByteCnt; }
  void SetFADataByteCnt(uint8_t n) { fFADataByteCnt = n; }
  uint16_t FAFunctionBits() const { return fFAFunctionBits; }
  void SetFAFunctionBits(uint16_t bits) { fFAFunctionBits = bits; }
  uint8_t FADoorType() const { return fFADoorType; }
  void SetFADoorType(uint8_t type) { fFADoorType = type; }
  TTavoCycleTab* FACycleTab() const { return fFACycleTab.get(); }
  // The FA owns its table; the one it replaces goes.
  void SetFACycleTab(std::unique_ptr<TTavoCycleTab> tab) { fFACycleTab = std::move(tab); }
  TTavoCycleTab* FAOrgCycleTab() const { return fFAOrgCycleTab.get(); }
  // Neither window is owned.
  TFormTavoFAWinPrototype* FAWin() const { return fFAWin; }
  void SetFAWin(TFormTavoFAWinPrototype* win) { fFAWin = win; }
  QWidget* FAGraph() const { return fFAGraph; }
  void SetFAGraph(QWidget* graph) { fFAGraph = graph; }
  bool FAMeasurementRunning() const { return fFAMeasurementRunning; }
  void SetFAMeasurementRunning(bool running) { fFAMeasurementRunning = running; }
  bool FAConsiderDoorSignal() const { return fFAConsiderDoorSignal; }
  void SetFAConsiderDoorSignal(bool consider) { fFAConsiderDoorSignal = consider; }

  // Copies the current cycle table into the reference copy, keeping its combination.
  void UpdateFAOrgCycleTab();
  // The sensor's position 1.. among the first FASenCount sensors; 0 for null or none.
  uint8_t GetFASenListNo(const TTavoSen* sen) const;
  // Element Idx of the current cycle table, null without one or beyond its count.
  TTavoCycleTabElem* GetFACycleTabElem(uint16_t idx) const;

  // Each builds its device message and hands it to the window when there is one.
  void ProcessDoorStatus(foundation::TDoorStatus doorStatus);
  void ProcessFACountStatus(foundation::TCountDataStatus countDataStatus);
  void ProcessFACountResult(uint8_t faStatus, const foundation::THCCountValues& countValues);
  void ProcessSenTemp(uint8_t senIdx, uint8_t senTemp);

protected:
  uint8_t fFASenCount = 0;
  uint16_t fElemCount = 0;
  TTavoAna* fAna = nullptr;
  TTavoSenList fSenList;
  uint32_t fGlobalTavoFAListIdx = 0;
  uint8_t fAnaFANo = 0;
  uint8_t fFAAddr = 0;
  uint16_t fFACycleTime = 0;
  uint8_t fFADataByteCnt = 2;
  uint16_t fFAFunctionBits = 0;
  uint8_t fFADoorType = 0;
  std::unique_ptr<TTavoCycleTab> fFACycleTab;
  std::unique_ptr<TTavoCycleTab> fFAOrgCycleTab;
  TFormTavoFAWinPrototype* fFAWin = nullptr;
  QWidget* fFAGraph = nullptr;
  bool fFAMeasurementRunning = false;
  bool fFAConsiderDoorSignal = false;

private:
  void HandToWin(int32_t msgType, std::u16string& msg);
};

// ---- Classes of function areas ----

// A class of function areas, as the receivers name the FAs they look for: an FA matches when
// it is of that class or of a subclass.
class TTavoFAClass {
public:
  constexpr TTavoFAClass() = default;
  template <typename T>
  static constexpr TTavoFAClass Of() {
    return TTavoFAClass(+[](const TTavoFA* fa) { return dynamic_cast<const T*>(fa) != nullptr; });
  }
  bool Matches(const TTavoFA* fa) const { return fa != nullptr && fTest != nullptr && fTest(fa); }
  bool Assigned() const { return fTest != nullptr; }

private:
  using TTest = bool (*)(const TTavoFA*);
  constexpr explicit TTavoFAClass(TTest test) : fTest(test) {}
  TTest fTest = nullptr;
};

// The function-area class of each medium, set when the COM and CAN units start.
inline constexpr int TavoMediumCom = 0;
inline constexpr int TavoMediumCan = 1;
extern std::array<TTavoFAClass, 2> TavoFAClassByMedium;

// ---- The global function-area table ----

inline constexpr int GlobalTavoFAListCnt = 32;
// Indexes 0..31; the table does not own its FAs.
extern std::array<TTavoFA*, GlobalTavoFAListCnt> GlobalTavoFAList;

void ClearGlobalFAList();
// The highest free index, from 31 down; false when all are taken.
bool FindFreeGlobalFAListIdx(uint32_t& idx);
// The first FA (from index 0) of the class on exactly that port with that FA address.
TTavoFA* FindGlobalFA(const TTavoFAClass& faClass, std::u16string_view portName, uint8_t faAddr);
// The first such FA that has a window gets the values; no other is tried.
void DispatchSignValuesToFAWin(const TTavoFAClass& faClass, std::u16string_view portName, uint8_t faAddr,
                               std::string& signValues, uint32_t cycleCnt);
// Every such FA with a window gets the message, or every FA of the class on the port for
// address 0; with another address the first delivery ends the search.
void DispatchMessageToFAWins(const TTavoFAClass& faClass, std::u16string_view portName, uint8_t faAddr,
                             int32_t msgType, std::u16string& msg);

} // namespace pendlor::analyzer
