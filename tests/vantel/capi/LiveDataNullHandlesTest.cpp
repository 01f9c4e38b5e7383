// Every function of the live data, installation mode, door and counter, statistics and
// signal-file families with null handles: nothing happens, the neutral result comes back.

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/capi/Vantel1.h"

namespace {

// Each group of calls is a lambda that returns true when the results were neutral. Getters give 0,
// false or null, and sensor requests give SENSOR_ERROR. Functions without a result are simply
// called, and for them it counts that the call comes back.
TEST(CapiLiveDataNullHandles, GiveTheNeutralResult) {
  // Start values for the output parameters. A call with a null handle must leave them alone, so a
  // 7 that is still there shows that nothing was written. The groups capture them by reference, so
  // a change made in one group is also seen by the later ones.
  uint8_t byte = 7;
  uint16_t word = 7;
  uint32_t number = 7;
  uint64_t wide = 7;
  int32_t signedNumber = 7;
  int16_t shortValue = 7;
  // The initializer sets only element 0 to 7 and the rest to 0, which is why the checks look at
  // element 0.
  uint16_t pixels[1000] = {7};
  double means[1000] = {7};
  // The text names the group in a failure message, as the lambda itself yields just one bool for
  // all its calls.
  const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
      {"DoorState getters", [] { return lumo600_DoorState_getDoor(nullptr) == 0 && lumo600_DoorState_getFunctionArea(nullptr) == 0 && lumo600_DoorState_getLeft(nullptr) == 0 && lumo600_DoorState_getRight(nullptr) == 0; }},
      {"CountResult getters", [] { return lumo600_CountResult_getCategory(nullptr) == 0 && lumo600_CountResult_getBoarding(nullptr) == 0 && lumo600_CountResult_getAlighting(nullptr) == 0 && !lumo600_CountResult_isSingleEvent(nullptr); }},
      {"RegisterValues getters", [] { return lumo600_RegisterValues_getNumRegisters(nullptr) == 0 && lumo600_RegisterValues_getRegisterNumber(nullptr, 0) == 0 && lumo600_RegisterValues_getRegisterValue(nullptr, 0) == 0; }},
      {"Picture getters", [] { return lumo600_Picture_getPictureNumber(nullptr) == 0 && lumo600_Picture_getTimestamp(nullptr) == 0 && lumo600_Picture_getPicture(nullptr) == nullptr; }},
      {"PictureBoundData getters", [] { return lumo600_PictureBoundData_getPictureNumber(nullptr) == 0 && lumo600_PictureBoundData_getTimestamp(nullptr) == 0; }},
      {"adapters", [] {
         // Source and adapter are both null here. The calls return nothing to compare, so the
         // group ends with a plain true, and passing means that none of them crashed.
         lumo600_DoorStateSinkCallbackAdapter_attachSource(nullptr, nullptr);
         lumo600_DoorStateSinkCallbackAdapter_detach(nullptr);
         lumo600_DoorStateSinkCallbackAdapter_delete(nullptr);
         lumo600_CountResultSinkCallbackAdapter_attachSource(nullptr, nullptr);
         lumo600_CountResultSinkCallbackAdapter_detach(nullptr);
         lumo600_CountResultSinkCallbackAdapter_delete(nullptr);
         lumo600_RegisterValuesSinkCallbackAdapter_attachSource(nullptr, nullptr);
         lumo600_RegisterValuesSinkCallbackAdapter_detach(nullptr);
         lumo600_RegisterValuesSinkCallbackAdapter_delete(nullptr);
         lumo600_PictureSinkCallbackAdapter_attachSource(nullptr, nullptr);
         lumo600_PictureSinkCallbackAdapter_detach(nullptr);
         lumo600_PictureSinkCallbackAdapter_delete(nullptr);
         // Here the sensor handle and the sink are both null, so neither side can be told about
         // the other.
         lumo600_PictureSource_attachSink(nullptr, nullptr);
         lumo600_PictureSource_detachSink(nullptr, nullptr);
         return true;
       }},
      {"installation mode", [&] {
         // The two flag functions return nothing, so they stand before the chain instead of in it.
         lumo600_Lumo600_enableInstallationModeRetrigger(nullptr);
         lumo600_Lumo600_disableInstallationModeRetrigger(nullptr);
         // The chain runs from left to right and stops at the first false. The checks of number
         // and wide therefore come after getImage has returned its error, and see what that call
         // left behind.
         return lumo600_Lumo600_enableInstallationMode(nullptr, 0, nullptr, nullptr, nullptr, 0, 0) == SENSOR_ERROR &&
                lumo600_Lumo600_disableInstallationMode(nullptr) == SENSOR_ERROR &&
                lumo600_Lumo600_getImage(nullptr, &number, &wide, pixels) == SENSOR_ERROR && number == 7 && wide == 7 &&
                lumo600_InstallationModeController_enableTestrideMode(nullptr) == SENSOR_ERROR &&
                lumo600_InstallationModeController_disableTestrideMode(nullptr) == SENSOR_ERROR &&
                lumo600_InstallationModeController_listDebugDataSources(nullptr, nullptr) == SENSOR_ERROR &&
                lumo600_InstallationModeController_selectDebugDataSources(nullptr, nullptr) == SENSOR_ERROR &&
                lumo600_InstallationModeController_getRetriggerUnansweredSince(nullptr) == 0;
       }},
      {"data-source lists", [] {
         // Deleting null is allowed for both list types, and pushing a selector onto a null list
         // drops it.
         lumo600_InstallationModeController_DataSourceInfoList_delete(nullptr);
         lumo600_InstallationModeController_DataSourceSelectorList_push_back(nullptr, 1, true, 0);
         lumo600_InstallationModeController_DataSourceSelectorList_delete(nullptr);
         // A null list has size 0, and reading index 0 of it gives neutral values instead of the
         // range check that a real list makes in debug builds. The name getter is given a null
         // string as well and returns null.
         return lumo600_InstallationModeController_DataSourceInfoList_size(nullptr) == 0 &&
                lumo600_InstallationModeController_DataSourceInfo_getSourceId(nullptr, 0) == 0 &&
                lumo600_InstallationModeController_DataSourceInfo_getName(nullptr, nullptr, 0) == nullptr &&
                lumo600_InstallationModeController_DataSourceInfo_getMaxDataSize(nullptr, 0) == 0;
       }},
      {"door and counter requests", [&] {
         // getDoorState gets the same variable for both door sides, so the one comparison with 7
         // covers both outputs. Lists and sets are null too, so the error must come back before a
         // container is filled or read.
         return lumo600_DoorController_setDoorState(nullptr, 1, 1, 0, 0) == SENSOR_ERROR &&
                lumo600_DoorController_getDoorState(nullptr, 1, 1, &byte, &byte) == SENSOR_ERROR && byte == 7 &&
                lumo600_CounterController_getSensorStatuses(nullptr, nullptr) == SENSOR_ERROR &&
                lumo600_CounterController_resetSensorStatuses(nullptr, nullptr, nullptr) == SENSOR_ERROR &&
                lumo600_CounterController_getFunctionAreaStatuses(nullptr, nullptr) == SENSOR_ERROR &&
                lumo600_CounterController_getCountResults(nullptr, 1, 'B', false, 255, nullptr) == SENSOR_ERROR &&
                lumo600_CounterController_setCountResults(nullptr, 1, 'B', 0, nullptr) == SENSOR_ERROR &&
                lumo600_CounterController_resetCounts(nullptr, 1, 'B') == SENSOR_ERROR &&
                lumo600_CounterController_getCountCategories(nullptr, 1, nullptr) == SENSOR_ERROR;
       }},
      {"counter containers", [] {
         // Inserting, appending and deleting are all tried on null containers. For the
         // notification list's get, the destination is null as well as the list.
         lumo600_CounterController_SensorStatusSet_insert(nullptr, 1);
         lumo600_CounterController_SensorStatusSet_delete(nullptr);
         lumo600_CounterController_SensorStatusNotificationList_get(nullptr, 0, nullptr);
         lumo600_CounterController_SensorStatusNotificationList_delete(nullptr);
         lumo600_CounterController_FunctionAreaStatusList_push_back(nullptr, nullptr);
         lumo600_CounterController_FunctionAreaStatusList_delete(nullptr);
         lumo600_CounterController_CountList_push_back(nullptr, nullptr);
         lumo600_CounterController_CountList_delete(nullptr);
         lumo600_CounterController_CategoryList_delete(nullptr);
         // Sizes are 0, and at() on a null container still returns a value. Where it returns a
         // struct, one field is read from it and must be 0, so callers get a zero id rather than a
         // bad reference.
         return lumo600_CounterController_SensorStatusSet_size(nullptr) == 0 && lumo600_CounterController_SensorStatusSet_at(nullptr, 0) == 0 &&
                lumo600_CounterController_SensorStatusNotificationList_size(nullptr) == 0 &&
                lumo600_CounterController_SensorStatusNotificationList_at(nullptr, 0) == 0 &&
                lumo600_CounterController_FunctionAreaStatusList_size(nullptr) == 0 &&
                lumo600_CounterController_FunctionAreaStatusList_at(nullptr, 0).functionArea == 0 &&
                lumo600_CounterController_CountList_size(nullptr) == 0 && lumo600_CounterController_CountList_at(nullptr, 0).categoryId == 0 &&
                lumo600_CounterController_CategoryList_size(nullptr) == 0 && lumo600_CounterController_CategoryList_at(nullptr, 0).categoryId == 0;
       }},
      {"aggregators", [&] {
         // The void calls come first and the arrays are compared at the end of the group, so a
         // write by either aggregator version would show in element 0.
         metrology_Aggregator_delete(nullptr);
         metrology_Aggregator_reset(nullptr);
         metrology_Aggregator_getMeans(nullptr, means);
         metrology_Aggregator_getPicture(nullptr, 0, pixels);
         metrology_AggregatorV2_delete(nullptr);
         metrology_AggregatorV2_reset(nullptr);
         // The casts let the plain arrays above serve as the matrix types of the second version,
         // so both versions are checked on the same memory.
         metrology_AggregatorV2_getMeans(nullptr, reinterpret_cast<metrology_DoubleMatrix*>(means));
         metrology_AggregatorV2_getPicture(nullptr, 0, reinterpret_cast<lumo600_Pic*>(pixels));
         // The reverse case: a real aggregator with a null destination. Counts and minima have
         // nowhere to go, so the calls must return without writing; the aggregator is then
         // deleted, as this group owns it.
         zent_Aggregator* aggregator = metrology_Aggregator_new();
         metrology_Aggregator_getCounts(aggregator, nullptr);
         metrology_Aggregator_getMinima(aggregator, nullptr);
         metrology_Aggregator_delete(aggregator);
         return means[0] == 7 && pixels[0] == 7;
       }},
      {"recorder", [] {
         // Start, stop, attach and detach return nothing, so they are called before the chain, and
         // it matters only that they come back.
         uff_UffRecorder_delete(nullptr);
         uff_UffRecorder_attachAll(nullptr, nullptr);
         uff_UffRecorder_detachAll(nullptr);
         uff_UffRecorder_startRecording(nullptr, 0, 0);
         uff_UffRecorder_stopRecording(nullptr);
         uff_UffRecorder_enableDummyMode(nullptr);
         // Both ways of making a recorder return null when their arguments are null, so the caller
         // gets no handle to delete. The writers, the wait and the close report false, and the
         // dropped count is 0.
         return uff_UffRecorder_new(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == nullptr &&
                uff_UffRecorder_newExisting(nullptr, nullptr) == nullptr && !uff_UffRecorder_waitForEndOfRecording(nullptr, 0) &&
                !uff_UffRecorder_writeInitialDoorState(nullptr, 1, 0, 0) && !uff_UffRecorder_writeMetadataField(nullptr, 1, nullptr) &&
                !uff_UffRecorder_writeTotalApcCountResult(nullptr, 0, 0, 0, 0, 0) &&
                !uff_UffRecorder_writeTotalManualCountResult(nullptr, 0, 0, 0, 0, 0, nullptr) &&
                !uff_UffRecorder_saveDataSourceInfos(nullptr, 1, nullptr) && !uff_UffRecorder_writeSensorConfiguration(nullptr, 1, nullptr) &&
                !uff_UffRecorder_writeSensorConfiguration_Mismatch(nullptr, 1, nullptr, nullptr) &&
                !uff_UffRecorder_close(nullptr) && uff_UffRecorder_getDroppedCount(nullptr) == 0;
       }},
      {"decoder", [&] {
         // Delete and close accept null, so clean-up code can call them even if no decoder was
         // ever made.
         uff_UffDecoder_delete(nullptr);
         uff_UffDecoder_close(nullptr);
         // A null decoder is not open and has no sensors, pictures or events, so the counts are 0
         // and the reads return false. Several output parameters share one variable, such as
         // signedNumber for both totals, so a single comparison with 7 covers every write to it.
         return !uff_UffDecoder_open(nullptr, nullptr) && !uff_UffDecoder_isOpen(nullptr) && uff_UffDecoder_getSensorCount(nullptr) == 0 &&
                uff_UffDecoder_getPictureCount(nullptr) == 0 && uff_UffDecoder_getPictureIndex(nullptr) == 0 &&
                !uff_UffDecoder_setPictureIndex(nullptr, 0, true) &&
                !uff_UffDecoder_readPictureAndData(nullptr, 0, 0, &number, &wide, pixels, &word, &shortValue, &byte, &byte) &&
                number == 7 && uff_UffDecoder_getDoorStateCount(nullptr) == 0 && !uff_UffDecoder_getDoorState(nullptr, 0, nullptr) &&
                uff_UffDecoder_getSingleApcEventCount(nullptr) == 0 && !uff_UffDecoder_getSingleApcEvent(nullptr, 0, nullptr) &&
                uff_UffDecoder_getTotalApcResultCount(nullptr) == 0 &&
                !uff_UffDecoder_getTotalApcResult(nullptr, 0, &signedNumber, &signedNumber, nullptr) &&
                uff_UffDecoder_getTotalManualResultCount(nullptr) == 0 &&
                !uff_UffDecoder_getTotalManualResult(nullptr, 0, &signedNumber, &signedNumber, nullptr, nullptr) &&
                !uff_UffDecoder_hasSensorConfiguration(nullptr, 1) && !uff_UffDecoder_readSensorConfiguration(nullptr, 1, nullptr) &&
                !uff_UffDecoder_readSensorConfiguration_Mismatch(nullptr, 1, nullptr, nullptr) &&
                !uff_UffDecoder_getPictureAndTimeBases(nullptr, 1, &number, &wide) && signedNumber == 7 && word == 7;
       }},
  };
  // EXPECT rather than ASSERT, so that the remaining groups still run after a failure and each
  // failing one is reported by name.
  for (const auto& [name, neutral] : cases) EXPECT_TRUE(neutral()) << name;
}

} // namespace
