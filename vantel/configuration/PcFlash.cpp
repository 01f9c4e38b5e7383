/*
 * Asks the host's factory anew on each driver request, so no driver is cached here.
 */
#include "vantel/configuration/PcFlash.h"

zent::configuration::FlashDriverFactory flashDriverInstanceFactory = nullptr;

namespace zent::configuration {

PcFlash::~PcFlash() = default;

PcFlash* getFlashDriverInstance() { return flashDriverInstanceFactory ? flashDriverInstanceFactory() : nullptr; }

} // namespace zent::configuration
