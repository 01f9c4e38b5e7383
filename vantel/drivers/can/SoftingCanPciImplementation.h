/*
 * Binds the common Softing implementation to one vendor library: makeInstance() returns a heap
 * object whose base constructor loads that library and throws if an entry point is missing.
 */
#pragma once

#include "vantel/drivers/can/SoftingImplementation.h"

namespace zent::drivers::can {

// The Softing PCI card, through "canpci.dll".
class SoftingCanPciImplementation : public SoftingImplementation {
public:
  static constexpr const char* ImplementationOptionValue = "softingCanPci";

  explicit SoftingCanPciImplementation(CanDriver& driver) : SoftingImplementation(driver, "canpci.dll") {}

  static CanDriverImplementation* makeInstance(CanDriver& driver) { return new SoftingCanPciImplementation(driver); }
};

} // namespace zent::drivers::can
