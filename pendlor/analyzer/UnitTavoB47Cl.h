#pragma once

// The B47 analyzer object: its configuration record and everything the program derives from
// it (product and hardware data, communication settings, sensors, function areas, the cycle
// tables). The COM and CAN analyzer classes and the firmware image's virtual analyzer fill
// the record and evaluate it.

#include <array>
#include <cstdint>
#include <string>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitZentHexFiles.h"
#include "pendlor/foundation/StringList.h"

namespace pendlor::analyzer {

class TTavoCycleTabListPrototype;
class TTavoFAB47;
class TTavoSenB47;

struct TTavoSenFAAssignRec {
  uint8_t SenAnaFANo = 0; // FA number at the analyzer
  uint8_t SenNoInFA = 0;  // 1-based number in the FA's sensor list
  uint8_t SenFAAddr = 0;
  TTavoFA* SenFA = nullptr; // not owned
};
using TTavoSenFAAssignments = std::array<TTavoSenFAAssignRec, 3>;

using TB47FAFlags = std::array<bool, 16>;
using TB47FACycleTabs = std::array<TB47SimpCycleTab, 16>;

// A plain field with its getter and setter.
#define ZENT_B47_PROP(Type, Name)                           \
public:                                                     \
  const Type& Name() const { return f##Name; }              \
  void Set##Name(const Type& value) { f##Name = value; }    \
                                                            \
protected:                                                  \
  Type f##Name{};

// A field that the subclasses write and everyone reads.
#define ZENT_B47_PROP_RO(Type, Name)                        \
public:                                                     \
  const Type& Name() const { return f##Name; }              \
                                                            \
protected:                                                  \
  Type f##Name{};

class TTavoB47 : public TTavoAna {
public:
  explicit TTavoB47(const TTavoDeviceHeader& header);

  // State of the configuration
  ZENT_B47_PROP_RO(bool, UsingCanSensors)
  ZENT_B47_PROP_RO(bool, UsedAsTavo5Gateway)
  ZENT_B47_PROP_RO(bool, UsedAsObcEmulator)
  ZENT_B47_PROP(TB47ConfigAvailability, B47ConfigAvailability)
  ZENT_B47_PROP(TB47Config, B47Config)

  // Product and hardware
  ZENT_B47_PROP(TB47ProductName, B47ProductName)
  ZENT_B47_PROP(TB47DevNo, B47DevNo)
  ZENT_B47_PROP(uint32_t, B47CPUFreq)
  ZENT_B47_PROP(uint32_t, B47OsciFreq)
  ZENT_B47_PROP(uint8_t, B47FlashEManId)
  ZENT_B47_PROP(uint8_t, B47FlashEDevId)
  ZENT_B47_PROP(TShortString<14>, B47FlashEName)
  ZENT_B47_PROP(uint16_t, B47SRAMSize)
  ZENT_B47_PROP(TShortString<16>, B47RTCName)
  ZENT_B47_PROP(uint16_t, B47NVRAMSize)
  ZENT_B47_PROP(TShortString<16>, B47SenInterfName)
  ZENT_B47_PROP(TShortString<16>, B47SysInterfName)

  // Communication
  ZENT_B47_PROP(int32_t, B47ConfBaudrate)
  ZENT_B47_PROP(int32_t, B47MaxBaudrate)
  ZENT_B47_PROP(uint8_t, ASC0HalfDuplexByte)
  ZENT_B47_PROP(uint16_t, ASC0SendDelay)
  ZENT_B47_PROP(uint8_t, B47TavoAddr)
  ZENT_B47_PROP(bool, B47J1708)
  ZENT_B47_PROP(bool, B47Ibis)
  ZENT_B47_PROP(bool, B47Ibis8N1)
  ZENT_B47_PROP(std::u16string, B47ComProtDesc)
  ZENT_B47_PROP(uint16_t, B47CanBaudRate)

  // Counts and limits
  ZENT_B47_PROP_RO(uint8_t, FACntMax)
  ZENT_B47_PROP_RO(uint8_t, SenCntMax)
  ZENT_B47_PROP_RO(uint16_t, ElemCntMax)

  // Per sensor and per function area, number n at index n - 1
  ZENT_B47_PROP(TB47SenTypeInfos, B47SenTypeInfos)
  ZENT_B47_PROP(TB47SenCycleTabNames, B47SenCycleTabNames)
  ZENT_B47_PROP(TB47SenUsages, B47SenUsages)
  ZENT_B47_PROP(TB47SenElemCnts, B47SenElemCnts)
  ZENT_B47_PROP(TB47SenAddrs, B47SenAddrs)
  ZENT_B47_PROP(TB47SenSubTypes, B47SenSubTypes)
  ZENT_B47_PROP(TB47CycleTimes, B47CycleTimes)
  ZENT_B47_PROP(TB47FAFlags, B47ScalableFASenCntFlags)
  ZENT_B47_PROP(TB47FAFlags, B47HeightClassificationFlags)
  ZENT_B47_PROP(TB47FAAddrs, B47FAAddrs)
  ZENT_B47_PROP(TB47FASenUsages, B47FASenUsages)
  ZENT_B47_PROP(TB47FASenCnts, B47FASenCnts)
  ZENT_B47_PROP(TB47FAElemCnts, B47FAElemCnts)
  ZENT_B47_PROP(TB47FACycleTabs, B47FACycleTabs)
  ZENT_B47_PROP(TB47DoorSignLogics, B47DoorSignLogics)
  ZENT_B47_PROP(TB47DoorCloseDelays, B47DoorCloseDelays)
  ZENT_B47_PROP(TB47FAApplCodes, B47FAApplCodes)

  // Cycle table; the sequence holds the FA address of each element as a character code
  ZENT_B47_PROP(uint8_t, B47CycleTabElemCnt)
  ZENT_B47_PROP(TB47SimpCycleTab, B47CycleTab)
  ZENT_B47_PROP(std::string, B47FACycleSequence)

  // Firmware
  ZENT_B47_PROP(foundation::TVersion2Byte, TavoCantuVer)
  ZENT_B47_PROP(std::string, TavoCantuModulePJTName)
  ZENT_B47_PROP(TB47FirmwName, B47AdaptFirmwName)
  ZENT_B47_PROP(TB47FirmwName, B47InherFirmwName)
  ZENT_B47_PROP(TB47FlashESectName, B47FirmwParamSectName)
  ZENT_B47_PROP(uint16_t, B47FirmwParamVerNo)
  ZENT_B47_PROP(std::string, B47FirmwParamName)
  ZENT_B47_PROP(std::string, B47FirmwParamSource)
  ZENT_B47_PROP(std::string, B47FirmwParamProgDate)
  ZENT_B47_PROP(bool, B47FirmwParamCRCError)
  ZENT_B47_PROP_RO(bool, B47FirmwParamsValid)

  // Device state
  ZENT_B47_PROP(uint8_t, B47FlashESectCnt)
  ZENT_B47_PROP(TB47FlashESectBoolAr, B47FlashESectValidFlags)
  ZENT_B47_PROP(uint32_t, DesB47OperationFlags)
  ZENT_B47_PROP(uint32_t, DesB47OperationFlagMask)
  ZENT_B47_PROP(uint32_t, B47OperationFlags)
  ZENT_B47_PROP(uint8_t, Runlevel)

public:
  TB47Config& B47ConfigRef() { return fB47Config; }
  TB47DevNoStr B47DevNoStr() const { return B47DevNoToStr(fB47DevNo); }
  void SetB47DevNoStr(std::string_view s) { fB47DevNo = StrToB47DevNo(s); }
  std::u16string TavoCantuVerStr() const;

  // Array accessors: a number outside the range reads 0, null or empty and is not written.
  TTavoFAB47* GetTavoFAB47(int faNo) const;   // 1..AnaFACount
  void SetTavoFAB47(int faNo, TTavoFAB47* fa); // 1..AnaFACount
  TTavoSenB47* GetTavoSenB47(int senNo) const; // 1..AnaSenCount
  uint8_t GetB47SenTypeInfo(int senNo) const;  // 1..SenCntMax
  void SetB47SenTypeInfo(int senNo, uint8_t info); // 1..AnaSenCount
  std::u16string GetB47SenCycleTabName(int senNo) const;
  void SetB47SenCycleTabName(int senNo, const std::u16string& name);
  uint32_t GetB47SenAddr(int senNo) const; // 1..SenCntMax
  uint8_t GetB47FAAddr(int faNo) const;    // 1..FACntMax
  void SetB47FAAddr(int faNo, uint8_t addr); // 1..AnaFACount
  TB47SenUsages GetB47FASenUsage(int faNo) const;
  uint8_t GetB47FASenCnt(int faNo) const;
  void SetB47FASenCnt(int faNo, uint8_t count);
  TB47SimpCycleTab GetB47FACycleTab(int faNo) const; // all 0 outside 1..FACntMax
  void SetB47FAApplCode(int faNo, char code);        // 1..AnaFACount

  void InitB47Config();
  // Derives every field from B47Config. Unknown sensor-type names give one line each in
  // Warnings (which may be null). A count, address or FA address that does not fit a byte
  // raises ERangeError.
  void EvaluateB47Config(const TTavoCycleTabListPrototype& tavoCycleTabList, foundation::TStringList* warnings);
  bool B47ConfigValid() const { return fB47ConfigAvailability == b47csComplete; }
  bool CheckB47FirmwParams(foundation::TStringList* warnings);

  bool HasLogger() const;
  bool IsMIRTELMaster() const;
  bool HasSwitchOutputs() const;
  TB47Classes B47Class(std::u16string& b47ClassName) const;
  bool IsB47COrCL() const;

  // The value of sensor 1 (FA 1) goes out; true when the others up to SenCntMax (FACntMax)
  // share it, or when there are fewer than two.
  bool B47SenSubTypesValid(char& subType) const;
  bool B47CycleTimesValid(uint16_t& cycleTime) const;
  bool B47ScalableFASenCntFlagsValid(bool& flag) const;
  bool B47HeightClassificationFlagsValid(bool& flag) const;
  uint16_t B47CycleTime() const;
  bool FAsWithScalableSenCntUsed() const;
  bool B47HeightClassificationUsed() const;
  uint16_t MaxB47DoorCloseDelay() const;
  // The analyzer has no inherited firmware name.
  bool IsNonModular() const;

  uint8_t GetFANoByFAAddr(uint8_t faAddr) const;
  uint8_t GetFANoBySenNo(uint8_t senNo) const;
  void GetMinAndMaxFAAddrs(uint8_t& minFAAddr, uint8_t& maxFAAddr) const;
  bool IsSupportedFACnt(uint8_t faCnt) const;
  bool GetFACntParams(uint8_t faCnt, uint8_t& senCnt, uint16_t& elemCnt) const;
  void SetFACntInB47Config(uint8_t faCnt);
  void SetSenAddrInB47Config(int senIdx, uint32_t senAddr);
  // The elements of the sensor with that element-address base; more than 45 raise ERangeError.
  void ExtractSenCycleTab(uint8_t anaSenAddr, TTavoSenCycleTab& senCycleTab) const;
  // Through the sensor object and the FA of its first assignment.
  void ExtractSenCycleTab(uint8_t senNo, TTavoCycleTab* senCycleTab) const;
  bool DetermineSenParams(uint8_t b47SenNo, uint8_t anaSenAddr, TTavoSenFAAssignments& senFAAssignments,
                          uint16_t& senTavoFunctions, uint8_t& senDoorType, uint16_t& senCycleDur,
                          TTavoSenCycleTab& senCycleTab) const;

  void AddSenInfoToZentLog(const TZentLogProc& addLogLine) const;
};

#undef ZENT_B47_PROP
#undef ZENT_B47_PROP_RO

} // namespace pendlor::analyzer
