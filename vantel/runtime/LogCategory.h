#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "vantel/runtime/BinaryData.h"

namespace zent::utilities {

class LogEntry;

// A named kind of log entry. Categories made from a name number themselves from a
// process-wide counter; categories read from a file keep the id written there.
class LogCategory {
public:
  explicit LogCategory(std::string name);
  // Reads the id and the name of a category record whose tag has been read already.
  explicit LogCategory(std::istream& in);
  LogCategory(const LogCategory&) = delete;
  LogCategory& operator=(const LogCategory&) = delete;
  virtual ~LogCategory();

  std::string getName() const { return name; }
  uint16_t getId() const { return id; }

  // A new entry of this category, stamped now; it belongs to the caller.
  LogEntry* createEntry(uint16_t length, const void* data);
  LogEntry* createEntry(const BinaryData& data);

  static constexpr char recordTag = 'C';

private:
  // Not locked: categories are made by one thread at a time.
  static uint16_t _id;

  std::string name;
  uint16_t id = 0;
};

// The whole category record, tag included.
std::ostream& operator<<(std::ostream& out, const LogCategory& category);

} // namespace zent::utilities
