/*
 * Holds a test ride's data and turns it into texts, with door values and the category checked on
 * the way in so that the getters can rely on them. Texts from a loaded protocol are parsed,
 * brought to millimetres and sent through the same setters as other values. Door types, entries
 * and categories are matched against fixed English keys, and small tables lead from a key to the
 * position of its translatable message. Sensors and doors count from 1; numbers out of range are
 * ignored when writing and give empty values when reading.
 */
#include "pendlor/windows/MetadataModel.h"

#include <cmath>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

// The order matters: the constructor adds the texts in this order and the key tables below refer
// to them by position, counted from 0. "Inward opening" is 10, "Door 1:" is 17 and "Revolving" is
// 33. A text inserted in the middle would shift the numbers after it, so a new one belongs at the
// end, with MetadataMsgCount raised.
const std::array<const char16_t*, MetadataMsgCount> MetadataMsgTexts = {
    u"Select directory",
    u"Please fill in field \"Customer/Project\".",
    u"Please fill in field \"Location/Route\".",
    u"Please fill in field \"Vehicle type\".",
    u"Please fill in field \"Manufacturer\".",
    u"Please fill in field \"Number plate\".",
    u"Please fill in field \"Analyzer product name\".",
    u"Please fill in field \"Device no.\".",
    u"Please fill in field \"Firmware\".",
    u"Please fill in field \"User\".",
    u"Inward opening", u"Outward opening", u"Sliding", u"Outward sliding", u"Push-To-Open", u"Manual", u"Passage",
    u"Door 1:", u"Door 2:", u"Door 3:", u"Door 4:", u"Door 5:", u"Door 6:", u"Door 7:", u"Door 8:",
    u"Door 9:", u"Door 10:", u"Door 11:", u"Door 12:", u"Door 13:", u"Door 14:", u"Door 15:", u"Door 16:",
    u"Revolving",
    u"Bus", u"Train", u"Streetcar", u"Subway", u"Building",
    u"Low floor", u"High floor",
    u"Please select from list \"Vehicle category\".",
};

namespace {

// Pairs the English key, which is compared, with the position of its message, whose text may be
// translated.
struct KeyText {
  const char16_t* Key;
  int Msg;
};
// "Revolving" jumps to 33 because 17 to 32 are the sixteen door labels.
constexpr std::array<KeyText, 8> DoorTypes{{{u"Inward opening", 10}, {u"Outward opening", 11}, {u"Sliding", 12},
                                            {u"Outward sliding", 13}, {u"Push-To-Open", 14}, {u"Manual", 15},
                                            {u"Passage", 16}, {u"Revolving", 33}}};
constexpr std::array<KeyText, 2> DoorEntries{{{u"Low floor", 39}, {u"High floor", 40}}};
constexpr std::array<KeyText, 5> VehicleCategories{
    {{u"Bus", 34}, {u"Train", 35}, {u"Streetcar", 36}, {u"Subway", 37}, {u"Building", 38}}};

// Gives the row in the table, not the message number: "Sliding" is row 2 of DoorTypes, and that
// row's Msg is 12. The comparison is exact, and -1 means no match, as for an empty text.
template <size_t N>
int FindKey(const std::array<KeyText, N>& keys, std::u16string_view text) {
  for (size_t i = 0; i < N; ++i)
    if (text == keys[i].Key) return static_cast<int>(i);
  return -1;
}

bool StrToWordIn(std::u16string_view text, uint16_t lo, uint16_t hi, uint16_t& value) {
  value = 0;
  // Parsing into a local keeps whatever a failed attempt leaves there away from the caller, who
  // then sees 0.
  uint16_t w = 0;
  if (!TryStrToWordRange(text, lo, hi, w)) return false;
  value = w;
  return true;
}

// The valid ranges here all start above 0, so an unset value of 0 becomes an empty text.
std::u16string NumberIfValid(bool valid, int32_t value) { return valid ? IntToStr(value) : std::u16string(); }

} // namespace

// The Mm checks take millimetres and the plain ones centimetres, with limits that match by a
// factor of 10: 50 to 250 cm is 500 to 2500 mm. The StrTo functions below repeat these limits, so
// both places must change together.
bool IsValidDoorWidthMm(int32_t w) { return w >= 500 && w <= 2500; }
bool IsValidDoorHeightMm(int32_t h) { return h >= 1500 && h <= 2500; }
bool IsValidDoorWidth(int32_t w) { return w >= 50 && w <= 250; }
bool IsValidDoorHeight(int32_t h) { return h >= 150 && h <= 250; }
bool IsValidVehDoorNo(int32_t n) { return n >= 1 && n <= 32; }

bool StrToDoorWidthMm(std::u16string_view text, uint16_t& value) { return StrToWordIn(text, 500, 2500, value); }
bool StrToDoorHeightMm(std::u16string_view text, uint16_t& value) { return StrToWordIn(text, 1500, 2500, value); }
bool StrToDoorWidth(std::u16string_view text, uint16_t& value) { return StrToWordIn(text, 50, 250, value); }
bool StrToDoorHeight(std::u16string_view text, uint16_t& value) { return StrToWordIn(text, 150, 250, value); }
bool StrToVehDoorNo(std::u16string_view text, uint8_t& value) {
  value = 0;
  uint8_t b = 0;
  if (!TryStrToByteRange(text, 1, 32, b)) return false;
  value = b;
  return true;
}

