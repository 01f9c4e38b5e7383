/*
 * Pins the chunk files that FileBuilder writes, as images in memory or files on disk that are
 * compared with hand-written hex or split again by walkChunks. A test sets the builder's switches,
 * opens it, writes records in the order source, channels, group, then cycles, and closes it, which
 * completes the file and its checksum. Builders opened on an existing one share its file and its
 * record numbering. Two tests fill a 64 KiB limit in a forked child, whose exit code carries the
 * result back.
 */
#include "vantel/signalfiles/FileBuilder.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"
#include "vantel/signalfiles/SystemInformation.h"

namespace zent::legacy {
namespace {

using testing::fromHex;
using testing::le32;
using testing::typesOf;
using testing::walkChunks;
namespace types = chunktypes;

// The smallest file: no content, no automatic information, copyright "C".
const char* const smallestFileHead =
    "5a454e54 00000000 04000000 00000000  0100 0000"                                        // start @0
    "5a454e54 03000000 07000000 14000000  0400 ????????  00"                                // checksum @20
    "5a454e54 06000100 10000000 17000000  0700 6d00 6900 6e00 2e00 7500 6600 6600"          // file name @43
    "5a454e54 00000100 04000000 20000000  0100 4300"                                        // copyright @75
    "5a454e54 01000100 0e000000 14000000  0200 5300 7700  0300 3100 2e00 3000"              // software @95
    "5a454e54 02000100 10000000 1e000000  0300 3f00 3f00 3f00  0300 3f00 3f00 3f00";        // user @125
// The directory payload takes 4 + 6 * 12 = 76 (0x4c) bytes: the number of blocks, then type, count
// and one position for each of the six chunks before it. The stop chunk's backlink is 16 + 76 = 92
// (0x5c), which leads from 249 back to 157. Its payload counts the seven chunks ahead of it and
// ends with 1 when there is a directory.
const char* const smallestFileDirectoryAndStop =
    "5a454e54 01000000 4c000000 20000000  06000000"                                         // directory @157
    "  00000000 01000000 00000000  03000000 01000000 14000000  06000100 01000000 2b000000"
    "  00000100 01000000 4b000000  01000100 01000000 5f000000  02000100 01000000 7d000000"
    "5a454e54 02000000 05000000 5c000000  07000000 01";                                     // stop @249
// Here the backlink 0x20 spans the user chunk, 16 + 16 bytes, and the count is six because no
// directory precedes the stop chunk.
const char* const smallestFileStopOnly = "5a454e54 02000000 05000000 20000000  06000000 00";  // stop @157

// The expected image with the CRC field taken from the actual bytes, which is checked apart.
std::vector<unsigned char> expectedImage(std::string hex, const std::vector<unsigned char>& actual) {
  // Stays empty for an image too short to hold the field, so the comparison fails in the test
  // instead of reading past the end. The field lies at 38 to 41: checksum chunk at 20, 16 header
  // bytes, 2 bytes ahead of the CRC.
  std::string crc;
  if (actual.size() >= 42) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x", actual[38], actual[39], actual[40], actual[41]);
    crc = digits;
  }
  // The hex text must contain the eight question marks: without them find returns npos and replace
  // throws.
  hex.replace(hex.find("????????"), 8, crc);
  return fromHex(hex);
}

// Joins hex text with bytes known only at run time, such as chunk positions, into one expected
// payload.
std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Covered bytes start at 43, the end of the checksum chunk: 20 for the start chunk plus 16 + 7.
// The image must be at least that long, or the unsigned length wraps around.
uint32_t zlibCrcAfterChecksumChunk(const std::vector<unsigned char>& bytes) {
  return static_cast<uint32_t>(crc32_z(0, bytes.data() + 43, bytes.size() - 43));
}

// The memory output writes into the fixture's vector, so the vector must outlive the builders;
// those are locals of the test bodies and are gone before the fixture is.
class FileBuilderTest : public ::testing::Test {
protected:
  // The switch is static, not part of a builder, so a test that leaves it on would change how
  // later tests convert their text.
  void TearDown() override { ChunkBuilder::disableUtf8(); }

