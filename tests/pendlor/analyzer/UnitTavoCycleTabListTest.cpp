/*
 * Checks the list of element combinations from its file down to the lookup. A plain .tut file that
 * is newer than its .tuc partner is coded into it, the .tuc file is decoded, and the text is split
 * into sensor, analyzer and combination sections. DetermineElemComb then compares a cycle table
 * with the combinations read and fills in number, names and view indexes. CodedBuilder writes
 * coded records independently of the encoder, so an error shared by encoder and decoder would
 * still show. Messages to the user are caught by RecordingBoxes and compared word for word.
 */
#include "pendlor/analyzer/UnitTavoCycleTabList.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::analyzer;
namespace fs = std::filesystem;

// ---- Coded records built from the record layout, apart from the coder ----

struct RecordSpec {
  std::string line;
  // Mixed into nearly every byte of the record. Its lowest bit also decides whether TavoCodedMask
  // is applied to the two length bytes.
  uint8_t salt;
  uint8_t pad;            // pad count p
  int lengthDelta = 0;    // added to the true length L
  // Makes the sum wrong by one before it is coded, while the other bytes stay valid, so only the
  // checksum test can refuse the record.
  bool badChecksum = false;
};

// A coded file is a 40-byte heading, a 4-byte block and then the records. A record holds two
// length bytes, the salt, the coded pad count, the line, the pad bytes and two checksum bytes, so
// its length is line + pad + 6. The position in the key runs on from record to record, which means
// that records must be added in file order.
class CodedBuilder {
public:
  CodedBuilder() {
    bytes.assign(TavoCodedHeading.begin(), TavoCodedHeading.end());
    bytes.append(TavoCodedBlock.begin(), TavoCodedBlock.end());
  }
  uint8_t Key() {
    // The position counts from 1 to 30 and then starts again at 1, hence the - 1 for the array
    // index.
    const uint8_t k = TavoCodedKey[static_cast<size_t>(keyPos - 1)];
    keyPos = keyPos == 30 ? 1 : keyPos + 1;
    return k;
  }
  CodedBuilder& Add(const RecordSpec& r) {
    // The delta changes only the stated length, not the bytes written, so a row can claim a length
    // its record does not have.
    const int len = static_cast<int>(r.line.size()) + r.pad + 6 + r.lengthDelta;
    const uint8_t mask = (r.salt & 1) ? TavoCodedMask : 0;
    std::string rec;
    // High byte first. For {"abc", 2, 1} the length is 3 + 1 + 6 = 10; the salt 2 is even, so no
    // mask applies, and the two bytes are 0x00 ^ 2 = 0x02 and 0x0A ^ 2 = 0x08.
    rec.push_back(static_cast<char>(((len >> 8) & 0xFF) ^ r.salt ^ mask));
    rec.push_back(static_cast<char>((len & 0xFF) ^ r.salt ^ mask));
    rec.push_back(static_cast<char>(r.salt));
    // The pad count takes its key byte before the line does; swapping the two would shift the key
    // for the rest of the file.
    rec.push_back(static_cast<char>(Key() ^ r.pad ^ r.salt));
    for (char c : r.line) rec.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ Key() ^ r.salt));
    // Pad bytes are written as they are and take no key byte, so they do not move the key
    // position.
    for (int i = 0; i < r.pad; ++i) rec.push_back('\x5C');
    // Sums the bytes as they stand in the file, from the length to the last pad byte, and wraps at
    // 16 bits.
    uint16_t sum = 0;
    for (char c : rec) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
    if (r.badChecksum) ++sum;
    // Low byte first here, the other way round from the length.
    rec.push_back(static_cast<char>((sum & 0xFF) ^ r.salt));
    rec.push_back(static_cast<char>((sum >> 8) ^ r.salt));
    bytes += rec;
    return *this;
  }
  std::string bytes;
  int keyPos = 1;
};

