// The library's door and count callbacks and the count store they fill. The callbacks run on
// the driver's receive thread while the library holds the source's lock: they copy what they
// need, take fMutex briefly and post; they call nothing of the library that could block, log
// nothing and let no exception out.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"

namespace pendlor::sensorbridge {

using foundation::TTavo5CountData;
using foundation::TTavo5CountDataCat;

namespace {

std::atomic<uint64_t> postMessageErrors{0};

uint32_t boardingSum(const TTavo5CountData& data) {
  uint32_t sum = 0;
  for (int k = 1; k <= data.CountDataCatCnt && k <= 10; ++k) sum += data.CountDataCatList[k].Boarding;
  return sum;
}

uint32_t alightingSum(const TTavo5CountData& data) {
  uint32_t sum = 0;
  for (int k = 1; k <= data.CountDataCatCnt && k <= 10; ++k) sum += data.CountDataCatList[k].Alighting;
  return sum;
}

bool allValid(const TTavo5CountData& data) {
  for (int k = 1; k <= data.CountDataCatCnt && k <= 10; ++k)
    if (!data.CountDataCatValList[k]) return false;
  return true;
}

} // namespace

// The window is gone: the library's thread may not touch the log window or show a box.
void ReportPostMessageError() {
  postMessageErrors.fetch_add(1, std::memory_order_relaxed);
  std::fputs("PostMessage error\n", stderr);
}

uint64_t PostMessageErrorCount() { return postMessageErrors.load(std::memory_order_relaxed); }

void DoorStateCallback(void* userData, const zent_DoorState* doorState, uint32_t, uint32_t) {
  try {
    if (userData == nullptr || doorState == nullptr) return;
    const TSensorDataInstMode record = *static_cast<const TSensorDataInstMode*>(userData);
    if (!record.IsGatewaySensor) return;
    const TTavo5Sys::TDoorDatum datum{lumo600_DoorState_getFunctionArea(doorState),
                                      lumo600_DoorState_getDoor(doorState),
                                      lumo600_PictureBoundData_getPictureNumber(doorState),
                                      lumo600_PictureBoundData_getTimestamp(doorState),
                                      lumo600_DoorState_getLeft(doorState),
                                      lumo600_DoorState_getRight(doorState)};
    const intptr_t lParam = datum.Left == 100 && datum.Right == 100 ? 1 : 0;
    TTavo5Sys* sys = record.Tavo5Sys;
    if (sys == nullptr || record.FANo == 0 || record.FANo > sys->fFACount) return;
    // A repeated datagram would start a row of its own, or end the row of the opening after it.
    if (!sys->TakeDoorDatum(record.FANo, datum)) return;
    // The area's recorders were attached after this adapter: an opening's new file records this
    // very datum, and the file it ends does not.
    sys->DoorChangeOfPreparedArea(record.FANo, lParam == 1);
    IWindowMessageTarget* target = sys->fDestinationWindowHandle;
    if (target == nullptr || !target->PostWindowMessage(sys->fDoorStatusChangeMessageNo, record.FANo, lParam))
      ReportPostMessageError();
  } catch (...) {
    // Nothing may pass back into the library's receive thread.
  }
}

void CountResultCallback(void* userData, const zent_CountResult* countResult, uint32_t, uint32_t) {
  try {
    if (userData == nullptr || countResult == nullptr) return;
    const TSensorDataInstMode record = *static_cast<const TSensorDataInstMode*>(userData);
    if (!record.IsGatewaySensor) return;
    TTavo5CountDataCat cat{255, 0, 0};
    bool single = true;
    uint32_t pictureNo = 0;
    try {
      pictureNo = lumo600_PictureBoundData_getPictureNumber(countResult);
      const uint16_t category = lumo600_CountResult_getCategory(countResult);
      const uint16_t boarding = lumo600_CountResult_getBoarding(countResult);
      const uint16_t alighting = lumo600_CountResult_getAlighting(countResult);
      const bool isSingle = lumo600_CountResult_isSingleEvent(countResult);
      if (category <= 255) {
        cat = {static_cast<uint8_t>(category), boarding, alighting};
        single = isSingle;
      }
    } catch (...) {
      cat = {255, 0, 0};
      single = true;
    }
    TTavo5Sys* sys = record.Tavo5Sys;
    if (sys == nullptr || record.FANo == 0 || record.FANo > sys->fFACount) return;
    IWindowMessageTarget* target = sys->fDestinationWindowHandle;
    if (!single) {
      // Announced once: when this datum completes the result, not on each datum after that.
      bool completed = false;
      if (!sys->StoreCountResultDatum(record.FANo, cat, pictureNo, completed) || !completed) return;
      if (target == nullptr || !target->PostWindowMessage(sys->fCountResultRecMessageNo, record.FANo, 0))
        ReportPostMessageError();
      return;
    }
    // The sums of this very event go with the message: the current data hold only the last
    // event, and a second one may arrive before the window's handler reads them.
    uint32_t boarding = 0;
    uint32_t alighting = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(sys->fMutex);
      if (!sys->StoreCountDataCatSingle(record.FANo, cat)) return;
      const TTavo5CountData& current = sys->fCountDataCurrentList[record.FANo - 1u];
      boarding = boardingSum(current);
      alighting = alightingSum(current);
    }
    if (target == nullptr ||
        !target->PostCounterUpdate(sys->fCounterUpdateRecMessageNo, record.FANo, 0, static_cast<int32_t>(boarding),
                                   static_cast<int32_t>(alighting)))
      ReportPostMessageError();
  } catch (...) {
    // Nothing may pass back into the library's receive thread.
  }
}

