/*
 * Fills one process-wide table of service functions by symbol name on the first successful load
 * and hands out references to it; the warning hooks at the end do nothing.
 */
#include "vantel/runtime/ServiceApi.h"

#include <atomic>
#include <mutex>

#include "vantel/runtime/SharedLibManager.h"

namespace zent::service {

namespace {

ServiceFunctions functions;
std::atomic<bool> resolved{false};
std::mutex resolving;

template <typename Pointer>
void resolve(const sharedlibs::SharedLib& lib, const char* name, Pointer& pointer) {
  pointer = reinterpret_cast<Pointer>(lib.getSymbolAddr(name, false));
}

} // namespace

const ServiceFunctions& serviceApi() { return functions; }

bool loadServiceApi() {
  // Acquire pairs with the release store below, so a thread that sees true also sees the filled
  // table.
  if (resolved.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(resolving);
  if (resolved.load(std::memory_order_relaxed)) return true;
  sharedlibs::SharedLib* lib = sharedlibs::SharedLibManager::getInstance().loadLibrary("advapi32");
#define ZENT_SERVICE_RESOLVE(name) resolve(*lib, #name, functions.name);
  ZENT_SERVICE_FUNCTIONS(ZENT_SERVICE_RESOLVE)
#undef ZENT_SERVICE_RESOLVE
  resolve(*lib, "GetLastError", functions.GetLastError);
  // This pointer alone decides; others may be null even after a success.
  bool found = functions.OpenSCManagerW != nullptr;
  resolved.store(found, std::memory_order_release);
  return found;
}

void qWarning(const std::u16string&) {}

void qErrnoWarning(const std::u16string&) {}

void zent_assert(const char*, const char*, int) {}

} // namespace zent::service
