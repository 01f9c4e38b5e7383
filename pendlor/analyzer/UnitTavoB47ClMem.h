#pragma once

// The firmware image of a B47 analyzer: the 1 MiB memory image seen as the analyzer's flash,
// divided into 11 sectors. It reads complete firmware files and the three modules a firmware
// is linked from, tells which sectors an image occupies and whether it is a valid firmware or
// module, keeps the sectors' CRC-32, links a firmware, and reads and writes the configuration
// data the flash holds: the device-immanent data, the firmware parameters and their defaults,
// and the copy of the whole configuration to and from an analyzer object.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/analyzer/StringObjectList.h"
#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitZentMemCl.h"
#include "pendlor/foundation/UnitTavoLanguage.h"

namespace pendlor::analyzer {

class TTavoB47;
class TTavoFAB47;

using TB47FlashESectNo = uint8_t; // 0..10

// Sector bounds; false for a number outside 0..10.
bool B47FlashESectRange(int sectNo, uint32_t& start, uint32_t& end);
// 1 Cantu platform, 2 firmware parameters, 3 storage, 4 application; 0 for sectors 7..10 and for
// a platform version outside 2.xx..6.xx.
uint8_t B47FlashESectKind(const foundation::TVersion2Byte& cantuVer, int sectNo);
// The two flash components a HEX file is read with: 0x00000..0x0DFFF and 0x10000..0x3FFFF.
TB47MemComponents InitB47MemComponents();

// The bits 16..23, 8..15 and 0..7 as two hexadecimal digits each, blank-separated.
std::u16string ThreeBytesToHexStr(uint32_t value);

// The unit's texts: message 0 and the six sector texts, replaced from the language library file.
foundation::TMsgs& TavoB47ClMsgs();
const std::u16string& TavoB47ClText(int index); // 0..5, empty otherwise
void LoadTavoB47ClLanguageTexts(const std::u16string& languageLibFileName);

std::u16string FlashESectKindText(const foundation::TVersion2Byte& cantuVer, int sectNo);
// The header, LF CR, then LF CR and one line per sector 0..SectCnt - 1; empty for no sector.
std::u16string FlashESectStatesText(const foundation::TVersion2Byte& cantuVer, uint8_t sectCnt,
                                    const TB47FlashESectBoolAr& validFlags);

// Where a link shows its progress; the image stays free of any window system.
class IB47ProgressDisplay {
public:
  virtual ~IB47ProgressDisplay() = default;
  virtual void SetRange(int minimum, int maximum) = 0;
  virtual void SetPosition(int position) = 0;
};

// The owner list of the virtual analyzer's FA objects, keyed by their FA address.
using TTavoFAB47List = TStringObjectList<std::shared_ptr<TTavoFAB47>>;

// Error numbers of the configuration copies and the virtual analyzer.
inline constexpr int32_t B47MemErrNoAnalyzer = -1;
inline constexpr int32_t B47MemErrConfigIncomplete = 1312; // or the image is no valid firmware
inline constexpr int32_t B47MemErrVersionUnreadable = 4867;
inline constexpr int32_t B47MemErrNoElemCombList = 896;
inline constexpr int32_t B47MemErrEvaluationWarnings = 1313;
inline constexpr int32_t B47MemErrVirtualBuild = 1314;

class TTavoB47Mem : public TZentMem {
public:
  TTavoB47Mem();
  ~TTavoB47Mem() override;

  // Takes over every field of another firmware image. The virtual analyzer and its FA list are
  // shared, so the copy never frees what its source still uses.
  void Assign(const TZentMem& source) override;
  // Occupancies, validity, version and path cleared; the virtual analyzer and the link state stay.
  void Clear() override;