std::u16string DoorWidthMmToStr(int32_t w) { return NumberIfValid(IsValidDoorWidthMm(w), w); }
std::u16string DoorHeightMmToStr(int32_t h) { return NumberIfValid(IsValidDoorHeightMm(h), h); }
std::u16string DoorWidthToStr(int32_t w) { return NumberIfValid(IsValidDoorWidth(w), w); }
std::u16string DoorHeightToStr(int32_t h) { return NumberIfValid(IsValidDoorHeight(h), h); }
std::u16string VehDoorNoToStr(int32_t n) { return NumberIfValid(IsValidVehDoorNo(n), n); }
bool IsValidDoorTypeStr(std::u16string_view text) { return FindKey(DoorTypes, text) >= 0; }
bool IsValidDoorEntryStr(std::u16string_view text) { return FindKey(DoorEntries, text) >= 0; }

TMetadataModel::TMetadataModel() {
  for (const char16_t* text : MetadataMsgTexts) fMsgs.Add(text);
}

std::u16string TMetadataModel::VehicleCategoryStr() const {
  return fVehicleCategoryIndex < 0 ? std::u16string() : VehicleCategories[fVehicleCategoryIndex].Key;
}

void TMetadataModel::SetVehicleCategoryStr(std::u16string_view value) {
  fVehicleCategoryIndex = FindKey(VehicleCategories, value);
}

std::u16string TMetadataModel::VehicleCategoryStrCsv() const {
  // The index selects the row and the row the message: "Streetcar" is index 2 and fetches message
  // 36.
  return fVehicleCategoryIndex < 0 ? std::u16string() : fMsgs.GetMsg(VehicleCategories[fVehicleCategoryIndex].Msg);
}

std::u16string TMetadataModel::Location() const {
  // An empty field keeps its separator, so each field holds its place. The category goes in as its
  // English key and does not change with the language.
  return EditLocation + u"|" + EditCustomer + u"|" + VehicleCategoryStr() + u"|" + EditVehicleType + u"|" +
         EditVehicleManufacturer + u"|" + EditNumberPlate;
}

std::u16string TMetadataModel::UffRootDDir() const {
  // The empty test must come first, since back() needs a character. An empty root gives "/".
  if (!EditRootDirectory.empty() && IsPathDelimiter(EditRootDirectory.back())) return EditRootDirectory;
  return EditRootDirectory + u"/";
}

// A root made only of delimiters is stored empty, and UffRootDDir gives it back as "/".
void TMetadataModel::SetUffRootDDir(std::u16string_view value) {
  while (!value.empty() && IsPathDelimiter(value.back())) value.remove_suffix(1);
  EditRootDirectory = std::u16string(value);
}

std::u16string TMetadataModel::UffDDir() const {
  std::u16string datePart, timePart;
  // The clock is read on each call, so a caller that needs the same folder again must keep the
  // result.
  NowFileStampParts(datePart, timePart);
  const std::u16string type = ReplaceFileNameChars(EditVehicleType);
  std::u16string root = EditRootDirectory;
  while (!root.empty() && IsPathDelimiter(root.back())) root.pop_back();
  // Only the edits' texts have their characters replaced; the root's own delimiters must survive.
  // Root "/rides/", type "T1", location "North" and customer "C1" give
  // "/rides/date_time_T1/North_C1_T1/".
  return root + u"/" + datePart + u"_" + timePart + u"_" + type + u"/" + ReplaceFileNameChars(EditLocation) + u"_" +
         ReplaceFileNameChars(EditCustomer) + u"_" + type + u"/";
}

void TMetadataModel::SetSenCount(uint8_t count) {
  // Lowering the count hides the records above it without clearing them, and raising it again
  // shows them; ClearSensors empties them.
  fSenCount = count > MaxMetadataSensors ? MaxMetadataSensors : count;
}

uint8_t TMetadataModel::GetSenFANo(int n) const { return n >= 1 && n <= fSenCount ? fSenInfoRecs[n].FANo : 0; }

void TMetadataModel::SetSenFANo(int n, uint8_t faNo) {
  // The count must be set first: while it is 0, as after construction or ClearSensors, a write is
  // dropped silently.
  if (n >= 1 && n <= fSenCount) fSenInfoRecs[n].FANo = faNo;
}

std::u16string TMetadataModel::GetSenInfo(int n) const {
  return n >= 1 && n <= fSenCount ? fSenInfoRecs[n].SenInfo : std::u16string();
}

void TMetadataModel::SetSenInfo(int n, std::u16string_view text) {
  if (n >= 1 && n <= fSenCount) fSenInfoRecs[n].SenInfo = std::u16string(text);
}

void TMetadataModel::ClearSensors() {
  fSenInfoRecs = {};
  fSenCount = 0;
}