// Decodes from memory with the default size bound of DecodeText.
bool Decode(const std::string& coded, std::string& plain, int32_t& errorNo) {
  std::istringstream in(coded);
  return DecodeText(in, plain, errorNo);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed at the end of the statement and
  // can be read at once by the code under test.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  // Binary, so that CR LF is compared as written. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string U(const std::string& s) { return pendlor::foundation::AnsiToText(s); }

// ---- The coder ----

TEST(CodedListFile, FixedSeedGivesTheRecordsOfTheLayout) {
  // Has an empty line and a last line without CR LF; both must become records.
  const std::string plain = "[Heading]\r\nVersion=1\r\n\r\n[sensor.S1]\nSInfoByte=11";
  const std::vector<std::string> lines = {"[Heading]", "Version=1", "", "[sensor.S1]", "SInfoByte=11"};
  std::string coded;
  int32_t errorNo = -1;
  ASSERT_TRUE(EncodeText(plain, 7, coded, errorNo));
  EXPECT_EQ(errorNo, 0);
  // The generator gives salt, pad count and pad bytes, in that order, per record.
  std::minstd_rand random(7);
  CodedBuilder expected;
  for (const auto& line : lines) {
    const uint8_t salt = static_cast<uint8_t>(random() & 0xFF);
    // One bit, so the encoder adds no pad byte or a single one.
    const uint8_t pad = static_cast<uint8_t>(random() & 1);
    const size_t before = expected.bytes.size();
    expected.Add({line, salt, pad});
    if (pad) {
      // Skips the four leading bytes and the line to reach the pad byte, which the builder has set
      // to a fixed value.
      const size_t padAt = before + 4 + line.size();
      // Drawn only when there is a pad byte; an extra draw would put the salts of the following
      // records out of step.
      expected.bytes[padAt] = static_cast<char>(random() & 0xFF);
      // The checksum covers the pad byte: build the record again with it.
      uint16_t sum = 0;
      for (size_t i = before; i < padAt + 1; ++i) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(expected.bytes[i]));
      expected.bytes[padAt + 1] = static_cast<char>((sum & 0xFF) ^ salt);
      expected.bytes[padAt + 2] = static_cast<char>((sum >> 8) ^ salt);
    }
  }
  EXPECT_EQ(coded, expected.bytes);
  // And the fixture as it stands on disk, so that a changed constant shows.
  std::string fixture;
  ASSERT_TRUE(EncodeText("[H]\r\nV=1\r\n", 1, fixture, errorNo));
  const std::string heading(TavoCodedHeading.begin(), TavoCodedHeading.end());
  EXPECT_EQ(fixture.substr(0, 40), heading);
  std::string hex;
  // Starts behind the 40 heading bytes compared above, so the text below covers the block and both
  // records.
  for (size_t i = 40; i < fixture.size(); ++i) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[static_cast<uint8_t>(fixture[i]) >> 4];
    hex += digits[static_cast<uint8_t>(fixture[i]) & 15];
  }
  EXPECT_EQ(hex, "0100C33C" "D5DC8F04F5209E788C464C" "46D42AAE19F1C845");
}

// The lines have different lengths and contain bytes above 0x7F, which would show an error in
// handling signed characters, and the key wraps many times. The text ends with CR LF because the
// decoder puts one behind each record; without it the result would be longer than the input.
TEST(CodedListFile, MultiLineTextSurvivesTheRoundTrip) {
  std::string plain;
  for (int i = 0; i < 200; ++i) plain += "Line " + std::to_string(i) + " \xE4\xF6\xFC=" + std::string(i % 37, 'x') + "\r\n";
  plain += "\r\n";
  for (uint32_t seed : {1u, 2u, 99u}) {
    std::string coded, decoded;
    int32_t errorNo = -1;
    ASSERT_TRUE(EncodeText(plain, seed, coded, errorNo));
    ASSERT_TRUE(Decode(coded, decoded, errorNo));
    EXPECT_EQ(errorNo, 0);
    EXPECT_EQ(decoded, plain);
  }
}

// Wrong headings give 19, impossible lengths or pad counts and cut records 17, a cut in the first
// four bytes 18 and a wrong sum 16. A file with no record is valid and decodes to an empty text.
TEST(CodedListFile, DecodingRefusesBrokenFilesWithItsNumbers) {
  // The longest record is 4096 bytes. 4090 + 6 just fits without a pad byte, 4089 + 1 + 6 fits
  // with one, and 4090 + 1 + 6 = 4097 is refused.
  const std::string line4090(4090, 'a');
  const std::string line4089(4089, 'b');
  const struct {
    const char* what;
    std::string coded;
    bool ok;
    int32_t error;
  } rows[] = {
      {"wrong heading", "X" + CodedBuilder().Add({"a", 3, 0}).bytes.substr(1), false, 19},
      {"wrong block", [] {
         auto b = CodedBuilder().Add({"a", 3, 0}).bytes;
         // Index 41 is the second byte of the block behind the 40-byte heading, so the heading
         // itself still fits.
         b[41] ^= 1;
         return b;
       }(), false, 19},
      {"shorter than the heading", CodedBuilder().bytes.substr(0, 30), false, 19},
      {"no record", CodedBuilder().bytes, true, 0},
      {"length 5", CodedBuilder().Add({"", 4, 0, -1}).bytes, false, 17},
      {"pad count 2", CodedBuilder().Add({"ab", 4, 2}).bytes, false, 17},
      {"length 6 with a pad byte", CodedBuilder().Add({"", 8, 1, -1}).bytes, false, 17},
      {"ends inside a record", CodedBuilder().Add({"abc", 1, 0}).bytes.substr(0, 44 + 7), false, 17},
      {"ends inside its first four bytes", CodedBuilder().Add({"abc", 1, 0}).bytes + "\x01\x02", false, 18},
      {"bad checksum", CodedBuilder().Add({"abc", 2, 1, 0, true}).bytes, false, 16},
      {"4096 bytes without pad", CodedBuilder().Add({line4090, 9, 0}).bytes, true, 0},
      {"4096 bytes with pad", CodedBuilder().Add({line4089, 10, 1}).bytes, true, 0},
      {"4097 bytes", CodedBuilder().Add({line4090, 11, 1}).bytes, false, 17},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string plain;
    // Starts at -1, so an expected 0 proves that the decoder has set it.
    int32_t errorNo = -1;
    EXPECT_EQ(Decode(row.coded, plain, errorNo), row.ok);
    EXPECT_EQ(errorNo, row.error);
  }
  std::string plain;
  int32_t errorNo = -1;
  // A record of full length must leave stream and key in the right place. It takes 1 + 4089 = 4090
  // key bytes, which is 136 rounds of 30 and 10 more, so the second record starts at key position
  // 11.
  ASSERT_TRUE(Decode(CodedBuilder().Add({line4089, 10, 1}).Add({"ab", 7, 0}).bytes, plain, errorNo));
  EXPECT_EQ(plain, line4089 + "\r\nab\r\n");
}

