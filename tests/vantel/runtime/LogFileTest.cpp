/*
 * Checks the log file format and LogFile's behaviour as writer and as reader, mostly against bytes
 * put together by hand. A category record is 'C', a two-byte id, a two-byte name length and the
 * name; an entry record is 'E', a two-byte id, an eight-byte time stamp, a two-byte data length
 * and the data, with numbers in little-endian order. An entry refers to the category record with
 * its id that came before it. The boolean given to LogFile selects writing when true and reading
 * when false.
 */
#include "vantel/runtime/LogFile.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/TempFile.h"
#include "vantel/runtime/StreamLittleEndian.h"

using zent::testing::TempFile;
using zent::utilities::LogCategory;
using zent::utilities::LogEntry;
using zent::utilities::LogFile;

namespace {

// Category "RX" with id 1, then one entry of it: the bytes 01 02 03 at time stamp 1000.
const std::string rxFixture("\x43\x01\x00\x02\x00\x52\x58"
                            "\x45\x01\x00\xE8\x03\x00\x00\x00\x00\x00\x00\x03\x00\x01\x02\x03",
                            23);

std::string contentsOf(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void append(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::app);
  out << bytes;
}

// Builds the bytes without using LogEntry, so the expected text does not depend on the code under
// test. The fixed part takes 1 + 2 + 8 + 2 = 13 bytes.
std::string entryRecord(uint16_t id, uint64_t timestamp, const std::string& data) {
  std::ostringstream out;
  out.put('E');
  zent::utilities::writeLittleEndian(out, id, 2);
  zent::utilities::writeLittleEndian(out, timestamp, 8);
  zent::utilities::writeLittleEndian(out, data.size(), 2);
  out << data;
  return out.str();
}

std::string dataOf(const LogEntry& entry) {
  const auto& data = entry.getData();
  // The explicit length keeps zero bytes, at which a plain C string would end.
  return {reinterpret_cast<const char*>(data.getData()), data.getDataLen()};
}

} // namespace

TEST(LogFileTest, RecordStreamFormsMatchTheFixture) {
  std::istringstream in(rxFixture);
  // The stream constructors expect the type letter to be consumed already, whereas the output
  // operators write it themselves, as the comparison with the whole fixture shows.
  ASSERT_EQ(in.get(), 'C');
  LogCategory rx(in);
  EXPECT_EQ(rx.getId(), 1);
  EXPECT_EQ(rx.getName(), "RX");
  ASSERT_EQ(in.get(), 'E');
  std::map<int, LogCategory*> categories{{1, &rx}};
  LogEntry entry(in, categories);
  // A read beyond the last byte would have set the end-of-file state, so this also proves that
  // exactly the record was consumed.
  EXPECT_TRUE(in.good());
  EXPECT_EQ(entry.getTimestamp(), 1000u);
  EXPECT_EQ(entry.getCategory(), &rx);

  std::ostringstream out;
  out << rx << entry;
  EXPECT_EQ(out.str(), rxFixture);
}

TEST(LogFileTest, WriterPutsEachCategoryRecordOnceBeforeItsFirstEntry) {
  TempFile file(".bin");
  LogCategory rx("RX"), tx("TX");
  const uint8_t bytes[] = {1, 2, 3};
  std::string expected;
  {
    LogFile log(file.name(), true);
    const auto write = [&](LogCategory& category, uint16_t length) {
      LogEntry* entry = category.createEntry(length, bytes);
      // The expected bytes are taken first because writeEntry receives the entry for good; it must
      // not be touched afterwards.
      const std::string record = entryRecord(category.getId(), entry->getTimestamp(), std::string("\x01\x02\x03", length));
      EXPECT_TRUE(log.writeEntry(entry));
      return record;
    };
    std::ostringstream rxRecord, txRecord;
    rxRecord << rx;
    txRecord << tx;
    expected += rxRecord.str() + write(rx, 3);
    // The second entry of the same category, and one without data: no further category record may
    // precede it.
    expected += write(rx, 0);
    expected += txRecord.str() + write(tx, 2);
    // A null entry is refused and leaves no bytes, since expected is not extended for it.
    EXPECT_FALSE(log.writeEntry(nullptr));
  }
  const std::string written = contentsOf(file.name());
  EXPECT_EQ(written, expected);
  // An entry without data is a 13-byte record.
  EXPECT_EQ(entryRecord(0, 0, "").size(), 13u);
}

