/*
 * Writes signal files with a FileBuilder, opens them with FileDecoder::reset and checks what the
 * decoder then lists and reads. For damaged input a test loads a good file as bytes, alters it or
 * rebuilds its directory, stores the result in the same temporary folder and opens that. The byte
 * offsets rest on one chunk layout: a 16-byte header with magic at 0, type at 4, payload size at 8
 * and the distance back to the previous chunk at 12, then the payload. Bad records and bad
 * directory lists make reset fail, whereas a bad field in a text or embedded chunk shows up when
 * that chunk is decoded.
 */
#include "vantel/signalfiles/FileDecoder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/CraftedDirectory.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/FileBuilder.h"

namespace zent::legacy {
namespace {

namespace types = chunktypes;
using testing::addRaw;
using testing::fromHex;
using testing::le32;
using testing::readWholeFile;
using testing::walkChunks;
using testing::writeBytes;
using testing::writeEveryKind;

// One decoder serves a whole test and is reset from file to file, so a successful reset also has
// to replace whatever the previous file left in it. A check that passes on the first file can
// still fail on a later one if old lists survive.
class FileDecoderTest : public ::testing::Test {
protected:
  // The UTF-8 switch is reached through the class, without a builder object, so it would outlast
  // the test that turned it on and change what the next test writes.
  void TearDown() override { ChunkBuilder::disableUtf8(); }

  // A file written by content on a plain builder; its path.
  std::string makeFile(const std::string& name, const std::function<bool(FileBuilder&)>& content,
                       bool withDirectory = true) {
    const std::string path = folder / name;
    FileBuilder b;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a string. A failed write is recorded, but the path still comes back, so a later reset may
    // fail as a consequence.
    EXPECT_TRUE(testing::openPlain(b, path, withDirectory));
    EXPECT_TRUE(content(b));
    EXPECT_TRUE(b.close());
    return path;
  }

  // Stores the bytes as they are, past any builder, so that damaged images reach the decoder
  // unchanged. Loops pass the same name again and again; a returned path stands for the latest
  // image written under it.
  std::string imageFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = folder / name;
    writeBytes(path, bytes);
    return path;
  }