  // ---- Sectors ----
  const TB47FlashESectBoolAr& FlashESectOccupancyAr() const { return fFlashESectOccupancies; }
  const TB47FlashESectCardAr& FlashESectByteCntAr() const { return fFlashESectByteCnts; }
  const TB47FlashESectAreaSets& FlashESectAreaSetAr() const { return fFlashESectAreaSets; }
  bool IsValidB47Firmware() const { return fIsValidB47Firmware; }
  bool IsValidTavoCantuModule() const { return fIsValidTavoCantuModule; }
  bool IsValidB47FirmwParamModule() const { return fIsValidB47FirmwParamModule; }
  bool IsValidTavoApplicationModule() const { return fIsValidTavoApplicationModule; }
  const foundation::TVersion2Byte& TavoCantuVer() const { return fTavoCantuVer; }
  const std::u16string& HexFilePath() const { return fHexFilePath; }
  TTavoB47* VirtualTavoB47() const { return fVirtualTavoB47.get(); }
  const TTavoFAB47List* TavoFAList() const { return fTavoFAList.get(); }
  bool Linking() const { return fLinking; }

  // True when the image has at least one flash area; pieces are cut at the sectors' ends and
  // an area starting in no sector is skipped.
  bool DetermineFlashESectOccupancies();
  bool HasFlashEOccupancies() const;
  void SetFlashESectOccupanciesForB47FirmwParamModule();

  // ---- HEX files: each starts from a cleared image; the result is that of the read ----
  bool ReadB47FirmwareFromHexFile(const std::u16string& path, int32_t& validHexRecCnt, int32_t& errorNo,
                                  int32_t& ioErrorNo);
  bool ReadTavoCantuModuleFromHexFile(const std::u16string& path, int32_t& validHexRecCnt, int32_t& errorNo,
                                      int32_t& ioErrorNo);
  bool ReadB47FirmwParamModuleFromHexFile(const std::u16string& path, int32_t& validHexRecCnt, int32_t& errorNo,
                                          int32_t& ioErrorNo);
  bool ReadTavoApplicationModuleFromHexFile(const std::u16string& path, int32_t& validHexRecCnt, int32_t& errorNo,
                                            int32_t& ioErrorNo);
  bool ReadB47FirmwModuleFromHexFile(const std::u16string& path, int32_t& validHexRecCnt, int32_t& errorNo,
                                     int32_t& ioErrorNo);
  // The same from a HEX text already open; the path is only remembered.
  enum TB47ModuleKind : uint8_t { b47mkFirmware, b47mkCantu, b47mkFirmwParams, b47mkApplication, b47mkAny };
  bool ReadB47ModuleFromHexText(TB47ModuleKind kind, const std::u16string& path, THexTextReader& f,
                                int32_t& validHexRecCnt, int32_t& errorNo, int32_t& ioErrorNo);

  // ---- Sector CRC-32 and information data ----
  uint32_t GetB47FlashESectCRC32(int sectNo) const;
  uint32_t CalcB47FlashESectCRC32(int sectNo) const;
  uint32_t CalcAndUpdB47FlashESectCRC32(int sectNo);
  uint32_t CalcB47FirmwParamCRC32() const;
  uint32_t CalcAndUpdB47FirmwParamCRC32();
  bool ExistB47FlashESectCRC32Area(int sectNo) const;
  std::string ReadB47FlashESectInfoDataStr(int sectNo) const;
  bool ReadB47FlashESectInfoData(int sectNo, TB47FlashESectInfoData& infoData) const;
  bool ReadB47FirmwParamInfoData(TB47FlashESectInfoData& infoData) const;
  bool B47FlashESectInfoDataValid(int sectNo) const;
  bool ReadTavoCantuVer(int flashESectNo, foundation::TVersion2Byte& tavoCantuVer) const;
  bool ReadTavoCantuVer(foundation::TVersion2Byte& tavoCantuVer) const;

