#include "vantel/runtime/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include <boost/thread/exceptions.hpp>

namespace zent::threads {

// Shared between the owner and the running body, so the end of a body can be reported even
// when the owner has let go of the thread object meanwhile.
struct Thread::Completion {
  std::mutex mutex;
  std::condition_variable ended;
  bool handleStored = false;  // the owner has stored the new thread's handle
  bool done = false;
};

Thread::Thread(void* userData, const char* /*name*/) : userData(userData) {}

Thread::~Thread() {
  wrapper.reset();
  if (thread && thread->joinable()) thread->detach();
}

void Thread::start() {
  wrapper = std::make_unique<ThreadWrapper>(this);
  if (thread) {
    if (thread->joinable()) thread->detach();
    thread.reset();
  }
  auto state = std::make_shared<Completion>();
  ThreadWrapper body = *wrapper;
  // boost::thread throws boost::thread_resource_error when no thread can be made.
  thread = std::make_unique<boost::thread>([body, state] {
    {
      // The body may ask for its own handle (waitFor on itself), so it starts only once the
      // owner has stored it.
      std::unique_lock<std::mutex> guard(state->mutex);
      state->ended.wait(guard, [&] { return state->handleStored; });
    }
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "thread body ended with an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "thread body ended with an unknown exception\n");
    }
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->done = true;
    }
    state->ended.notify_all();
  });
  completion = state;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->handleStored = true;
  }
  state->ended.notify_all();
}

bool Thread::waitFor(int ms) {
  if (thread && thread->get_id() == boost::this_thread::get_id()) {
    throw boost::thread_resource_error(EDEADLK, "a thread cannot wait for itself");
  }
  if (!thread || !thread->joinable() || !completion) return false;
  {
    std::unique_lock<std::mutex> guard(completion->mutex);
    if (ms > 0) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      completion->ended.wait_until(guard, deadline, [this] { return completion->done; });
    }
    if (!completion->done) return false;
  }
  thread->join();
  return true;
}

void Thread::sleep(int ms) { boost::this_thread::sleep_for(boost::chrono::milliseconds(ms > 0 ? ms : 0)); }

} // namespace zent::threads
