#pragma once

#include <cstdint>

#include "vantel/lumo600/Lumo600Base.h"

namespace zent::lumo600 {

class SensorGroup;

// The sensor object of one Lumo600 sensor. It installs its dispatch callback on the Sensor it
// is built over and removes it again when destroyed; the Sensor itself is not owned.
class Lumo600 : public virtual Lumo600Base {
public:
  explicit Lumo600(drivers::Sensor& sensor);
  ~Lumo600() override;

  // Consumes spontaneous messages (command '*'); everything else goes on to the mailboxes.
  static bool dispatchCallback(drivers::Sensor& sensor, void* userData, int level, const Utp20Message* message);

  // The group that the sensor belongs to (not owned) and its place there: 0 for the master.
  void setSensorGroup(SensorGroup* group) { sensorGroup = group; }
  SensorGroup* getSensorGroup() const { return sensorGroup; }
  void setGroupIndex(uint16_t index) { groupIndex = index; }
  uint16_t getGroupIndex() const { return groupIndex; }

private:
  SensorGroup* sensorGroup = nullptr;
  uint16_t groupIndex = 0;
};

} // namespace zent::lumo600