  // Opens on memory without automatic information, copyright "C".
  bool openPlain(FileBuilder& b, bool withDirectory = true, const char* path = "dir\\min.uff",
                 const char* user = nullptr, const char* place = nullptr) {
    // Automatic information would bring in the login name and details of the machine, and no fixed
    // image could match. The default path has a folder in front, yet the expected file name chunk
    // holds "min.uff" alone.
    b.disableAutomaticInfo();
    b.setCopyright("C", "C");
    // Lets one test open several files in turn, each image starting at offset 0.
    bytes.clear();
    return b.open(std::make_unique<MemoryChunkOutput>(bytes), path, 1, 0, withDirectory, "Sw", "1.0", user, place);
  }

  std::vector<unsigned char> bytes;
};

TEST_F(FileBuilderTest, SmallestFileIsByteExact) {
  for (bool withDirectory : {true, false}) {
    FileBuilder b;
    ASSERT_TRUE(openPlain(b, withDirectory));
    ASSERT_TRUE(b.close());
    std::string hex = std::string(smallestFileHead) + (withDirectory ? smallestFileDirectoryAndStop : smallestFileStopOnly);
    EXPECT_EQ(bytes, expectedImage(hex, bytes)) << "directory " << withDirectory;
    // The expected image borrowed its CRC from the actual bytes, so the comparison above cannot
    // notice a wrong one; this check does.
    EXPECT_EQ(le32(bytes, 38), zlibCrcAfterChecksumChunk(bytes));
  }
}

TEST_F(FileBuilderTest, ChecksumCoversExactlyTheBytesAfterTheChecksumChunk) {
  FileBuilder b;
  ASSERT_TRUE(openPlain(b));
  ASSERT_TRUE(b.writeContentInfo("LUMO600 Movie"));
  std::vector<char> data(3000, 'd');
  ASSERT_TRUE(b.writeEmbeddedData("a", "b", static_cast<int>(data.size()), data.data()));
  ASSERT_TRUE(b.close());
  const uint32_t crc = le32(bytes, 38);
  EXPECT_NE(crc, checksumPlaceholder);
  EXPECT_EQ(crc, zlibCrcAfterChecksumChunk(bytes));

  // Offsets 2 and 40 lie below 43 and leave the CRC as it was. The last byte belongs to the stop
  // chunk, so the checksum can only be right once that chunk is counted in, and a single flipped
  // bit there changes it.
  std::vector<unsigned char> changed = bytes;
  changed[2] ^= 1;  // start chunk: not covered
  changed[40] ^= 1; // checksum chunk: not covered
  EXPECT_EQ(zlibCrcAfterChecksumChunk(changed), crc);
  changed[bytes.size() - 1] ^= 1;
  EXPECT_NE(zlibCrcAfterChecksumChunk(changed), crc);
}

TEST_F(FileBuilderTest, GatesOfAFreshAnOpenAndAClosedBuilder) {
  FileBuilder fresh;
  EXPECT_FALSE(fresh.isOpen());
  EXPECT_FALSE(fresh.writeContentInfo("x"));

  FileBuilder b;
  ASSERT_TRUE(openPlain(b));
  EXPECT_TRUE(b.isOpen());
  std::vector<unsigned char> other;
  // Refused because the builder already has a file; the first image goes on unharmed and is closed
  // below.
  EXPECT_FALSE(b.open(std::make_unique<MemoryChunkOutput>(other), "second", 1, 0, true, "a", "b", nullptr, nullptr));
  ASSERT_TRUE(b.close());
  const std::vector<unsigned char> closedImage = bytes;
  EXPECT_FALSE(b.isOpen());
  // A closed builder differs from a fresh one: its calls report success but write nothing, even
  // for a group that was never declared and a null cycle. The image comparison at the end proves
  // that nothing was added.
  EXPECT_TRUE(b.writeContentInfo("after close"));
  EXPECT_TRUE(b.writeCycle(1, 0, 0, nullptr));
  EXPECT_TRUE(b.close());
  EXPECT_EQ(bytes, closedImage);
}

TEST_F(FileBuilderTest, InformationChunksFollowTheAutomaticInfoAndThePlace) {
  struct Case {
    const char* name;
    bool automatic;
    const char* user;
    const char* place;
    std::vector<uint32_t> infoTypes;
  };
  // These six chunks open the file in each case; the optional information comes after them and
  // before the stop chunk.
  const std::vector<uint32_t> lead = {types::start, types::checksum, types::fileName, types::copyright,
                                      types::softwareInfo, types::userInfo};
  const Case cases[] = {
      {"automatic with place", true, "Tester", "Depot", {types::systemInfo, types::timeAndPlace}},
      {"automatic without place", true, nullptr, nullptr, {types::systemInfo}},
      {"off, place ignored", false, nullptr, "Depot", {}},
  };
  char login[1000], computer[1000];
  getUserName(login);
  getComputerName(computer);
  for (const Case& c : cases) {
    FileBuilder b;
    if (!c.automatic) b.disableAutomaticInfo();
    bytes.clear();
    ASSERT_TRUE(b.open(std::make_unique<MemoryChunkOutput>(bytes), "f.uff", 1, 0, false, "Sw", "1", c.user, c.place));
    ASSERT_TRUE(b.close());
    auto chunks = walkChunks(bytes);
    std::vector<uint32_t> expected = lead;
    expected.insert(expected.end(), c.infoTypes.begin(), c.infoTypes.end());
    expected.push_back(types::stop);
    EXPECT_EQ(typesOf(chunks), expected) << c.name;

    ChunkBuilder user;
    const std::string loginText = c.automatic ? login : "???";
    ASSERT_TRUE(user.addAsciiString(loginText.c_str()) && user.addAsciiString(c.user ? c.user : loginText.c_str()));
    std::vector<unsigned char> userPayload(static_cast<size_t>(user.getPayloadSize()));
    user.getPayload(userPayload.data());
    EXPECT_EQ(chunks[5].payload, userPayload) << c.name;

    if (c.automatic) {
      // "Unknown Windows", the version text, four locale bytes, the computer name.
      char locale[5];
      getLocale(locale);
      const auto& p = chunks[6].payload;
      const auto name = fromHex("0f00 5500 6e00 6b00 6e00 6f00 7700 6e00 2000 5700 6900 6e00 6400 6f00 7700 7300");
      // The system name takes 2 + 15 * 2 = 32 bytes, so this guards the reads of p[32] and p[33],
      // the length of the version text.
      ASSERT_GT(p.size(), name.size() + 2);
      EXPECT_TRUE(std::equal(name.begin(), name.end(), p.begin())) << c.name;
      // Skips the version text, whose length counts two-byte units: with 10 characters the locale
      // starts at 32 + 2 + 20 = 54.
      const size_t localeAt = name.size() + 2 + 2 * (p[32] | p[33] << 8);
      // Room for the four locale bytes and the two-byte length of the computer name.
      ASSERT_GE(p.size(), localeAt + 6);
      EXPECT_EQ(std::string(p.begin() + static_cast<long>(localeAt), p.begin() + static_cast<long>(localeAt) + 4),
                std::string(locale, 4));
      // An exact size, so nothing may follow the computer name. It counts one two-byte unit per
      // byte of the name, which holds while the UTF-8 switch is off.
      EXPECT_EQ(p.size(), localeAt + 4 + 2 + 2 * std::strlen(computer));
    }
  }
}

using testing::TwoChannelGroup;

TEST_F(FileBuilderTest, RecordsAndCyclesAreByteExact) {
  FileBuilder b;
  ASSERT_TRUE(openPlain(b));
  TwoChannelGroup g;
  ASSERT_TRUE(g.declare(b));
  // Six two-byte values fill bytes 0 to 11 and one four-byte value fills bytes 12 to 15.
  unsigned char cycle[16] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0x10, 0x20, 0x30, 0x40};
  ASSERT_TRUE(b.writeCycle(1, 7, 1000, cycle));
  // Changes one byte of the seventh value. The delta therefore has mask 0x40, bit 6, and carries
  // all four bytes of that value, 10 20 30 41, not just the changed one.
  cycle[15] = 0x41;
  ASSERT_TRUE(b.writeCycle(1, 8, 1040, cycle));
  ASSERT_TRUE(b.close());