  // ---- Linking ----
  void InitB47FirmwareLinking(const foundation::TVersion2Byte& tavoCantuVer);
  void TransferFlashESectAreaSets(int sectNo, TZentMem& dest, uint32_t& transferedByteCnt) const;
  // Sectors 0, 2, 3 and 4 from the platform module, 1 from the parameter module, 5 and 6 from
  // the application module; ProcessMessages runs after each sector.
  bool LinkCompleteB47Firmware(const TTavoB47Mem& cantuMem, const TTavoB47Mem& confiMem,
                               const TTavoB47Mem& appliMem, IB47ProgressDisplay* progress,
                               const std::function<void()>& processMessages, uint32_t& cantuSize,
                               uint32_t& confiSize, uint32_t& appliSize);

  // ---- Firmware names ----
  std::string GetB47FirmwName() const;
  std::string GetB47FirmwName2() const;
  std::string GetB47InhFirmwName() const;
  bool IsNonModular() const;
  bool B47FirmwNameAreaAvailable() const;
  bool B47FirmwName2AreaAvailable() const;
  bool WriteB47FirmwName(std::string_view name);
  bool WriteB47FirmwName2(std::string_view name);
  bool ClearB47FirmwName2();
  uint32_t CalcB47FirmwNameAreaCRC32() const;
  uint32_t CalcB47FirmwName2AreaCRC32() const;
  uint32_t CalcAndUpdB47FirmwNameAreaCRC32();
  uint32_t CalcAndUpdB47FirmwName2AreaCRC32();
  uint32_t GetB47FirmwNameAreaCRC32() const;
  uint32_t GetB47FirmwName2AreaCRC32() const;

  // ---- Device-immanent data ----
  std::string ReadB47diConfDataSection(TB47diConfDataSectIdx sectIdx, TB47diConfDataStructVerIdx structVerIdx) const;
  bool ReadB47diConfData(TB47diConfData& data) const;
  std::string ReadB47diConfDataStr() const;
  bool WriteB47diConfDataSection(TB47diConfDataSectIdx sectIdx, TB47diConfDataStructVerIdx structVerIdx,
                                 std::string_view bytes);
  // Writes the record in the image's own layout; stops at the first section that fails.
  bool PreserveB47diConfData(const TB47diConfData& data);
  // Puts the device-immanent block and sector 0's information data first in sector 0's areas.
  bool PrioritizeB47diConfData();

  // ---- Class of the analyzer in the image ----
  bool ImageReadFromB47FirmwareFile() const;
  bool ReadB47Class(TB47Classes& b47Class) const;
  TB47Classes GetB47Class() const;
  bool ReadB47CFlag(bool& flag) const;
  bool GetB47CFlag() const;
  bool GetB47LoggerFlag() const;
  bool GetB47MIRTELFlag() const;
  bool GetB47SwitchOutputsFlag() const;

  // ---- Copy between image and analyzer; the virtual analyzer ----
  bool B47ConfigCopiedFromTavoB47(const TTavoB47* tavoB47, int32_t& errorNo);
  bool B47ConfigCopiedToTavoB47(TTavoB47* tavoB47, int32_t& errorNo) const;
  bool CreateVirtualTavoB47(int32_t& errorNo);
  void DestroyVirtualTavoB47();

