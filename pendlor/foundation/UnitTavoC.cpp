/*
 * Prepares count data records, finds free numbers for signal files and packs events into a kind
 * and a short string. A signal file name joins faNo, padded to two digits, with a five-digit
 * number. The search lists the folder once, marks the numbers in use and walks upwards from the
 * highest, starting again at 1 after 99999. The folder listing is passed in as a function, so the
 * search itself never touches the disk; the shorter overloads supply ListFolderFiles. No state is
 * kept between calls, so a number is not reserved until its file exists.
 */
#include "pendlor/foundation/UnitTavoC.h"

#include <algorithm>
#include <filesystem>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

namespace {

// The largest number with five digits; it also sets the size of the table of taken numbers.
constexpr int32_t HighestSignalFileNumber = 99999;

void InitTavo5CountData(const TTavo5CountCategories& cats, TTavo5CountData& data, bool valid) {
  // The cap keeps the loop within Tavo5CountCatNoHigh. Both lists count from 1, so slot 0 and the
  // slots above count keep their old content.
  const int count = std::min<int>(cats.CountCategoryCnt, Tavo5CountCatNoHigh);
  for (int i = 1; i <= count; ++i) {
    data.CountDataCatValList[i] = valid;
    data.CountDataCatList[i] = {cats.CountCategoryList[i].Category_Id, 0, 0};
  }
  data.CountDataCatCnt = static_cast<uint8_t>(count);
}

bool EndsWithText(std::u16string_view name, std::u16string_view tail) {
  // The length test comes first, as the start position would otherwise wrap below zero.
  return name.size() >= tail.size() && SameText(name.substr(name.size() - tail.size()), tail);
}

// The last five characters of a name without extension as a decimal number; 0 when they are
// none or negative.
int32_t SignalFileNumber(const std::u16string& name) {
  // "0300042.UFF" gives "00042" and so 42. A "$" is turned down before the conversion, so "$001F"
  // counts as 0.
  const std::u16string digits = CopyRight(FileNameWithoutExt(name), 5);
  if (digits.find(u'$') != std::u16string::npos) return 0;
  return std::max(StrToIntDef(digits, 0), 0);
}

} // namespace

void InitTavo5CountDataCat(TTavo5CountDataCat& cat) { cat = {255, 0, 0}; }

void InitTavo5CountDataValid(const TTavo5CountCategories& cats, TTavo5CountData& data) {
  InitTavo5CountData(cats, data, true);
}

void InitTavo5CountDataInvalid(const TTavo5CountCategories& cats, TTavo5CountData& data) {
  InitTavo5CountData(cats, data, false);
}

// faNo 3 and number 42 give "0300042", and number -7 gives "03-00007". The 64-bit magnitude lets
// even the lowest int32_t be negated.
std::u16string SignalFileBaseName(uint16_t faNo, int32_t number) {
  // As "%2.2d%5.5d": the sign goes before the zeros.
  const int64_t magnitude = number < 0 ? -int64_t{number} : int64_t{number};
  return PadLeftWithZeros(IntToStr(faNo), 2) + (number < 0 ? u"-" : u"") + PadLeftWithZeros(IntToStr(magnitude), 5);
}

