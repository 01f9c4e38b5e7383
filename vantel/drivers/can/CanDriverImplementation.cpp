/*
 * Passes frames and error conditions from a bus adapter to its driver unfiltered, on the calling
 * thread and before returning.
 */
#include "vantel/drivers/can/CanDriverImplementation.h"

#include "vantel/drivers/can/CanDriver.h"

namespace zent::drivers::can {

void CanDriverImplementation::forwardReceivedFrame(const CanFrame& frame) { driver.canReceptionCallback(frame); }

void CanDriverImplementation::forwardErrorCondition(const CanErrorCondition& condition) {
  driver.canErrorConditionCallback(condition);
}

} // namespace zent::drivers::can