// The decoder stops at its bound however the stream goes on.
TEST(CodedListFile, DecodingEndsAtTheBound) {
  // Both records are 9 bytes long, 3 + 0 + 6 and 2 + 1 + 6, so the whole text has 44 + 9 + 9 = 62
  // bytes.
  const std::string coded = CodedBuilder().Add({"abc", 1, 0}).Add({"de", 2, 1}).bytes;
  const struct {
    size_t bound;
    bool ok;
    int32_t error;
    // Records that were complete before the bound stay in the output even when decoding fails. A
    // caller therefore has to look at the result and not at whether there is text.
    std::string plain;
  } rows[] = {
      {coded.size(), true, 0, "abc\r\nde\r\n"},
      {coded.size() - 1, false, TavoCodeErrTooLarge, "abc\r\n"}, // inside the last record
      {44 + 9 + 3, false, TavoCodeErrTooLarge, "abc\r\n"},      // inside the last record's first four bytes
      {44 + 9, false, TavoCodeErrTooLarge, "abc\r\n"},          // the first record just fits
      {43, false, TavoCodeErrTooLarge, ""},                      // not even the heading
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bound);
    std::istringstream in(coded);
    std::string plain;
    int32_t errorNo = -1;
    EXPECT_EQ(DecodeText(in, plain, errorNo, row.bound), row.ok);
    EXPECT_EQ(errorNo, row.error);
    EXPECT_EQ(plain, row.plain);
  }
}

// A line of 4091 characters needs 4097 bytes, which the decoder would refuse, so the encoder gives
// the decoder's number 17 and the earlier coded file stays untouched.
TEST(CodedListFile, EncoderRefusesALineThatCouldNotBeDecodedAndKeepsTheOldFile) {
  zent::testing::TempFolder dir("tuc");
  const std::string plain = dir / "L.tut", coded = dir / "L.tuc";
  WriteFile(coded, "old");
  WriteFile(plain, "[H]\r\n" + std::string(4091, 'z') + "\r\n");
  int32_t errorNo = 0;
  EXPECT_FALSE(EncodeTextFile(U(plain), U(coded), errorNo));
  EXPECT_EQ(errorNo, 17);
  EXPECT_EQ(ReadFile(coded), "old");
  // Two entries, the plain and the coded file, so the failed attempt has left no temporary file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
  // The longest line that decodes is coded without a pad byte whatever the generator says.
  for (uint32_t seed = 0; seed < 8; ++seed) {
    std::string text, decoded;
    // With a pad byte this line would reach 4097 bytes. Several seeds are tried because the
    // generator asks for a pad byte with only some of them.
    ASSERT_TRUE(EncodeText(std::string(4090, 'y'), seed, text, errorNo));
    ASSERT_TRUE(Decode(text, decoded, errorNo)) << seed;
  }
  EXPECT_FALSE(EncodeTextFile(U(dir / "none.tut"), U(coded), errorNo));
  // A source that is missing gives 2, both when coding and when decoding.
  EXPECT_EQ(errorNo, 2);
  std::string decodedFile;
  WriteFile(plain, "[H]\r\nV=1\r\n");
  // The same call now succeeds and replaces the old content, and the way back gives the plain text
  // byte for byte.
  ASSERT_TRUE(EncodeTextFile(U(plain), U(coded), errorNo));
  ASSERT_TRUE(DecodeTextFile(U(coded), U(dir / "back.txt"), errorNo));
  EXPECT_EQ(ReadFile(dir / "back.txt"), "[H]\r\nV=1\r\n");
  EXPECT_FALSE(DecodeTextFile(U(dir / "none.tuc"), U(dir / "back2.txt"), errorNo));
  EXPECT_EQ(errorNo, 2);
}

// Toggling adds the suffix when it is absent and removes it when present. It leaves the name alone
// when not active, and an empty name does not become a bare suffix.
TEST(CycleTabListSuffix, Suffix180) {
  EXPECT_TRUE(HasSuffix180(u"L5.180"));
  EXPECT_FALSE(HasSuffix180(u"L5.18"));
  EXPECT_EQ(RemoveSuffix180(u"L5.180"), u"L5");
  const struct {
    bool active;
    std::u16string in, out;
  } rows[] = {{true, u"A", u"A.180"}, {true, u"A.180", u"A"}, {false, u"A", u"A"}, {true, u"", u""}};
  for (const auto& row : rows) {
    std::u16string name = row.in;
    ToggleElemComb180Suffix(row.active, name);
    EXPECT_EQ(name, row.out);
  }
}

// ---- Reading the list file ----

class CycleTabListFile : public ::testing::Test {
protected:
  // A fixed seed makes the file coded by the program predictable, so it can be compared byte for
  // byte.
  void SetUp() override { SetTavoCodeSeedSource([] { return 5u; }); }
  // The seed source is shared, so the function set here must not stay for later tests.
  void TearDown() override { SetTavoCodeSeedSource(nullptr); }