  auto chunks = walkChunks(bytes);
  ASSERT_EQ(typesOf(chunks), (std::vector<uint32_t>{types::start, types::checksum, types::fileName, types::copyright,
                                                    types::softwareInfo, types::userInfo, types::sourceRecord,
                                                    types::channelRecord, types::channelRecord, types::groupRecord,
                                                    types::fullCycle, types::deltaCycle, types::groupDirectory,
                                                    types::directory, types::stop}));
  EXPECT_EQ(chunks[6].payload, fromHex("01000000 00000000 0700 4c00 5500 4d00 4f00 3600 3000 3000 00000000 0300 0100"
                                       "0300 3100 3200 3300 0200 6600 7700 0000 0300 010203 0000 0000 0000 00"));
  EXPECT_EQ(chunks[7].payload, fromHex("01000000 00000000 0200 6300 3100 01000000 0100 0200 00000000 ff0f0000 02"
                                       "a8610000 0200 0300 0200 0000ff00 ff000000 0000"));
  EXPECT_EQ(chunks[9].payload, fromHex("01000000 00000000 0500 5600 4f00 5300 4b00 4100 02000000"
                                       "01000000 0000 0000 02000000 0000 1400"));
  // Image number, group and an eight-byte time come ahead of the values: 1000 is 0x3e8 and the
  // 1040 of the next cycle is 0x410.
  EXPECT_EQ(chunks[10].payload, fromHex("07000000 01000000 e803000000000000 0100020003000400050006001020 3040"));
  EXPECT_EQ(chunks[11].payload, fromHex("08000000 01000000 1004000000000000 40 10203041"));
  // Group number and cycle count, then the positions of both cycles. They are taken from the walk,
  // so this checks that the entries point at the real chunks whatever the sizes of the records
  // before them.
  EXPECT_EQ(chunks[12].payload, fromHex("01000000 02000000") + [&] {
    std::vector<unsigned char> p(8);
    storeLittleEndian(p.data(), chunks[10].position, 4);
    storeLittleEndian(p.data() + 4, chunks[11].position, 4);
    return p;
  }());
  // Every backlink is the size of the chunk before it.
  for (size_t i = 1; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].backlink, chunks[i].position - chunks[i - 1].position);
  // The stop chunk counts the chunks ahead of it: 15 in the file, less itself.
  EXPECT_EQ(le32(chunks.back().payload, 0), 14u);
}

