/*
 * Gives the access handler interface its out-of-line, defaulted virtual destructor.
 */
#include "vantel/configuration/AbstractParameterAccessHandler.h"

namespace zent::configuration {

AbstractParameterAccessHandler::~AbstractParameterAccessHandler() = default;

} // namespace zent::configuration