  void WriteCoded(const std::string& path, const std::string& plain) {
    std::string coded;
    int32_t errorNo = 0;
    // Seed 3 differs from the 5 of the seed source, so a file written here cannot be taken for one
    // coded by the program.
    ASSERT_TRUE(EncodeText(plain, 3, coded, errorNo));
    WriteFile(path, coded);
  }
  static void SetTime(const std::string& path, int secondsAgo) {
    // Sets the age directly instead of waiting. Call it after writing, since a write renews the
    // time.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }

  zent::testing::TempFolder dir{"tut"};
  zent::testing::RecordingBoxes boxes;
  TTavoCycleTabList list;
};

// The smallest useful list: a leading section, one sensor and one combination without a
// description. A count of 1 in the file tests means that this text was read.
constexpr const char* SmallList =
    "[Heading]\r\nVersion=1\r\n"
    "[sensor.S1]\r\nSInfoByte=11\r\nAddrs=00,01\r\nNames=E1,F1\r\nAssig=A,0\r\n"
    "[elemcomb.One]\r\nShortName=a\r\nElemCount=2\r\nSekos=00;00;\r\nGrAss=01;02;\r\nElems=00;01;\r\nSensors=S1\r\n";

TEST_F(CycleTabListFile, NewerPlainFileIsCodedWithTheMessageAnOlderOneIsNot) {
  const std::string base = dir / "TAVO-B47-Windows";
  WriteFile(base + ".tut", SmallList);
  // The name is passed without an extension; the reader looks for both .tut and .tuc beside each
  // other.
  list.ReadCycleTabListFromFile(U(base), true);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], U("File:\t\t" + base + ".tut\n\rcoded to:  \t" + base + ".tuc"));
  EXPECT_TRUE(boxes.errors.empty());
  // The program's coding takes the seed source's seed.
  std::string expected;
  int32_t errorNo = 0;
  ASSERT_TRUE(EncodeText(SmallList, 5, expected, errorNo));
  EXPECT_EQ(ReadFile(base + ".tuc"), expected);
  ASSERT_EQ(list.Count(), 1);
  // The combination has no Descriptn entry, so its description is empty although the section is
  // called One.
  EXPECT_EQ(list.GetElemCombDesc(1), u"");
  EXPECT_EQ(list.Items(0)->ShortName, std::string_view("a"));

  // The coded file is newer now: nothing is coded, and a changed plain file is not seen.
  SetTime(base + ".tut", 100);
  WriteFile(base + ".tut", "[Heading]\r\n");
  // Writing has just made the plain file the newer one. Without setting its age again it would be
  // coded once more.
  SetTime(base + ".tut", 100);
  boxes.shown.clear();
  list.ReadCycleTabListFromFile(U(base), true);
  EXPECT_TRUE(boxes.shown.empty());
  // The changed plain file holds no combination, so a count of 1 shows that the coded file was the
  // source.
  EXPECT_EQ(list.Count(), 1);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// The old list must survive a failed read, so it may be replaced only after decoding has
// succeeded.
TEST_F(CycleTabListFile, UndecodableFileIsReportedAndTheListStays) {
  const std::string base = dir / "L";
  WriteCoded(base + ".tuc", SmallList);
  EXPECT_TRUE(list.ReadCycleTabListFromFile(U(base), true));
  ASSERT_EQ(list.Count(), 1);
  std::string broken = ReadFile(base + ".tuc");
  // Changes one byte of the heading, which is enough for the file to be refused.
  broken[3] ^= 0x20;
  WriteFile(base + ".tuc", broken);
  EXPECT_FALSE(list.ReadCycleTabListFromFile(U(base), true));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], U("Coded file with list of element combinations not decodable:\r\n" + base + ".tuc"));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(CycleTabListFile, CodedFileThatCannotBeWrittenIsAWarningNotAnException) {
  const std::string base = dir / "L";
  // A folder in the coded file's place cannot be replaced by the coded file, not even by root.
  fs::create_directories(base + ".tuc/inside");
  // The folder has to look older than the plain file, otherwise coding would not be tried at all.
  SetTime(base + ".tuc", 100);
  WriteFile(base + ".tut", SmallList);
  list.ReadCycleTabListFromFile(U(base), true);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The number in this message is hexadecimal, as the 1B in the test for files beyond the bound
  // shows.
  EXPECT_EQ(boxes.shown[0], U("Error during coding of text file\r\n" + base + ".tut\r\ninto file\r\n" + base +
                              ".tuc !\r\nError = 15"));
  // The folder is what stands there now, and it is no coded file.
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(fs::is_directory(base + ".tuc/inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST_F(CycleTabListFile, NameWithoutFolderIsSoughtInTheProgramsFolder) {
  const std::u16string exeDDir = pendlor::foundation::ExeDDir;
  pendlor::foundation::ExeDDir = U(dir.path.string() + "/");
  WriteCoded(dir / "L.tuc", SmallList);
  list.ReadCycleTabListFromFile(u"L", false);
  // ExeDDir is shared by the whole program, so it is put back right after the read and before any
  // check.
  pendlor::foundation::ExeDDir = exeDDir;
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_EQ(list.Count(), 1);
}

// Decoding succeeds here, so the message differs from the one for files that cannot be decoded.
TEST_F(CycleTabListFile, FileWithoutSectionsIsInvalid) {
  const std::string base = dir / "L";
  WriteCoded(base + ".tuc", "no section here\r\n");
  EXPECT_FALSE(list.ReadCycleTabListFromFile(U(base), true));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], U("Invalid file with list of element combinations:\r\n" + base + ".tuc"));
}