TEST_F(FileBuilderTest, RecordsAreRefusedWithNothingWritten) {
  FileBuilder b;
  ASSERT_TRUE(openPlain(b));
  TwoChannelGroup g;
  ASSERT_TRUE(b.writeSourceInfo(&g.source));
  // Taken after the one valid source, so that growth from here on could only come from a call that
  // should have been refused.
  const size_t before = bytes.size();

  CHANNEL_INFO second = g.second;
  // Records must arrive with the next free index, counted from 1. A gap is refused here and a
  // repeated index in the next call.
  EXPECT_FALSE(b.writeChannelInfo(&second)) << "index 2 as the first channel";
  EXPECT_FALSE(b.writeSourceInfo(&g.source)) << "index 1 again";
  EXPECT_FALSE(b.writeGroupInfo(&g.group)) << "names channels that were not written";
  CHANNEL_INFO odd = g.first;
  odd.bytesPerValue = 3;
  EXPECT_FALSE(b.writeChannelInfo(&odd)) << "3 bytes per value";
  // Groups count from 1 as well, so 0 is refused before the null data matters.
  EXPECT_FALSE(b.writeCycle(0, 0, 0, nullptr));
  unsigned char cycle[16] = {};
  EXPECT_FALSE(b.writeCycle(1, 0, 0, cycle)) << "no group yet";
  EXPECT_EQ(bytes.size(), before);
  EXPECT_EQ(b.getChannelCount(), 0);
  EXPECT_EQ(b.getGroupCount(), 0);

  // The same records now pass in their proper order, which shows that the refusals left the
  // numbering untouched: index 1 is still the next channel.
  ASSERT_TRUE(b.writeChannelInfo(&g.first) && b.writeChannelInfo(&g.second) && b.writeGroupInfo(&g.group));
  EXPECT_FALSE(b.writeCycle(2, 0, 0, cycle)) << "above the group count";
  EXPECT_EQ(b.getGroupInfo(1)->channelCount, 2);
  EXPECT_EQ(b.getChannelInfo(3), nullptr);
}

