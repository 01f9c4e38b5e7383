// Arbitrary bytes as a sensor URL list file: every line comes back whole, and joining the lines
// with LF gives the file again, except the CR of each CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendlor::sensorbridge;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto lines = VantelUrlListLines(bytes);
  std::u16string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(u'\n') != std::u16string::npos) std::abort();
    joined += lines[i] + u"\n";
  }
  std::string expected;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    expected += bytes[i];
  }
  if (!expected.empty() && expected.back() != '\n') expected += '\n';
  if (joined != pendlor::foundation::AnsiToText(expected)) std::abort();
  return 0;
}
