/*
 * Collects the sensor addresses heard between begin and collect, under one mutex shared by the
 * scanning and the receiving thread.
 */
#include "vantel/drivers/ScanAnswers.h"

#include "vantel/runtime/Lock.h"

namespace zent::drivers {

using synchronization::Lock;

bool ScanAnswers::isAnswer(const Utp20Message& message) {
  return message.getType() == 'c' && message.getVersion() == 0x10 && message.getCommand() == 'B';
}

void ScanAnswers::begin(void* scanContext, Driver::FoundCallback scanCallback) {
  Lock lock(mutex);
  answers.clear();
  scanning = true;
  callback = scanCallback;
  context = scanContext;
}

void ScanAnswers::record(const std::string& address) {
  Lock lock(mutex);
  // Checked under the lock, so a late answer cannot slip into the next scan's start.
  if (!scanning) return;
  answers.insert(address);
  // Called even when the insert found a repeat.
  if (callback != nullptr) callback(context, driver, address);
}

std::list<std::string> ScanAnswers::collect() {
  Lock lock(mutex);
  std::list<std::string> found(answers.begin(), answers.end());
  answers.clear();
  scanning = false;
  callback = nullptr;
  context = nullptr;
  return found;
}

} // namespace zent::drivers
