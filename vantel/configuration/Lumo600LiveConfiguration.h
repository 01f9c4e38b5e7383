#pragma once

#include "vantel/configuration/LiveConfiguration.h"
#include "vantel/configuration/Lumo600ConfigurationGroups.h"
#include "vantel/lumo600/SensorInfo.h"
#include "vantel/lumo600/SensorInfoProvider.h"

namespace zent::configuration {

// A Lumo600 sensor's configuration live on the sensor: the same groups as a
// Lumo600Configuration, every access a request. Valid while its sensor object lives. Its
// sensor information is the sensor object's own, cached there.
class Lumo600LiveConfiguration : public LiveConfiguration,
                                 public lumo600::SensorInfoProvider,
                                 public Lumo600ConfigurationGroups {
public:
  explicit Lumo600LiveConfiguration(lumo600::Lumo600* sensor);
  Lumo600LiveConfiguration(const Lumo600LiveConfiguration&) = delete;
  Lumo600LiveConfiguration& operator=(const Lumo600LiveConfiguration&) = delete;
  ~Lumo600LiveConfiguration() override;

  lumo600::SensorInfo getSensorInfo(bool refresh) override;
  void invalidateSensorInfo() override;
  bool hasSensorInfo() const override;

protected:
  bool isGroupFixed(unsigned short groupId) const override { return holdsGroup(groupId); }

private:
  // The sensor object's own provider, or null when the handler has been replaced.
  lumo600::SensorInfoProvider* sensorProvider() const;
};

} // namespace zent::configuration
