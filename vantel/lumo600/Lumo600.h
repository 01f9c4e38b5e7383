#pragma once

#include <cstdint>

#include "vantel/lumo600/CounterController.h"
#include "vantel/lumo600/DoorController.h"
#include "vantel/lumo600/LoggerController.h"
#include "vantel/lumo600/InstallationModeController.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

class SensorGroup;

// The sensor object of one Lumo600 sensor, its controllers over one shared base. It installs
// its dispatch hook on the Sensor it is built over as the last step of its construction and
// removes it as the first step of its destruction; the Sensor itself is not owned.
//
// Spontaneous messages run the handlers, the sinks and the program's callbacks on the driver's
// receive thread, inside the delivery to this sensor. None of them may disable this sensor's
// address (its deletion waits for that very delivery; Driver::disableAddress throws there),
// nor delete this object or the adapter that is being called.
class VANTEL_API Lumo600 : public virtual Lumo600Base,
                           public InstallationModeController,
                           public CounterController,
                           public DoorController,
                           public LoggerController {
public:
  explicit Lumo600(drivers::Sensor& sensor);
  ~Lumo600() override;

  // Consumes spontaneous messages (command '*'), handled or not; everything else goes on to
  // the mailboxes. A handler's exception is reported on standard error and goes no further.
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
