/*
 * Checks the mailbox's bound: with 4096 records queued, put returns false and the fill level stays
 * unchanged, until discardQueued empties the queue and put succeeds again.
 */
#include "vantel/drivers/nolf/MailboxThread.h"

#include <gtest/gtest.h>

namespace {

using namespace zent::drivers::nolf;

TEST(MailboxThreadTest, AFullMailboxRefusesTheNextRecordAndDiscardFreesTheQueued) {
  MailboxThread thread(4096, nullptr, nullptr);
  NolfFrame record{};
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(thread.put(record)) << i;
  EXPECT_FALSE(thread.put(record));
  EXPECT_EQ(thread.getFillLevel(), 4096);
  thread.discardQueued();
  EXPECT_EQ(thread.getFillLevel(), 0);
  EXPECT_TRUE(thread.put(record));
}

} // namespace
