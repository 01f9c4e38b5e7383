#pragma once

// The door and count types shared by the windows, the sensor-library bridge and the analyzer
// code, the numbering of signal files, and the event texts for a function area's signal
// window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pendlor::foundation {

enum TDoorStatus : uint8_t { dsUndefined = 0, dsClosed = 1, dsOpen = 2 };
enum TCountDataStatus : uint8_t { cdsUndefined = 0, cdsNoNewCountResAvail = 1, cdsNewCountResAvail = 2 };

// Ranges: the type and its bounds.
using TTavoSenNo = uint8_t;
inline constexpr TTavoSenNo TTavoSenNoLow = 1, TTavoSenNoHigh = 32;
using TTavoSenIdx = uint8_t;
inline constexpr TTavoSenIdx TTavoSenIdxLow = 0, TTavoSenIdxHigh = 31;
using TTavoFANo = uint8_t;
inline constexpr TTavoFANo TTavoFANoLow = 1, TTavoFANoHigh = 32;
using TTavoSenElemIdx = uint8_t;
inline constexpr TTavoSenElemIdx TTavoSenElemIdxLow = 0, TTavoSenElemIdxHigh = 44;
using Tavo5SenStatusNo = uint8_t;
inline constexpr Tavo5SenStatusNo Tavo5SenStatusNoLow = 1, Tavo5SenStatusNoHigh = 16;
using Tavo5FAStatusNo = uint8_t;
inline constexpr Tavo5FAStatusNo Tavo5FAStatusNoLow = 1, Tavo5FAStatusNoHigh = 8;
using Tavo5CountCatNo = uint8_t;
inline constexpr Tavo5CountCatNo Tavo5CountCatNoLow = 1, Tavo5CountCatNoHigh = 10;

// An array indexed Low..High, as the lists of the records are; an index outside raises.
template <typename T, int Low, int High>
struct TIndexedArray {
  std::array<T, High - Low + 1> Items{};
  T& operator[](int i) { return Items.at(static_cast<size_t>(i - Low)); }
  const T& operator[](int i) const { return Items.at(static_cast<size_t>(i - Low)); }
};

#pragma pack(push, 1)

struct TCountValues {
  uint16_t Boarding = 0;
  uint16_t Alighting = 0;
};
static_assert(sizeof(TCountValues) == 4);

struct THCCountValues {
  uint8_t HeightClassLower = 0;
  uint8_t HeightClassUpper = 0;
  uint16_t Boarding = 0;
  uint16_t Alighting = 0;
};
static_assert(sizeof(THCCountValues) == 6);

using TTavo5SenStatusList = TIndexedArray<uint8_t, 1, 16>;
struct TTavo5SenStatuses {
  uint8_t SenStatusCnt = 0;
  TTavo5SenStatusList SenStatusList;
};
static_assert(sizeof(TTavo5SenStatuses) == 17);

using TTavo5FAStatusList = TIndexedArray<uint8_t, 1, 8>;
struct TTavo5FAStatuses {
  uint8_t FAStatusCnt = 0;
  TTavo5FAStatusList FAStatusList;
};
static_assert(sizeof(TTavo5FAStatuses) == 9);

struct TTavo5CountDataCat {
  uint8_t Category_Id = 0;
  uint16_t Boarding = 0;
  uint16_t Alighting = 0;
};
static_assert(sizeof(TTavo5CountDataCat) == 5);

using TTavo5CountDataCatValList = TIndexedArray<bool, 1, 10>;
using TTavo5CountDataCatList = TIndexedArray<TTavo5CountDataCat, 1, 10>;
struct TTavo5CountData {
  uint8_t CountDataCatCnt = 0; // 0..10
  TTavo5CountDataCatValList CountDataCatValList;
  TTavo5CountDataCatList CountDataCatList;
};
static_assert(sizeof(TTavo5CountData) == 1 + 10 + 50);

#pragma pack(pop)

// The category's description is a text, so this record and its list have no fixed layout.
struct TTavo5CountCategory {
  uint8_t Category_Id = 0;
  std::u16string Description;
  uint16_t Parameter_1 = 0;
  uint16_t Parameter_2 = 0;
  uint16_t Parameter_3 = 0;
  uint16_t Parameter_4 = 0;
};

using TTavo5CountCategoryList = TIndexedArray<TTavo5CountCategory, 1, 10>;
struct TTavo5CountCategories {
  uint8_t CountCategoryCnt = 0; // 0..10
  TTavo5CountCategoryList CountCategoryList;
};

inline const std::u16string UffFileExt = u".UFF";
inline const std::u16string SigFileExt = u".SIG";

// ---- Count data ----------------------------------------------------------------------------

void InitTavo5CountDataCat(TTavo5CountDataCat& cat);
// Entries 1..CountCategoryCnt get the categories' ids, no counts and the validity; the count
// is taken over. A count above 10 counts as 10.
void InitTavo5CountDataValid(const TTavo5CountCategories& cats, TTavo5CountData& data);
void InitTavo5CountDataInvalid(const TTavo5CountCategories& cats, TTavo5CountData& data);

// ---- Signal-file numbering -----------------------------------------------------------------

// The function area as 2 digits and the number as 5 ("0300042" for 3 and 42); a negative
// number is its sign and 5 digits ("01-00005" for 1 and -5).
std::u16string SignalFileBaseName(uint16_t faNo, int32_t number);

// The names of the files in a folder (no folders); empty when it cannot be read.
using TFolderListing = std::function<std::vector<std::u16string>(const std::u16string& dir)>;
std::vector<std::u16string> ListFolderFiles(const std::u16string& dir);

// The next signal file of a function area in a folder: the number after the highest among the
// area's files with the extension ext (after 99999 from 1), passing over numbers whose name
// exists with ".UFF" or ".SIG" in any case. FileName is the area's two digits and the five of
// the number, without extension. When every number is taken both outputs are empty and the
// result is false.
//
// The two text outputs come in the order file name, number text; code that writes them the
// other way round (number text first) would compile with the texts swapped, so new callers
// take the result record of the form without outputs.
struct TNextSignalFileName {
  bool Found = false;
  std::u16string FileName;  // "0100013", without extension
  std::u16string NumberStr; // "00013"
};
TNextSignalFileName GetNextSignalFileName(const std::u16string& dir, const std::u16string& ext, uint16_t faNo);
bool GetNextSignalFileName(const std::u16string& dir, const std::u16string& ext, uint16_t faNo, std::u16string& fileName,
                           std::u16string& numberStr);
bool GetNextSignalFileName(const std::u16string& dir, const std::u16string& ext, uint16_t faNo, std::u16string& fileName,
                           std::u16string& numberStr, const TFolderListing& listing);

// ---- Event texts for a function area's signal window ---------------------------------------

void DoorStatusEventStr(uint8_t status, uint8_t& kind, std::u16string& text);
void CountDataStatusEventStr(uint8_t status, uint8_t& kind, std::u16string& text);
void CountResultEventStr(uint8_t status, const THCCountValues& values, uint8_t& kind, std::u16string& text);
void SenTemperatureEventStr(uint8_t senIdx, uint8_t tempValue, uint8_t& kind, std::u16string& text);

} // namespace pendlor::foundation