std::vector<std::u16string> ListFolderFiles(const std::u16string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::u16string> names;
  std::string path = zent::platform::toUtf8(dir);
  // Lets a path written with backslashes work where only the slash separates folders.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code error;
  // A folder that cannot be opened gives an empty list. An entry whose type cannot be read is
  // skipped, since increment resets the error before it is tested; a failing increment ends the
  // list with the names found so far.
  for (fs::directory_iterator it(path.empty() ? "." : path, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) names.push_back(zent::platform::fromUtf8(it->path().filename().string()));
  return names;
}

TNextSignalFileName GetNextSignalFileName(const std::u16string& dir, const std::u16string& ext, uint16_t faNo) {
  TNextSignalFileName next;
  next.Found = GetNextSignalFileName(dir, ext, faNo, next.FileName, next.NumberStr);
  return next;
}

bool GetNextSignalFileName(const std::u16string& dir, const std::u16string& ext, uint16_t faNo, std::u16string& fileName,
                           std::u16string& numberStr) {
  return GetNextSignalFileName(dir, ext, faNo, fileName, numberStr, ListFolderFiles);
}

// Only files with ext decide where the search starts, but both extensions block a number. With
// faNo 3, ext ".UFF" and the files "0300007.UFF" and "0300008.SIG" it starts at 8, finds it taken
// and returns "0300009" and "00009". On false both strings are empty.
bool GetNextSignalFileName(const std::u16string& dir, const std::u16string& ext, uint16_t faNo, std::u16string& fileName,
                           std::u16string& numberStr, const TFolderListing& listing) {
  fileName.clear();
  numberStr.clear();
  const std::u16string prefix = PadLeftWithZeros(IntToStr(faNo), 2);
  int32_t highest = 0;
  // The numbers whose name exists with ".UFF" or ".SIG", in any case.
  std::vector<bool> taken(HighestSignalFileNumber + 1, false);
  for (const auto& name : listing(dir)) {
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::u16string fileExt = UpperCase(ExtractFileExt(name));
    if (fileExt != UffFileExt && fileExt != SigFileExt) continue;
    if (EndsWithText(name, ext)) highest = std::max(highest, SignalFileNumber(name));
    // Both accepted extensions have four characters and the prefix consists of digits, so the
    // length cannot fall below zero. Names without exactly five digits in between mark nothing.
    const std::u16string_view digits = std::u16string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.size() == 5 && std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      taken[static_cast<size_t>(StrToIntDef(digits, 0))] = true;
  }
  int32_t number = highest >= HighestSignalFileNumber ? 1 : highest + 1;
  // Tries each number from 1 to 99999 once, so gaps below the highest are filled after the wrap;
  // false means that all are taken.
  for (int32_t tried = 0; tried < HighestSignalFileNumber; ++tried) {
    if (!taken[static_cast<size_t>(number)]) {
      fileName = SignalFileBaseName(faNo, number);
      numberStr = CopyFrom(fileName, static_cast<int>(prefix.size()) + 1);
      return true;
    }
    number = number >= HighestSignalFileNumber ? 1 : number + 1;
  }
  return false;
}

void DoorStatusEventStr(uint8_t status, uint8_t& kind, std::u16string& text) {
  kind = 1;
  // The status becomes a character code, not a digit. Status 0 gives one null character, so
  // readers must go by the string's length.
  text = std::u16string(1, status);
}

void CountDataStatusEventStr(uint8_t status, uint8_t& kind, std::u16string& text) {
  kind = 2;
  text = std::u16string(1, status);
}

void CountResultEventStr(uint8_t status, const THCCountValues& values, uint8_t& kind, std::u16string& text) {
  kind = 3;
  // Seven codes, with the low byte of each count first: a Boarding of 300 is stored as 44 and then
  // 1.
  const uint8_t codes[] = {status,
                           values.HeightClassLower,
                           values.HeightClassUpper,
                           static_cast<uint8_t>(values.Boarding & 0xFF),
                           static_cast<uint8_t>(values.Boarding >> 8),
                           static_cast<uint8_t>(values.Alighting & 0xFF),
                           static_cast<uint8_t>(values.Alighting >> 8)};
  text.assign(std::begin(codes), std::end(codes));
}

void SenTemperatureEventStr(uint8_t senIdx, uint8_t tempValue, uint8_t& kind, std::u16string& text) {
  kind = 4;
  // Unlike the other events, this one carries readable hexadecimal text, with the sensor index
  // before the value.
  text = ByteToHex(senIdx) + u" " + ByteToHex(tempValue);
}

} // namespace pendlor::foundation