  // Declared before the decoder, hence destroyed after it: the decoder is gone before the folder
  // object goes.
  testing::TempFolder folder{"chunkread"};
  FileDecoder decoder;
};

TEST_F(FileDecoderTest, EveryChunkTypeReadsBack) {
  const std::string path = makeFile("every.uff", writeEveryKind);
  ASSERT_TRUE(decoder.reset(path.c_str()));

  // The text buffers are shared by the calls below, so each result is checked before the next call
  // overwrites it. The four letters of the locale fill their array with no room for a terminator,
  // which is why it is compared by length and not as a C string.
  char a[1000], b[1000], c[1000], locale[4];
  long long time = 0;
  ASSERT_TRUE(decoder.decodeFilename(a));
  EXPECT_STREQ(a, "every.uff");
  ASSERT_TRUE(decoder.decodeCopyright(a));
  EXPECT_STREQ(a, "C");
  ASSERT_TRUE(decoder.decodeSoftwareInfo(a, b));
  EXPECT_STREQ(a, "Sw");
  EXPECT_STREQ(b, "1.0");
  ASSERT_TRUE(decoder.decodeUserInfo(a, b));
  EXPECT_STREQ(a, "???");
  EXPECT_STREQ(b, "User");
  ASSERT_TRUE(decoder.decodeSystemInfo(a, b, locale, c));
  EXPECT_STREQ(a, "Windows");
  EXPECT_STREQ(b, "6.1.0");
  EXPECT_EQ(std::string(locale, 4), "deDE");
  EXPECT_STREQ(c, "host");
  ASSERT_TRUE(decoder.decodeTimeAndPlaceInfo(&time, a));
  EXPECT_EQ(time, 123456789012LL);
  EXPECT_STREQ(a, "Depot");
  ASSERT_TRUE(decoder.decodeContentInfo(a));
  EXPECT_STREQ(a, "LUMO600 Movie");
  ASSERT_TRUE(decoder.decodeVerbalComments(a));
  EXPECT_STREQ(a, "a comment");

  // Sources, channels and groups are looked up by number starting at 1, and a number past the last
  // gives null. The returned records are not freed here, unlike the property and embedded results
  // further down, which are indexed from 0 and whose buffers the caller deletes.
  const SOURCE_INFO* s = decoder.getSourceInfo(1);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "LUMO600");
  EXPECT_STREQ(s->firstText, "123");
  EXPECT_EQ(s->extraDataSize, 3);
  EXPECT_EQ(s->extraData[2], 3);
  const CHANNEL_INFO* ch = decoder.getChannelInfo(2);
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->bytesPerValue, 4);
  EXPECT_EQ(ch->minimumValue, -128);
  EXPECT_EQ(ch->secondColour, 0xFFFFFF);
  const GROUP_INFO* g = decoder.getGroupInfo(1);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->channelCount, 2);
  EXPECT_EQ(g->channels[1].secondPlacement, 20);
  EXPECT_EQ(decoder.getGroupInfo(2), nullptr);

  // Puts the three property getters, which differ in name alone, behind one signature so that they
  // all run through the same checks.
  struct Property {
    std::function<bool(int, PROPERTY_INFO*)> read;
    int first;
    const char* text;
    int size;
  };
  for (const Property& p : {Property{[&](int i, PROPERTY_INFO* r) { return decoder.getSourcePropertyInfo(i, r); }, 1, "source", 5},
                            Property{[&](int i, PROPERTY_INFO* r) { return decoder.getChannelPropertyInfo(i, r); }, 4, "channel", 0},
                            Property{[&](int i, PROPERTY_INFO* r) { return decoder.getGroupPropertyInfo(i, r); }, 7, "group", 2}}) {
    // Starting from null pointers makes the getter allocate the text and data, which then belong
    // to the caller. They are deleted once, after the refused read at index 1. The data pointer is
    // void and needs its array type back before delete[]; for the channel property of size 0 a
    // null would be fine there.
    PROPERTY_INFO r{};
    ASSERT_TRUE(p.read(0, &r)) << p.text;
    EXPECT_EQ(r.first, p.first);
    EXPECT_STREQ(r.text, p.text);
    EXPECT_EQ(r.size, p.size);
    EXPECT_FALSE(p.read(1, &r)) << "index at the count";
    delete[] r.text;
    delete[] static_cast<unsigned char*>(r.data);
  }

  long long first = 0;
  int second = 0;
  // Goes in as the capacity of the data buffer, 10, and comes back as the length of the message
  // data, 3. It has to be set again before another call.
  short size = 10;
  char data[10];
  ASSERT_EQ(decoder.getDebugCount(), 1);
  ASSERT_TRUE(decoder.decodeDebugMessage(0, &first, &second, a, &size, data));
  EXPECT_EQ(first, -5);
  EXPECT_EQ(size, 3);
  EXPECT_STREQ(a, "debug");

  EMBEDDED_DATA d{};
  ASSERT_TRUE(decoder.getEmbeddedData(0, &d));
  EXPECT_STREQ(d.second, "second");
  EXPECT_EQ(d.size, 4);
  delete[] d.first;
  delete[] d.second;
  delete[] static_cast<unsigned char*>(d.data);

  _EMBEDDED_FILE f{};
  ASSERT_TRUE(decoder.getEmbeddedFile(0, &f));
  EXPECT_STREQ(f.fileName, "app.ldr");
  EXPECT_STREQ(f.secondText, "two");
  EXPECT_STREQ(f.thirdText, "three");
  EXPECT_EQ(f.fileTime, 1700000000000LL);
  EXPECT_EQ(f.fourthValue, 13);
  EXPECT_EQ(f.size, 5);
  EXPECT_EQ(static_cast<unsigned char*>(f.data)[4], 5);
  // Plain and compressed embedded files are indexed separately: index 0 gives the 5-byte file in
  // one call and the 3-byte one in the other. The flag byte of the compressed file comes back
  // through its own reference argument, not in the record.
  unsigned char flag = 0;
  _EMBEDDED_FILE z{};
  ASSERT_TRUE(decoder.getEmbeddedCompressedFileInfo(0, &z, flag));
  EXPECT_EQ(flag, 0x5D);
  EXPECT_EQ(z.size, 3);
  EXPECT_EQ(z.fourthValue, 24);
  for (_EMBEDDED_FILE* e : {&f, &z}) {
    delete[] e->fileName;
    delete[] e->secondText;
    delete[] e->thirdText;
    delete[] static_cast<unsigned char*>(e->data);
  }

  unsigned char cycle[16];
  int image = 0;
  ASSERT_TRUE(decoder.decodeNextCycle(1, &image, &time, cycle));
  EXPECT_EQ(image, 100);
  EXPECT_EQ(time, 1000);
  EXPECT_EQ(cycle[15], 16);
}

