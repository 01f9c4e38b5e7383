// Comma texts: any text splits without fault, and any list joined as comma text splits back to
// the same items. The input is UTF-16LE; NUL characters separate the items of the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/foundation/UnitZentIni.h"

using namespace pendlor::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  TStringList split;
  split.SetCommaText(text);

  TStringList items;
  size_t start = 0;
  for (size_t nul = text.find(u'\0'); start <= text.size(); nul = text.find(u'\0', start)) {
    if (nul == std::u16string::npos) nul = text.size();
    items.Add(text.substr(start, nul - start));
    start = nul + 1;
  }
  TStringList back;
  back.SetCommaText(CommaTextOf(items));
  if (!(back == items)) std::abort();
  return 0;
}
