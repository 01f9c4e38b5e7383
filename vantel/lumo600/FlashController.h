#pragma once

#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// The flash memory and firmware images of one sensor, over the sensor object's shared base.
class VANTEL_API FlashController : public virtual Lumo600Base {
public:
  explicit FlashController(drivers::Sensor& sensor);
  ~FlashController() override;
};

} // namespace zent::lumo600
