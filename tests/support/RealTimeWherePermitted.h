#pragma once

// Raises the calling thread to a real-time priority (SCHED_FIFO 1) for its life, where that is
// permitted. On a loaded machine such a thread runs as soon as it is ready, instead of waiting
// for other processes' time slices; a test that depends on a thread being prompt can only
// insist on it when raised() holds.

#include <pthread.h>
#include <sched.h>

namespace zent::testing {

class RealTimeWherePermitted {
public:
  RealTimeWherePermitted() {
    sched_param realTime{};
    realTime.sched_priority = 1;
    raisedTo = pthread_getschedparam(pthread_self(), &policy, &before) == 0 &&
               pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0;
  }
  ~RealTimeWherePermitted() {
    if (raisedTo) pthread_setschedparam(pthread_self(), policy, &before);
  }
  RealTimeWherePermitted(const RealTimeWherePermitted&) = delete;
  RealTimeWherePermitted& operator=(const RealTimeWherePermitted&) = delete;

  bool raised() const { return raisedTo; }

private:
  int policy = SCHED_OTHER;
  sched_param before{};
  bool raisedTo = false;
};

} // namespace zent::testing
