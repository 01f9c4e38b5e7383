#include "vantel/drivers/MultiMailBox.h"

namespace zent::drivers {

namespace {
bool isLevel(int level) { return static_cast<unsigned>(level) < MultiMailBox::levelCount; }
} // namespace

MultiMailBox::MultiMailBox(int capacity) {
  for (auto& box : boxes) box = std::make_unique<utilities::MailBox>(capacity);
}

MultiMailBox::~MultiMailBox() = default;

bool MultiMailBox::putMessage(int level, const Utp20Message* message) {
  // The mailbox carries untyped pointers; the message leaves as non-const to its new owner.
  return isLevel(level) && boxes[level]->put(const_cast<Utp20Message*>(message), 0);
}

Utp20Message* MultiMailBox::getMessage(int level, int ms) {
  void* item = nullptr;
  if (!isLevel(level) || !boxes[level]->get(item, ms)) return nullptr;
  return static_cast<Utp20Message*>(item);
}

} // namespace zent::drivers
