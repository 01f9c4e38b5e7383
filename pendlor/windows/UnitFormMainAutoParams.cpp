/*
 * Reads the automatic mode's keys into TAutoModeMainParams and writes the run's values and its end
 * back into an ini file. A timeout that cannot be used does not raise: it travels as text in
 * TimeoutError, which AutoModeTimeoutLogLine returns unchanged. BeginAutoModeRun stores the path
 * and clears the flag that WriteAutoModeEnd and WriteAutoModeLastWords share under endLock. It has
 * to run before the last words can be written, since they take their path from that state alone.
 */
#include "pendlor/windows/UnitFormMainAutoParams.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::windows {

TAutoModeMainParams ReadAutoModeMainParamsFrom(const foundation::TZentIniFile& file, const std::u16string& defaultRoot) {
  TAutoModeMainParams params;
  params.UffRootDDir = file.ReadString(AutoModeSection, u"Output Root", u"");
  // An empty root would make the rides' directories below the file system's root.
  if (params.UffRootDDir.empty()) params.UffRootDDir = defaultRoot;
  // Tested for emptiness again because defaultRoot may be empty too, and back() on an empty string
  // is undefined.
  if (!params.UffRootDDir.empty() && !foundation::IsPathDelimiter(params.UffRootDDir.back())) params.UffRootDDir += u'/';
  params.ListBoxItemIndex = file.ReadInteger(AutoModeSection, u"ListBoxItemIndex", 0);
  const std::u16string timeout = file.ReadString(AutoModeSection, u"Timeout", u"");
  params.TimeoutGiven = !timeout.empty();
  if (!params.TimeoutGiven) return params;
  std::u16string number = timeout;
  // "0x3C" goes to ParseInt32 as "$3C"; a bare "0x" fails the size test and is passed on
  // unchanged.
  if (number.size() > 2 && number[0] == u'0' && (number[1] == u'x' || number[1] == u'X')) number = u"$" + number.substr(2);
  const std::optional<int32_t> seconds = foundation::ParseInt32(number);
  if (seconds && *seconds >= 0 && *seconds <= MaxAutoModeTimeout) {
    params.Timeout = *seconds;
    return params;
  }
  // A value of any length may stand there; the message shows its start.
  constexpr size_t shown = 60;
  const std::u16string value = timeout.size() > shown ? timeout.substr(0, shown) + u"..." : timeout;
  // Timeout stays 0 here, which alone means a ride without end, so a caller has to test
  // TimeoutError first.
  params.TimeoutError = u"\"Timeout\" \"" + value + u"\" in \"" + file.FileName() +
                        u"\" is not a whole number of seconds from 0 to " + foundation::IntToStr(MaxAutoModeTimeout) +
                        u" (one week): the test ride is not started.";
  return params;
}

std::u16string AutoModeTimeoutLogLine(const TAutoModeMainParams& params) {
  if (!params.TimeoutError.empty()) return params.TimeoutError;
  if (params.Timeout > 0) return u"Automatic mode: Timeout " + foundation::IntToStr(params.Timeout) + u" s";
  return std::u16string(u"Automatic mode: Timeout ") + (params.TimeoutGiven ? u"0" : u"not given") +
         u": the test ride runs until it is stopped by hand";
}

int32_t AutoModeStopIntervalMs(int32_t timeoutSeconds) {
  if (timeoutSeconds <= 0) return 0;
  const int64_t ms = static_cast<int64_t>(timeoutSeconds) * 1000;
  // The longest timeout accepted, 604800 s, gives 604800000 ms and fits; the clamp takes effect
  // from 2147484 s on.
  return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

void WriteAutoModeValue(const std::u16string& filePath, const char16_t* key, const std::u16string& value) {
  foundation::TZentIniFile file(filePath, false, foundation::MaxSettingsFileSize);
  file.WriteString(AutoModeSection, key, value);
  file.UpdateFile();
}

namespace {

// The end is told once, by the window's end or by the last words of a program ended at once,
// whichever comes first; the two may run on different threads.
std::mutex endLock;
std::u16string runFilePath;
bool endWritten = false;

// Takes no lock itself: its callers hold endLock, which is not recursive.
void StoreEnd(const std::u16string& filePath, const std::u16string& result, const std::u16string& errorText) {
  foundation::TZentIniFile file(filePath, false, foundation::MaxSettingsFileSize);
  file.WriteString(AutoModeSection, u"Error Text", errorText);
  file.WriteString(AutoModeSection, u"Result", result);
  file.UpdateFile();
}

} // namespace

void WriteAutoModeEnd(const std::u16string& filePath, const std::u16string& result, const std::u16string& errorText) {
  std::lock_guard lock(endLock);
  StoreEnd(filePath, result, errorText);
  // Set only after the store: if StoreEnd throws, the flag stays false and the last words can
  // still be written.
  endWritten = true;
}

void BeginAutoModeRun(const std::u16string& filePath) {
  std::lock_guard lock(endLock);
  runFilePath = filePath;
  endWritten = false;
}

bool WriteAutoModeLastWords(const std::u16string& errorText) noexcept {
  try {
    // Taken inside the try, because locking can throw and an exception leaving a noexcept function
    // terminates the program.
    std::lock_guard lock(endLock);
    if (endWritten || runFilePath.empty()) return false;
    StoreEnd(runFilePath, u"Error", errorText);
    endWritten = true;
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace pendlor::windows
