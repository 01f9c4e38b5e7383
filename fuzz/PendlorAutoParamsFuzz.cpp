// The automatic mode's AutoParams.ini as the metadata window reads it: arbitrary bytes, with
// and without the crane-runway section. A count out of range is the reader's own error.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "pendlor/foundation/TextEncoding.h"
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
  return 0;
}
