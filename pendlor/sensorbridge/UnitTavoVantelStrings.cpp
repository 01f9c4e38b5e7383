/*
 * Carries texts across the library's C interface. Outgoing texts are encoded to bytes and put into
 * a guarded handle; a handle's content and a caught failure's message both come back through one
 * step that trims and decodes them, so both reach the program in the same form.
 */
#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"

#include <vector>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::sensorbridge {

std::string VantelTextBytes(std::u16string_view text, bool useUtf8) {
  return foundation::EncodeText(text, useUtf8);
}

TVantelString NewVantelString(std::u16string_view text, bool useUtf8) {
  return TVantelString(string_new(VantelTextBytes(text, useUtf8).c_str()));
}

std::u16string VantelResultText(std::string_view bytes) {
  // The unsigned casts keep bytes from 0x80 up out of the trimming where char is signed. " ab"
  // plus CR LF gives first 1 and last 3, so two bytes remain; blanks alone give an empty text.
  size_t first = 0;
  size_t last = bytes.size();
  while (first < last && static_cast<unsigned char>(bytes[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(bytes[last - 1]) <= 32) --last;
  // Only codes below 0x80 are trimmed, and CP1252 keeps them as they are: trimming the bytes
  // is trimming the text.
  return foundation::AnsiToText(bytes.substr(first, last - first));
}

std::u16string ReadVantelString(const zent_string* string) {
  const int32_t length = string_length(string);
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  string_read(string, buffer.data(), length);
  return VantelResultText(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

std::u16string VantelFailureText(const std::exception_ptr& failure) {
  // Rethrowing is the way to reach the exception behind the pointer, which must not be null.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return VantelResultText(e.what());
  } catch (...) {
    return {};
  }
}

} // namespace pendlor::sensorbridge
