/*
 * Moves received records from the queueing thread to a callback thread as heap copies. Whoever
 * holds a block frees it: put() when the mailbox is full, execute() after taking it,
 * discardQueued() for leftovers.
 */
#include "vantel/drivers/nolf/MailboxThread.h"

#include <cstdio>
#include <exception>

#include "vantel/drivers/nolf/NolfDriver.h"

namespace zent::drivers::nolf {

MailboxThread::MailboxThread(int capacity, NolfDriver* object, Callback callback)
    : Thread(nullptr, "NolfMailboxThread"), mailbox(capacity), object(object), callback(callback) {}

MailboxThread::~MailboxThread() { discardQueued(); }

bool MailboxThread::put(const NolfFrame& record) {
  auto* block = new NolfFrame(record);
  if (mailbox.put(block, 0)) return true;
  delete block;
  return false;
}

void MailboxThread::discardQueued() {
  void* item = nullptr;
  while (mailbox.get(item, 0)) delete static_cast<NolfFrame*>(item);
}

int MailboxThread::execute() {
  while (!isTerminated()) {
    void* item = nullptr;
    // The timeout lets an idle thread notice a terminate request within about 100 ms.
    if (!mailbox.get(item, getTimeoutMs)) continue;
    // Copied and freed before the callback runs, so an exception there cannot leak the block.
    const NolfFrame record = *static_cast<NolfFrame*>(item);
    delete static_cast<NolfFrame*>(item);
    // A fault in one record's handling must not end the delivery of the others.
    try {
      (object->*callback)(record);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "nolf: handling a received frame failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "nolf: handling a received frame failed\n");
    }
  }
  return 0;
}

} // namespace zent::drivers::nolf
