// Arbitrary text as an offline CSV list: every accepted line names FA 1..16 and a number
// above 0, and the rows it adds are the accepted lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/windows/ProtocolFile.h"

using namespace pendlor::foundation;
using namespace pendlor::windows;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text =
      DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), TTextEncoding::Ansi);
  int accepted = 0;
  for (const std::u16string& line : SplitTextLines(text)) {
    TReportCsvLine r;
    if (!ReadReportCsvLine(line, r)) continue;
    if (r.FANo < 1 || r.FANo > 16 || r.Number <= 0 || (r.Name.size() != 6 && r.Name.size() != 7)) std::abort();
    ++accepted;
  }
  TProtocolStore rows;
  const uint8_t faCount = LoadReportCsvText(text, rows);
  int total = 0;
  for (int fa = 1; fa <= MaxFACount; ++fa) total += rows.GetProtocolRowCount(fa);
  if (total != accepted || faCount > 16) std::abort();
  return 0;
}
