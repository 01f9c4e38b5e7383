// Arbitrary bytes as the text of a string result: through a string handle of the library and
// straight through the conversion, both trimmed alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendlor::sensorbridge;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string direct = VantelResultText(bytes);
  if (!direct.empty() && (direct.front() <= 32 || direct.back() <= 32)) std::abort();
  if (direct.size() > bytes.size()) std::abort();

  // A string handle holds the text up to its first NUL.
  const std::string text = bytes.substr(0, bytes.find('\0'));
  TVantelString handle(string_new(text.c_str()));
  if (ReadVantelString(handle.get()) != VantelResultText(text)) std::abort();
  // The program's text goes back to the same bytes.
  const std::u16string read = ReadVantelString(handle.get());
  const std::string again = VantelTextBytes(read);
  if (VantelResultText(again) != read) std::abort();
  return 0;
}
