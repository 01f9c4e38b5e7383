#pragma once

// CAN-TAVO: the frame wrapper that packs message type, receiver class and device address into
// the 29-bit identifier, the text forms of CAN addresses, and the CAN sensors found by a sensor
// search with the rule that gives each of them a unique address.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/comm/UnitZentCAN.h"
#include "pendlor/foundation/UnitZentStrings.h"

namespace pendlor::comm {

// Receiver classes.
inline constexpr uint32_t CanRecClassPC = 0;
inline constexpr uint32_t CanRecClassSensor = 1;
inline constexpr uint32_t CanRecClassAnalyzer = 2;
inline constexpr uint32_t CanRecClassAllSensors = 5;
inline constexpr uint32_t CanRecClassAllAnalyzers = 6;
inline constexpr uint32_t CanRecClassAllDevices = 7;

inline constexpr uint32_t MaxLogCanSenAddr = 31;
inline constexpr uint32_t MinPhysCanSenAddr = 32;
inline constexpr uint32_t MaxPhysCanSenAddr = 0x3FFFF;

// Error numbers of the assign objects' checks.
inline constexpr int32_t CanSenAddrInvalidErrorNo = 1037;
inline constexpr int32_t CanSenEEPParamsInvalidErrorNo = 1042;

bool IsValidLogCanSenAddr(uint32_t addr);
bool IsValidPhysCanSenAddr(uint32_t addr);
// "05 A3 C7": bits 16..18, 8..15 and 0..7 as two hexadecimal digits each.
std::u16string CanAddrToStr(uint32_t addr);
// 5 hexadecimal digits from 32 on, 2 below.
std::u16string CanAddrToHex(uint32_t addr);
std::u16string CanAddrToHexWithPrefix(uint32_t addr);
// The device number of a physical address: "pp_nnnnn", or "PP nnnn" (PP = pp + 16) when bit 18
// is set.
std::u16string CanAddrToDevNoStr(uint32_t addr);

class TCanTavoFrame {
public:
  const TCANFrame& CANFrame() const { return fCANFrame; }
  void SetCANFrame(const TCANFrame& frame) { fCANFrame = frame; }

  // Each write keeps the other two fields and clears bits 29..31.
  uint32_t MsgType() const { return (fCANFrame.Identifier & 0x1FC00000u) >> 22; }
  void SetMsgType(uint32_t value);
  uint32_t RecClass() const { return (fCANFrame.Identifier & 0x00380000u) >> 19; }
  void SetRecClass(uint32_t value);
  uint32_t DevAddr() const { return fCANFrame.Identifier & 0x0007FFFFu; }
  void SetDevAddr(uint32_t value);

  // False, and nothing copied, for a data length above 8.
  [[nodiscard]] bool GetData(uint8_t& dataLen, TCANData& data) const;
  // False, and the frame unchanged, for a length above 8.
  [[nodiscard]] bool SetData(uint8_t dataLen, const TCANData& data);
  // "00400001:02[11,22]": identifier, data length and at most 8 data bytes.
  std::u16string TavoCanMsgStr() const;

  bool HasValidLogAddr() const { return IsValidLogCanSenAddr(DevAddr()); }
  bool HasValidDevAddr() const { return IsValidPhysCanSenAddr(DevAddr()); }
  bool HasValidAddr() const { return HasValidLogAddr() || HasValidDevAddr(); }

private:
  TCANFrame fCANFrame{};
};

enum TLogicalSenAddrAdaptType : uint8_t { lsaatMinimumChange = 0, lsaatAllLogical = 1, lsaatAllPhysical = 2 };
enum TTavoSenEEPTypes : uint8_t { senetunknown = 0, senetM95040_C505CA = 1, senetAT89C51CC03 = 2 };

// One CAN sensor found by a search, from a B47 analyzer's answer or from its own EEPROM. The
// texts are bytes as the sensor holds them.
class TTavoSenB47AssignObject {
public:
  uint32_t Addr() const { return fAddr; }
  void SetAddr(uint32_t value) { fAddr = value; }
  uint32_t PhysAddr() const { return fPhysAddr; }
  void SetPhysAddr(uint32_t value) { fPhysAddr = value; }
  uint32_t NewAddr() const { return fNewAddr; }
  void SetNewAddr(uint32_t value) { fNewAddr = value; }
  bool Assigned() const { return fAssigned; }
  void SetAssigned(bool value) { fAssigned = value; }
  bool BasedOnB47Query() const { return fBasedOnB47Query; }

