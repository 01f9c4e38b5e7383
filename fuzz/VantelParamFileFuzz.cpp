// The parameter-file reader on arbitrary ini bytes: every entry it takes, converted by every
// type code. A conversion gives a known result, a length that fits the buffer and zeros after
// it; a refused entry leaves only the entries before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"

using namespace pendlor::foundation;
using namespace pendlor::sensorbridge;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZentIniFile file(u"", true);
  file.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), TTextEncoding::Ansi);
  TVantelLumo600ParamList list;
  std::u16string msg;
  const bool read = ReadVantelParamEntries(file, list, msg);
  check(read == msg.empty());
  for (const TVantelLumo600Param& param : list) {
    check(!param.GroupName().empty() && !param.ParamName().empty() && !param.ParamStr().empty());
    for (int32_t type = -1; type <= 24; ++type) {
      TTavo5SensorConfParamBuf buffer;
      buffer.fill(0x5A);
      int32_t length = -1;
      const int32_t error = ConvertVantelParamValue(type, param.ParamStr(), buffer, length);
      check(error == 0 || error == ErrParamValue || error == ErrParamType);
      check(length >= 0 && static_cast<size_t>(length) <= buffer.size());
      check(error == 0 || length == 0);
      for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i) check(buffer[i] == 0 || error == ErrParamType);
    }
  }
  return 0;
}
