#include "pendlor/foundation/AnsiText.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace pendlor::foundation {

namespace {

// The code page's 256 characters, asked of iconv once, and the byte of each character that
// has one (-1 for none): a whole ride's files pass through here on every rewrite.
struct CodePage {
  std::array<char16_t, 256> toText{};
  std::array<int16_t, 65536> toByte{};
  // ASCII is its own byte, as in every code page the program writes: the common case is a copy.
  bool asciiSame = true;

  CodePage() {
    toByte.fill(-1);
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      char out[4] = {};
      char* inp = &in;
      char* outp = out;
      size_t inLeft = 1;
      size_t outLeft = sizeof out;
      char16_t c = static_cast<char16_t>(b);
      if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
          outLeft == 2)
        c = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
      toText[static_cast<size_t>(b)] = c;
      if (toByte[c] < 0) toByte[c] = static_cast<int16_t>(static_cast<unsigned char>(in));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    for (int c = 0; c < 0x80; ++c) asciiSame = asciiSame && toByte[static_cast<size_t>(c)] == c;
  }
};

const CodePage& codePage() {
  static const CodePage page;
  return page;
}

} // namespace

std::u16string AnsiToText(std::string_view bytes) {
  const auto& page = codePage();
  std::u16string text;
  text.reserve(bytes.size());
  for (char b : bytes) text += page.toText[static_cast<unsigned char>(b)];
  return text;
}

std::string TextToAnsi(std::u16string_view text) {
  const auto& page = codePage();
  std::string bytes(text.size(), '\0');
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80 && page.asciiSame) {
      bytes[n++] = static_cast<char>(c);
      continue;
    }
    // A pair of surrogates is one character and one "?".
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    const int16_t b = page.toByte[c];
    bytes[n++] = b < 0 ? '?' : static_cast<char>(b);
  }
  bytes.resize(n);
  return bytes;
}

} // namespace pendlor::foundation
