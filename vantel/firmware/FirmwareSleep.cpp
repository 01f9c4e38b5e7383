#include "vantel/firmware/FirmwareSleep.h"

#include <memory>
#include <mutex>
#include <utility>

#include "vantel/runtime/Thread.h"

namespace zent::firmware {

namespace {

std::mutex sleeperMutex;
// Shared, so that a sleep in progress keeps its sleeper when another one is set.
std::shared_ptr<const Sleeper> currentSleeper;

} // namespace

void setSleeper(Sleeper sleeper) {
  std::shared_ptr<const Sleeper> next = sleeper ? std::make_shared<const Sleeper>(std::move(sleeper)) : nullptr;
  std::lock_guard<std::mutex> guard(sleeperMutex);
  currentSleeper = std::move(next);
}

void sleepMs(int ms) {
  std::shared_ptr<const Sleeper> sleeper;
  {
    std::lock_guard<std::mutex> guard(sleeperMutex);
    sleeper = currentSleeper;
  }
  if (sleeper) {
    (*sleeper)(ms);
  } else {
    threads::Thread::sleep(ms);
  }
}

} // namespace zent::firmware
