#pragma once

#include <array>
#include <memory>

#include "vantel/runtime/Export.h"
#include "vantel/runtime/MailBox.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::drivers {

// One mailbox per message level 0, 1 and 2, all of one capacity.
class VANTEL_API MultiMailBox {
public:
  static constexpr int levelCount = 3;

  explicit MultiMailBox(int capacity);
  MultiMailBox(const MultiMailBox&) = delete;
  MultiMailBox& operator=(const MultiMailBox&) = delete;
  // Messages still queued are not freed.
  virtual ~MultiMailBox();

  // Never waits. False when the level is not 0 to 2 or its mailbox is full; the caller then
  // keeps the message.
  bool putMessage(int level, const Utp20Message* message);
  // The oldest message of the level, waiting at most ms milliseconds; null on time-out or for
  // a level that is not 0 to 2.
  Utp20Message* getMessage(int level, int ms);

private:
  std::array<std::unique_ptr<utilities::MailBox>, levelCount> boxes;
};

} // namespace zent::drivers
