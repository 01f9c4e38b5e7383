#pragma once

#include "vantel/lumo600/SensorInfo.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// Whatever can tell a sensor's identity: a sensor object through its firmware controller, a
// sensor configuration through its own values. With false, getSensorInfo answers from what is
// cached and asks the sensor only when nothing is.
class VANTEL_API SensorInfoProvider {
public:
  virtual SensorInfo getSensorInfo(bool refresh) = 0;
  virtual void invalidateSensorInfo() = 0;
  virtual bool hasSensorInfo() const = 0;

protected:
  // Never deleted through this interface: the object that implements it owns its life.
  ~SensorInfoProvider() = default;
};

} // namespace zent::lumo600
