#pragma once

#include <string>
#include <string_view>

namespace zent::platform {

// UTF-16 (machine order) to UTF-8 and back. Unpaired surrogates and malformed bytes become U+FFFD.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace zent::platform
