/*
 * Gives access to a sensor's parameters and information through the sensor object itself. The
 * groups are created as in any new configuration, and each information call looks up the sensor
 * anew through the current access handler.
 */
#include "vantel/configuration/Lumo600LiveConfiguration.h"

#include "vantel/configuration/LiveParameterAccessHandler.h"
#include "vantel/lumo600/Lumo600.h"

namespace zent::configuration {

Lumo600LiveConfiguration::Lumo600LiveConfiguration(lumo600::Lumo600* sensor) : LiveConfiguration(sensor) {
  createGroups(*this);
}

Lumo600LiveConfiguration::~Lumo600LiveConfiguration() = default;

lumo600::SensorInfoProvider* Lumo600LiveConfiguration::sensorProvider() const {
  // The cast gives null for a handler of another class; the callers then answer without a sensor.
  const auto* live = dynamic_cast<const LiveParameterAccessHandler*>(getParameterAccessHandler());
  lumo600::Lumo600* sensor = live != nullptr ? live->getLumo600() : nullptr;
  return sensor != nullptr ? static_cast<lumo600::FirmwareController*>(sensor) : nullptr;
}

lumo600::SensorInfo Lumo600LiveConfiguration::getSensorInfo(bool refresh) {
  lumo600::SensorInfoProvider* provider = sensorProvider();
  // Without a sensor the result is a default-constructed SensorInfo.
  return provider != nullptr ? provider->getSensorInfo(refresh) : lumo600::SensorInfo();
}

void Lumo600LiveConfiguration::invalidateSensorInfo() {
  if (lumo600::SensorInfoProvider* provider = sensorProvider()) provider->invalidateSensorInfo();
}

bool Lumo600LiveConfiguration::hasSensorInfo() const {
  const lumo600::SensorInfoProvider* provider = sensorProvider();
  return provider != nullptr && provider->hasSensorInfo();
}

} // namespace zent::configuration