// The peak resident memory of this process so far, in bytes.
long PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. The value is a peak and never falls, so only its growth between
  // two calls says something about the work in between.
  return usage.ru_maxrss * 1024L;
}

// A sparse file of the given size that starts like a coded file.
void SparseCodedFile(const std::string& path, uintmax_t size) {
  WriteFile(path, CodedBuilder().bytes);
  // Extending leaves a hole that reads as zeros and takes hardly any disk space. The valid start
  // makes sure that the heading is not the reason for a refusal.
  fs::resize_file(path, size);
}

// The size has to be checked before the content is loaded. Memory growth is measured for this, as
// the error message alone would not show that a large file had been read first.
TEST_F(CycleTabListFile, CodedFileBeyondTheBoundIsRefusedBeforeItIsRead) {
  const std::string base = dir / "L";
  WriteCoded(base + ".tuc", SmallList);
  // Loads a good list first; the count of 1 checked after each refusal shows that it was kept.
  ASSERT_TRUE(list.ReadCycleTabListFromFile(U(base), true));
  const std::u16string notDecodable = U("Coded file with list of element combinations not decodable:\r\n" + base + ".tuc");
  const struct {
    const char* what;
    uintmax_t size;
    std::u16string error;
  } rows[] = {
      {"300 MB", 300'000'000, notDecodable + u"\r\nlarger than 16 MiB"},
      {"one byte beyond the bound", MaxCodedListFileSize + 1, notDecodable + u"\r\nlarger than 16 MiB"},
      // At the bound the file is read, and its first record is no record.
      {"at the bound", MaxCodedListFileSize, notDecodable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SparseCodedFile(base + ".tuc", row.size);
    boxes.errors.clear();
    const long peakBefore = PeakResidentBytes();
    EXPECT_FALSE(list.ReadCycleTabListFromFile(U(base), true));
    // 64 MiB leaves room for a file at the bound of 16 MiB but not for loading the one of 300 MB.
    EXPECT_LT(PeakResidentBytes() - peakBefore, 64L << 20);
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], row.error);
    EXPECT_EQ(list.Count(), 1);
    int32_t errorNo = 0;
    EXPECT_FALSE(DecodeTextFile(U(base + ".tuc"), U(dir / "back.txt"), errorNo));
    // At the bound the bytes behind the heading are zeros: salt 0 means no mask, so the length
    // reads 0, less than the 6 bytes a record needs, and the record error is given.
    EXPECT_EQ(errorNo, row.size > MaxCodedListFileSize ? TavoCodeErrTooLarge : TavoCodeErrRecord);
    // A failed decoding must not leave a partial output file.
    EXPECT_FALSE(fs::exists(dir / "back.txt"));
  }
  // A plain file beyond the bound is not coded; the coded file that stands is read.
  WriteCoded(base + ".tuc", SmallList);
  // Makes the coded file older, so that the plain file, written next, is the one to be coded and
  // meets the size check.
  SetTime(base + ".tuc", 100);
  WriteFile(base + ".tut", "[Heading]\r\n");
  fs::resize_file(base + ".tut", MaxCodedListFileSize + 1);
  boxes.shown.clear();
  boxes.errors.clear();
  // True although coding failed: the failure is only a warning as long as a readable coded file is
  // there.
  EXPECT_TRUE(list.ReadCycleTabListFromFile(U(base), true));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], U("Error during coding of text file\r\n" + base + ".tut\r\ninto file\r\n" + base +
                              ".tuc !\r\nError = 1B"));
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_EQ(list.Count(), 1);
}

// Opening a named pipe for reading normally waits for a writer, and there is none here. If the
// reader did not check the file type first, this test would hang instead of failing.
TEST_F(CycleTabListFile, NoRegularFileIsRefusedWithoutWaiting) {
  const std::string base = dir / "L";
  ASSERT_EQ(mkfifo((base + ".tuc").c_str(), 0600), 0);
  EXPECT_FALSE(list.ReadCycleTabListFromFile(U(base), true));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], U("Coded file with list of element combinations not decodable:\r\n" + base + ".tuc"));
}

// ---- Sections ----

class CycleTabListSections : public ::testing::Test {
protected:
  void Read(const std::string& text, bool permitAll = false) {
    // The first section of a text is never taken as an entry, so a heading goes in front;
    // otherwise the first section of each test would be lost.
    list.ReadCycleTabListFromText("[Heading]\r\nVersion=1\r\n" + text, permitAll, u"x.tuc");
  }
  zent::testing::RecordingBoxes boxes;
  TTavoCycleTabList list;
};

