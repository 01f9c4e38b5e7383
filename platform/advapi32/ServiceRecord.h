#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zent::platform::advapi32 {

// One installed service as the state folder keeps it. There is no password field on purpose.
struct ServiceRecord {
  std::u16string name;
  std::u16string displayName;
  std::u16string binaryPath; // program and arguments, as handed to CreateServiceW
  std::u16string account;
  std::u16string description;
  uint32_t serviceType = 0x10;
  uint32_t startType = 3;
  uint32_t errorControl = 1;

  bool operator==(const ServiceRecord&) const = default;
};

// "key=value" lines in UTF-8; backslash and line feed in values are escaped as "\\" and "\n".
std::string formatRecord(const ServiceRecord& record);
// Unknown keys are skipped; a record without a name or binary path is refused.
std::optional<ServiceRecord> parseRecord(std::string_view text);

} // namespace zent::platform::advapi32
