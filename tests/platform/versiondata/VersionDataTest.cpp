/*
 * Checks the way from an ELF file to its version entries: findElfSection picks the named section
 * out of a source, and parseVersionData turns its bytes into entries. Small ELF images built in
 * memory stand for both classes and are damaged one field at a time, where a reader that trusts
 * offsets would run outside the file. The last tests read libraries made by the build and compare
 * the file source with the memory source.
 */
#include "platform/versiondata/VersionData.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using namespace zent::platform::versiondata;

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the low bytes of v, lowest first, and drops the rest, so one 64-bit value serves both
// classes: ~0 - 8 becomes 0xFFFFFFF7 in a 4-byte field. The vector must already reach to at +
// bytes.
void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A minimal ELF file: header, section contents, then the section headers of a null section,
// the name table and one section named name holding contents.
struct ElfImage {
  // The tests fill these three members by position in braces, so they must stay first and in this
  // order.
  bool is64 = true;
  std::string name = ".zent_version";
  std::vector<uint8_t> contents;

  // Offsets of fields that the tests damage.
  size_t shoffAt() const { return is64 ? 40 : 32; }
  size_t shnumAt() const { return is64 ? 60 : 48; }
  size_t shstrndxAt() const { return is64 ? 62 : 50; }
  size_t sectionHeader(size_t index) const { return tableAt + index * (is64 ? 64 : 40); }
  size_t offsetField(size_t index) const { return sectionHeader(index) + (is64 ? 24 : 16); }
  size_t sizeField(size_t index) const { return sectionHeader(index) + (is64 ? 32 : 20); }
  size_t nameField(size_t index) const { return sectionHeader(index); }
  int addr() const { return is64 ? 8 : 4; }

  // Set by build; until then the section header offsets below are counted from 0 and are wrong.
  size_t tableAt = 0;

  std::vector<uint8_t> build() {
    const size_t headerSize = is64 ? 64 : 52;
    // The explicit length 11 keeps the zero bytes inside the literal. Offset 0 is the empty name,
    // .shstrtab starts at 1 and the tested name at 11, the values put into the name fields below.
    const std::string names = std::string("\0.shstrtab\0", 11) + name + '\0';
    std::vector<uint8_t> b(headerSize, 0);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape.
    std::memcpy(b.data(), "\x7F" "ELF", 4);
    b[4] = is64 ? 2 : 1;
    b[5] = 1;
    b[6] = 1;
    const size_t namesAt = b.size();
    b.insert(b.end(), names.begin(), names.end());
    const size_t contentsAt = b.size();
    b.insert(b.end(), contents.begin(), contents.end());
    tableAt = b.size();
    const size_t entry = is64 ? 64 : 40;
    // The zero fill already makes entry 0 the null section. The table ends the file, so losing one
    // byte cuts its last entry.
    b.resize(tableAt + 3 * entry, 0);
    put(b, shoffAt(), tableAt, addr());
    put(b, is64 ? 58 : 46, entry, 2);
    put(b, shnumAt(), 3, 2);
    put(b, shstrndxAt(), 1, 2);
    put(b, nameField(1), 1, 4);
    put(b, sectionHeader(1) + 4, 3, 4); // string table
    put(b, offsetField(1), namesAt, addr());
    put(b, sizeField(1), names.size(), addr());
    put(b, nameField(2), 11, 4);
    put(b, sectionHeader(2) + 4, 1, 4); // program bits
    put(b, offsetField(2), contentsAt, addr());
    put(b, sizeField(2), contents.size(), addr());
    return b;
  }
};

std::optional<std::vector<uint8_t>> sectionOf(const std::vector<uint8_t>& bytes) {
  return findElfSection(MemorySource(bytes), sectionName);
}

TEST(VersionDataTest, FindsTheSectionInBothElfClasses) {
  for (bool is64 : {true, false}) {
    ElfImage image{is64, ".zent_version", {1, 2, 3, 4, 5}};
    const auto section = sectionOf(image.build());
    ASSERT_TRUE(section) << is64;
    EXPECT_EQ(*section, image.contents);
  }
}

