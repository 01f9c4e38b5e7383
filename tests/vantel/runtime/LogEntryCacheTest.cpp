/*
 * Sends numbered entries through a log entry cache into a file and reads them back with LogFile to
 * see that none is lost or changed. The file is read only after the cache has been closed or
 * destroyed, since that is when the queued entries are certain to be written. An accepted entry
 * belongs to the cache, while a refused one stays with the caller. With one producer the order
 * must hold; with several only the set of numbers is fixed.
 */
#include "vantel/runtime/LogEntryCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFile.h"
#include "vantel/runtime/LogFile.h"
#include "vantel/runtime/TimeSource.h"

using zent::testing::TempFile;
using zent::utilities::LogCategory;
using zent::utilities::LogEntry;
using zent::utilities::LogEntryCache;
using zent::utilities::LogFile;

namespace {

// Reads until readEntry returns null and checks the category of each entry on the way. The number
// is copied with memcpy because the data pointer need not be aligned for a uint32_t.
std::vector<uint32_t> readSequence(const std::string& name, const LogCategory& category) {
  std::vector<uint32_t> numbers;
  LogFile log(name, false);
  while (std::unique_ptr<LogEntry> entry{log.readEntry()}) {
    EXPECT_EQ(entry->getCategory()->getName(), category.getName());
    EXPECT_EQ(entry->getCategory()->getId(), category.getId());
    uint32_t number = 0;
    EXPECT_EQ(entry->getData().getDataLen(), sizeof number);
    std::memcpy(&number, entry->getData().getData(), sizeof number);
    numbers.push_back(number);
  }
  return numbers;
}

// The address passed is that of a parameter that ends with this call, so the entry has to hold its
// own copy of the four bytes.
LogEntry* numbered(LogCategory& category, uint32_t number) { return category.createEntry(sizeof number, &number); }

} // namespace

TEST(LogEntryCacheTest, WrittenEntriesReadBackInOrder) {
  TempFile file(".bin");
  LogCategory category("RX Data");
  {
    LogEntryCache cache(file.name());
    for (uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(cache.putEntry(numbered(category, i)));
  }
  const auto numbers = readSequence(file.name(), category);
  ASSERT_EQ(numbers.size(), 50u);
  for (uint32_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i);
}

TEST(LogEntryCacheTest, CloseWritesEveryQueuedEntryAndThenRefusesMore) {
  TempFile file(".bin");
  LogCategory category("TX Data");
  constexpr uint32_t count = 10000;
  LogEntryCache cache(file.name());
  // Producers on several threads, as the receive and send paths are.
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      // Producer p sends p, p + 4, p + 8 and so on, so each number below count is sent by exactly
      // one thread.
      for (uint32_t i = p; i < count; i += 4) ASSERT_TRUE(cache.putEntry(numbered(category, i)));
    });
  }
  for (auto& t : producers) t.join();
  cache.close();

  // Held by a unique_ptr because the closed cache refuses it and it therefore has to be freed
  // here.
  std::unique_ptr<LogEntry> late(numbered(category, count));
  EXPECT_FALSE(cache.putEntry(late.get()));
  EXPECT_EQ(cache.getFillLevel(), 0.0);

  auto numbers = readSequence(file.name(), category);
  ASSERT_EQ(numbers.size(), count);
  // The threads interleave freely, so only sorting makes the numbers comparable with 0 to count -
  // 1.
  std::sort(numbers.begin(), numbers.end());
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(numbers[i], i);
}

TEST(LogEntryCacheTest, CloseRacingProducersLosesNoAcceptedEntry) {
  for (int round = 0; round < 20; ++round) {
    TempFile file(".bin");
    LogCategory category("race");
    std::atomic<uint32_t> accepted{0};
    {
      LogEntryCache cache(file.name());
      std::thread producer([&] {
        for (uint32_t i = 0;; ++i) {
          // Ownership stays here until putEntry has returned true; the entry refused at the end is
          // freed by the unique_ptr when the loop breaks.
          std::unique_ptr<LogEntry> entry(numbered(category, i));
          if (!cache.putEntry(entry.get())) break;
          (void)entry.release();
          ++accepted;
        }
      });
      while (accepted.load() < 100) std::this_thread::yield();
      // Must come before the join: the producer leaves its loop only when an entry is refused, so
      // joining first would wait forever.
      cache.close();
      producer.join();
    }
    EXPECT_EQ(readSequence(file.name(), category).size(), accepted.load());
  }
}

// Entries queued without a LogEntry take the same queue: one order with the others, and a time
// stamp of the moment they were queued.
TEST(LogEntryCacheTest, DataQueuedDirectlyKeepsItsPlaceAndItsTime) {
  TempFile file(".bin");
  LogCategory category("RX Data");
  const uint64_t before = zent::utilities::TimeSource::getInstance()->currentTime();
  {
    LogEntryCache cache(file.name());
    for (uint32_t i = 0; i < 600; ++i) {
      // Numbers 0, 3, 6 and so on go in as plain data, the others as entries. The loop variable
      // changes right after the call, so putData must have taken the bytes before it returns.
      const bool queued = i % 3 == 0 ? cache.putData(category, &i, sizeof i) : cache.putEntry(numbered(category, i));
      ASSERT_TRUE(queued);
    }
  }
  const uint64_t after = zent::utilities::TimeSource::getInstance()->currentTime();
  const auto numbers = readSequence(file.name(), category);
  ASSERT_EQ(numbers.size(), 600u);
  for (uint32_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], i);
  LogFile log(file.name(), false);
  while (std::unique_ptr<LogEntry> entry{log.readEntry()}) {
    EXPECT_GE(entry->getTimestamp(), before);
    EXPECT_LE(entry->getTimestamp(), after);
  }
}
