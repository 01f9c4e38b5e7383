// A log file's byte-order mark and its conversion: any bytes decode without fault, and the
// text converted to UTF-8 or UTF-16 reads back the same; to ANSI, it reads back the same
// wherever the text has a CP1252 form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/foundation/TextEncoding.h"

using namespace pendlor::foundation;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t markLength = 0;
  const TTextEncoding found = DetectByteOrderMark(bytes, TTextEncoding::Ansi, markLength);
  check(markLength <= bytes.size());
  const std::u16string text = DecodeText(std::string_view(bytes).substr(markLength), found);
  if (found == TTextEncoding::Ansi) check(EncodeTextAs(text, TTextEncoding::Ansi) == bytes);

  for (TTextEncoding to : {TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE}) {
    const std::string converted = ByteOrderMark(to) + EncodeTextAs(text, to);
    size_t length = 0;
    check(DetectByteOrderMark(converted, TTextEncoding::Ansi, length) == to);
    check(DecodeText(std::string_view(converted).substr(length), to) == text);
  }
  const std::u16string ansi = DecodeText(EncodeTextAs(text, TTextEncoding::Ansi), TTextEncoding::Ansi);
  check(ansi.size() <= text.size());
  if (HasAnsiForm(text)) check(ansi == text);
  return 0;
}
