#pragma once

// The library object behind each handle type of the C interface.

#include <list>
#include <string>
#include <vector>

#include "vantel/capi/Boundary.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/drivers/Driver.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/SensorGroup.h"
#include "vantel/lumo600/SensorInfo.h"
#include "vantel/lumo600/SensorInfoProvider.h"

#include "vantel/firmware/fileserver/HttpServer.h"
#include "vantel/lumo600/LoggerController.h"
#include "vantel/lumo600/SensorUpdater.h"

namespace zent::capi {

ZENT_CAPI_HANDLE(zent_HttpServer, fileserver::HttpServer)
ZENT_CAPI_HANDLE(zent_HttpServerSettings, fileserver::HttpServerSettings)
ZENT_CAPI_HANDLE(zent_FirmwareController, lumo600::FirmwareController)
ZENT_CAPI_HANDLE(zent_FirmwareControllerList, lumo600::FirmwareController::FirmwareControllerList)
ZENT_CAPI_HANDLE(zent_UpdateResultMap, lumo600::FirmwareController::UpdateResultMap)
ZENT_CAPI_HANDLE(zent_FirmwareFitHardwareResultMap, lumo600::FirmwareController::FirmwareFitHardwareResultMap)
ZENT_CAPI_HANDLE(zent_SensorFirmwareList, lumo600::FirmwareController::SensorFirmwareList)
ZENT_CAPI_HANDLE(zent_ParameterUpdateInformationList, lumo600::FirmwareController::ParameterUpdateInformationList)
ZENT_CAPI_HANDLE(zent_UpdateMethodSet, lumo600::FirmwareController::UpdateMethodSet)
ZENT_CAPI_HANDLE(zent_SensorUpdater, lumo600::SensorUpdater)
ZENT_CAPI_HANDLE(zent_LogMap, lumo600::LogMap)
ZENT_CAPI_HANDLE(zent_UpdateHistoryMap, lumo600::UpdateHistoryMap)

ZENT_CAPI_HANDLE(zent_string, std::string)
ZENT_CAPI_HANDLE(zent_DriverManager, drivers::DriverManager)
ZENT_CAPI_HANDLE(zent_Driver, drivers::Driver)
ZENT_CAPI_HANDLE(zent_Sensor, drivers::Sensor)
ZENT_CAPI_HANDLE(zent_DriverList, std::vector<drivers::Driver*>)
ZENT_CAPI_HANDLE(zent_AddressList, std::list<std::string>)
ZENT_CAPI_HANDLE(zent_SensorGroupList, std::list<lumo600::SensorGroup*>)
ZENT_CAPI_HANDLE(zent_SensorGroup, lumo600::SensorGroup)
ZENT_CAPI_HANDLE(zent_Lumo600, lumo600::Lumo600)
ZENT_CAPI_HANDLE(zent_Lumo600List, std::list<lumo600::Lumo600*>)
// A configuration handle is any configuration in memory: a Lumo600 configuration of the
// caller's or a side of a mismatch record, which holds only the groups found.
ZENT_CAPI_HANDLE(zent_Lumo600Configuration, configuration::InMemoryConfiguration)
ZENT_CAPI_HANDLE(zent_ParameterGroup, configuration::ParameterGroup)
ZENT_CAPI_HANDLE(zent_SensorInfo, lumo600::SensorInfo)
ZENT_CAPI_HANDLE(zent_SensorInfoProvider, lumo600::SensorInfoProvider)
ZENT_CAPI_HANDLE(zent_ConfigurationMismatches, lumo600::Lumo600Base::ConfigurationMismatches)
ZENT_CAPI_HANDLE(zent_ConfigurationInterceptor, lumo600::FirmwareController::ConfigurationInterceptor)

// A Lumo600 configuration is also a sensor-information provider: its handle is that of its
// configuration part.
inline zent_Lumo600Configuration* handleOf(const configuration::Lumo600Configuration* configuration) {
  return handleOf(static_cast<const configuration::InMemoryConfiguration*>(configuration));
}

// For the functions that need a full Lumo600 configuration: the handle's object as one, or
// null when it is another kind, so that the function gives its neutral result as for null.
struct FullLumo600Configuration;
template <>
struct Real<FullLumo600Configuration> {
  using type = configuration::Lumo600Configuration;
};
inline FullLumo600Configuration* fullConfiguration(const zent_Lumo600Configuration* handle) {
  return reinterpret_cast<FullLumo600Configuration*>(
      const_cast<configuration::Lumo600Configuration*>(dynamic_cast<const configuration::Lumo600Configuration*>(objectOf(handle))));
}

} // namespace zent::capi
