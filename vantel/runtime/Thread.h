#pragma once

#include <atomic>
#include <memory>

#include <boost/thread/thread.hpp>

#include "vantel/runtime/Export.h"

namespace zent::threads {

// Base of the library's long-running workers. Stopping is cooperative: terminate() sets a
// flag that execute() polls. An owner that deletes a thread object after a wait that timed
// out must first unblock the body (close its socket) and wait again: the base keeps only its
// own bookkeeping alive until the body returns, not the members of a derived object.
class VANTEL_API Thread {
public:
  Thread(void* userData, const char* name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();

  // Starts a new thread running execute(); an earlier thread keeps running unobserved.
  void start();
  void terminate() { terminated.store(true); }
  bool isTerminated() const { return terminated.load(); }
  // True when the thread has ended within ms milliseconds. A thread that was joined, or
  // never started, gives false at once.
  bool waitFor(int ms);

  static void sleep(int ms);

protected:
  virtual int execute() = 0;

private:
  struct Completion;

  class ThreadWrapper {
  public:
    explicit ThreadWrapper(Thread* thread) : thread(thread) {}
    int operator()() const { return thread->execute(); }

  private:
    Thread* thread;
  };

  void* userData;
  std::unique_ptr<boost::thread> thread;
  std::unique_ptr<ThreadWrapper> wrapper;
  std::shared_ptr<Completion> completion;
  std::atomic<bool> terminated{false};
};

} // namespace zent::threads
