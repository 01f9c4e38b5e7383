#pragma once

// What the tests of a ride's counts, doors, recording and installation mode share: a sensor
// system whose function areas the test sets up by hand (sensor objects, configurations and
// categories), and a window target that records every post, safe across threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"

namespace bridgetest {

using pendlor::foundation::TTavo5CountCategories;

class RecordingTarget : public pendlor::sensorbridge::IWindowMessageTarget {
public:
  struct Post {
    uint32_t Message = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    int32_t BoardingSum = -1; // -1: posted without sums
    int32_t AlightingSum = -1;
  };

  bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    return record({message, wParam, lParam});
  }
  bool PostCounterUpdate(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum,
                         int32_t alightingSum) override {
    return record({message, wParam, lParam, boardingSum, alightingSum});
  }
  // Posts fail from now on, as when the window is gone.
  void Detach() {
    std::lock_guard<std::mutex> guard(fMutex);
    fAttached = false;
  }
  // Waits at most ms for the number of posts; false when they did not come.
  bool WaitFor(size_t count, int ms = 20000) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return fPosts.size() >= count; });
  }
  std::vector<Post> Posts() {
    std::lock_guard<std::mutex> guard(fMutex);
    return fPosts;
  }

private:
  bool record(const Post& post) {
    std::lock_guard<std::mutex> guard(fMutex);
    if (!fAttached) return false;
    fPosts.push_back(post);
    fChanged.notify_all();
    return true;
  }

  std::mutex fMutex;
  std::condition_variable fChanged;
  std::vector<Post> fPosts;
  bool fAttached = true;
};

// The categories with these ids, in this order.
inline TTavo5CountCategories categoriesOf(const std::vector<uint8_t>& ids) {
  TTavo5CountCategories cats;
  cats.CountCategoryCnt = static_cast<uint8_t>(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) cats.CountCategoryList[static_cast<int>(k) + 1].Category_Id = ids[k];
  return cats;
}

// The sensor system with function areas made by the test instead of a sensor search.
class RideSys : public pendlor::sensorbridge::TTavo5Sys {
public:
  using TTavo5Sys::TTavo5Sys;
  ~RideSys() {
    DisableInstMode();
    for (auto* configuration : fSensorConfigList) configuration_Lumo600Configuration_delete(configuration);
    for (auto* sensor : fSensorList) lumo600_Lumo600_delete(sensor);
    fSensorConfigList.clear();
    fSensorList.clear();
    // The lookups enabled the sensors' addresses on the driver, which keeps them until disabled.
    if (Driver() != nullptr) drivers_Driver_disableAllAddresses(Driver());
  }

  // A function area of these sensors (null for a sensor without object, the first is the
  // gateway), with its address, door and categories. Each sensor's configuration is read from it.
  void AddFunctionArea(uint16_t addr, uint16_t door, const std::vector<uint8_t>& categories,
                       const std::vector<zent_Lumo600*>& sensors) {
    pendlor::sensorbridge::TFAData fa;
    fa.Addr = addr;
    fa.DoorAddr = door;
    fa.CountCategories = categoriesOf(categories);
    fa.SenCnt = static_cast<uint8_t>(sensors.size());
    const uint8_t faNo = static_cast<uint8_t>(fFADataList.size() + 1);
    for (size_t slot = 0; slot < sensors.size(); ++slot) {
      const int32_t senIdx = static_cast<int32_t>(fSensorList.size());
      fa.SenAssignments[static_cast<int>(slot) + 1] = senIdx;
      fSensorList.push_back(sensors[slot]);
      pendlor::sensorbridge::TSensorData data;
      data.IsGatewaySensor = slot == 0;
      data.FAIdx = faNo - 1;
      fSensorDataList.push_back(data);
      fSensorDataInstModeList.push_back({this, slot == 0, faNo});
      zent_Lumo600Configuration* configuration = nullptr;
      if (sensors[slot] != nullptr) {
        configuration = configuration_Lumo600Configuration_new();
        if (lumo600_Lumo600_readConfiguration(sensors[slot], configuration) != SENSOR_OK) {
          configuration_Lumo600Configuration_delete(configuration);
          configuration = nullptr;
        }
      }
      fSensorConfigList.push_back(configuration);
      fSensorConfigMismatchesList.push_back(nullptr);
      fSensorRecorderList.push_back(nullptr);
      fDoorStateAdapterList.push_back(nullptr);
      fNewCountsAdapterList.push_back(nullptr);
    }
    fFADataList.push_back(fa);
    fFACount = static_cast<int32_t>(fFADataList.size());
    fSignalFilePathList.resize(fFADataList.size());
    fErrorNos.resize(fFADataList.size());
    pendlor::foundation::TTavo5CountData data;
    pendlor::foundation::InitTavo5CountDataValid(fa.CountCategories, data);
    fCountDataCurrentList.push_back(data);
    pendlor::foundation::InitTavo5CountDataInvalid(fa.CountCategories, data);
    fCountDataResultList.push_back(data);
    fCountDataTotalList.push_back(data);
  }

  // What the adapters of a sensor index carry, for the callbacks called by hand.
  pendlor::sensorbridge::TSensorDataInstMode* UserData(size_t senIdx) { return &fSensorDataInstModeList.at(senIdx); }
  void SetPreparerSeam(std::function<void(const std::u16string&)> seam) { fPreparerSeam = std::move(seam); }
  // The preparer's end has begun (and no new preparation has been asked for since).
  bool PreparerStopping() {
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    return fPreparerStopping;
  }
  pendlor::sensorbridge::TSignalFileCloser& Closer() { return *fFileCloser; }
  // A recorder of the window's own start, or one the bridge holds for an opening.
  bool HasRecorder(size_t senIdx) {
    if (fSensorRecorderList.at(senIdx) != nullptr) return true;
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    for (int faNo = 1; faNo <= FACount(); ++faNo)
      for (int slot = 1; slot <= fFADataList[static_cast<size_t>(faNo - 1)].SenCnt; ++slot) {
        if (SenIdxOf(faNo - 1, slot) != static_cast<int32_t>(senIdx)) continue;
        const auto& area = fPreparedAreas[static_cast<size_t>(faNo)];
        if (area.Recorders.size() >= static_cast<size_t>(slot) || area.RunningRecorders.size() >= static_cast<size_t>(slot))
          return true;
      }
    return false;
  }
  bool HasAdapters(size_t senIdx) const {
    return fDoorStateAdapterList.at(senIdx) != nullptr || fNewCountsAdapterList.at(senIdx) != nullptr;
  }
  bool InstModeRunning(size_t senIdx) const { return fSensorDataList.at(senIdx).InstModeRunning; }
  const std::u16string& SignalFilePath(size_t faIdx) const { return fSignalFilePathList.at(faIdx); }
  pendlor::foundation::TTavo5CountData Result(size_t faIdx) {
    std::lock_guard<std::recursive_mutex> guard(fMutex);
    return fCountDataResultList.at(faIdx);
  }
  pendlor::foundation::TTavo5CountData Total(size_t faIdx) {
    std::lock_guard<std::recursive_mutex> guard(fMutex);
    return fCountDataTotalList.at(faIdx);
  }
};

} // namespace bridgetest
