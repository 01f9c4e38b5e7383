// The program's conversions of outside text (ini values, command-line parameters): integer
// and byte parsing, floating-point texts, byte lists, path splitting, log-line flattening and
// IPv4 texts against a reference built on inet_pton. The first byte picks the maximum count;
// the rest is UTF-16LE.
#include <arpa/inet.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"

using namespace pendlor::foundation;

namespace {

// NUL is refused up front because c_str() would end the text there and inet_pton would accept what
// stands before it.
bool referenceIPv4(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c == 0 || c > 127) return false;
    narrow += static_cast<char>(c);
  }
  const size_t slash = narrow.find('/');
  in_addr address{};
  if (inet_pton(AF_INET, narrow.substr(0, slash).c_str(), &address) != 1) return false;
  if (slash == std::string::npos) return true;
  const std::string bits = narrow.substr(slash + 1);
  // Two digits at most keep stoi in range, and the test for a leading 0 refuses "/0" and "/08".
  // "/33" passes here and fails the range below.
  if (bits.empty() || bits.size() > 2 || bits[0] == '0') return false;
  for (char c : bits)
    if (c < '0' || c > '9') return false;
  const int value = std::stoi(bits);
  return value >= 1 && value <= 32;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int maxCount = data[0] % 16;
  std::u16string text;
  // The low byte comes first; an odd byte at the end is dropped.
  for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

  if (const auto v = ParseInt32(text)) {
    if (ParseInt32(IntToStr(*v)) != v) __builtin_trap();
    uint8_t b = 0;
    if (TryStrToByteRange(text, 0, 255, b) != (*v >= 0 && *v <= 255)) __builtin_trap();
  } else {
    int32_t i = 1;
    // i starts at 1 so that the check proves the failed conversion set it to 0.
    if (TryStrToIntWhole(text, i) || i != 0) __builtin_trap();
  }

  float x = 0;
  if (TryStrToSingle(text, x) && !std::isfinite(x)) __builtin_trap();
  (void)StrToExtendedDef(text, 0);

  TByteArrayDyn bytes;
  // Starting at -1 shows that count is written even when the list is refused, since it is compared
  // with the size either way.
  int count = -1;
  if (StrToByteArray(text, maxCount, bytes, count) && count > maxCount) __builtin_trap();
  if (count != static_cast<int>(bytes.size())) __builtin_trap();

  std::u16string dir, last;
  SplitPathLast(text, dir, last);
  // dir must be a prefix of the text and last must follow it directly. The first test also keeps
  // the second compare's start inside the text.
  if (text.compare(0, dir.size(), dir) != 0 || text.compare(dir.size(), last.size(), last) != 0) __builtin_trap();

  std::u16string flat;
  const bool changed = FlattenLogLine(text, flat);
  if (flat.size() > text.size() || changed != (flat != text)) __builtin_trap();

  if (IsValidIPv4Text(text) != referenceIPv4(text)) __builtin_trap();
  if (IsValidIPv4Text(text) && LongWordToIPv4Text(IPv4TextToLongWord(text)) != text.substr(0, text.find(u'/'))) __builtin_trap();
  return 0;
}