TEST_F(FileBuilderTest, DependentBuildersWriteIntoTheOwnersFile) {
  FileBuilder owner, dependent, second;
  // A refused attempt does not spoil the builder; the same object is attached successfully once
  // the owner is open.
  EXPECT_FALSE(dependent.openOnExisting(&owner)) << "owner not open";
  ASSERT_TRUE(openPlain(owner));
  ASSERT_TRUE(dependent.openOnExisting(&owner));
  ASSERT_TRUE(second.openOnExisting(&owner));
  EXPECT_TRUE(dependent.isOpen());
  std::vector<unsigned char> other;
  EXPECT_FALSE(dependent.open(std::make_unique<MemoryChunkOutput>(other), "x", 1, 0, true, "a", "b", nullptr, nullptr));

  ASSERT_TRUE(owner.writeContentInfo("owner"));
  ASSERT_TRUE(dependent.writeContentInfo("dependent"));
  // The records are the owner's: the numbering continues across builders.
  TwoChannelGroup g;
  // Source, channels and group go through alternating builders. Since a record is accepted only
  // with the next index, this works only if all of them count in one place.
  ASSERT_TRUE(dependent.writeSourceInfo(&g.source) && second.writeChannelInfo(&g.first) &&
              dependent.writeChannelInfo(&g.second) && second.writeGroupInfo(&g.group));
  EXPECT_EQ(owner.getGroupCount(), 1);
  unsigned char cycle[16] = {};
  ASSERT_TRUE(dependent.writeCycle(1, 0, 0, cycle));

  // Closing one dependent leaves the owner and the other dependent writing; its own later calls
  // succeed without effect, like those of any closed builder.
  ASSERT_TRUE(second.close()) << "a dependent closes alone";
  EXPECT_TRUE(second.writeContentInfo("ignored"));
  // The owner's close ends the file for its dependents too, so the remaining one reports closed
  // without a close of its own.
  ASSERT_TRUE(owner.close());
  EXPECT_FALSE(dependent.isOpen());
  EXPECT_TRUE(dependent.writeContentInfo("ignored"));
  EXPECT_TRUE(dependent.close());

  auto chunks = walkChunks(bytes);
  std::vector<uint32_t> t = typesOf(chunks);
  // Two of the four content infos count; the two written after a close left no trace.
  EXPECT_EQ(std::count(t.begin(), t.end(), types::contentInfo), 2);
  EXPECT_EQ(std::count(t.begin(), t.end(), types::fullCycle), 1);
  for (size_t i = 1; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].backlink, chunks[i].position - chunks[i - 1].position);
  EXPECT_EQ(le32(bytes, 38), zlibCrcAfterChecksumChunk(bytes));
}

