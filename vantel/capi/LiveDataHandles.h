/*
 * Ties opaque C handle types to library classes, so that an interface function can take a handle
 * and work on the typed object without a cast of its own. The pairing serves both directions: an
 * object handed out becomes its handle, and a handle passed in leads back to its object. The
 * getter template at the end builds on this, finding the object type from the handle type alone.
 * Handles.h comes in with this header, so its users also have the sensor and string handles.
 */
#pragma once

// The library objects behind the handles of live data: records, sink adapters, the containers
// of installation mode, doors and counters, aggregators and recorders.

#include <list>
#include <set>

#include "vantel/capi/Handles.h"
#include "vantel/lumo600/Aggregator.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/CounterController.h"
#include "vantel/lumo600/InstallationModeController.h"
#include "vantel/signalfiles/UffDecoder.h"
#include "vantel/signalfiles/UffRecorder.h"

namespace zent::capi {

ZENT_CAPI_HANDLE(zent_DoorState, lumo600::DoorState)
ZENT_CAPI_HANDLE(zent_CountResult, lumo600::CountResult)
ZENT_CAPI_HANDLE(zent_RegisterValues, lumo600::RegisterValues)
ZENT_CAPI_HANDLE(zent_Picture, lumo600::Picture)
ZENT_CAPI_HANDLE(zent_PictureSink, lumo600::PictureSink)
ZENT_CAPI_HANDLE(zent_DoorStateSinkCallbackAdapter, lumo600::DoorStateSinkCallbackAdapter)
ZENT_CAPI_HANDLE(zent_CountResultSinkCallbackAdapter, lumo600::CountResultSinkCallbackAdapter)
ZENT_CAPI_HANDLE(zent_RegisterValuesSinkCallbackAdapter, lumo600::RegisterValuesSinkCallbackAdapter)
ZENT_CAPI_HANDLE(zent_PictureSinkCallbackAdapter, lumo600::PictureSinkCallbackAdapter)
ZENT_CAPI_HANDLE(zent_DataSourceInfoList, std::list<lumo600::InstallationModeController::DataSourceInfo>)
ZENT_CAPI_HANDLE(zent_DataSourceSelectorList, std::list<lumo600::InstallationModeController::DataSourceSelector>)
ZENT_CAPI_HANDLE(zent_SensorStatusSet, std::set<lumo600::CounterController::SensorStatus>)
ZENT_CAPI_HANDLE(zent_SensorStatusNotificationList, std::list<utp::_sensorStatusNotification>)
ZENT_CAPI_HANDLE(zent_FunctionAreaStatusList, std::list<utp::_functionAreaStatus>)
ZENT_CAPI_HANDLE(zent_CountList, std::list<utp::_category_counts>)
ZENT_CAPI_HANDLE(zent_CategoryList, std::list<utp::_category>)
ZENT_CAPI_HANDLE(zent_Aggregator, metrology::Aggregator)
ZENT_CAPI_HANDLE(zent_AggregatorV2, metrology::AggregatorV2)
ZENT_CAPI_HANDLE(zent_UffRecorder, uff::UffRecorder)
ZENT_CAPI_HANDLE(zent_UffDecoder, uff::UffDecoder)

// A getter of the object behind handle; 0 (or false) for null.
template <auto Get, class H>
auto valueResult(const H* handle) {
  using Object = typename Real<H>::type;
  using R = decltype((std::declval<const Object&>().*Get)());
  // The getter is called through a const object, so a non-const member given as Get does not
  // compile. R follows the getter's return type, and R{} supplies the neutral value: a uint16_t
  // getter gives 0 for a null handle, a bool getter false.
  return call<R>(R{}, [](const Object& object) { return (object.*Get)(); }, handle);
}

} // namespace zent::capi
