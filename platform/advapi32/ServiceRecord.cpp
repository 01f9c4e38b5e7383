/*
 * Converts a service record to key=value lines and back. Both directions walk the same two tables
 * of keys and member pointers, so a field added to a table is both written and read. Text is
 * escaped on the way out and unescaped on the way in, while numbers are plain decimal.
 */
#include "platform/advapi32/ServiceRecord.h"

#include <charconv>

#include "platform/process/Utf16.h"

namespace zent::platform::advapi32 {

namespace {

struct TextField {
  const char* key;
  std::u16string ServiceRecord::*member;
};
struct NumberField {
  const char* key;
  uint32_t ServiceRecord::*member;
};

constexpr TextField textFields[] = {
    {"name", &ServiceRecord::name},
    {"displayName", &ServiceRecord::displayName},
    {"binaryPath", &ServiceRecord::binaryPath},
    {"account", &ServiceRecord::account},
    {"description", &ServiceRecord::description},
};
constexpr NumberField numberFields[] = {
    {"serviceType", &ServiceRecord::serviceType},
    {"startType", &ServiceRecord::startType},
    {"errorControl", &ServiceRecord::errorControl},
};

std::string escape(const std::string& value) {
  std::string out;
  for (char c : value) {
    // Without doubling the backslash, a folder such as C:\new would come back with a line feed in
    // it.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // Each pair is consumed together, so an escaped backslash before an n stays a backslash and an
    // n. A single backslash at the end is kept.
    if (value[i] == '\\' && i + 1 < value.size()) {
      ++i;
      out += value[i] == 'n' ? '\n' : value[i];
    } else {
      out += value[i];
    }
  }
  return out;
}

} // namespace

std::string formatRecord(const ServiceRecord& record) {
  std::string out;
  for (const auto& f : textFields) out += std::string(f.key) + "=" + escape(toUtf8(record.*f.member)) + "\n";
  for (const auto& f : numberFields) out += std::string(f.key) + "=" + std::to_string(record.*f.member) + "\n";
  return out;
}

std::optional<ServiceRecord> parseRecord(std::string_view text) {
  ServiceRecord record;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only the first '=' separates, so a value such as "/opt/a --x=1" keeps its own. When a key
    // occurs twice, the last line wins.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    for (const auto& f : textFields)
      if (key == f.key) record.*f.member = fromUtf8(unescape(value));
    for (const auto& f : numberFields) {
      if (key != f.key) continue;
      uint32_t number = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      // An empty value, "3x" or a number above 4294967295 refuses the whole record; an absent key
      // keeps its default.
      if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
      record.*f.member = number;
    }
  }
  if (record.name.empty() || record.binaryPath.empty()) return std::nullopt;
  return record;
}

} // namespace zent::platform::advapi32