TEST(LogFileTest, FilesAreCreatedOwnerOnlyAndAnExistingOneIsEmptied) {
  TempFile file(".bin");
  append(file.name(), "old content");
  ::chmod(file.name().c_str(), 0644);
  {
    // Opening for writing is enough to empty the file and to narrow its mode from 0644 to 0600; no
    // entry is written.
    LogFile log(file.name(), true);
  }
  struct stat info {};
  ASSERT_EQ(::stat(file.name().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
}

TEST(LogFileTest, ReadsEntriesInOrderSkipsStrayBytesAndFollowsAGrowingFile) {
  TempFile file(".bin");
  // The bytes are one stray byte, the 23 of the fixture, two more stray bytes and the second
  // entry, which therefore begins at offset 26.
  append(file.name(), "\x7F" + rxFixture + "zz" + entryRecord(1, 2000, "ab"));
  LogFile log(file.name(), false);

  std::unique_ptr<LogEntry> first(log.readEntry());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getTimestamp(), 1000u);
  EXPECT_EQ(dataOf(*first), "\x01\x02\x03");
  EXPECT_EQ(first->getCategory()->getName(), "RX");

  int64_t secondAt = -1;
  std::unique_ptr<LogEntry> second(log.readEntry(secondAt));
  ASSERT_TRUE(second);
  // The reported position is where the search for the entry began, directly after the first entry,
  // and not the offset of its 'E'. Reading from 24 later skips the "zz" once more and finds the
  // same entry.
  EXPECT_EQ(secondAt, 1 + 23);
  EXPECT_EQ(dataOf(*second), "ab");
  // Reaching the end must not stick: the same reader has to find the record appended next.
  EXPECT_EQ(log.readEntry(), nullptr);

  // An entry of an id without a category record reads as the placeholder category.
  append(file.name(), entryRecord(9, 3000, ""));
  std::unique_ptr<LogEntry> third(log.readEntry());
  ASSERT_TRUE(third);
  EXPECT_EQ(third->getTimestamp(), 3000u);
  EXPECT_EQ(third->getCategory(), &LogEntry::dummy);
  EXPECT_EQ(third->getData().getDataLen(), 0);
  EXPECT_EQ(log.readEntry(), nullptr);

  std::unique_ptr<LogEntry> again(log.readEntryAt(secondAt));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getTimestamp(), 2000u);
  EXPECT_EQ(dataOf(*again), "ab");
}

TEST(LogFileTest, ReadEntriesKeepTheirCategoryAfterTheReaderIsGone) {
  TempFile file(".bin");
  // The second category record reuses id 1 with another name, so an entry must keep the category
  // that was in force when it was read. The id alone does not identify it.
  append(file.name(), rxFixture + std::string("C\x01\x00\x02\x00TX", 7) + entryRecord(1, 5, "t"));
  const auto readBoth = [&] {
    LogFile log(file.name(), false);
    std::unique_ptr<LogEntry> rx(log.readEntry());
    std::unique_ptr<LogEntry> tx(log.readEntry());
    return std::pair{std::move(rx), std::move(tx)};
  };
  // The reader is destroyed when readBoth returns, so the categories used below cannot belong to
  // it.
  auto [rx, tx] = readBoth();
  ASSERT_TRUE(rx && tx);
  EXPECT_EQ(rx->getCategory()->getName(), "RX");
  EXPECT_EQ(tx->getCategory()->getName(), "TX");
  EXPECT_EQ(tx->getCategory()->getId(), 1);

  // Reading the file again finds the same categories, not new copies.
  auto [rxAgain, txAgain] = readBoth();
  ASSERT_TRUE(rxAgain && txAgain);
  EXPECT_EQ(rxAgain->getCategory(), rx->getCategory());
  EXPECT_EQ(txAgain->getCategory(), tx->getCategory());
}

TEST(LogFileTest, RecordCutShortIsReadOnceTheRestArrives) {
  TempFile file(".bin");
  const std::string record = entryRecord(4, 77, "xyz");
  // The 16-byte record is cut after its type letter, within the time stamp, and just before its
  // last data byte. Each time the reader must go back to the start of the record, or the rest
  // appended later would be taken for stray bytes.
  for (size_t cut : {size_t{1}, size_t{5}, record.size() - 1}) {
    std::ofstream(file.name(), std::ios::binary | std::ios::trunc) << std::string("C\x04\x00\x01\x00Q", 6) << record.substr(0, cut);
    LogFile log(file.name(), false);
    EXPECT_EQ(log.readEntry(), nullptr) << cut;
    append(file.name(), record.substr(cut));
    std::unique_ptr<LogEntry> entry(log.readEntry());
    ASSERT_TRUE(entry) << cut;
    EXPECT_EQ(entry->getCategory()->getName(), "Q");
    EXPECT_EQ(dataOf(*entry), "xyz");
  }
}

TEST(LogFileTest, WrongModeClosedOrMissingFilesGiveNothing) {
  TempFile file(".bin");
  LogCategory category("X");
  LogFile writer(file.name(), true);
  EXPECT_EQ(writer.readEntry(), nullptr);

  LogFile missing(file.name() + ".none", false);
  EXPECT_EQ(missing.readEntry(), nullptr);
  EXPECT_EQ(missing.readEntryAt(0), nullptr);
  // One entry serves both refused writes: a failed writeEntry leaves it with the caller, and the
  // unique_ptr frees it.
  std::unique_ptr<LogEntry> entry(category.createEntry(0, nullptr));
  EXPECT_FALSE(missing.writeEntry(entry.get()));

  writer.close();
  EXPECT_FALSE(writer.writeEntry(entry.get()));
}
