/*
 * Saves configurations to a flash image, compares the raw words with the expected layout and
 * restores them into other configurations. The driver is handed over through the global
 * flashDriverInstanceFactory, which must be set before a save or restore and cleared before the
 * driver dies. A full save holds a regular and an immanent part, both as main and as backup copy,
 * plus a block that marks old data invalid. Hand-built parts, injected driver failures and a flash
 * that ends too early then show what is rejected and what stays unchanged.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ConfigurationFixtures.h"
#include "tests/support/FileFlash.h"
#include "tests/support/TempFile.h"
#include "vantel/configuration/BaseConfiguration.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/PcFlash.h"

namespace zent::configuration {
namespace {

using PG = ParameterGroup;
using Bytes = std::vector<unsigned char>;

// With sectors of 0x20000 bytes, an address divided by that size gives its sector: 0x1A0000 is
// sector 13 and 0x180000 sector 12. Both backups share sector 11, the regular one 0x10000 bytes
// after the immanent one, and the invalidation block starts sector 8.
constexpr uint32_t regularMain = 0x1A0000;
constexpr uint32_t immanentMain = 0x180000;
constexpr uint32_t immanentBackup = 0x160000;
constexpr uint32_t regularBackup = 0x170000;
constexpr uint32_t invalidation = 0x100000;

// A configuration of every type whose values all differ from their defaults.
void fillNonDefault(BaseConfiguration& configuration) {
  // Writes to the immanent group 1 are dropped while the configuration is locked, so it is
  // unlocked for the filling. The earlier permission is put back at the end, because the tests
  // depend on it.
  const bool wasAllowed = configuration.isImmanentDataOverwriteAllowed();
  configuration.unlockImmanentData();
  for (unsigned short g = 1; g <= 2; ++g) {
    PG* group = configuration.getWritableParameterGroup(g);
    for (const auto& [id, definition] : group->_getParameterDefinitions()) {
      Bytes value(definition->size);
      // The sum is cut to one byte and differs from byte to byte, so swapped or shifted data shows
      // up. Group 2, id 0x12 starts with 62 + 18 = 80, or 0x50, followed by 0x51.
      for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<unsigned char>(g * 31 + id + i);
      group->setRawArray(id, value.data());
    }
  }
  // The configuration version has the default 7. Any other value here makes it visible that a save
  // or restore puts the version back.
  configuration.getWritableParameterGroup(0)->setUshortValue(0, 0x0999);
  if (!wasAllowed) configuration.lockImmanentData();
}

class FlashImage : public ::testing::Test {
protected:
  // The factory is a plain function pointer and can't capture the fixture, so the current driver
  // is kept in a static member. It has to follow the flash member whenever that is replaced.
  static inline testing::FileFlash* current = nullptr;
  static PcFlash* factory() { return current; }

  void SetUp() override {
    current = flash.get();
    flashDriverInstanceFactory = factory;
    testing::addEveryTypeGroups(source);
    fillNonDefault(source);
    testing::addEveryTypeGroups(fresh);
  }
  void TearDown() override {
    // Cleared before the members are destroyed, so that no later test can reach this test's driver
    // through the global factory.
    flashDriverInstanceFactory = nullptr;
    current = nullptr;
  }
  // A new driver over the same file, so that what is read comes from the file.
  void reopen() {
    // The old driver is gone before the new one opens the same file, and the factory yields null
    // in between. A new driver also starts with fresh counters and without injected failures,
    // which the failure tests use between their cases.
    current = nullptr;
    flash.reset();
    flash = std::make_unique<testing::FileFlash>(file.name());
    current = flash.get();
  }
  // The bytes are copied out, so the result stays usable after the flash is changed or reopened.
  Bytes at(uint32_t address, size_t length) { return Bytes(flash->bytes(address), flash->bytes(address) + length); }
  void saveAll() {
    // Without the unlock, the save would succeed but leave out the main immanent copy. The lock is
    // set again so that the tests start from the usual state.
    source.unlockImmanentData();
    ASSERT_EQ(source.saveConfigToFlash(), 0);
    source.lockImmanentData();
    reopen();
  }

  // The order of these two members matters: the driver's initializer needs the file name, and
  // destruction in reverse order releases the driver before the file object.
  testing::TempFile file{".flash"};
  std::unique_ptr<testing::FileFlash> flash = std::make_unique<testing::FileFlash>(file.name());
  InMemoryConfiguration source;
  InMemoryConfiguration fresh;
};

TEST_F(FlashImage, WithoutADriverNothingHappens) {
  flashDriverInstanceFactory = nullptr;
  EXPECT_EQ(getFlashDriverInstance(), nullptr);
  EXPECT_EQ(source.saveToFlash(), 1);
  EXPECT_EQ(source.savePartToFlash(false, 13, true, 0), 1);
  // Each output starts with a value of its own, and the checks below expect exactly these again,
  // so a failed restore may not write to its outputs.
  bool fromBackup = true, complete = false, newFormat = true, partFlag = false;
  auto state = BaseConfiguration::CONFIG_BACKUP_INVALID;
  const InMemoryConfiguration before(fresh);
  EXPECT_FALSE(fresh.restoreFromFlash(fromBackup, state, complete));
  EXPECT_FALSE(fresh.restorePartFromFlash(true, false, 13, 0, newFormat, partFlag));
  EXPECT_TRUE(fromBackup && !complete && newFormat && !partFlag);
  EXPECT_EQ(state, BaseConfiguration::CONFIG_BACKUP_INVALID);
  EXPECT_TRUE(fresh == before);
  EXPECT_EQ(flash->writeCalls, 0);
}

TEST_F(FlashImage, AnEmptyPartIsMagicCountMagicAndCrc) {
  InMemoryConfiguration onlyVersion;
  auto identity = std::make_unique<PG>(0, "identity");
  // The sole parameter is immanent and therefore doesn't belong to the regular part, which leaves
  // that part with a record count of zero.
  identity->registerParameter(0, "configversion", PG::USHORT, 1, PG::IMMANENT, 0, 0, 7);
  onlyVersion.registerGroup(std::move(identity));
  ASSERT_EQ(onlyVersion.savePartToFlash(false, 13, true, 0), 0);
  // Words are stored low byte first and 32-bit values low word first. The CRC 0x886B524E thus
  // appears as 4E 52 6B 88. The last 0xFF is the first byte after the part and must still be
  // erased.
  const Bytes expected = {0x47, 0x46, 0x4E, 0x43, 0x00, 0x00, 0x47, 0x46, 0x4E, 0x43, 0x4E, 0x52, 0x6B, 0x88, 0xFF};
  EXPECT_EQ(at(regularMain, expected.size()), expected);
  EXPECT_TRUE(flash->isLocked(13));
  EXPECT_EQ(flash->directReads, 0);
  // These are the same five words that precede the CRC in the image: the checksum covers the first
  // magic, the count and the second magic, but not itself.
  const uint16_t words[] = {0x4647, 0x434E, 0x0000, 0x4647, 0x434E};
  EXPECT_EQ(BaseConfiguration::computeCrc32(words, 5), 0x886B524Eu);
  EXPECT_EQ(BaseConfiguration::computeCrc32(words, 0), 0u);
}

TEST_F(FlashImage, AnOddSizedRecordIsPaddedToEven) {
  InMemoryConfiguration configuration;
  auto identity = std::make_unique<PG>(0, "identity");
  identity->registerParameter(0, "configversion", PG::USHORT, 1, PG::IMMANENT, 0, 0, 7);
  configuration.registerGroup(std::move(identity));
  auto odd = std::make_unique<PG>(5, "odd");
  odd->registerParameter(0x41, "three", PG::UBYTE_ARRAY, 3, PG::UPDATE_TYPE_2, 0, 0, 0);
  odd->registerParameter(0x42, "empty", PG::UBYTE_ARRAY, 0, PG::UPDATE_TYPE_2, 0, 0, 0);
  configuration.registerGroup(std::move(odd));
  const unsigned char value[3] = {1, 2, 3};
  configuration.getWritableParameterGroup(5)->setUbyteArray(0x41, value);
  InMemoryConfiguration target(configuration);
  // The target starts with different bytes in the same parameter, so the final comparison can
  // succeed only if the restore has really replaced them.
  target.getWritableParameterGroup(5)->setUbyteArray(0x41, reinterpret_cast<const unsigned char*>("xyz"));

  ASSERT_EQ(configuration.savePartToFlash(false, 13, true, 0), 0);
  const Bytes expected = {0x47, 0x46, 0x4E, 0x43, 0x01, 0x00,                   // magic, one record
                          0x05, 0x00, 0x41, 0x00, 0x03, 0x00, 1, 2, 3, 0x00,   // group, id, size 3, data, pad
                          0x47, 0x46, 0x4E, 0x43};
  EXPECT_EQ(at(regularMain, expected.size()), expected) << "a parameter without bytes is left out";
  bool newFormat = false, partFlag = false;
  ASSERT_TRUE(target.restorePartFromFlash(true, false, 13, 0, newFormat, partFlag));
  EXPECT_TRUE(newFormat && partFlag);
  EXPECT_TRUE(target == configuration);
}

TEST_F(FlashImage, ASavedConfigurationRestoresEqualFromTheFile) {
  // If both were equal from the start, the comparison after the restore would prove nothing.
  ASSERT_NE(fresh, source);
  saveAll();
  EXPECT_EQ(source.getParameterGroup(0)->getUshortValue(0), 7) << "the save resets the configuration version";
  for (unsigned char sector : {8, 11, 12, 13}) EXPECT_TRUE(flash->isLocked(sector));

  // The text has 23 characters, and the copy of 24 includes its terminating zero. The rest of the
  // 2816 bytes is written as zeros, while the bytes right behind the block must remain erased.
  Bytes block(2816, 0);
  std::memcpy(block.data(), "*** OLD CFG INVALID ***", 24);
  EXPECT_EQ(at(invalidation, 2816), block);
  EXPECT_EQ(at(invalidation + 2816, 2), (Bytes{0xFF, 0xFF}));

  bool fromBackup = true, complete = false;
  auto state = BaseConfiguration::CONFIG_NOTHING_VALID;
  ASSERT_TRUE(fresh.restoreFromFlash(fromBackup, state, complete));
  EXPECT_EQ(state, BaseConfiguration::CONFIG_OK);
  EXPECT_FALSE(fromBackup);
  EXPECT_TRUE(complete);
  EXPECT_TRUE(fresh == source);
  EXPECT_FALSE(fresh.isImmanentDataOverwriteAllowed()) << "the flag is put back";
  EXPECT_EQ(flash->directReads, 0);

  // The first restore ran locked and this one runs unlocked. Together they show that the caller's
  // permission survives in both states, although immanent values are applied in the locked case as
  // well.
  fresh.unlockImmanentData();
  ASSERT_TRUE(fresh.restoreFromFlash(fromBackup, state, complete));
  EXPECT_TRUE(fresh.isImmanentDataOverwriteAllowed());
}

TEST_F(FlashImage, CorruptCopiesFallBackOrLeaveTheConfigurationAlone) {
  // A restore needs a regular and an immanent part from the same copy. In the last two cases one
  // good part of each kind is left, but in different copies, and they may not be combined. A bad
  // backup beside a good main copy still restores and is merely reported in the state.
  struct Case {
    const char* what;
    std::vector<uint32_t> corrupt; // part starts; the first record's first data byte is flipped
    bool restored;
    BaseConfiguration::ConfigState state;
  } cases[] = {
      {"main regular", {regularMain}, true, BaseConfiguration::CONFIG_FROM_BACKUP},
      {"main immanent", {immanentMain}, true, BaseConfiguration::CONFIG_FROM_BACKUP},
      {"backup regular", {regularBackup}, true, BaseConfiguration::CONFIG_BACKUP_INVALID},
      {"backup immanent", {immanentBackup}, true, BaseConfiguration::CONFIG_BACKUP_INVALID},
      {"main regular and backup immanent", {regularMain, immanentBackup}, false,
       BaseConfiguration::CONFIG_NOTHING_VALID},
      {"main immanent and backup regular", {immanentMain, regularBackup}, false,
       BaseConfiguration::CONFIG_NOTHING_VALID},
  };
  saveAll();
  const Bytes image = at(0, flash->size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The saved image is put back for each case, so that damage from the previous case doesn't add
    // up.
    flash->poke(0, image.data(), image.size());
    // Offset 12 skips the part header of 6 bytes, magic and count, and the record header of 6
    // bytes, group, id and size. Flipping one data bit leaves the structure valid, so the CRC has
    // to catch it.
    for (uint32_t start : c.corrupt) flash->bytes(start + 12)[0] ^= 0x01;
    InMemoryConfiguration target;
    testing::addEveryTypeGroups(target);
    const InMemoryConfiguration before(target);
    bool fromBackup = false, complete = false;
    auto state = BaseConfiguration::CONFIG_OK;
    EXPECT_EQ(target.restoreFromFlash(fromBackup, state, complete), c.restored);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(fromBackup, c.state == BaseConfiguration::CONFIG_FROM_BACKUP);
    EXPECT_TRUE(target == (c.restored ? static_cast<const BaseConfiguration&>(source) : before));
  }
}

TEST_F(FlashImage, WithoutOverwritePermissionTheMainImmanentCopyStays) {
  // The save reports success although the locked configuration leaves the main immanent part
  // erased. The backup immanent part is written regardless, which is why the restore below has to
  // use the backup.
  ASSERT_EQ(source.saveConfigToFlash(), 0);
  EXPECT_EQ(at(immanentMain, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(at(immanentBackup, 4), (Bytes{0x47, 0x46, 0x4E, 0x43}));
  bool fromBackup = false, complete = false;
  auto state = BaseConfiguration::CONFIG_OK;
  ASSERT_TRUE(fresh.restoreFromFlash(fromBackup, state, complete));
  EXPECT_EQ(state, BaseConfiguration::CONFIG_FROM_BACKUP);
  // The locked save could not reset the immanent version; the restore does.
  InMemoryConfiguration expected(source);
  // The expected version must be reset by hand, and that is an immanent write needing permission.
  // The comparison still holds with one side unlocked and the other locked, so the permission
  // takes no part in equality.
  expected.unlockImmanentData();
  expected.getWritableParameterGroup(0)->resetParam(0);
  EXPECT_TRUE(fresh == expected);
}

// A hand-made part: the words of the header and records, then the trailer when wanted.
struct PartBuilder {
  std::vector<uint16_t> words;
  // The magic is split low word first: 0x434E4647 becomes 0x4647 and 0x434E, the order in which a
  // saved part holds them. The count is taken as given and isn't checked against the records added
  // later.
  explicit PartBuilder(uint32_t magic, uint16_t count) : words{uint16_t(magic), uint16_t(magic >> 16), count} {}
  // The size field is independent of the data length, so that records with forbidden sizes can be
  // built. Bytes are joined in pairs, low byte first, so 0x11 and 0x22 become 0x2211. An odd last
  // byte gets a zero as its high half.
  PartBuilder& record(uint16_t group, uint16_t param, uint16_t size, const Bytes& data) {
    words.insert(words.end(), {group, param, size});
    for (size_t i = 0; i < data.size(); i += 2)
      words.push_back(uint16_t(data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0)));
    return *this;
  }
  // This must come after the last record, since the CRC is taken over all words so far including
  // the second magic. A nonzero crcFlip changes the stored checksum and makes the part invalid.
  PartBuilder& trailer(uint32_t crcFlip = 0) {
    words.insert(words.end(), {0x4647, 0x434E});
    const uint32_t crc = BaseConfiguration::computeCrc32(words.data(), unsigned(words.size())) ^ crcFlip;
    words.insert(words.end(), {uint16_t(crc), uint16_t(crc >> 16)});
    return *this;
  }
};

TEST_F(FlashImage, ARestoreChecksThePartWholeBeforeApplyingIt) {
  constexpr uint32_t current = 0x434E4647, old = 0x43464721;
  const Bytes value = {0x11, 0x22}; // group 2, USHORT p2
  // Each record takes 6 + 256 = 262 bytes. After 250 records the part has 65506 bytes, and the
  // next one passes 0xFFFF. The size of 256 is itself still allowed and the older format has no
  // trailer, so the length is what gets this part rejected.
  auto many = [&](uint32_t magic) {
    PartBuilder part(magic, 300);
    for (int i = 0; i < 300; ++i) part.record(2, 0x12, 256, Bytes(256, 0x5A));
    return part;
  };
  struct Case {
    const char* what;
    PartBuilder part;
    bool valid;
    bool newFormat;
  } cases[] = {
      {"valid", PartBuilder(current, 1).record(2, 0x12, 2, value).trailer(), true, true},
      {"unknown group and parameter skipped",
       PartBuilder(current, 3).record(9, 1, 2, value).record(2, 0x99, 2, value).record(2, 0x12, 2, value).trailer(),
       true, true},
      {"erased count", PartBuilder(current, 0xFFFF), false, true},
      {"size 0", PartBuilder(current, 1).record(2, 0x12, 0, {}).trailer(), false, true},
      {"size above 256", PartBuilder(current, 1).record(2, 0x12, 257, Bytes(258, 0)).trailer(), false, true},
      {"wrong CRC", PartBuilder(current, 1).record(2, 0x12, 2, value).trailer(0x100), false, true},
      {"no second magic", PartBuilder(current, 1).record(2, 0x12, 2, value), false, true},
      {"older format, no trailer", PartBuilder(old, 1).record(2, 0x12, 2, value), true, false},
      {"older format, size 0", PartBuilder(old, 2).record(2, 0x12, 2, value).record(2, 0x13, 0, {}), false, false},
      {"beyond 0xFFFF bytes", many(old), false, false},
      {"unknown magic", PartBuilder(0x12345678, 0), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flash->eraseAll();
    flash->poke(regularMain, c.part.words.data(), c.part.words.size() * 2);
    InMemoryConfiguration target;
    testing::addEveryTypeGroups(target);
    target.unlockImmanentData();
    // The byte is set directly in the definition, past the setters. It differs from the default 7,
    // so a valid restore is seen to reset the version and a rejected one to leave it alone.
    target.getWritableParameterGroup(0)->_getParameterDefinition(0)->value[0] = 0x55;
    const InMemoryConfiguration before(target);
    // newFormat starts as true, so the cases with the older magic are the ones that show it being
    // changed.
    bool newFormat = true, partFlag = false;
    EXPECT_EQ(target.restorePartFromFlash(true, false, 13, 0, newFormat, partFlag), c.valid);
    EXPECT_EQ(newFormat, c.newFormat);
    EXPECT_TRUE(partFlag);
    // Some invalid parts begin with a good record, such as the one with a wrong CRC. Equality here
    // proves that it wasn't applied before the error was found.
    if (!c.valid) {
      EXPECT_TRUE(target == before);
      continue;
    }
    EXPECT_EQ(target.getParameterGroup(2)->getUshortValue(0x12), 0x2211);
    EXPECT_EQ(target.getParameterGroup(0)->getUshortValue(0), 7) << "the version goes back to its default";
    // The two values a valid restore may change are put back to what they were, p2 to 2 and the
    // version byte to 0x55. Comparing the whole then covers every other parameter at once.
    target.getWritableParameterGroup(2)->setUshortValue(0x12, 2);
    target.getWritableParameterGroup(0)->_getParameterDefinition(0)->value[0] = 0x55;
    EXPECT_TRUE(target == before) << "nothing else changed";

    InMemoryConfiguration checked(before);
    // With false as its first argument, the call runs the same checks and reports the result, but
    // keeps the values as they are.
    EXPECT_TRUE(checked.restorePartFromFlash(false, false, 13, 0, newFormat, partFlag));
    EXPECT_TRUE(checked == before) << "a check alone applies nothing";
  }
}

TEST_F(FlashImage, SaveFailuresAreReported) {
  // A clean save first, to learn how many writes one part takes.
  ASSERT_EQ(source.savePartToFlash(false, 13, true, 0), 0);
  const int writesPerPart = flash->writeCalls;

  struct Case {
    const char* what;
    // The second magic and the CRC are the last two writes of a part, and their addresses depend
    // on the records before them. They are therefore chosen by call number, counted back from the
    // total measured above, which is passed in because a captureless lambda can't reach it.
    void (*inject)(testing::FileFlash&, int writesPerPart);
    int result;
    bool written; // whether the part's words were written at all
  } cases[] = {
      {"unlock", [](testing::FileFlash& f, int) { f.failUnlockSector = 13; }, 0xFE01, false},
      {"erase", [](testing::FileFlash& f, int) { f.failEraseSector = 13; }, 0xFE02, false},
      {"first magic", [](testing::FileFlash& f, int) { f.failWriteAddress = regularMain; }, 0xFE04, true},
      {"count", [](testing::FileFlash& f, int) { f.failWriteAddress = regularMain + 4; }, 0xFE05, true},
      {"first record", [](testing::FileFlash& f, int) { f.failWriteAddress = regularMain + 6; }, 0xFE05, true},
      {"second magic", [](testing::FileFlash& f, int n) { f.failWriteCall = n - 2; }, 0xFE04, true},
      {"CRC", [](testing::FileFlash& f, int n) { f.failWriteCall = n - 1; }, 0xFE03, true},
      {"lock", [](testing::FileFlash& f, int) { f.failLockSector = 13; }, 0xFE06, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new driver drops the failure injected by the previous case and starts counting writes from
    // zero.
    reopen();
    flash->eraseAll();
    c.inject(*flash, writesPerPart);
    EXPECT_EQ(source.savePartToFlash(false, 13, true, 0), c.result);
    EXPECT_EQ(flash->writeCalls, c.written ? writesPerPart : 0) << "the save goes on after a failed write";
    // A failed write still ends with the sector locked, and after a failed unlock it was never
    // open. It stays unlocked only when the erase fails after the unlock, or when the locking
    // itself fails.
    EXPECT_EQ(flash->isLocked(13), c.result != 0xFE02 && c.result != 0xFE06);
  }

  // Group 0 carries the version and is required. Its absence is found before the flash is written,
  // hence the write count of zero.
  InMemoryConfiguration noGroup0;
  noGroup0.registerGroup(testing::makeEveryTypeGroup(2, PG::UPDATE_TYPE_2));
  reopen();
  EXPECT_EQ(noGroup0.savePartToFlash(false, 13, true, 0), 0xFE07);
  EXPECT_EQ(noGroup0.saveConfigToFlash(), 0xFE07);
  EXPECT_EQ(flash->writeCalls, 0);
}

TEST_F(FlashImage, ConfigurationSaveStopsAtTheFirstFailure) {
  // The invalidation block is written last, so its first bytes tell how far the save got. A
  // failure in an earlier part must leave it erased, while a failed lock of sector 8 comes after
  // it has been written.
  struct Case {
    const char* what;
    void (*inject)(testing::FileFlash&);
    int result;
    bool invalidationWritten;
  } cases[] = {
      {"regular main unlock", [](testing::FileFlash& f) { f.failUnlockSector = 13; }, 0xFE01, false},
      {"backup erase", [](testing::FileFlash& f) { f.failEraseSector = 11; }, 0xFE02, false},
      {"invalidation unlock", [](testing::FileFlash& f) { f.failUnlockSector = 8; }, 0xFE01, false},
      {"invalidation erase", [](testing::FileFlash& f) { f.failEraseSector = 8; }, 0xFE02, false},
      {"invalidation write", [](testing::FileFlash& f) { f.failWriteAddress = invalidation + 100; }, 0xFE03, false},
      {"invalidation lock", [](testing::FileFlash& f) { f.failLockSector = 8; }, 0xFE06, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reopen();
    flash->eraseAll();
    c.inject(*flash);
    EXPECT_EQ(source.saveConfigToFlash(), c.result);
    EXPECT_EQ(at(invalidation, 3), c.invalidationWritten ? (Bytes{'*', '*', '*'}) : (Bytes{0xFF, 0xFF, 0xFF}));
  }
}

} // namespace
} // namespace zent::configuration

namespace zent::configuration {
namespace {

// A flash that ends inside the regular main part, followed by a page that no one may touch,
// so that any read past its end faults.
class ShortFlash : public PcFlash {
public:
  // Sector 13 starts at 0x1A0000, so just 0x1000 of its bytes, or 4096, exist in this flash.
  static constexpr uint32_t flashSize = 0x1A1000;

  ShortFlash() {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Flash and guard page come from one mapping, which places the guard directly behind the last
    // flash byte. The destructor must release both, so the combined size is kept.
    mapped = ::mmap(nullptr, flashSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("cannot map");
    ::mprotect(static_cast<unsigned char*>(mapped) + flashSize, page, PROT_NONE);
    memory = static_cast<unsigned char*>(mapped);
    std::memset(memory, 0xFF, flashSize);
    mappedSize = flashSize + page;
  }
  ~ShortFlash() override { ::munmap(mapped, mappedSize); }

  bool lockSector(int, unsigned char) override { return true; }
  bool unlockSector(int, unsigned char) override { return true; }
  // The erase is clipped at the end of the flash: for sector 13 it fills 0x1000 bytes instead of
  // 0x20000. A sector that starts beyond the end changes nothing and still counts as erased.
  bool eraseSector(int, unsigned char sector) override {
    const uint32_t start = sector * 0x20000u;
    if (start < flashSize) std::memset(memory + start, 0xFF, std::min<uint32_t>(0x20000, flashSize - start));
    return true;
  }
  bool writeWords(int, uint32_t address, const uint16_t* words, unsigned int count, bool) override {
    // A write that doesn't fit is refused as a whole. Two words at 0x1A0FFE would end at 0x1A1002
    // and fail, while one word there fits. The sum is made in 64 bits so that it can't wrap
    // around.
    if (uint64_t(address) + 2ull * count > flashSize) return false;
    for (unsigned int i = 0; i < count; ++i) {
      // As in real flash, a write can clear bits but not set them. Writing over old data without
      // an erase would leave the AND of both values.
      memory[address + 2 * i] &= static_cast<unsigned char>(words[i]);
      memory[address + 2 * i + 1] &= static_cast<unsigned char>(words[i] >> 8);
    }
    return true;
  }
  bool readWords(int, uint32_t address, uint16_t* words, unsigned int count) override {
    if (uint64_t(address) + 2ull * count > flashSize) return false;
    std::memcpy(words, memory + address, 2ull * count);
    return true;
  }
  // Just the start address is checked. The pointer doesn't tell how many words follow, so the
  // caller must stop at the end itself: at 0x1A0FFE one word is left, and the next one lies on the
  // guard page.
  const uint16_t* getWordPointer(uint32_t address) override {
    if (address % 2 || address >= flashSize) return nullptr;
    return reinterpret_cast<const uint16_t*>(memory + address);
  }
  void beginDirectRead() override {}
  void endDirectRead() override {}

private:
  void* mapped = nullptr;
  size_t mappedSize = 0;
  unsigned char* memory = nullptr;
};

ShortFlash* shortFlash = nullptr;
PcFlash* shortFlashFactory() { return shortFlash; }

} // namespace

TEST(ShortFlashTest, ASaveIntoAFlashThatEndsInsideAPartFailsWithoutReadingPastIt) {
  ShortFlash flash;
  shortFlash = &flash;
  flashDriverInstanceFactory = shortFlashFactory;
  InMemoryConfiguration configuration;
  auto identity = std::make_unique<ParameterGroup>(0, "identity");
  identity->registerParameter(0, "configversion", ParameterGroup::USHORT, 1, ParameterGroup::IMMANENT, 0, 0, 7);
  configuration.registerGroup(std::move(identity));
  // 20 records of 262 bytes: the part runs past the flash's last 4096 bytes.
  auto big = std::make_unique<ParameterGroup>(5, "big");
  // The header and 15 records take 6 + 15 * 262 = 3936 bytes, and the 16th record would end at
  // 4198, past the 4096 available. The save thus runs out of flash in the middle of the records.
  for (unsigned short id = 1; id <= 20; ++id) {
    big->registerParameter(id, "p" + std::to_string(id), ParameterGroup::UBYTE_ARRAY, 256, ParameterGroup::UPDATE_TYPE_2,
                           0, 0, 0);
  }
  configuration.registerGroup(std::move(big));
  EXPECT_NE(configuration.savePartToFlash(false, 13, true, 0), BaseConfiguration::FLASH_OK);
  EXPECT_NE(configuration.saveConfigToFlash(), BaseConfiguration::FLASH_OK);
  bool newFormat = false, partFlag = false;
  EXPECT_FALSE(configuration.restorePartFromFlash(true, false, 13, 0, newFormat, partFlag));
  // The driver lives on this test's stack, so both globals are cleared before it goes out of
  // scope.
  flashDriverInstanceFactory = nullptr;
  shortFlash = nullptr;
}

} // namespace zent::configuration
