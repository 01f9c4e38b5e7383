#include "pendlor/windows/UnitFormMainAutoParams.h"

#include <algorithm>
#include <limits>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::windows {

TAutoModeMainParams ReadAutoModeMainParamsFrom(const foundation::TZentIniFile& file, const std::u16string& defaultRoot) {
  TAutoModeMainParams params;
  params.UffRootDDir = file.ReadString(AutoModeSection, u"Output Root", u"");
  // An empty root would make the rides' directories below the file system's root.
  if (params.UffRootDDir.empty()) params.UffRootDDir = defaultRoot;
  if (!params.UffRootDDir.empty() && !foundation::IsPathDelimiter(params.UffRootDDir.back())) params.UffRootDDir += u'/';
  params.ListBoxItemIndex = file.ReadInteger(AutoModeSection, u"ListBoxItemIndex", 0);
  params.Timeout = file.ReadInteger(AutoModeSection, u"Timeout", 0);
  return params;
}

int32_t AutoModeStopIntervalMs(int32_t timeoutSeconds) {
  if (timeoutSeconds <= 0) return 0;
  const int64_t ms = static_cast<int64_t>(timeoutSeconds) * 1000;
  return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

void WriteAutoModeValue(const std::u16string& filePath, const char16_t* key, const std::u16string& value) {
  foundation::TZentIniFile file(filePath, false, foundation::MaxSettingsFileSize);
  file.WriteString(AutoModeSection, key, value);
  file.UpdateFile();
}

void WriteAutoModeEnd(const std::u16string& filePath, const std::u16string& result, const std::u16string& errorText) {
  foundation::TZentIniFile file(filePath, false, foundation::MaxSettingsFileSize);
  file.WriteString(AutoModeSection, u"Error Text", errorText);
  file.WriteString(AutoModeSection, u"Result", result);
  file.UpdateFile();
}

} // namespace pendlor::windows
