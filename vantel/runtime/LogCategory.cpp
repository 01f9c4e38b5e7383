/*
 * Numbers categories and moves them to and from a record of tag, two-byte id, two-byte name length
 * and name bytes; the constructor and the operator must keep to the same layout.
 */
#include "vantel/runtime/LogCategory.h"

#include <utility>

#include "vantel/runtime/LogEntry.h"
#include "vantel/runtime/StreamLittleEndian.h"

namespace zent::utilities {

uint16_t LogCategory::_id = 0;

LogCategory::LogCategory(std::string name) : name(std::move(name)), id(_id++) {}

LogCategory::LogCategory(std::istream& in) {
  uint16_t length = 0;
  if (!readLittleEndian(in, id) || !readLittleEndian(in, length)) return;
  name.resize(length);
  in.read(name.data(), length);
  name.resize(static_cast<size_t>(in.gcount()));
}

LogCategory::~LogCategory() = default;

LogEntry* LogCategory::createEntry(uint16_t length, const void* data) { return new LogEntry(*this, length, data); }

LogEntry* LogCategory::createEntry(const BinaryData& data) { return new LogEntry(*this, data); }

std::ostream& operator<<(std::ostream& out, const LogCategory& category) {
  const std::string name = category.getName();
  // The length field and the write share this 16-bit number, so they agree even for a longer name:
  // 65541 bytes would be stored as the first 5.
  const auto length = static_cast<uint16_t>(name.size());
  out.put(LogCategory::recordTag);
  writeLittleEndian(out, category.getId(), 2);
  writeLittleEndian(out, length, 2);
  out.write(name.data(), length);
  return out;
}

} // namespace zent::utilities