TEST(VersionDataTest, EveryDamagedOffsetGivesNoSection) {
  struct Damage {
    const char* what;
    void (*apply)(ElfImage&, std::vector<uint8_t>&);
  };
  // The values sit close to the limits. Contents of 3 bytes placed 2 before the end run over by
  // one; a size of all ones added to the offset wraps to a small sum that looks valid; a name
  // table of 20 bytes ends inside the name that starts at 11; index 3 is one past the three
  // sections.
  const Damage damages[] = {
      {"section table beyond the end", [](ElfImage& i, auto& b) { put(b, i.shoffAt(), b.size() - 10, i.addr()); }},
      {"section table offset wraps", [](ElfImage& i, auto& b) { put(b, i.shoffAt(), ~uint64_t{0} - 8, i.addr()); }},
      {"contents beyond the end", [](ElfImage& i, auto& b) { put(b, i.offsetField(2), b.size() - 2, i.addr()); }},
      {"contents size wraps", [](ElfImage& i, auto& b) { put(b, i.sizeField(2), ~uint64_t{0}, i.addr()); }},
      {"name beyond the name table", [](ElfImage& i, auto& b) { put(b, i.nameField(2), 4000, 4); }},
      {"name runs out of the table", [](ElfImage& i, auto& b) { put(b, i.sizeField(1), 20, i.addr()); }},
      {"name table beyond the end", [](ElfImage& i, auto& b) { put(b, i.offsetField(1), b.size(), i.addr()); }},
      {"name table index too large", [](ElfImage& i, auto& b) { put(b, i.shstrndxAt(), 3, 2); }},
      {"no sections", [](ElfImage& i, auto& b) { put(b, i.shnumAt(), 0, 2); }},
      {"big-endian", [](ElfImage&, auto& b) { b[5] = 2; }},
      {"unknown class", [](ElfImage&, auto& b) { b[4] = 3; }},
      {"truncated inside the table", [](ElfImage&, auto& b) { b.resize(b.size() - 1); }},
      {"no ELF magic", [](ElfImage&, auto& b) { b[1] = 'X'; }},
  };
  for (bool is64 : {true, false})
    for (const auto& d : damages) {
      ElfImage image{is64, ".zent_version", {1, 2, 3}};
      // The image must be built before the damage is applied, since the field offsets depend on
      // where build put the table.
      auto bytes = image.build();
      d.apply(image, bytes);
      EXPECT_FALSE(sectionOf(bytes)) << d.what << (is64 ? " (64)" : " (32)");
    }
  EXPECT_FALSE(sectionOf({}));
  ElfImage other{true, ".zent_versions", {1}};
  EXPECT_FALSE(sectionOf(other.build())) << "a longer name is another section";
}

TEST(VersionDataTest, EntriesRoundTripAndDamagedContentsAreRefused) {
  VersionData data;
  data.entries = {{"VarFileInfo\\Translation", std::string("\x07\x04\xE4\x04", 4)}, {"StringFileInfo\\040704E4\\Comments", ""}};
  const auto bytes = serializeVersionData(data);
  const auto back = parseVersionData(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries, data.entries);
  ASSERT_TRUE(back->find("StringFileInfo\\040704E4\\Comments"));
  // An entry is found by its full path, not by the last part.
  EXPECT_FALSE(back->find("Comments"));

  // Each shorter piece, from nothing to one byte missing, must be refused, so no cut may pass as a
  // smaller valid set.
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(parseVersionData(std::span(bytes).first(cut))) << "cut at " << cut;
  auto moreEntries = bytes;
  // The count at offset 8 now claims three entries where two follow.
  put(moreEntries, 8, 3, 4);
  EXPECT_FALSE(parseVersionData(moreEntries));
  auto hugeValue = bytes;
  // Past 8 bytes of magic, 4 of count, 2 of name length and the 23 characters of the first name
  // lies its value length, at offset 37. The largest 32-bit value must be refused, not wrapped or
  // allocated.
  put(hugeValue, 8 + 4 + 2 + 23, 0xFFFFFFFF, 4);
  EXPECT_FALSE(parseVersionData(hugeValue));
  auto badMagic = bytes;
  badMagic[7] = '2';
  EXPECT_FALSE(parseVersionData(badMagic));
}

TEST(VersionDataTest, ReadsTheDataThatTheBuildEmbedded) {
  const auto data = readVersionDataOfFile(GERMAN_FIXTURE);
  ASSERT_TRUE(data);
  ASSERT_TRUE(data->find("VarFileInfo\\Translation"));
  EXPECT_EQ(*data->find("VarFileInfo\\Translation"), std::string("\x07\x04\xE4\x04", 4));
  ASSERT_TRUE(data->find("StringFileInfo\\040704E4\\ProductVersion"));
  EXPECT_EQ(*data->find("StringFileInfo\\040704E4\\ProductVersion"), "2.5.1");
  // The path differs from the one found above in a single digit, so a near match does not count.
  EXPECT_FALSE(data->find("StringFileInfo\\040904E4\\ProductVersion"));

  EXPECT_FALSE(readVersionDataOfFile(PLAIN_FIXTURE));
  EXPECT_FALSE(readVersionDataOfFile("/nonexistent/file"));
  EXPECT_FALSE(readVersionDataOfFile("/proc/self")) << "a folder";
}

// Both sources feed the same search, so a difference could come only from how they deliver the
// bytes.
TEST(VersionDataTest, FileAndMemorySourcesAgree) {
  const auto bytes = fileBytes(GERMAN_FIXTURE);
  const auto fromMemory = findElfSection(MemorySource(bytes), sectionName);
  const auto fromFile = findElfSection(FileSource(GERMAN_FIXTURE), sectionName);
  ASSERT_TRUE(fromMemory && fromFile);
  EXPECT_EQ(*fromMemory, *fromFile);
}

} // namespace
