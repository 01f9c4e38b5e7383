#pragma once

// The devices found on the CAN bus: the B47 analyzer taken from its 'A' frame, its function
// areas from their 'B' frames (which also assemble the sensors' signal values into whole cycles
// for the FA's window), and the sensors from their four ini frames, either their own 'R' frames
// or the 'C' frames in which the analyzer describes them. Plain code without Qt.

#include <array>
#include <cstdint>
#include <string>

#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/comm/UnitTavoCAN.h"

namespace pendlor::comm {

class TTavoFACan;
class TTavoSenCan;

// CAN-TAVO message types of the ini frames.
inline constexpr uint32_t CanMsgTypeAnaIni = 65; // 'A'
inline constexpr uint32_t CanMsgTypeFAIni = 66;  // 'B'
inline constexpr uint32_t CanMsgTypeSenIniOfAna = 67; // 'C'
inline constexpr uint32_t CanMsgTypeSenIni = 82; // 'R'

// What installation mode of a CAN function area asks of the program's CAN-TAVO receiver; the
// receiver's unit sets it when it starts, and without it no door query is sent.
class ICanTavoInstModeLink {
public:
  virtual ~ICanTavoInstModeLink() = default;
  virtual bool UseListenMode() const = 0;
  virtual bool SenDoorStateUpdByFAStatusMsg() const = 0;
  virtual bool B47DoorQuerySended(uint8_t faAddr) = 0;
};
extern ICanTavoInstModeLink* CanTavoInstModeLink;

class TTavoAnaCan : public analyzer::TTavoB47 {
public:
  explicit TTavoAnaCan(const analyzer::TTavoDeviceHeader& header);

  using analyzer::TTavoB47::Initialize;
  // An 'A' frame sets the FA and sensor counts (valid when both are 1..8); other frames give
  // false. Either way the counts of taken 'B' and 'C' frames start again.
  bool Initialize(const TCanTavoFrame& frame);

  // FA 1..AnaFACount, sensor 1..AnaSenCount; other numbers read null and are ignored.
  TTavoFACan* GetAnaFA(int n) const;
  void SetAnaFA(int n, TTavoFACan* fa);
  void SetAnaSen(int n, TTavoSenCan* sen);

  uint8_t InitFACnt() const { return fInitFACnt; }
  uint8_t InitSenCnt() const { return fInitSenCnt; }
  void IncInitFACnt() { ++fInitFACnt; }
  void IncInitSenCnt() { ++fInitSenCnt; }
  bool InitFANoValid(uint8_t& faNo) const;
  bool InitSenNoValid(uint8_t& senNo) const;

  bool HasLUMO4Firmware() const;
  analyzer::TFAAnaData AssignFAAnaData() const;

private:
  uint8_t fInitFACnt = 0;
  uint8_t fInitSenCnt = 0;
};

struct TFAWinCANSen {
  uint32_t fSenStartIdxInElemLst = 0;
  analyzer::TTavoSen* fTavoSen = nullptr;
};
using TFAWinCANSenList = std::array<TFAWinCANSen, 32>;

struct TTavoFASenCanRec {
  TTavoSenCan* TavoSenCan = nullptr; // not owned
  int32_t FBSekoSignalFrameCounter = 0;
  int32_t FBSekoSignalUmlTimeIdx = 0;
  int32_t FBSekoErrCountUmlTimeIdx = 0;
};
using TTavoFASenCanTab = std::array<TTavoFASenCanRec, 32>;

class TTavoFACan : public analyzer::TTavoFAB47, public analyzer::ICanTavoFA {
public:
  // Elements 1..SignElemCnt take part in the cycle assembly.
  static constexpr int SignElemCnt = 256;

  explicit TTavoFACan(const analyzer::TTavoDeviceHeader& header);
  // Leaves the global FA table when its entry is this FA (the base does that).
  ~TTavoFACan() override = default;

  using analyzer::TTavoFAB47::Initialize;
  // A 'B' frame; the FA enters the global FA table at its number at the analyzer, valid or
  // not. Without an analyzer it stays invalid and out of the table. A number above 31 raises
  // ERangeError before the FA is stored.
  bool Initialize(const TCanTavoFrame& frame, TTavoAnaCan* analyzer);

  TTavoAnaCan* AnaB47Can() const { return dynamic_cast<TTavoAnaCan*>(fAna); }
  void SetAnaB47Can(TTavoAnaCan* ana) { fAna = ana; }

  TTavoSenCan* GetFASen(int n) const;
  void SetFASen(int n, TTavoSenCan* sen);
  uint8_t GetFASenB47SenNo(int n) const override;
  uint32_t GetFASenAddr(int n) const override;

  TTavoFASenCanTab& FAPhysSenTab() { return fFAPhysSenTab; }

  bool ToEvalSignFrames() const { return fToEvalSignFrames; }
  void SetToEvalSignFrames(bool on);
  bool CycleJustStarted() const { return fCycleJustStarted; }
  void ClearSignReceivedFlags();

  void ClearFAWinCANSenList();
  bool FAWinCANSenAssigned(int i) const;
  void SetFAWinCANSen(int i, uint32_t start, analyzer::TTavoSen* sen);
  void DetermineFAWinCANSenList();
  // Index 0..31; 0 for another index.
  uint32_t GetSenStartIdxInElemLst(int i) const;
  const TFAWinCANSenList& FAWinCANSenList() const { return fFAWinCANSenList; }

  void UpdateCycleStartFlag(int elemNo);
  void InitCanSignValues();
  void ProcessCanTavoSignals(uint8_t senCycleNo, int elemNo, int32_t value);

  void InitSenTemps() override;
  bool SenTempUpdated(uint8_t senIdx, uint8_t senTempVal, int8_t& senTemp) override;
  void StartTavoInstMode() override;
  void StopCanTavoInstMode() override { SetToEvalSignFrames(false); }

private:
  // The elements of the cycle that take part: 1..min(element count, 256).
  int SignElemLimit() const;

  TFAWinCANSenList fFAWinCANSenList{};
  bool fToEvalSignFrames = false;
  std::array<bool, SignElemCnt + 1> fSignReceivedFlags{};
  bool fCycleJustStarted = false;
  std::array<uint16_t, SignElemCnt + 1> fCanSignValues{};
  std::array<bool, SignElemCnt + 1> fCanSignValueKnown{};
  TTavoFASenCanTab fFAPhysSenTab{};
};

class TTavoSenCan : public analyzer::TTavoSenB47 {
public:
  TTavoSenCan(const analyzer::TTavoDeviceHeader& header, bool isVirtual);

  using analyzer::TTavoSenB47::Initialize;
  // One 'C' or 'R' ini frame 1..4; other frames give true and change nothing.
  bool Initialize(const TCanTavoFrame& frame, TTavoAnaCan* analyzer);
  void DetermineSenFALinksCan();
  void ClearUnusedFAAssignments();

  bool IniFrameValid(int k) const { return k >= 1 && k <= 4 && fIniAr[static_cast<size_t>(k - 1)]; }
  int32_t SekoSignalRequested() const { return fSekoSignalRequested; }
  void SetSekoSignalRequested(int32_t value) { fSekoSignalRequested = value < 1 ? 0 : value; }

  int32_t SekoInt8UmlCount = 0;
  int32_t SekoIntSignalFrameCount = 0;

private:
  std::array<bool, 4> fIniAr{};
  int32_t fSekoSignalRequested = 0;
};

// The CAN medium's FA class into the table of FA classes.
void RegisterTavoFACanClass();

} // namespace pendlor::comm