// Section names are matched without regard to case. L5.180 has no SInfoByte and is left out, so
// three of the four sensors remain.
TEST_F(CycleTabListSections, SensorEntries) {
  Read("[sensor.L5.180]\r\nDetectTyp=x\r\n"
       "[Sensor.M1.180]\r\nSInfoByte=0\r\nAddrs=00,01,0A\r\nNames=E1,F1\r\nAssig=A,,0\r\nPyroelect=1f\r\n"
       "[SENSOR.M2]\r\nSInfoByte=zz\r\nRuhe-Lage=3\r\nValFormat=W\r\n"
       "[sensor.M3]\r\nSInfoByte=21\r\nAddrs=" + [] {
         std::string a;
         // Writes 46 addresses, 10 to 55. The list keeps 45, so the last one is 54 and the 55 is
         // dropped.
         for (int i = 0; i < 46; ++i) a += (i ? "," : "") + std::to_string(10 + i);
         return a;
       }() + "\r\n");
  auto& sensors = list.TavoSenListCycleTabList();
  ASSERT_EQ(sensors.Count(), 3);
  EXPECT_EQ(list.GetSensorByName(u"L5.180"), nullptr);
  const TTavoSenCycleTabList* m1 = list.GetSensorByName(u"M1.180");
  ASSERT_NE(m1, nullptr);
  // SInfoByte=0 stands for 0x10, and the suffix .180 in the name adds bit 7: 0x10 | 0x80 = 0x90.
  EXPECT_EQ(m1->SInfoByte, 0x90);
  EXPECT_EQ(m1->Pyroelect, 0x1F);
  const auto& items = m1->TavoSenElemList();
  // The list has 45 places even though three addresses are given; the rest hold an empty text and
  // a null object, so a reader must check for null.
  ASSERT_EQ(items.Count(), 45);
  EXPECT_EQ(items.Strings(2), u"0A");
  // Three addresses but only two names: the missing one becomes a blank.
  EXPECT_EQ(items.Objects(2)->fName, u" ");
  EXPECT_EQ(items.Objects(0)->fAssig, u'A');
  // In "A,,0" both the empty entry and the 0 end up as a blank.
  EXPECT_EQ(items.Objects(1)->fAssig, u' ');
  EXPECT_EQ(items.Objects(2)->fAssig, u' ');
  EXPECT_EQ(items.Strings(3), u"");
  EXPECT_EQ(items.Objects(44), nullptr);
  // Looked up by element address, not by place in the list.
  ASSERT_NE(m1->GetSenElem(0x01), nullptr);
  EXPECT_EQ(m1->GetSenElem(0x01)->fName, u"F1");
  const TTavoSenCycleTabList* m2 = list.GetSensorByName(u"M2");
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->SInfoByte, 0x10); // no number reads 0, and 0 means 16
  EXPECT_EQ(m2->RuheLage, 3);
  EXPECT_EQ(m2->ValFormat, u"W");
  const TTavoSenCycleTabList* m3 = list.GetSensorByName(u"M3");
  EXPECT_EQ(m3->SInfoByte, 0x21);
  EXPECT_EQ(m3->TavoSenElemList().Count(), 45);
  EXPECT_EQ(m3->TavoSenElemList().Strings(44), u"54");
}

// An analyzer is stored under its address in upper-case hex and keeps the section name as
// description. The section without an address is left out.
TEST_F(CycleTabListSections, AnalyzerEntries) {
  Read("[analyzer.Door unit]\r\nAddress=1f\r\nBMask=01,02,80\r\nNames=D1,D2\r\n[analyzer.none]\r\nBMask=01\r\n");
  auto& anas = list.GetTavoAnaListCycleTabList();
  ASSERT_EQ(anas.Count(), 1);
  EXPECT_EQ(anas.Strings(0), u"1F");
  EXPECT_EQ(anas.Objects(0)->Desc, u"Door unit");
  // The mask picks the name by its place: 02 is second in BMask, so the second name, D2, is
  // returned.
  EXPECT_EQ(anas.GetAnalyzerChannelName(0x1F, 0x02), u"D2");
  // The third mask has no name, yet its entry is kept.
  EXPECT_EQ(anas.Objects(0)->TavoAnaElemList().Objects(2)->fBMask, 0x80);
}

