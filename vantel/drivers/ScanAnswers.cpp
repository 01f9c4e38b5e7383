#include "vantel/drivers/ScanAnswers.h"

#include <algorithm>

#include "vantel/runtime/Lock.h"

namespace zent::drivers {

using synchronization::Lock;

bool ScanAnswers::isAnswer(const Utp20Message& message) {
  return message.getType() == 'c' && message.getVersion() == 0x10 && message.getCommand() == 'B';
}

void ScanAnswers::begin(void* scanContext, Driver::FoundCallback scanCallback) {
  Lock lock(mutex);
  answers.clear();
  callback = scanCallback;
  context = scanContext;
}

void ScanAnswers::record(const std::string& address) {
  Lock lock(mutex);
  answers.push_back(address);
  if (callback != nullptr) callback(context, driver, address);
}

std::list<std::string> ScanAnswers::collect() {
  Lock lock(mutex);
  std::vector<std::string> found = answers;
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  callback = nullptr;
  context = nullptr;
  return {found.begin(), found.end()};
}

} // namespace zent::drivers