TEST_F(FileDecoderTest, DirectoryHoldsItselfAndTheStopChunk) {
  const std::string path = makeFile("dir.uff", [](FileBuilder& b) { return b.writeContentInfo("x"); });
  ASSERT_TRUE(decoder.reset(path.c_str()));
  EXPECT_TRUE(decoder.hasDirectory());
  // Eight chunks against nine types in the directory: a type can be listed with no chunk under it.
  // The directory (type 1) and the stop chunk (type 2) count as chunks themselves.
  EXPECT_EQ(decoder.getTotalChunkCount(), 8);
  EXPECT_EQ(decoder.getChunkCount(1), 1);
  EXPECT_EQ(decoder.getChunkCount(2), 1);
  int types = 0, type = 0;
  ASSERT_TRUE(decoder.getDirTypeCount(&types));
  EXPECT_EQ(types, 9);  // 0, 3, file name, copyright, software, user, content, directory, stop
  ASSERT_TRUE(decoder.getDirType(types - 1, &type));
  EXPECT_EQ(type, 2);
  // getDirEntries fills an array supplied by the caller, which must have room for getChunkCount
  // entries of that type, here one. The stop chunk is 16 bytes of header and 5 of payload, so it
  // starts 21 bytes before the end.
  long long positions[1];
  ASSERT_TRUE(decoder.getDirEntries(2, positions));
  EXPECT_EQ(positions[0], static_cast<long long>(std::filesystem::file_size(path)) - 21);
  EXPECT_FALSE(decoder.getDirEntries(0x50000, positions));
}

// A file finished without a directory opens, but reset does not go looking for its chunks: the
// content info and the group written here stay unlisted and unreadable. That differs from a file
// cut short, whose chunks are found by a walk.
TEST_F(FileDecoderTest, AFileWithoutDirectoryOpensEmpty) {
  const std::string path = makeFile("nodir.uff", [](FileBuilder& b) {
    testing::TwoChannelGroup g;
    return b.writeContentInfo("x") && g.declare(b);
  }, false);
  ASSERT_TRUE(decoder.reset(path.c_str()));
  EXPECT_FALSE(decoder.hasDirectory());
  EXPECT_EQ(decoder.getChunkCount(0x10005), 0);
  EXPECT_EQ(decoder.getGroupInfoCount(), 0);
  char text[1000];
  EXPECT_FALSE(decoder.decodeContentInfo(text));
}

