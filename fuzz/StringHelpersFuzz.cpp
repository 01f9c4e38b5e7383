// The string helpers that take outside text: request URIs (percent-decoding), hex strings and
// request lines and headers (tokenizing). The first byte picks the separators.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/StringHelpers.h"

using namespace zent::strhelpers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string separators(1, static_cast<char>(data[0]));
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string decoded = percentEncodingToUtf8(text);
  if (decoded.size() > text.size()) __builtin_trap();
  if (percentEncodingToUtf8(utf8ToPercentEncoding(text)) != text) __builtin_trap();
  (void)decodedUriString(text);

  std::vector<unsigned char> bytes;
  try {
    hexStringToByteVector(text, bytes);
  } catch (const zent::exceptions::Exception& e) {
    if (e.getCode() != 1 && e.getCode() != 2) __builtin_trap();
  }
  if (bytes.size() > text.size() / 2) __builtin_trap();

  // Joined again with one separator each, the tokens give back the text less its last
  // separator run that tokenize drops.
  const std::vector<std::string> tokens = tokenize(text, separators);
  std::string joined;
  for (size_t i = 0; i < tokens.size(); ++i) joined += (i ? separators : "") + tokens[i];
  if (joined.size() > text.size()) __builtin_trap();
  if (tokenize(text, separators[0]) != tokens) __builtin_trap();
  if (splitAtSeparator(text, separators[0]).size() != 2) __builtin_trap();
  return 0;
}
