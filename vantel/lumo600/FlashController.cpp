/*
 * Adds nothing to the shared base but the sensor it is built on.
 */
#include "vantel/lumo600/FlashController.h"

namespace zent::lumo600 {

FlashController::FlashController(drivers::Sensor& sensor) : Lumo600Base(sensor) {}

FlashController::~FlashController() = default;

} // namespace zent::lumo600