  TTavoSenEEPTypes SenEEPType() const { return fSenEEPType; }
  uint16_t SenEEPSize() const { return fSenEEPSize; }
  const std::string& SenConfDataVerStr() const { return fSenConfDataVerStr; }
  const std::string& SenShortProdName() const { return fSenShortProdName; }
  const std::string& SenDevNoStr() const { return fSenDevNoStr; }
  const std::string& SenFirmwName() const { return fSenFirmwName; }

  void SetBasedOnB47QueryFlag() { fBasedOnB47Query = true; }
  void ResetDevImmaData();
  void SetSenEEPType(uint8_t type);
  void SetSenEEPSize(uint8_t units); // in units of 128 bytes
  // Trimmed of blanks at both ends, then cut to 4, 16, 8 and 8 bytes.
  void SetSenConfDataVerStr(std::string_view text);
  void SetSenShortProdName(std::string_view text);
  void SetSenDevNoStr(std::string_view text);
  void SetSenFirmwName(std::string_view text);
  // Every field but the B47-query flag.
  void Assign(const TTavoSenB47AssignObject& other);

  bool HasLogicalAddr() const { return IsValidLogCanSenAddr(fAddr); }
  bool HasPhysicalAddr() const { return IsValidPhysCanSenAddr(fAddr); }
  bool HasValidAddr(int32_t& errorNo) const;
  bool HasValidEEPParams(int32_t& errorNo) const;
  // The address, and the EEPROM parameters unless the data came from a B47 query.
  bool Valid(int32_t& errorNo) const;
  bool Valid() const;
  // "short product name, firmware name".
  std::u16string SenInfo() const;

private:
  bool fBasedOnB47Query = false;
  uint32_t fAddr = 0;
  uint32_t fPhysAddr = 0;
  uint32_t fNewAddr = 0;
  bool fAssigned = false;
  TTavoSenEEPTypes fSenEEPType = senetunknown;
  uint16_t fSenEEPSize = 0;
  std::string fSenConfDataVerStr;
  std::string fSenShortProdName;
  std::string fSenDevNoStr;
  std::string fSenFirmwName;
};

// The found sensors, one line each: the line's text names the sensor, its object (not owned)
// holds the sensor's addresses.
class TTavoSenB47CanDevNoList : public foundation::TZentStringList {
public:
  int AddObject(const std::u16string& text, TTavoSenB47AssignObject* object);
  // Null for a line without object or an index outside the list.
  TTavoSenB47AssignObject* Objects(int index) const;
  void Clear();
  void Delete(int index);
  // Sorting keeps each line's object with its line.
  void Sort();
  void SetSorted(bool sorted);
  // True when no two lines are equal (case counts); the list is then sorted. Otherwise the list
  // stays as it is and duplicateStr is the first duplicated text.
  bool StringsInListUnique(std::u16string& duplicateStr);

  uint8_t GetCanSenAddrOccurCnt(uint32_t addr) const;
  bool IsNonUniqueCanSenAddr(uint32_t addr) const { return GetCanSenAddrOccurCnt(addr) > 1; }
  // The lowest logical address that no logically addressed sensor has as its new address; 0
  // when all 31 are taken.
  uint32_t GetLowestAvailLogCanSenAddr() const;
  void DetermineUniqueCanSenAddrs(TLogicalSenAddrAdaptType adaptType);
  // One line per sensor, "text: 0xOLD" and " -> 0xNEW" when the address changes, joined by CR LF.
  std::u16string TavoSenB47CanAddrChangeListStr() const;

private:
  std::vector<TTavoSenB47AssignObject*> fObjects;
};

} // namespace pendlor::comm
