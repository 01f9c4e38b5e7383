#pragma once

#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/Lumo600ConfigurationGroups.h"
#include "vantel/lumo600/SensorInfo.h"
#include "vantel/lumo600/SensorInfoProvider.h"

namespace zent::configuration {

// A Lumo600 sensor's configuration in memory: its seventeen groups with 543 parameters, all at
// their defaults when new. As a sensor-information provider it tells what its own values say.
class Lumo600Configuration : public InMemoryConfiguration,
                             public lumo600::SensorInfoProvider,
                             public Lumo600ConfigurationGroups {
public:
  Lumo600Configuration();
  // A deep copy whose immanent data starts locked.
  Lumo600Configuration(const Lumo600Configuration& source);
  // Copies of the source's groups; this configuration keeps its handler and its lock state.
  Lumo600Configuration& operator=(const Lumo600Configuration& source);
  ~Lumo600Configuration() override;

  // The information of operator SensorInfo(); nothing is cached, so the flag changes nothing.
  lumo600::SensorInfo getSensorInfo(bool refresh) override;
  void invalidateSensorInfo() override {}
  bool hasSensorInfo() const override { return true; }

  // Serial, type, firmware and place of the sensor from the current values; "N/A" where a
  // configuration cannot know (URL, driver, usage), and no sensor object.
  operator lumo600::SensorInfo() const;

  // Replaces every group with a copy of the source's; a copy onto itself changes nothing.
  void cloneDataFrom(const Lumo600Configuration& source);

protected:
  // The seventeen groups stay until the configuration goes.
  bool isGroupFixed(unsigned short groupId) const override { return holdsGroup(groupId); }
};

} // namespace zent::configuration
