#pragma once

#include "vantel/lumo600/SensorInfo.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// Where the library asks for a sensor's descriptive information: the sensor object itself, or
// a configuration that stands for it. No object is deleted through this interface.
class VANTEL_API SensorInfoProvider {
public:
  // With refresh, any cached information is dropped first.
  virtual SensorInfo getSensorInfo(bool refresh) = 0;
  virtual void invalidateSensorInfo() = 0;
  virtual bool hasSensorInfo() const = 0;

protected:
  ~SensorInfoProvider() = default;
};

} // namespace zent::lumo600
