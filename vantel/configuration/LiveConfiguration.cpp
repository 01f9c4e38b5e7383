/*
 * Builds a configuration around an access handler for the given sensor, and hands that handler's
 * ownership to BaseConfiguration.
 */
#include "vantel/configuration/LiveConfiguration.h"

#include <memory>

#include "vantel/configuration/LiveParameterAccessHandler.h"

namespace zent::configuration {

LiveConfiguration::LiveConfiguration(lumo600::Lumo600* sensor)
    : BaseConfiguration(std::make_unique<LiveParameterAccessHandler>(sensor)) {}

LiveConfiguration::~LiveConfiguration() = default;

} // namespace zent::configuration