  // ---- Single firmware parameters ----
  uint8_t GetB47ComProtId() const;
  TB47ComProts GetB47ComProt() const;
  bool ReadB47ComProt(TB47ComProts& prot) const;
  uint32_t GetB47ASC0BaudRate() const;
  bool ReadB47ASC0BaudRate(uint32_t& value) const;
  bool WriteB47ASC0BaudRate(uint32_t value);
  uint8_t GetB47ASC0HalfDuplexByte() const;
  bool GetB47ASC0HalfDuplexFlag() const;
  bool ReadB47ASC0HalfDuplexFlag(bool& flag) const;
  bool WriteB47ASC0HalfDuplexFlag(bool flag);
  uint16_t GetB47ASC0SendDelay() const;
  bool ReadB47ASC0SendDelay(uint16_t& value) const;
  bool WriteB47ASC0SendDelay(uint16_t value);
  uint32_t GetB47SSCBaudRate() const;
  uint8_t GetB47FACnt() const;
  bool ReadB47FACnt(uint8_t& value) const;
  bool WriteB47FACnt(uint8_t value);
  uint8_t GetB47SenCnt() const;
  bool ReadB47SenCnt(uint8_t& value) const;
  bool WriteB47SenCnt(uint8_t value);
  uint16_t GetB47ElemCnt() const;
  bool WriteB47ElemCnt(uint16_t value);
  uint8_t GetB47SenTypeCnt() const;
  bool ReadB47SenTypeCnt(uint8_t& value) const;
  uint16_t GetB47CANBaudRate() const;
  bool ReadB47CANBaudRate(uint16_t& value) const;
  bool WriteB47CANBaudRate(uint16_t value);
  uint16_t GetB47TavoAddress() const;
  bool ReadB47TavoAddress(uint16_t& value) const;
  bool WriteB47TavoAddress(uint16_t value);

  foundation::TVersion2Byte GetB47FirmwParamStructVer() const;
  bool ReadB47FirmwParamStructVer(foundation::TVersion2Byte& ver) const;
  foundation::TVersion2Byte ReadB47FirmwParamStructVer() const;
  bool ReadB47FirmwParamStructVerNo(uint16_t& verNo) const;

  // Items: an index outside its range reads a zero record and is not written.
  TFunctionAreaROM_ GetB47FunctionAreaROMItem(int idx) const;
  bool ReadB47FunctionAreaROMItem(int idx, TFunctionAreaROM_& item) const;
  bool WriteB47FunctionAreaROMItem(int idx, const TFunctionAreaROM_& item);
  bool B47FunctionAreaROMItemOccupied(int idx) const;
  TSensorConfigROM_ GetB47SensorConfigROMItem(int idx) const;
  bool ReadB47SensorConfigROMItem(int idx, TSensorConfigROM_& item) const;
  bool WriteB47SensorConfigROMItem(int idx, const TSensorConfigROM_& item);
  bool B47SensorConfigROMItemOccupied(int idx) const;
  TCycleTableROM_ GetB47CycleTableROMItem(int idx) const;
  bool ReadB47CycleTableROMItem(int idx, TCycleTableROM_& item) const;
  bool B47CycleTableROMItemOccupied(int idx) const;
  TSensorTypeROM_ GetB47SensorTypeROMItem(int idx) const;
  bool ReadB47SensorTypeROMItem(int idx, TSensorTypeROM_& item) const;
  TExtFunctAreaROM_ GetB47ExtFunctAreaROMItem(int idx) const;
  bool ReadB47ExtFunctAreaROMItem(int idx, TExtFunctAreaROM_& item) const;
  bool WriteB47ExtFunctAreaROMItem(int idx, const TExtFunctAreaROM_& item);

  TOBC_Data_ROM_Type GetB47OBCData() const;
  bool WriteB47OBCData(const TOBC_Data_ROM_Type& data);
  TLogger_Config_ROM_Type GetB47LoggerIntv() const;
  bool WriteB47LoggerIntv(const TLogger_Config_ROM_Type& data);
  TConfigurationMirtelROM GetB47MIRTELParams() const;
  bool WriteB47MIRTELParams(const TConfigurationMirtelROM& data);
  THeightClassesROM GetB47HeightClassParams() const;
  bool ReadB47HeightClassParams(THeightClassesROM& data) const;
  bool WriteB47HeightClassParams(const THeightClassesROM& data);

  // ---- Derived values ----
  uint8_t GetMaxB47FACnt() const;
  uint8_t GetMaxB47SenCnt() const;
  uint16_t GetMaxB47ElemCnt() const;
  TB47FAElemCnts GetFAElemCnts() const;
  bool GetFACntParams(uint8_t faCnt, uint8_t& senCnt, uint16_t& elemCnt) const;
  bool Tavo4ProductLineAssignValid(TTavo4ProductLines& productLine) const;
  bool HeightClassificationFlagsValid(bool& heightClassificationUsed) const;
  bool NextUniqueFAAddr() const { return false; }
  uint32_t NextUniqueSenAddr() const { return 0; }

