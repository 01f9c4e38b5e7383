#pragma once

#include <atomic>

#include "vantel/runtime/Thread.h"

namespace zent::drivers {

// A receive thread that its owner may let go of when it does not end within the stop's wait
// (held, for example, by a dispatch callback): it then deletes itself, with everything it owns,
// once its body ends.
class LetGoThread : public threads::Thread {
public:
  using Thread::Thread;

  // The owner gives up the object; it must not touch it afterwards.
  void letGo() {
    if (fate.exchange(Fate::LetGo) == Fate::Ended) delete this;
  }

protected:
  // The body; what it owns is freed by the derived object's destructor.
  virtual void run() = 0;

private:
  int execute() final {
    run();
    if (fate.exchange(Fate::Ended) == Fate::LetGo) delete this;
    return 0;
  }

  enum class Fate { Running, Ended, LetGo };
  std::atomic<Fate> fate{Fate::Running};
};

} // namespace zent::drivers