bool TTavo5Sys::GetStoredCountDataCatNo(int32_t faIdx, uint8_t categoryId, uint8_t& countDataCatNo) const {
  countDataCatNo = 0;
  if (faIdx < 0 || static_cast<size_t>(faIdx) >= fFADataList.size()) return false;
  const foundation::TTavo5CountCategories& cats = fFADataList[static_cast<size_t>(faIdx)].CountCategories;
  for (int k = 1; k <= cats.CountCategoryCnt && k <= 10; ++k)
    if (cats.CountCategoryList[k].Category_Id == categoryId) {
      countDataCatNo = static_cast<uint8_t>(k);
      return true;
    }
  return false;
}

bool TTavo5Sys::StoreCountDataCatCurrent(uint8_t faNo, const TTavo5CountDataCat& countDataCat) {
  if (!FANoValid(faNo)) return false;
  uint8_t k = 0;
  if (!GetStoredCountDataCatNo(faNo - 1, countDataCat.Category_Id, k)) return false;
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  if (faNo > fCountDataCurrentList.size()) return false;
  fCountDataCurrentList[faNo - 1u].CountDataCatList[k] = countDataCat;
  return true;
}

bool TTavo5Sys::StoreCountDataCatSingle(uint8_t faNo, const TTavo5CountDataCat& countDataCat) {
  if (!FANoValid(faNo)) return false;
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  if (faNo > fCountDataCurrentList.size()) return false;
  foundation::InitTavo5CountDataValid(fFADataList[faNo - 1u].CountCategories, fCountDataCurrentList[faNo - 1u]);
  return StoreCountDataCatCurrent(faNo, countDataCat);
}

bool TTavo5Sys::StoreCountDataCatResult(uint8_t faNo, const TTavo5CountDataCat& countDataCat,
                                        bool& allCategoriesValid) {
  bool completed = false;
  return StoreResultCategory(faNo, countDataCat, nullptr, allCategoriesValid, completed);
}

bool TTavo5Sys::StoreCountResultDatum(uint8_t faNo, const TTavo5CountDataCat& countDataCat, uint32_t pictureNo,
                                      bool& completed) {
  bool allCategoriesValid = false;
  return StoreResultCategory(faNo, countDataCat, &pictureNo, allCategoriesValid, completed);
}

bool TTavo5Sys::StoreResultCategory(uint8_t faNo, const TTavo5CountDataCat& countDataCat, const uint32_t* pictureNo,
                                    bool& allCategoriesValid, bool& completed) {
  allCategoriesValid = completed = false;
  if (!FANoValid(faNo)) return false;
  uint8_t k = 0;
  if (!GetStoredCountDataCatNo(faNo - 1, countDataCat.Category_Id, k)) return false;
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  if (faNo > fCountDataResultList.size()) return false;
  TTavo5CountData& result = fCountDataResultList[faNo - 1u];
  if (pictureNo != nullptr) {
    // A resent or duplicated datagram brings the same datum of the same picture again; also
    // after the window took the result, so that it cannot start a result of its own. Another
    // result in the same picture (pictures are short) differs in its counts and is kept.
    if (fCountResultPictureList.size() < fCountDataResultList.size())
      fCountResultPictureList.resize(fCountDataResultList.size());
    auto& last = fCountResultPictureList[faNo - 1u][k];
    if (last && last->PictureNo == *pictureNo && last->Counts.Boarding == countDataCat.Boarding &&
        last->Counts.Alighting == countDataCat.Alighting)
      return false;
    last = TResultDatumSeen{*pictureNo, countDataCat};
  }
  const bool wasComplete = allValid(result);
  result.CountDataCatList[k] = countDataCat;
  result.CountDataCatValList[k] = true;
  allCategoriesValid = allValid(result);
  completed = allCategoriesValid && !wasComplete;
  if (completed && pictureNo != nullptr) {
    // Kept for the window as it is; the next opening's datums make a result of their own.
    if (fCompletedResultList.size() < fCountDataResultList.size()) fCompletedResultList.resize(fCountDataResultList.size());
    fCompletedResultList[faNo - 1u].push_back(result);
    foundation::InitTavo5CountDataInvalid(fFADataList[faNo - 1u].CountCategories, result);
  }
  return true;
}

