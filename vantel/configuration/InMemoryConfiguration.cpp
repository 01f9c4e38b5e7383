/*
 * Builds a configuration around a new in-memory access handler, whose ownership passes to
 * BaseConfiguration through the unique_ptr.
 */
#include "vantel/configuration/InMemoryConfiguration.h"

#include "vantel/configuration/InMemoryParameterAccessHandler.h"

namespace zent::configuration {

InMemoryConfiguration::InMemoryConfiguration()
    : BaseConfiguration(std::make_unique<InMemoryParameterAccessHandler>()) {}

InMemoryConfiguration::~InMemoryConfiguration() = default;

} // namespace zent::configuration
