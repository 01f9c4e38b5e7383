// The coded element-combination list over any bytes, and over edits of a coded fixture: every
// decoding ends in success or one of the coder's numbers, success means no number, and the
// text is never longer than the records it came from nor than the decoder's bound, which a
// second byte of the input may set below the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pendlor/analyzer/UnitTavoCycleTabList.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& Fixture() {
  static const std::string coded = [] {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "[elemcomb." + std::to_string(i) + "]\r\nShortName=a\r\nElemCount=2\r\n";
    std::string out;
    int32_t errorNo = 0;
    EncodeText(text, 1, out, errorNo);
    return out;
  }();
  return coded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string coded;
  if (data[0] & 1) {
    // Edits of the fixture: a length to cut it to, then (position, XOR) pairs.
    coded = Fixture();
    size_t pos = 1;
    if (pos + 2 <= size) {
      const size_t cut = size_t{data[pos]} << 8 | data[pos + 1];
      if (cut < coded.size()) coded.resize(cut);
      pos += 2;
    }
    for (; pos + 3 <= size && !coded.empty(); pos += 3) {
      const size_t at = (size_t{data[pos]} << 8 | data[pos + 1]) % coded.size();
      coded[at] = static_cast<char>(coded[at] ^ data[pos + 2]);
    }
  } else {
    coded.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  // Bit 1 of the first byte: decode within a bound of the coded size's first (data[0] >> 2) 64ths.
  const size_t bound = (data[0] & 2) ? coded.size() * (data[0] >> 2) / 64 : MaxCodedListFileSize;
  std::istringstream in(coded);
  std::string plain;
  int32_t errorNo = -1;
  const bool ok = DecodeText(in, plain, errorNo, bound);
  Check(ok == (errorNo == 0));
  Check(ok || (errorNo >= 16 && errorNo <= 19) || errorNo == TavoCodeErrTooLarge);
  Check(errorNo != TavoCodeErrTooLarge || coded.size() > bound);
  Check(!ok || coded.size() <= bound);
  Check(plain.size() <= coded.size() && plain.size() <= bound);
  return 0;
}