TEST_F(FileBuilderTest, WritersOnSeveralThreadsKeepChunksWhole) {
  FileBuilder owner;
  ASSERT_TRUE(openPlain(owner));
  constexpr int writers = 4, perWriter = 2000;
  std::vector<std::unique_ptr<FileBuilder>> dependents;
  for (int i = 0; i < writers; ++i) {
    dependents.push_back(std::make_unique<FileBuilder>());
    ASSERT_TRUE(dependents.back()->openOnExisting(&owner));
  }
  std::vector<std::thread> threads;
  // The threads hold references to the vector's elements, so the vector is filled completely
  // before the first thread starts and is not resized while they run.
  for (auto& d : dependents) {
    threads.emplace_back([&d] {
      for (int n = 0; n < perWriter; ++n) EXPECT_TRUE(d->writeVerbalComments("a comment of some length"));
    });
  }
  for (auto& t : threads) t.join();
  for (auto& d : dependents) ASSERT_TRUE(d->close());
  ASSERT_TRUE(owner.close());
  // Bytes of two writers mixed together would break a header, which walkChunks reports itself. The
  // count of 4 * 2000 = 8000 comments then shows that none was lost.
  auto t = typesOf(walkChunks(bytes));
  EXPECT_EQ(std::count(t.begin(), t.end(), types::verbalComments), writers * perWriter);
}

TEST_F(FileBuilderTest, FilesOnDiskEqualTheMemoryImage) {
  testing::TempFolder folder("chunkfiles");
  auto writeContent = [](FileBuilder& b) {
    TwoChannelGroup g;
    bool ok = b.writeContentInfo("LUMO600 Movie") && g.declare(b);
    unsigned char cycle[16] = {};
    // Fifty cycles reach past the default limit of 20 deltas, so full cycles recur at 21 and 42
    // and both outputs see either kind of chunk.
    for (int n = 0; ok && n < 50; ++n) {
      cycle[n % 16] = static_cast<unsigned char>(n);
      ok = b.writeCycle(1, n, 40 * n, cycle);
    }
    return ok;
  };
  FileBuilder inMemory;
  // Must have the base name of the file on disk, because that name is stored in the file; the
  // folder is not, so it may differ.
  ASSERT_TRUE(openPlain(inMemory, true, "signal.uff"));
  ASSERT_TRUE(writeContent(inMemory));
  ASSERT_TRUE(inMemory.close());

  const std::string path = folder / "signal.uff";
  FileBuilder onDisk;
  onDisk.disableAutomaticInfo();
  onDisk.setCopyright("C", "C");
  ASSERT_TRUE(onDisk.open(path.c_str(), 1, 0, true, "Sw", "1.0", nullptr, nullptr));
  ASSERT_TRUE(writeContent(onDisk));
  ASSERT_TRUE(onDisk.close());

  const std::vector<unsigned char> file = testing::readWholeFile(path);
  EXPECT_EQ(file, bytes);
  EXPECT_EQ(le32(file, 38), zlibCrcAfterChecksumChunk(file));
  EXPECT_EQ(walkChunks(file).back().type, types::stop);
}

TEST_F(FileBuilderTest, FileNamesFollowTheUtf8Switch) {
  testing::TempFolder folder("chunknames");
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" is one.
  const std::string name = "gr\xC3\xB6\xC3\x9F" "e.uff";  // "größe.uff" in UTF-8
  struct Case {
    bool utf8;
    const char* units;
    std::string onDisk;  // without the switch the name is ANSI text, stored under its UTF-8 form
  };
  // With the switch off, the bytes C3 B6 C3 9F are four characters, so the name has eleven units
  // instead of nine. The chunk widens 9F to 009F, while the name on disk reads it as the ANSI
  // character U+0178, which is C5 B8 in UTF-8.
  for (const Case& c : {Case{true, "0900 6700 7200 f600 df00 6500 2e00 7500 6600 6600", name},
                        Case{false, "0b00 6700 7200 c300 b600 c300 9f00 6500 2e00 7500 6600 6600",
                             "gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8" "e.uff"}}) {
    c.utf8 ? ChunkBuilder::enableUtf8() : ChunkBuilder::disableUtf8();
    const std::string path = folder / name;
    FileBuilder b;
    b.disableAutomaticInfo();
    ASSERT_TRUE(b.open(path.c_str(), 1, 0, false, "Sw", "1", nullptr, nullptr));
    ASSERT_TRUE(b.close());
    // A file stored under any other name would read as empty here, and the size check stops the
    // test before chunks[2] is touched.
    auto chunks = walkChunks(testing::readWholeFile(folder / c.onDisk));
    ASSERT_GT(chunks.size(), 2u);
    EXPECT_EQ(chunks[2].payload, fromHex(c.units)) << "utf8 " << c.utf8;
  }
  // The byte FF occurs in no valid UTF-8 text. The switch stays on after this test's last line and
  // is turned off by TearDown.
  ChunkBuilder::enableUtf8();
  FileBuilder b;
  EXPECT_FALSE(b.open((folder / "bad\xFF.uff").c_str(), 1, 0, false, "Sw", "1", nullptr, nullptr))
      << "a name that is not UTF-8 is refused with the switch on";
}

