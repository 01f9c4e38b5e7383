/*
 * Selects the USB vendor library for the common Softing implementation, whose base constructor
 * does the loading; makeInstance() returns a raw heap pointer, which letGo() may later free from
 * within.
 */
#pragma once

#include "vantel/drivers/can/SoftingImplementation.h"

namespace zent::drivers::can {

// The Softing CANusb adapter, through "canusb.dll".
class SoftingCanUsbImplementation : public SoftingImplementation {
public:
  static constexpr const char* ImplementationOptionValue = "softingCanUsb";

  explicit SoftingCanUsbImplementation(CanDriver& driver) : SoftingImplementation(driver, "canusb.dll") {}

  static CanDriverImplementation* makeInstance(CanDriver& driver) { return new SoftingCanUsbImplementation(driver); }
};

} // namespace zent::drivers::can
