#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zent::platform::advapi32 {

// Splits a service's binary path into the argv of its program, the way the original platform
// reads it: a quoted first element is the program; an unquoted text is the program as a whole
// when such a file exists (paths may hold spaces), else its first word. Arguments are separated by
// white space and may be grouped with double quotes. Backslashes in the program are separators.
std::vector<std::string> splitCommandLine(std::u16string_view binaryPath,
                                          const std::function<bool(const std::string&)>& isFile);

} // namespace zent::platform::advapi32
