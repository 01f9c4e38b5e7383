/*
 * Copies three kinds of library lists into fixed-size records whose entries start at index 1. The
 * readers work alike: they clear the record, ask the library for the size, refuse one above the
 * record's highest index, copy entry by entry and set the count last. They share no state, so
 * their order is free.
 */
#include "pendlor/sensorbridge/UnitTavo5ClLists.h"

namespace pendlor::sensorbridge {

using foundation::TTavo5CountDataCat;

namespace {
constexpr uint8_t AllCategories = 255;
}

bool ReadVantelCountList(const zent_CountList* list, foundation::TTavo5CountData& countData) {
  countData = {};
  const int32_t size = lumo600_CounterController_CountList_size(list);
  // The last entry lands at index size, so a size equal to the limit still fits.
  if (size > foundation::Tavo5CountCatNoHigh) return false;
  for (int32_t k = 0; k < size; ++k) {
    TTavo5CountDataCat& cat = countData.CountDataCatList[k + 1];
    try {
      // The library's record is packed: its fields are copied one by one.
      const lumo600_CategoryCounts counts = lumo600_CounterController_CountList_at(list, k);
      cat = {counts.categoryId, counts.boarding, counts.alighting};
    } catch (...) {
      // An entry the library throws on keeps its place: it is counted, but category 255 makes its
      // valid flag false.
      cat = {AllCategories, 0, 0};
    }
    countData.CountDataCatValList[k + 1] = cat.Category_Id < AllCategories;
  }
  // A negative size skips the loop, counts as 0 and still gives true.
  countData.CountDataCatCnt = static_cast<uint8_t>(size > 0 ? size : 0);
  return true;
}

bool ReadVantelSensorStatusSet(const zent_SensorStatusSet* set, foundation::TTavo5SenStatuses& senStatuses) {
  senStatuses = {};
  const int32_t size = lumo600_CounterController_SensorStatusSet_size(set);
  if (size > foundation::Tavo5SenStatusNoHigh) return false;
  for (int32_t k = 0; k < size; ++k)
    senStatuses.SenStatusList[k + 1] = lumo600_CounterController_SensorStatusSet_at(set, k);
  senStatuses.SenStatusCnt = static_cast<uint8_t>(size > 0 ? size : 0);
  return true;
}

bool ReadVantelFAStatusList(const zent_FunctionAreaStatusList* list, foundation::TTavo5FAStatuses& faStatuses) {
  faStatuses = {};
  const int32_t size = lumo600_CounterController_FunctionAreaStatusList_size(list);
  if (size > foundation::Tavo5FAStatusNoHigh) return false;
  for (int32_t k = 0; k < size; ++k) {
    const lumo600_FunctionAreaStatus status = lumo600_CounterController_FunctionAreaStatusList_at(list, k);
    faStatuses.FAStatusList[k + 1] = status.status;
  }
  faStatuses.FAStatusCnt = static_cast<uint8_t>(size > 0 ? size : 0);
  return true;
}

} // namespace pendlor::sensorbridge
