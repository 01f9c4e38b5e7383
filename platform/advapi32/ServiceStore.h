#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/advapi32/ServiceRecord.h"

namespace zent::platform::advapi32 {

// The state folder with one record file per installed service and the services' control sockets.
class ServiceStore {
public:
  // Makes the folder (0700) when missing. Refuses a folder that belongs to another user or that
  // others may enter; error is then the platform's code (ADV_ERROR_ACCESS_DENIED).
  static std::optional<ServiceStore> open(uint32_t& error);
  // $ZENT_SERVICE_STATE_DIR, else $XDG_STATE_HOME/zent/services, else ~/.local/state/zent/services.
  static std::filesystem::path defaultFolder();

  // Non-empty, at most 256 units, no '/' or '\'.
  static bool isValidName(std::u16string_view name);

  std::optional<ServiceRecord> load(std::u16string_view name) const;
  // Written to a temporary file (0600) and renamed over the old record.
  [[nodiscard]] bool save(const ServiceRecord& record) const;
  [[nodiscard]] bool remove(std::u16string_view name) const;
  std::string socketPath(std::u16string_view name) const;
  std::string recordPath(std::u16string_view name) const;

private:
  explicit ServiceStore(std::filesystem::path folder) : folder(std::move(folder)) {}
  // Names are compared without regard to ASCII case, so files carry the lower-case name.
  static std::string fileKey(std::u16string_view name);

  std::filesystem::path folder;
};

} // namespace zent::platform::advapi32
