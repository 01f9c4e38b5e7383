#pragma once

#include <list>
#include <string>

#include "platform/advapi32/Advapi32.h"
#include "vantel/runtime/Export.h"

namespace zent::service {

// Argument lists of services, in order.
using StringList = std::list<std::u16string>;

// The service-manager functions, looked up by name in "advapi32" on first use.
#define ZENT_SERVICE_FUNCTIONS(X)                                                                                     \
  X(RegisterServiceCtrlHandlerW)                                                                                      \
  X(SetServiceStatus)                                                                                                 \
  X(ChangeServiceConfig2W)                                                                                            \
  X(CloseServiceHandle)                                                                                               \
  X(CreateServiceW)                                                                                                   \
  X(OpenSCManagerW)                                                                                                   \
  X(DeleteService)                                                                                                    \
  X(OpenServiceW)                                                                                                     \
  X(QueryServiceStatus)                                                                                               \
  X(StartServiceCtrlDispatcherW)                                                                                      \
  X(StartServiceW)                                                                                                    \
  X(ControlService)                                                                                                   \
  X(DeregisterEventSource)                                                                                            \
  X(ReportEventW)                                                                                                     \
  X(RegisterEventSourceW)                                                                                             \
  X(QueryServiceConfigW)                                                                                              \
  X(QueryServiceConfig2W)

struct ServiceFunctions {
#define ZENT_SERVICE_POINTER(name) decltype(&::name) name = nullptr;
  ZENT_SERVICE_FUNCTIONS(ZENT_SERVICE_POINTER)
#undef ZENT_SERVICE_POINTER
  // The platform's last-error query, which our service-manager library carries with it; null
  // when the library has none.
  decltype(&::GetLastError) GetLastError = nullptr;
};

// The resolved functions; valid once loadServiceApi has returned true.
VANTEL_API const ServiceFunctions& serviceApi();

// Loads "advapi32" (its failure throws the loader's exception) and resolves the functions; true
// when OpenSCManagerW was found. After a success the functions stay resolved for the process.
VANTEL_API bool loadServiceApi();

// Warnings of the service framework; this library shows them nowhere.
VANTEL_API void qWarning(const std::u16string& text);
VANTEL_API void qErrnoWarning(const std::u16string& text);
VANTEL_API void zent_assert(const char* condition, const char* file, int line);

} // namespace zent::service
