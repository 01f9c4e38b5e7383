// Arbitrary settings text and command line: the bytes up to the first NUL are the settings
// file, the rest are command-line parameters separated by NUL bytes (UTF-8). Whatever they
// hold, the settings object is made, and the interrogation addresses, the CAN bit rate and
// the function-area range stay in their ranges.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/comm/UnitZentCAN.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

using namespace pendlor::foundation;

namespace {

const std::string& folder() {
  static const std::string path = [] {
    std::string pattern = "/tmp/settingsfuzzXXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t end = std::min(bytes.find('\0'), bytes.size());
  ApplDataDDir = ExeDDir = UserDocsDDir = zent::platform::fromUtf8(folder());
  ExeName = u"Pendlor";
  std::ofstream(folder() + "Pendlor.ini", std::ios::binary | std::ios::trunc) << bytes.substr(0, end);
  std::vector<std::u16string> params;
  for (size_t at = end; at < bytes.size();) {
    const size_t next = std::min(bytes.find('\0', at + 1), bytes.size());
    params.push_back(zent::platform::fromUtf8(bytes.substr(at + 1, next - at - 1)));
    at = next;
  }
  SetCmdLineParams(std::move(params));
  TTavoIni settings;
  settings.TavoIniFileWriteProc = nullptr;
  for (int32_t address : {settings.ComMinDevAddrInterrogation, settings.ComMaxDevAddrInterrogation})
    if (address < 1 || address > 239) std::abort();
  if (!pendlor::comm::IsValidCanBitRate(settings.CANBaudRate)) std::abort();
  if (settings.DefFAWinRange < 1 || settings.DefFAWinRange > 3) std::abort();
  return 0;
}
