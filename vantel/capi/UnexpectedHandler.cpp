// Built as C++14: the run time's handler for exceptions thrown past a dynamic throw() list
// is still there, but later standards no longer declare its setter.

#include <exception>

#include "vantel/capi/Vantel1.h"

namespace zent::capi {

zent_UnexpectedExceptionHandler installUnexpectedHandler(zent_UnexpectedExceptionHandler handler) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return std::set_unexpected(handler);
#pragma GCC diagnostic pop
}

} // namespace zent::capi