TEST_F(FileDecoderTest, BrokenFramesAreRefused) {
  const std::string valid = makeFile("valid.uff", [](FileBuilder& b) { return b.writeContentInfo("x"); });
  const std::vector<unsigned char> image = readWholeFile(valid);
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> change;
  };
  // Offsets from the end lead into the stop chunk: size - 21 is its header, 8 further on its
  // payload size, and size - 5 the first byte of its payload. Offsets from the front lead into the
  // start chunk, with the magic at 0 and the type at 4.
  const Case cases[] = {
      {"shorter than the start chunk", [](auto& b) { b.resize(19); }},
      {"empty", [](auto& b) { b.clear(); }},
      {"stop chunk of 4 bytes", [](auto& b) { b[b.size() - 21 + 8] = 4; }},
      {"first chunk not the start chunk", [](auto& b) { b[4] = 1; }},
      {"bad magic of the start chunk", [](auto& b) { b[0] = 'X'; }},
      {"stop count one more than the directory", [](auto& b) { ++b[b.size() - 5]; }},
      {"stop count one less than the directory", [](auto& b) { --b[b.size() - 5]; }},
      {"directory type count beyond its payload", [](auto& b) {
         // The stop chunk's header holds the distance back to the directory. With the stop chunk
         // at 400 and a distance of 150, the directory starts at 250 and its type count at 266,
         // after the 16-byte header. Setting the low byte to 255 claims far more types than the
         // nine such a file has.
         const size_t dir = b.size() - 21 - testing::le32(b, b.size() - 21 + 12);
         b[dir + 16] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    // A fresh copy of the good image for each case, so that a refusal comes from that one change
    // and not from an earlier one.
    std::vector<unsigned char> bytes = image;
    c.change(bytes);
    EXPECT_FALSE(decoder.reset(imageFile("broken.uff", bytes).c_str())) << c.name;
  }
  EXPECT_FALSE(decoder.reset((folder / "missing.uff").c_str()));
  // A null path is accepted, whereas the path of a file that does not exist is refused.
  EXPECT_TRUE(decoder.reset(nullptr));
}

// Cuts a file at every length below its full size and compares the decoder with walkChunks, run
// over the whole image. A cut file must open with exactly the chunks that end within it, and be
// marked incomplete.
TEST_F(FileDecoderTest, EveryPrefixOpensAsIncompleteWithItsCompleteChunks) {
  const std::string path = makeFile("prefix.uff", writeEveryKind);
  const std::vector<unsigned char> image = readWholeFile(path);
  ASSERT_TRUE(decoder.reset(path.c_str()));
  EXPECT_FALSE(decoder.isIncomplete());
  const auto chunks = walkChunks(image);
  for (size_t length = 0; length < image.size(); ++length) {
    const std::vector<unsigned char> prefix(image.begin(), image.begin() + static_cast<long>(length));
    const bool opened = decoder.reset(imageFile("cut.uff", prefix).c_str());
    // Counts the chunks that fit whole into the prefix. A chunk at 43 with 20 bytes of payload
    // ends at 79: a prefix of 79 bytes holds it, one of 78 does not and stops the count there.
    size_t complete = 0;
    while (complete < chunks.size() && chunks[complete].position + 16 + chunks[complete].payload.size() <= length) {
      ++complete;
    }
    // Without a whole start chunk nothing identifies the file, so reset has to fail; from the
    // first whole chunk on it has to succeed.
    if (complete == 0) {
      ASSERT_FALSE(opened) << length << ": no start chunk";
      continue;
    }
    ASSERT_TRUE(opened) << length;
    ASSERT_TRUE(decoder.isIncomplete()) << length;
    ASSERT_EQ(decoder.getTotalChunkCount(), static_cast<int>(complete)) << length;
    // Each complete chunk is listed under its type, in file order.
    std::map<uint32_t, std::vector<long long>> listed;
    for (size_t i = 0; i < complete; ++i) listed[chunks[i].type].push_back(static_cast<long long>(chunks[i].position));
    for (const auto& [type, positions] : listed) {
      std::vector<long long> entries(positions.size());
      ASSERT_EQ(decoder.getChunkCount(static_cast<int>(type)), static_cast<int>(positions.size())) << length;
      ASSERT_TRUE(decoder.getDirEntries(static_cast<int>(type), entries.data()));
      ASSERT_EQ(entries, positions) << length;
    }
  }

  // What the cut file holds reads as in the whole one.
  std::vector<unsigned char> cut(image.begin(), image.begin() + static_cast<long>(chunks[chunks.size() - 3].position + 5));
  // The cut falls 5 bytes into the header of the third chunk from the end, so that chunk, the
  // directory and the stop chunk are all lost. Text and cycles must still be readable from what
  // the walk finds.
  ASSERT_TRUE(decoder.reset(imageFile("cut.uff", cut).c_str()));
  EXPECT_TRUE(decoder.isIncomplete());
  char text[1000];
  ASSERT_TRUE(decoder.decodeContentInfo(text));
  EXPECT_STREQ(text, "LUMO600 Movie");
  ASSERT_EQ(decoder.getCycleCount(1), 1);
  int number = 0;
  long long time = 0;
  unsigned char cycle[16];
  ASSERT_TRUE(decoder.getFullyDecodedCycle(1, 0, &number, &time, cycle));
  EXPECT_EQ(number, 100);
  EXPECT_EQ(cycle[15], 16);

  // Bytes after the stop chunk, or a chunk whose backlink does not lead to the one before it,
  // end the walk.
  std::vector<unsigned char> trailing = image;
  trailing.push_back(0);
  ASSERT_TRUE(decoder.reset(imageFile("trailing.uff", trailing).c_str()));
  EXPECT_TRUE(decoder.isIncomplete());
  EXPECT_EQ(decoder.getTotalChunkCount(), static_cast<int>(chunks.size()));
  // Built from the cut image, which has no directory or stop chunk left, so the chunks have to
  // come from the walk. Flipping the lowest bit of the distance in chunk 5 makes it off by one;
  // the walk keeps chunks 0 to 4, five in all, and drops the rest even though their bytes are
  // intact.
  std::vector<unsigned char> relinked = cut;
  relinked[chunks[5].position + 12] ^= 1;
  ASSERT_TRUE(decoder.reset(imageFile("relinked.uff", relinked).c_str()));
  EXPECT_EQ(decoder.getTotalChunkCount(), 5);
}

// Separates two moments of refusal. Group, channel and source records are checked while the file
// opens, so a bad one fails reset. Texts, embedded items, debug messages and properties are
// checked when read, so the second file opens and the single calls fail.
TEST_F(FileDecoderTest, CraftedRecordsAndFieldsAreRefused) {
  // Builds a group record: fixed leading fields, the channel count as four little-endian bytes,
  // then one 8-byte entry per channel. For 257 the entries really are there, so the count itself
  // is what gets refused and not a short payload. For -1 the loop adds nothing and the count is
  // four bytes of FF.
  auto groupPayload = [](int count, int channel) {
    std::vector<unsigned char> p = fromHex("02000000 00000000 0100 4700");
    for (int shift : {0, 8, 16, 24}) p.push_back(static_cast<unsigned char>(count >> shift));
    for (int i = 0; i < count; ++i) {
      const auto entry = fromHex("00000000 0000 0000");
      p.insert(p.end(), entry.begin(), entry.end());
      // The low byte of the channel number is the first byte of the entry just appended, 8 back
      // from the end.
      p[p.size() - 8] = static_cast<unsigned char>(channel);
    }
    return p;
  };
  struct Case {
    const char* name;
    std::function<bool(FileBuilder&)> content;
  };
  const Case refusedAtOpening[] = {
      {"group of 257 channels", [&](FileBuilder& b) {
         testing::TwoChannelGroup g;
         return g.declare(b) && addRaw(b, types::groupRecord, groupPayload(257, 1));
       }},
      {"group of -1 channels", [&](FileBuilder& b) {
         testing::TwoChannelGroup g;
         return g.declare(b) && addRaw(b, types::groupRecord, groupPayload(-1, 1));
       }},
      {"group naming channel 5 of 2", [&](FileBuilder& b) {
         testing::TwoChannelGroup g;
         return g.declare(b) && addRaw(b, types::groupRecord, groupPayload(1, 5));
       }},
      {"channel of 3 bytes per value", [&](FileBuilder& b) {
         return addRaw(b, types::channelRecord,
                       fromHex("01000000 00000000 0000 01000000 0000 0000 00000000 00000000 03 00000000"
                               "0100 0100 0100 00000000 00000000 0000"));
       }},
      {"source whose extra data runs past the payload", [&](FileBuilder& b) {
         return addRaw(b, types::sourceRecord,
                       fromHex("01000000 00000000 0000 00000000 0000 0000 0000 0000 0000 ff00 01"));
       }},
  };
  for (const Case& c : refusedAtOpening) {
    EXPECT_FALSE(decoder.reset(makeFile("crafted.uff", c.content).c_str())) << c.name;
  }

  // Text counts are signed 16-bit numbers of two-byte characters: ffff reads as -1, and 0500 asks
  // for 5 characters where 4 bytes hold 2. The embedded sizes are 32-bit: 10000000 is 16 with 2
  // bytes following, ffffffff is -1. The last two chunks are well formed and serve the buffer
  // checks at the end.
  const std::string path = makeFile("fields.uff", [&](FileBuilder& b) {
    return addRaw(b, types::contentInfo, fromHex("0000 ffff 4100")) &&          // negative count
           addRaw(b, types::verbalComments, fromHex("0500 4100 4200")) &&       // count beyond the payload
           addRaw(b, types::embeddedFile, fromHex("0000 0000 0000 0000000000000000 0000000000000000"
                                                   "0000000000000000 00000000 10000000 0102")) &&  // 16 of 2 bytes
           addRaw(b, types::embeddedData, fromHex("0000 0000 ffffffff")) &&     // negative size
           addRaw(b, types::embeddedFile, fromHex("0000 0000 0000 0000000000000000 0000000000000000"
                                                   "0000000000000000 00000000 ffffffff 0102")) &&  // negative size
           b.writeDebugMessage(1, 2, "", 5, "12345") && b.writeSourceProperty(1, 2, 3, "", 8, "12345678");
  });
  ASSERT_TRUE(decoder.reset(path.c_str()));
  char text[1000] = "unchanged";
  // The failed call still empties the text, so a caller who ignores the result does not see what
  // was in the buffer before.
  EXPECT_FALSE(decoder.decodeContentInfo(text));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(decoder.decodeVerbalComments(text));
  _EMBEDDED_FILE f{};
  EXPECT_FALSE(decoder.getEmbeddedFile(0, &f));
  EXPECT_EQ(f.data, nullptr);
  EXPECT_FALSE(decoder.getEmbeddedFile(1, &f));
  EXPECT_EQ(f.data, nullptr);
  EMBEDDED_DATA d{};
  EXPECT_FALSE(decoder.getEmbeddedData(0, &d));
  // A refused read may already have allocated texts before it reached the bad size, so they are
  // freed even though the calls failed. Deleting a null pointer does nothing.
  for (char* t : {f.fileName, f.secondText, f.thirdText, d.first, d.second}) delete[] t;

  // Data larger than the caller's buffer is refused, and the bytes behind the buffer stay.
  char data[8] = "-------";
  long long first = 0;
  int second = 0;
  // Half of the real array is declared as capacity, so a write past the declared end would land in
  // the dashes and be seen instead of corrupting memory. The message has 5 bytes and the property
  // 8; neither fits in 4.
  short size = 4;
  EXPECT_FALSE(decoder.decodeDebugMessage(0, &first, &second, text, &size, data));
  PROPERTY_INFO p{0, 0, 0, text, 4, data};
  EXPECT_FALSE(decoder.getSourcePropertyInfo(0, &p));
  EXPECT_STREQ(data + 4, "---");
}

TEST_F(FileDecoderTest, DirectoryListsOutOfFileOrderOrOutsideTheFileAreRefused) {
  unsigned char cycle[16] = {};
  const std::string path = makeFile("listed.uff", [&](FileBuilder& b) {
    // The same group gets five cycles: the first is stored in full and the other four as deltas.
    // The cases below depend on this split when they swap or repeat entries of the delta list.
    bool ok = testing::declareGroup(b, {{2, 8}});
    for (int n = 0; ok && n < 5; ++n) ok = b.writeCycle(1, n, n, cycle);
    return ok;
  });
  const std::vector<unsigned char> image = readWholeFile(path);
  const std::vector<testing::DirectoryBlock> blocks = testing::directoryOf(image);
  // Returns a reference into the list it is given, so assigning through it edits the directory in
  // place. A type with no block throws and fails the test, since there is no list to refer to.
  auto blockOf = [](std::vector<testing::DirectoryBlock>& b, uint32_t type) -> std::vector<uint32_t>& {
    for (auto& block : b) {
      if (block.type == type) return block.positions;
    }
    throw std::logic_error("no such block");
  };
  // The unchanged blocks give the file back as written.
  ASSERT_EQ(testing::withDirectory(image, blocks), image);
  std::vector<testing::DirectoryBlock> unchanged = blocks;
  // The cases use entries 0 and 1 of this list, so its length is settled first.
  ASSERT_EQ(blockOf(unchanged, types::deltaCycle).size(), 4u);

  struct Case {
    const char* name;
    std::function<void(std::vector<testing::DirectoryBlock>&)> change;
  };
  // The chunks stay as they were and the listed positions change. Positions under one type must
  // rise strictly, which rules out both a repeat and a swap. The last case starts inside the file
  // but leaves too little room for a 16-byte header.
  const Case cases[] = {
      // Each listing reads the one group directory again: positions without end.
      {"a group and its group directory listed 400 times", [&](auto& b) {
         blockOf(b, types::groupRecord).assign(400, blockOf(b, types::groupRecord)[0]);
         blockOf(b, types::groupDirectory).assign(400, blockOf(b, types::groupDirectory)[0]);
       }},
      {"a cycle listed twice", [&](auto& b) { blockOf(b, types::deltaCycle)[1] = blockOf(b, types::deltaCycle)[0]; }},
      {"two cycles in reverse order", [&](auto& b) {
         auto& cycles = blockOf(b, types::deltaCycle);
         std::swap(cycles[0], cycles[1]);
       }},
      {"a cycle past the end", [&](auto& b) { blockOf(b, types::fullCycle).push_back(uint32_t(image.size() + 100)); }},
      {"a cycle whose header is cut by the end",
       [&](auto& b) { blockOf(b, types::fullCycle).push_back(uint32_t(image.size() - 8)); }},
  };
  for (const Case& c : cases) {
    std::vector<testing::DirectoryBlock> changed = blocks;
    c.change(changed);
    EXPECT_FALSE(decoder.reset(imageFile("crafted.uff", testing::withDirectory(image, changed)).c_str())) << c.name;
  }
}

TEST_F(FileDecoderTest, EmbeddedFileBuffersAreReusedWithinTheirSize) {
  const std::vector<char> small(10, 's'), large(20, 'l');
  const std::string path = makeFile("embedded.uff", [&](FileBuilder& b) {
    return b.writeEmbeddedFile("a", "", "", 0, 0, 0, 0, 10, small.data()) &&
           b.writeEmbeddedFile("b", "", "", 0, 0, 0, 0, 20, large.data()) &&
           b.writeEmbeddedFile("c", "", "", 0, 0, 0, 0, 10, small.data());
  });
  ASSERT_TRUE(decoder.reset(path.c_str()));
  // With null data the first call allocates 10 bytes and sets the size to 10. Later calls take
  // that pair as buffer and capacity, so record 2 (10 bytes) goes into the same memory and record
  // 1 (20 bytes) is refused. After the refusal the buffer is still the caller's, to be deleted
  // once.
  _EMBEDDED_FILE f{};
  ASSERT_TRUE(decoder.getEmbeddedFile(0, &f));
  void* first = f.data;
  ASSERT_TRUE(decoder.getEmbeddedFile(2, &f));
  EXPECT_EQ(f.data, first) << "the same record reuses its buffer";
  EXPECT_FALSE(decoder.getEmbeddedFile(1, &f)) << "20 bytes do not fit the 10 of the buffer";
  delete[] static_cast<unsigned char*>(f.data);
  for (char* t : {f.fileName, f.secondText, f.thirdText}) delete[] t;
}

TEST_F(FileDecoderTest, CyclePositionsWithAndWithoutGroupDirectories) {
  unsigned char cycle[16] = {};
  // Cycles alternate between the groups, even numbers to group 1 and odd ones to group 2, which
  // makes 50000 each out of 100000. One byte changes per step, so consecutive cycles differ
  // little: cycle 300 sets byte 12 to 44, which is 300 - 256.
  auto write = [&](FileBuilder& b, int cycles) {
    bool ok = testing::declareGroup(b, {{2, 6}, {4, 1}}) && testing::declareGroup(b, {{1, 3}});
    for (int n = 0; ok && n < cycles; ++n) {
      cycle[n % 16] = static_cast<unsigned char>(n);
      ok = b.writeCycle(1 + n % 2, n, n, cycle);
    }
    return ok;
  };
  const std::string path = makeFile("cycles.uff", [&](FileBuilder& b) { return write(b, 100000); });
  ASSERT_TRUE(decoder.reset(path.c_str()));
  ASSERT_EQ(decoder.getCycleCount(1), 50000);
  ASSERT_EQ(decoder.getCycleCount(2), 50000);

  // The same chunks without group directories: the positions come from a scan.
  const std::string copy = folder / "scanned.uff";
  {
    // The filter returns true for chunks to keep. The scope ends the builder before the copy is
    // opened, and the decoder must stay open on the source while the copy is made.
    FileBuilder b;
    ASSERT_TRUE(b.openAsCopy(copy.c_str(), &decoder, [](int type, int, const void*) {
      return type != static_cast<int>(types::groupDirectory);
    }));
    ASSERT_TRUE(b.close());
  }
  FileDecoder scanned;
  ASSERT_TRUE(scanned.reset(copy.c_str()));
  EXPECT_EQ(scanned.getChunkCount(static_cast<int>(types::groupDirectory)), 0);
  // The positions can match only if the dropped group directories lay behind the cycles; one in
  // front would have shifted every cycle after it. Both decoders are open at once, each on its own
  // file.
  for (int group : {1, 2}) {
    ASSERT_EQ(scanned.getCycleCount(group), decoder.getCycleCount(group));
    for (int i = 0; i < decoder.getCycleCount(group); ++i) {
      ASSERT_EQ(scanned.getCyclePos(group, i), decoder.getCyclePos(group, i)) << group << " " << i;
    }
  }
}

TEST_F(FileDecoderTest, ABadGroupDirectoryFallsBackToTheScanWithoutDuplicates) {
  unsigned char cycle[16] = {};
  const std::string path = makeFile("badgroupdir.uff", [&](FileBuilder& b) {
    bool ok = testing::declareGroup(b, {{2, 8}});
    for (int n = 0; ok && n < 5; ++n) ok = b.writeCycle(1, n, n, cycle);
    return ok;
  });
  std::vector<unsigned char> image = readWholeFile(path);
  const auto chunks = walkChunks(image);
  const auto groupDir = std::find_if(chunks.begin(), chunks.end(),
                                     [](const auto& c) { return c.type == types::groupDirectory; });
  ASSERT_NE(groupDir, chunks.end());
  struct Case {
    const char* name;
    size_t offset;  // in the payload
    unsigned char value;
  };
  // The payload begins with the group number, then the count at 4 and the positions from 8 on.
  // Group 9 was not declared, and a count of 6 is one more than the five positions present. Either
  // way the file opens and the cycles are found by a scan.
  for (const Case& c : {Case{"group 9", 0, 9}, Case{"count beyond the payload", 4, 6}}) {
    std::vector<unsigned char> bytes = image;
    bytes[groupDir->position + 16 + c.offset] = c.value;
    ASSERT_TRUE(decoder.reset(imageFile("bad.uff", bytes).c_str())) << c.name;
    EXPECT_EQ(decoder.getCycleCount(1), 5) << c.name;
  }
  // A cycle listed twice, or two in reverse order: the group directory is out of file order.
  const size_t listAt = groupDir->position + 16 + 8;
  // Writes the first position over another one. At listAt + 4 the list becomes p0 p0 p2 p3 p4, a
  // repeat; at listAt + 12 it becomes p0 p1 p2 p0 p4, a step back. Entries taken over before the
  // fault was noticed would show up as more than five cycles, or at the wrong positions.
  for (size_t second : {listAt + 4, listAt + 12}) {
    std::vector<unsigned char> bytes = image;
    std::copy_n(image.begin() + static_cast<long>(listAt), 4, bytes.begin() + static_cast<long>(second));
    ASSERT_TRUE(decoder.reset(imageFile("bad.uff", bytes).c_str()));
    EXPECT_EQ(decoder.getCycleCount(1), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(decoder.getCyclePos(1, i), static_cast<long long>(le32(image, listAt + 4 * i)));
  }
}

// A copy that drops nothing equals its source byte for byte, including the file name recorded in
// it, although the copy has another name on disk. A copy that drops chunks gets new directory
// lists and a new checksum.
TEST_F(FileDecoderTest, CopiesGetTheirOwnChecksum) {
  const std::string path = makeFile("source.uff", writeEveryKind);
  ASSERT_TRUE(decoder.reset(path.c_str()));
  struct Case {
    const char* name;
    ChunkFilter filter;
    bool same;
  };
  const Case cases[] = {
      {"unfiltered", nullptr, true},
      {"without debug messages", [](int type, int, const void*) { return type != 0x40000; }, false},
  };
  for (const Case& c : cases) {
    const std::string copy = folder / "copy.uff";
    FileBuilder b;
    ASSERT_TRUE(b.openAsCopy(copy.c_str(), &decoder, c.filter)) << c.name;
    ASSERT_TRUE(b.close());
    const auto bytes = readWholeFile(copy);
    EXPECT_EQ(bytes == readWholeFile(path), c.same) << c.name;
    // The checksum is the four bytes at offset 38 and covers everything from byte 43 to the end,
    // so it has to be filled in after the rest of the file is known.
    EXPECT_EQ(testing::le32(bytes, 38), static_cast<uint32_t>(crc32_z(0, bytes.data() + 43, bytes.size() - 43))) << c.name;
    FileDecoder reread;
    ASSERT_TRUE(reread.reset(copy.c_str())) << c.name;
    EXPECT_EQ(reread.getDebugCount(), c.same ? 1 : 0) << c.name;
    EXPECT_EQ(reread.getEmbeddedFileCount(), 1) << c.name;
    // The cycle moved with the dropped chunk before it: the source's group directory, which
    // names its old place, is not carried over, and the reader finds the cycle by a scan.
    EXPECT_EQ(reread.getChunkCount(static_cast<int>(types::groupDirectory)), c.same ? 1 : 0) << c.name;
    unsigned char cycle[16] = {};
    // Null is allowed for the number and the time when a caller wants just the bytes of the cycle.
    ASSERT_TRUE(reread.decodeNextCycle(1, nullptr, nullptr, cycle)) << c.name;
    EXPECT_EQ(cycle[15], 16) << c.name;
  }

  // A source without directory gives a copy without one, byte for byte the same.
  const std::string plain = makeFile("plain.uff", writeEveryKind, false);
  // Such a source opens with nothing listed, so an identical copy shows that openAsCopy does not
  // depend on the directory lists to find the chunks.
  ASSERT_TRUE(decoder.reset(plain.c_str()));
  const std::string copy = folder / "plaincopy.uff";
  FileBuilder b;
  ASSERT_TRUE(b.openAsCopy(copy.c_str(), &decoder, nullptr));
  ASSERT_TRUE(b.close());
  EXPECT_EQ(readWholeFile(copy), readWholeFile(plain));
}

} // namespace
} // namespace zent::legacy