// Both separators count on every platform, and a path that ends in one has an empty base name.
TEST_F(FileBuilderTest, GetBasename) {
  EXPECT_EQ(getBasename("C:\\rides\\ride1.uff"), "ride1.uff");
  EXPECT_EQ(getBasename("rides/ride2.uff"), "ride2.uff");
  EXPECT_EQ(getBasename("ride3.uff"), "ride3.uff");
  EXPECT_EQ(getBasename("rides\\"), "");
}

// Exit codes of the child that fills a small file system.
constexpr int filledAsExpected = 0, cannotMount = 7;

// In a child process: cycles are written into a file system of 64 KiB, a tmpfs in a private
// mount namespace or a file-size limit, until a write fails; the close must fail too.
[[noreturn]] void writeUntilTheDiskIsFull(const std::string& folder, bool tmpfs) {
  if (tmpfs) {
    // The order matters: unshare gives the child its own mount namespace first, and making "/"
    // private keeps the new mount from spreading back to the parent's. The tmpfs goes away with
    // the child.
    const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("zent", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    // _Exit skips exit handlers and stream flushing, which the forked child would otherwise run a
    // second time on state copied from the test process.
    if (!mounted) std::_Exit(cannotMount);
  } else {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process. Both settings affect the child alone.
    struct rlimit limit {64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  }
  FileBuilder b;
  b.disableAutomaticInfo();
  if (!b.open((folder + "/full.uff").c_str(), 1, 0, true, "Sw", "1", nullptr, nullptr)) std::_Exit(4);
  // Writes reach the disk a stream buffer (1 MiB) at a time: 4 MB must meet the full disk.
  std::vector<char> data(1000, 'x');
  // Counts the successful writes. The first buffer to be flushed, after roughly a thousand of
  // them, is already far larger than 64 KiB, so 4000 successes mean that an error was swallowed.
  int n = 0;
  while (n < 4000 && b.writeEmbeddedData("x", "y", static_cast<int>(data.size()), data.data())) ++n;
  if (n == 4000) std::_Exit(5);  // the full disk went unnoticed
  // Code 6 means that close reported success although part of the file never reached the disk.
  std::_Exit(b.close() ? 6 : filledAsExpected);
}

int exitCodeOfChild(const std::string& folder, bool tmpfs) {
  // The child never returns from its function, so only the parent goes on from here.
  pid_t child = ::fork();
  if (child == 0) writeUntilTheDiskIsFull(folder, tmpfs);
  int status = 0;
  // A failed fork, a failed wait or a child ended by a signal gives -1, which matches none of the
  // child's codes and fails the test.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FileBuilderTest, AFullDiskFailsTheWriteAndTheClose) {
  testing::TempFolder folder("chunkfull");
  const int code = exitCodeOfChild(folder.path.string(), true);
  // Only a refused mount, which usually means missing privileges, skips the test; any other
  // unexpected code fails it.
  if (code == cannotMount) GTEST_SKIP() << "no tmpfs can be mounted here; the file-size limit test stands in";
  EXPECT_EQ(code, filledAsExpected);
}

TEST_F(FileBuilderTest, AFileSizeLimitFailsTheWriteAndTheClose) {
  testing::TempFolder folder("chunklimit");
  // Lowering a file-size limit needs no privileges, so this variant also runs where the tmpfs one
  // is skipped.
  EXPECT_EQ(exitCodeOfChild(folder.path.string(), false), filledAsExpected);
}

} // namespace
} // namespace zent::legacy