bool TTavo5Sys::TakeDoorDatum(uint8_t faNo, const TDoorDatum& datum) {
  // As many as the wire's lateness can put between a change and its repeat.
  constexpr size_t kept = 16;
  if (!FANoValid(faNo)) return false;
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  if (fDoorDatumList.size() < fFADataList.size()) fDoorDatumList.resize(fFADataList.size());
  std::deque<TDoorDatum>& seen = fDoorDatumList[faNo - 1u];
  if (std::find(seen.begin(), seen.end(), datum) != seen.end()) return false;
  // A new change behind the newest picture: the sensor restarted and numbers from 1 again (or
  // the wire overtook it). Its later pictures would meet those of before the restart, so the
  // changes at or after its picture are forgotten.
  if (!seen.empty() && datum.PictureNo < seen.back().PictureNo)
    std::erase_if(seen, [&](const TDoorDatum& d) { return d.PictureNo >= datum.PictureNo; });
  seen.push_back(datum);
  if (seen.size() > kept) seen.pop_front();
  return true;
}

bool TTavo5Sys::GetCountResInstMode(uint8_t faNo, TTavo5CountData& countRes, uint32_t& boarding,
                                    uint32_t& alighting) {
  countRes = {};
  boarding = alighting = 0;
  if (!FANoValid(faNo)) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(fMutex);
    if (faNo > fCountDataResultList.size()) return false;
    if (faNo <= fCompletedResultList.size() && !fCompletedResultList[faNo - 1u].empty()) {
      countRes = fCompletedResultList[faNo - 1u].front();
      fCompletedResultList[faNo - 1u].pop_front();
    } else {
      countRes = fCountDataResultList[faNo - 1u];
      foundation::InitTavo5CountDataInvalid(fFADataList[faNo - 1u].CountCategories, fCountDataResultList[faNo - 1u]);
    }
  }
  boarding = boardingSum(countRes);
  alighting = alightingSum(countRes);
  return allValid(countRes);
}

uint32_t TTavo5Sys::GetCurrentBoardingSum(uint8_t faNo) {
  if (!FANoValid(faNo)) return 0;
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  return faNo <= fCountDataCurrentList.size() ? boardingSum(fCountDataCurrentList[faNo - 1u]) : 0;
}

uint32_t TTavo5Sys::GetCurrentAlightingSum(uint8_t faNo) {
  if (!FANoValid(faNo)) return 0;
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  return faNo <= fCountDataCurrentList.size() ? alightingSum(fCountDataCurrentList[faNo - 1u]) : 0;
}

bool TTavo5Sys::StoreCountData(uint8_t faNo, const TTavo5CountData& data, std::vector<TTavo5CountData>& list,
                               uint8_t& countDataCatNoError) {
  countDataCatNoError = 0;
  if (!FANoValid(faNo)) return false;
  const foundation::TTavo5CountCategories& cats = fFADataList[faNo - 1u].CountCategories;
  if (data.CountDataCatCnt != cats.CountCategoryCnt) return false;
  for (int k = 1; k <= cats.CountCategoryCnt && k <= 10; ++k)
    if (data.CountDataCatList[k].Category_Id != cats.CountCategoryList[k].Category_Id) {
      countDataCatNoError = static_cast<uint8_t>(k);
      return false;
    }
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  if (faNo > list.size()) return false;
  list[faNo - 1u] = data;
  return true;
}

bool TTavo5Sys::StoreCountResults(uint8_t faNo, const TTavo5CountData& countResults, uint8_t& countDataCatNoError) {
  return StoreCountData(faNo, countResults, fCountDataResultList, countDataCatNoError);
}

bool TTavo5Sys::StoreTotalCounterStates(uint8_t faNo, const TTavo5CountData& totalCounterStates,
                                        uint8_t& countDataCatNoError) {
  return StoreCountData(faNo, totalCounterStates, fCountDataTotalList, countDataCatNoError);
}

} // namespace pendlor::sensorbridge
