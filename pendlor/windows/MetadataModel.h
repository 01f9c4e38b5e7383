#pragma once

// What describes a test ride, without its window: the edits' texts, the vehicle category,
// the sensor list and the per-door values of up to 16 function areas, with their checks and
// conversions and the texts the protocol file and the report take from them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/UnitTavoLanguage.h"

namespace pendlor::windows {

inline constexpr int MetadataMsgCount = 42;
inline constexpr int MaxMetadataSensors = 32;
inline constexpr int MaxMetadataFAs = 16;

extern const std::array<const char16_t*, MetadataMsgCount> MetadataMsgTexts;

struct TSenInfoRec {
  uint8_t FANo = 0;
  std::u16string SenInfo;
};

struct TFADataRec {
  std::u16string DoorTypeStr;
  uint16_t DoorWidthMm = 0;
  bool DoorWidthMmReadOnly = false;
  uint16_t DoorHeightMm = 0;
  bool DoorHeightMmReadOnly = false;
  uint8_t VehDoorNo = 0;
  std::u16string DoorEntryStr;
};

// ---- Checks and conversions (no side effects) ----------------------------------------------
bool IsValidDoorWidthMm(int32_t w);
bool IsValidDoorHeightMm(int32_t h);
bool IsValidDoorWidth(int32_t w);
bool IsValidDoorHeight(int32_t h);
bool IsValidVehDoorNo(int32_t n);
// Each sets value to 0 and then, when the text is a whole number within the limits, to it.
bool StrToDoorWidthMm(std::u16string_view text, uint16_t& value);
bool StrToDoorHeightMm(std::u16string_view text, uint16_t& value);
bool StrToDoorWidth(std::u16string_view text, uint16_t& value);
bool StrToDoorHeight(std::u16string_view text, uint16_t& value);
bool StrToVehDoorNo(std::u16string_view text, uint8_t& value);
// The decimal number, or '' when it is not valid.
std::u16string DoorWidthMmToStr(int32_t w);
std::u16string DoorHeightMmToStr(int32_t h);
std::u16string DoorWidthToStr(int32_t w);
std::u16string DoorHeightToStr(int32_t h);
std::u16string VehDoorNoToStr(int32_t n);
bool IsValidDoorTypeStr(std::u16string_view text);
bool IsValidDoorEntryStr(std::u16string_view text);

class TMetadataModel {
public:
  TMetadataModel();

  // The window's messages (translatable); the key texts stay English.
  foundation::TMsgs& Msgs() { return fMsgs; }
  const foundation::TMsgs& Msgs() const { return fMsgs; }

  // The edits' texts.
  std::u16string EditLocation, EditCustomer, EditVehicleType, EditVehicleManufacturer, EditNumberPlate;
  std::u16string EditAnalyzerProdName, EditB47DevNo, EditFirmware, EditUser;
  std::u16string EditRootDirectory;
  std::vector<std::u16string> MemoRemarks;

  // The selected category's key text, '' for none; setting an unknown text (case counts)
  // clears the selection.
  std::u16string VehicleCategoryStr() const;
  void SetVehicleCategoryStr(std::u16string_view value);
  int VehicleCategoryIndex() const { return fVehicleCategoryIndex; }
  // The shown (translated) text of the selected category.
  std::u16string VehicleCategoryStrCsv() const;
  std::u16string Location() const;
  // The root with a trailing "/"; set without one.
  std::u16string UffRootDDir() const;
  void SetUffRootDDir(std::u16string_view value);
  // root/yyyymmdd_hhnnss_type/location_customer_type/ at the clock's now.
  std::u16string UffDDir() const;

  uint8_t SenCount() const { return fSenCount; }
  // At most 32 sensors are kept.
  void SetSenCount(uint8_t count);
  uint8_t FACount() const { return fFACount; }
  void SetFACount(uint8_t count) { fFACount = count > MaxMetadataFAs ? MaxMetadataFAs : count; }
  uint8_t GetSenFANo(int n) const;
  void SetSenFANo(int n, uint8_t faNo);
  std::u16string GetSenInfo(int n) const;
  void SetSenInfo(int n, std::u16string_view text);
  void ClearSensors();

  // Per-door values of FA 1..16; 0 or '' for any other number.
  const TFADataRec& FAData(int faNo) const;
  uint16_t GetDoorWidthMm(int faNo) const { return FAData(faNo).DoorWidthMm; }
  uint16_t GetDoorHeightMm(int faNo) const { return FAData(faNo).DoorHeightMm; }
  uint8_t GetVehDoorNo(int faNo) const { return FAData(faNo).VehDoorNo; }
  // Invalid values are stored as 0 or ''.
  void SetDoorWidthMm(int faNo, int32_t mm);
  void SetDoorHeightMm(int faNo, int32_t mm);
  void SetVehDoorNo(int faNo, int32_t n);
  void SetDoorTypeStr(int faNo, std::u16string_view text);
  void SetDoorEntryStr(int faNo, std::u16string_view text);
  void SetDoorReadOnly(int faNo, bool widthReadOnly, bool heightReadOnly);
  void ClearFAData();

  // What a loaded protocol gives back.
  void SetDoorTypeStrOffline(int faNo, std::u16string_view text) { SetDoorTypeStr(faNo, text); }
  void SetDoorEntryStrOffline(int faNo, std::u16string_view text) { SetDoorEntryStr(faNo, text); }
  void SetVehDoorNoOffline(int faNo, std::u16string_view text);
  // The mm text within the mm limits, else the cm text within the cm limits times 10, else 0.
  void SetDoorWidthMmOffline(int faNo, std::u16string_view mmText, std::u16string_view cmText);
  void SetDoorHeightMmOffline(int faNo, std::u16string_view mmText, std::u16string_view cmText);

  // The key text, "Unknown" for none.
  std::u16string DoorTypeStrPlr(int faNo) const;
  std::u16string DoorEntryStrPlr(int faNo) const;
  // The message text of the key, '' for none.
  std::u16string DoorTypeStrCsv(int faNo) const;
  std::u16string DoorEntryStrCsv(int faNo) const;

private:
  static bool ValidFA(int faNo) { return faNo >= 1 && faNo <= MaxMetadataFAs; }

  foundation::TMsgs fMsgs;
  int fVehicleCategoryIndex = -1;
  uint8_t fSenCount = 0;
  std::array<TSenInfoRec, MaxMetadataSensors + 1> fSenInfoRecs{};
  uint8_t fFACount = 0;
  std::array<TFADataRec, MaxMetadataFAs + 1> fFADataRecs{};
};

} // namespace pendlor::windows