const TFADataRec& TMetadataModel::FAData(int faNo) const {
  // Static because a reference is returned: the empty record has to outlive the call.
  static const TFADataRec none;
  // The limit is the fixed 16, not fFACount, so door values can be stored before the count is set.
  return ValidFA(faNo) ? fFADataRecs[faNo] : none;
}

void TMetadataModel::SetDoorWidthMm(int faNo, int32_t mm) {
  // An invalid width replaces the old one with 0. The range is checked before the narrowing cast,
  // which would turn 66036 into 500.
  if (ValidFA(faNo)) fFADataRecs[faNo].DoorWidthMm = IsValidDoorWidthMm(mm) ? static_cast<uint16_t>(mm) : 0;
}

void TMetadataModel::SetDoorHeightMm(int faNo, int32_t mm) {
  if (ValidFA(faNo)) fFADataRecs[faNo].DoorHeightMm = IsValidDoorHeightMm(mm) ? static_cast<uint16_t>(mm) : 0;
}

void TMetadataModel::SetVehDoorNo(int faNo, int32_t n) {
  if (ValidFA(faNo)) fFADataRecs[faNo].VehDoorNo = IsValidVehDoorNo(n) ? static_cast<uint8_t>(n) : 0;
}

void TMetadataModel::SetDoorTypeStr(int faNo, std::u16string_view text) {
  if (ValidFA(faNo)) fFADataRecs[faNo].DoorTypeStr = IsValidDoorTypeStr(text) ? std::u16string(text) : u"";
}

void TMetadataModel::SetDoorEntryStr(int faNo, std::u16string_view text) {
  if (ValidFA(faNo)) fFADataRecs[faNo].DoorEntryStr = IsValidDoorEntryStr(text) ? std::u16string(text) : u"";
}

void TMetadataModel::SetDoorReadOnly(int faNo, bool widthReadOnly, bool heightReadOnly) {
  if (!ValidFA(faNo)) return;
  // The flags are only stored: SetDoorWidthMm and SetDoorHeightMm write regardless of them.
  fFADataRecs[faNo].DoorWidthMmReadOnly = widthReadOnly;
  fFADataRecs[faNo].DoorHeightMmReadOnly = heightReadOnly;
}

// Clears the read-only flags too, but leaves fFACount as it is.
void TMetadataModel::ClearFAData() { fFADataRecs = {}; }

void TMetadataModel::SetVehDoorNoOffline(int faNo, std::u16string_view text) {
  uint8_t n = 0;
  // The result can be ignored, because a failed parse leaves n at 0, which is stored as no number.
  StrToVehDoorNo(text, n);
  SetVehDoorNo(faNo, n);
}

void TMetadataModel::SetDoorWidthMmOffline(int faNo, std::u16string_view mmText, std::u16string_view cmText) {
  uint16_t value = 0;
  // The centimetre text is tried only when the millimetre text fails. With "" and "90" the first
  // sets 0, the second gives 90, and 900 is stored. The top value, 250 times 10, still passes the
  // setter's limit of 2500.
  if (!StrToDoorWidthMm(mmText, value) && StrToDoorWidth(cmText, value)) value = static_cast<uint16_t>(value * 10);
  SetDoorWidthMm(faNo, value);
}

void TMetadataModel::SetDoorHeightMmOffline(int faNo, std::u16string_view mmText, std::u16string_view cmText) {
  uint16_t value = 0;
  // A millimetre text of "200" is below 1500 and falls through; "200" as centimetres then gives
  // 2000.
  if (!StrToDoorHeightMm(mmText, value) && StrToDoorHeight(cmText, value)) value = static_cast<uint16_t>(value * 10);
  SetDoorHeightMm(faNo, value);
}

std::u16string TMetadataModel::DoorTypeStrPlr(int faNo) const {
  const std::u16string& s = FAData(faNo).DoorTypeStr;
  // Also the answer for a door number outside 1 to 16, and not translated, unlike the Csv form.
  return s.empty() ? u"Unknown" : s;
}

std::u16string TMetadataModel::DoorEntryStrPlr(int faNo) const {
  const std::u16string& s = FAData(faNo).DoorEntryStr;
  return s.empty() ? u"Unknown" : s;
}

std::u16string TMetadataModel::DoorTypeStrCsv(int faNo) const {
  const int i = FindKey(DoorTypes, FAData(faNo).DoorTypeStr);
  // The setter stores just known keys or an empty text, so -1 comes from an empty one and must not
  // index the table. "Manual" is row 5 and fetches message 15.
  return FAData(faNo).DoorTypeStr.empty() || i < 0 ? std::u16string() : fMsgs.GetMsg(DoorTypes[i].Msg);
}

std::u16string TMetadataModel::DoorEntryStrCsv(int faNo) const {
  const int i = FindKey(DoorEntries, FAData(faNo).DoorEntryStr);
  return FAData(faNo).DoorEntryStr.empty() || i < 0 ? std::u16string() : fMsgs.GetMsg(DoorEntries[i].Msg);
}

} // namespace pendlor::windows
