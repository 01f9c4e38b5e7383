#pragma once

#include "vantel/drivers/nolf/NolfFrame.h"
#include "vantel/runtime/MailBox.h"
#include "vantel/runtime/Thread.h"

namespace zent::drivers::nolf {

class NolfDriver;

// Hands the records that the receive thread queues, one by one, to a bound member function of
// the driver, on a thread of its own.
class MailboxThread : public threads::Thread {
public:
  using Callback = void (NolfDriver::*)(const NolfFrame& record);
  static constexpr int getTimeoutMs = 100;

  MailboxThread(int capacity, NolfDriver* object, Callback callback);
  ~MailboxThread() override;

  // Queues a copy of the record without waiting; false (nothing queued) when the mailbox is full.
  bool put(const NolfFrame& record);
  // Frees the records still queued; for after the thread has ended.
  void discardQueued();
  int getFillLevel() const { return mailbox.getFillLevel(); }

protected:
  int execute() override;

private:
  utilities::MailBox mailbox;
  NolfDriver* object;
  Callback callback;
};

} // namespace zent::drivers::nolf