// Three of the sections become combinations: Full, Short and AfterOther. Left out are the one
// without GrAss, the one with a category, and those with 1441 or -1 elements. An unknown section
// is skipped, but a section without entries ends the reading, so AfterEnd is not reached.
TEST_F(CycleTabListSections, ElementCombinations) {
  const std::string sensors = "[sensor.S1]\r\nSInfoByte=11\r\nAddrs=00\r\n[sensor.S2]\r\nSInfoByte=93\r\nAddrs=00\r\n";
  // The GrAss entry has uneven blanks and one blank value on purpose. It must read as 1, 2, 0, 3.
  const std::string comb = "ShortName=ab\r\nSekos=00;20;20;40;\r\nGrAss=01; 2;  ;03\r\nElems=00;01;02;03;\r\n";
  Read(sensors +
       "[elemcomb.Full]\r\nElemCount=4\r\nDescriptn=Two heads\r\nAnalyzer=A1\r\nSensors=S1 S2 ; ;S2 X\r\n" + comb +
       "[elemcomb.NoGrAss]\r\nShortName=b\r\nElemCount=1\r\nSekos=00;\r\nElems=00;\r\n"
       "[elemcomb.Cat]\r\nUCategory=Service\r\nElemCount=1\r\n" + comb +
       "[elemcomb.TooMany]\r\nElemCount=1441\r\n" + comb +
       "[elemcomb.Negative]\r\nElemCount=-1\r\n" + comb +
       "[elemcomb.Short]\r\nElemCount=3\r\nShortName=\r\nSekos=20;\r\nGrAss=01\r\nElems=\r\nSensors=S1\r\n"
       "[other.x]\r\nA=1\r\n"
       "[elemcomb.AfterOther]\r\nElemCount=0\r\n" + comb +
       "[empty]\r\n"
       "[elemcomb.AfterEnd]\r\nElemCount=1\r\n" + comb);
  ASSERT_EQ(list.Count(), 3);
  const TTavoCycleTabOfList* full = list.Items(0);
  EXPECT_EQ(full->CycleTabListNo(), 1);
  // Of the two letters in ShortName only the first is kept.
  EXPECT_EQ(full->ShortName, std::string_view("a"));
  EXPECT_EQ(list.GetElemCombDesc(1), u"Two heads");
  // Numbers start at 1, so both 0 and 4, one past the last, give an empty text.
  EXPECT_EQ(list.GetElemCombDesc(0), u"");
  EXPECT_EQ(list.GetElemCombDesc(4), u"");
  EXPECT_EQ(full->Analyzer, u"A1");
  EXPECT_EQ(full->ElemCount(), 4);
  // Counts different sensor addresses: 00, 20, 20 and 40 are three.
  EXPECT_EQ(full->SenCount(), 3);
  EXPECT_EQ(full->FirstTavoSenAddr(), 0);
  // Alternatives are separated by semicolons and the blank one is dropped, leaving "S1 S2" and "S2
  // X". The unknown name X stays in the text but has a null object.
  ASSERT_EQ(full->Sensors.Count(), 2);
  EXPECT_EQ(full->Sensors.Strings(1), u"S2 X");
  EXPECT_EQ(full->Sensors.Objects(1)->Objects(1), nullptr);
  // Sekos are hexadecimal, so 20 is 32 and 40 is 64. The address in steps of 32 picks the sensor
  // from the list: 0 is S1 with 0x11, 32 is S2 with 0x93.
  const struct {
    uint8_t sAddr, viewIdx, elemAddr, sType;
  } elems[] = {{0, 1, 0, 0x11}, {32, 2, 1, 0x93}, {32, 0, 2, 0x93}, {64, 3, 3, 0}};
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const TTavoCycleTabElem* e = full->GetCycleTabElem(s);
    EXPECT_EQ(e->SAddr(), elems[s].sAddr);
    EXPECT_EQ(e->ViewIdx(), elems[s].viewIdx);
    EXPECT_EQ(e->TavoElemAddr(), elems[s].elemAddr);
    EXPECT_EQ(e->SType(), elems[s].sType); // the third sensor lies past the list's two
  }
  EXPECT_EQ(list.Items(1)->ShortName, std::string_view(" "));
  // Its value lists are shorter than its three elements. Values that are missing read as 0, so the
  // addresses are 0x20, 0 and 0, which makes two sensors.
  const TTavoCycleTabOfList* shortComb = list.Items(1);
  EXPECT_EQ(shortComb->GetCycleTabElem(0)->SAddr(), 0x20);
  EXPECT_EQ(shortComb->GetCycleTabElem(1)->SAddr(), 0);
  EXPECT_EQ(shortComb->GetCycleTabElem(2)->ViewIdx(), 0);
  // Address 0x20 is the second sensor, but the section names only S1, so the type stays 0.
  EXPECT_EQ(shortComb->GetCycleTabElem(0)->SType(), 0);
  EXPECT_EQ(shortComb->SenCount(), 2);
  EXPECT_EQ(list.Items(2)->ElemCount(), 0);
  EXPECT_EQ(list.Items(2)->CycleTabListNo(), 3);

  // The category counts only when all are permitted.
  Read(sensors + "[elemcomb.Cat]\r\nUCategory=Service\r\nElemCount=1\r\n" + comb, true);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Category, u"Service");
}

// The place decides and not the name: even a complete sensor section is passed over when it comes
// first.
TEST_F(CycleTabListSections, FirstSectionIsNeverAnEntry) {
  list.ReadCycleTabListFromText("[sensor.Head]\r\nSInfoByte=11\r\n[sensor.S1]\r\nSInfoByte=12\r\n", false, u"x");
  EXPECT_EQ(list.GetSensorByName(u"Head"), nullptr);
  EXPECT_NE(list.GetSensorByName(u"S1"), nullptr);
}

// ---- Finding a table's combination ----