  // ---- Names and dates ----
  std::string ReadTavoCantuModulePJTName() const;
  bool TAVOCantuModulePJTNameStorable() const;
  bool WriteTAVOCantuModulePJTName(std::string_view name);
  bool UpdateTAVOCantuModulePJTName(std::string_view name);
  std::string ReadB47FirmwParamModuleName() const;
  bool WriteB47FirmwParamSignature(std::string_view signature);
  bool WriteB47FirmwParamDateTime(std::string_view dateStr, std::string_view timeStr);
  bool WriteB47FirmwParamModuleName(std::string_view name);
  bool UpdateB47FirmwParamSignature(std::string_view signature);
  bool UpdateB47FirmwParamModuleName(std::string_view name);
  bool UpdateB47FirmwParamDateTime();
  // The parameter sector to the log, 32 bytes a line, with the Mirtel secrets zeroed.
  void WriteB47FirmwParamsToZentLog(const TZentLogProc& log) const;

  // ---- Defaults ----
  bool ResetASC0BaudRateToDefault();
  bool ResetASC0HalfDuplexToDefault();
  bool ResetASC0SendDelayToDefault();
  bool ResetCANBaudRateToDefault();
  bool ResetTavoAddressToDefault();
  bool ResetHeightClassParamsToDefault();
  bool ResetFunctionAreaParamsToDefault();
  bool ResetExtFunctAreaParamsToDefault();
  bool ResetB47FirmwParamsToDefaults();
  bool AssignSourceAndResetB47FirmwParamsToDefaults(const TTavoB47Mem* source);
  bool AssignSourceAndResetB47FirmwParamsToDefaults(const TTavoB47* source);

private:
  // Bytes of a range when it is present, else empty.
  std::string PresentBytes(uint32_t addr, uint32_t size) const;
  template <typename T>
  bool ReadRecord(uint32_t addr, T& value) const;
  template <typename T>
  bool WriteParamRecord(uint32_t addr, const T& value, bool updateCrc = true);
  bool WriteTextField(uint32_t addr, uint32_t size, std::string_view text, size_t maxLen);
  bool ReadB47diConfDataStructVer(uint16_t& version) const;
  void MaskedParamsImage(TZentMem& dest) const;
  void DetermineModuleValidity(TB47ModuleKind kind);

  TB47FlashESectBoolAr fFlashESectOccupancies{};
  TB47FlashESectCardAr fFlashESectByteCnts{};
  TB47FlashESectAreaSets fFlashESectAreaSets{};
  bool fIsValidB47Firmware = false;
  bool fIsValidTavoCantuModule = false;
  bool fIsValidB47FirmwParamModule = false;
  bool fIsValidTavoApplicationModule = false;
  foundation::TVersion2Byte fTavoCantuVer{};
  std::u16string fHexFilePath;
  std::shared_ptr<TTavoB47> fVirtualTavoB47;
  std::shared_ptr<TTavoFAB47List> fTavoFAList;
  bool fLinking = false;
};

} // namespace pendlor::analyzer

namespace pendlor::analyzer {

// The analyzer's log lines: its description and inherited firmware name, the firmware file it
// was loaded from, the last parameter change, the parameter dump and the runlevel.
void AddAnaInfoToZentLog(const TTavoB47& tavoB47, const TZentLogProc& log);
// The parameter sector of the analyzer's configuration, through a temporary image, with the
// Mirtel secrets zeroed; "Not available" without a complete configuration.
void WriteB47FirmwParamsToZentLog(const TTavoB47& tavoB47, const TZentLogProc& log);

} // namespace pendlor::analyzer
