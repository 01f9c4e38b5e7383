// The automatic mode's AutoParams.ini as the metadata window and the main window read it:
// arbitrary bytes, with and without the crane-runway section. A count out of range is the
// reader's own error. The main window's root folder always ends in a separator, the ride's length
// lies within its bound or is refused, and the stop timer's interval is never negative and never
// wraps.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/windows/UnitFormMainAutoParams.h"
#include "pendlor/windows/UnitFormMetadataAutoParams.h"

using namespace pendlor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  foundation::TZentIniFile file(u"", false);
  file.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), foundation::TTextEncoding::Ansi);
  for (const bool crane : {false, true}) {
    windows::TAutoModeParams params;
    try {
      windows::ReadAutoModeParamsFrom(file, crane, params);
    } catch (const std::range_error&) {
    }
    if (params.RemLineCnt > 20) __builtin_trap();
  }
  const windows::TAutoModeMainParams main = windows::ReadAutoModeMainParamsFrom(file, u"/docs/");
  if (main.UffRootDDir.empty() || !foundation::IsPathDelimiter(main.UffRootDDir.back())) __builtin_trap();
  // A ride of a usable length, or none at all with the reason.
  if (main.Timeout < 0 || main.Timeout > windows::MaxAutoModeTimeout) __builtin_trap();
  if (!main.TimeoutError.empty() && main.Timeout != 0) __builtin_trap();
  if (windows::AutoModeTimeoutLogLine(main).empty()) __builtin_trap();
  const int32_t ms = windows::AutoModeStopIntervalMs(main.Timeout);
  const int64_t wanted = main.Timeout <= 0 ? 0 : static_cast<int64_t>(main.Timeout) * 1000;
  if (ms != (wanted > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : wanted))
    __builtin_trap();
  return 0;
}