class DetermineElemComb : public CycleTabListSections {
protected:
  // Three combinations that differ in one point each. Other has element address 02 where the table
  // has 01, Swapped has the right elements but only the sensor order S2 S1, and Right offers S1 S2
  // as its second alternative.
  void SetUp() override {
    Read("[sensor.S1]\r\nSInfoByte=11\r\nAddrs=00,01\r\nNames=E1,F1\r\nAssig=A,I\r\n"
         "[sensor.S2]\r\nSInfoByte=13\r\nAddrs=00\r\nNames=R1\r\n"
         "[elemcomb.Other]\r\nShortName=o\r\nElemCount=3\r\nSekos=00;00;20;\r\nGrAss=01;02;03;\r\nElems=00;02;00;\r\n"
         "Sensors=S1 S2\r\n"
         "[elemcomb.Swapped]\r\nShortName=w\r\nElemCount=3\r\nSekos=00;00;20;\r\nGrAss=01;02;03;\r\nElems=00;01;00;\r\n"
         "Sensors=S2 S1\r\n"
         "[elemcomb.Right]\r\nShortName=r\r\nDescriptn=Right one\r\nAnalyzer=A\r\nElemCount=3\r\nSekos=00;00;20;\r\n"
         "GrAss=03;01;02;\r\nElems=00;01;00;\r\nSensors=S2 S1;S1 S2\r\n");
    ASSERT_EQ(list.Count(), 3);
  }
  // The table as an analyzer delivers it: sensors at 16 and 48, in another element order.
  void Fill(TTavoCycleTab& tab, std::u16string name1, std::u16string name2, uint8_t type2 = 0x13) {
    const struct {
      uint8_t sAddr, elemAddr, sType;
      std::u16string name;
    } elems[] = {{48, 0, type2, name2}, {16, 1, 0x11, name1}, {16, 0, 0x11, name1}};
    for (const auto& e : elems) {
      TTavoCycleTabElem elem;
      elem.SetSAddr(e.sAddr);
      elem.SetTavoElemAddr(e.elemAddr);
      elem.SetSType(e.sType);
      elem.SetSName(e.name);
      tab.AssignNewTavoCycleTabElem(elem);
    }
    // Matches the two different addresses above, 16 and 48.
    tab.SetSenCount(2);
  }
};

// Addresses are compared relative to the lowest one: 16 - 16 = 0 and 48 - 16 = 32, which are the
// 00 and 20 of the combination.
TEST_F(DetermineElemComb, SensorsAtSixteenAndFortyEightFitOnlyWithTheirNamesInOrder) {
  TTavoCycleTab tab;
  Fill(tab, u"S1", u"S2");
  ASSERT_TRUE(list.DetermineElemComb(&tab));
  EXPECT_EQ(tab.CycleTabListNo(), 3);
  EXPECT_EQ(tab.FirstTavoSenAddr(), 16);
  // Counts from 0, unlike CycleTabListNo: 1 is the second alternative, "S1 S2".
  EXPECT_EQ(tab.UsedSensorsIdx, 1);
  EXPECT_EQ(tab.ShortName, std::string_view("r"));
  EXPECT_EQ(tab.Desc, u"Right one");
  EXPECT_EQ(tab.Analyzer, u"A");
  EXPECT_EQ(tab.Sensors.Count(), 2);
  // The view index follows the element and not its place. The table's first element, address 48
  // and element 0, is the third of the combination, whose GrAss is 02.
  EXPECT_EQ(tab.GetCycleTabElem(0)->ViewIdx(), 2);
  EXPECT_EQ(tab.GetCycleTabElem(1)->ViewIdx(), 1);
  EXPECT_EQ(tab.GetCycleTabElem(2)->ViewIdx(), 3);

  TTavoCycleTab unknown;
  Fill(unknown, u"S1", u"S9");
  // An old number must not survive a failed search; it is set back to 0.
  unknown.SetCycleTabListNo(7);
  EXPECT_FALSE(list.DetermineElemComb(&unknown));
  EXPECT_EQ(unknown.CycleTabListNo(), 0);
  EXPECT_EQ(unknown.GetCycleTabElem(0)->ViewIdx(), 0);
  EXPECT_FALSE(list.DetermineElemComb(static_cast<TTavoCycleTab*>(nullptr)));
}

TEST_F(DetermineElemComb, BySensorTypesAndThroughTheFA) {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  TTavoFA fa(h);
  // The names fit no sensor, so the types 0x11 and 0x13 alone have to find the same combination
  // and the same alternative.
  Fill(*fa.FACycleTab(), u"?", u"?");
  ASSERT_TRUE(list.DetermineElemCombSType(&fa));
  EXPECT_EQ(fa.FACycleTab()->CycleTabListNo(), 3);
  EXPECT_EQ(fa.FACycleTab()->UsedSensorsIdx, 1);
  // A mirrored flag that differs makes the element another one.
  TTavoCycleTab unmirrored;
  // 0x93 differs from the 0x13 of S2 only in bit 7. The names still fit, so this shows that the
  // search by name compares the types as well.
  Fill(unmirrored, u"S1", u"S2", 0x93);
  EXPECT_FALSE(list.DetermineElemComb(&unmirrored));
  EXPECT_FALSE(list.DetermineElemCombSType(static_cast<TTavoFA*>(nullptr)));
}

// Without elements there is no lowest sensor address, and the table then reads 255 as its first
// address.
TEST_F(DetermineElemComb, EmptyTableFindsNothing) {
  TTavoCycleTab tab;
  EXPECT_FALSE(list.DetermineElemComb(&tab));
  EXPECT_EQ(tab.FirstTavoSenAddr(), 255);
  EXPECT_EQ(tab.CycleTabListNo(), 0);
}

} // namespace
