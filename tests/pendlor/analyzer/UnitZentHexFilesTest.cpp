/*
 * Checks the parsing and formatting of single Intel HEX records and the line reader beneath them.
 * Records travel in a THexDataBuffer that both directions share, so a formatted line can be parsed
 * back and compared. The reader is fed from text or from a callback that stands for a file, which
 * allows endless lines and read errors to be produced without one.
 */
#include "pendlor/analyzer/UnitZentHexFiles.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::analyzer;

struct LineCase {
  const char* line;
  int32_t errorNo;
};

// The checks run in their order: length, colon, the record's bytes, and the type last.
TEST(ParseHexLineTest, ErrorsInTheirOrder) {
  // The checksum byte brings the sum of all bytes to 0 modulo 256: 03 + 30 + 02 + 33 + 7A is E2,
  // and E2 + 1E is 100. A line with n data bytes has 11 + 2n characters, so its length is odd and
  // at least 11.
  const LineCase cases[] = {
      {":0300300002337A1E", 0},
      {":0300300002337a1e", 0},                 // lower case reads too
      {":0300300002337A1F", HexErrChecksum},
      {":0300300002337A1", HexErrLineLength},   // even
      {":00000001F", HexErrLineLength},         // 10 characters
      {"", HexErrLineLength},
      {"X0300300002337A1E", HexErrNoColon},
      {"X0300300002337A1", HexErrLineLength},   // the length comes before the colon
      {":G300300002337A1E", HexErrLengthByteNotHex},
      {":0400300002337A1E", HexErrLengthMismatch},
      {":0300300002337A", HexErrLengthMismatch},   // 7 bytes where the length byte says 3 + 5
      {":03003000023G7A1E", HexErrByteNotHex},
      {":00000003FD", HexErrRecTypeNotAllowed},
      {":00000003FE", HexErrChecksum},         // the record is decoded before its type is checked
      {":00000001FF", 0},
      {":020000021000EC", 0},
      {":020000040001F9", 0},
  };
  for (const auto& c : cases) {
    uint8_t recType = 0xEE;
    // No case expects -1, so a good line passes only if the parser itself sets the error to 0.
    int32_t errorNo = -1;
    THexDataBuffer data{};
    uint16_t addr = 0;
    EXPECT_EQ(ParseHexLine(c.line, HexFileRecTypes(), recType, errorNo, data, addr), c.errorNo == 0) << c.line;
    EXPECT_EQ(errorNo, c.errorNo) << c.line;
  }
}

TEST(ParseHexLineTest, DataRecordGivesLengthDataAndAddress) {
  uint8_t recType;
  int32_t errorNo;
  THexDataBuffer data{};
  uint16_t addr;
  ASSERT_TRUE(ParseHexLine(":0300300002337A1E", HexFileRecTypes(), recType, errorNo, data, addr));
  EXPECT_EQ(recType, HexRecData);
  EXPECT_EQ(addr, 0x0030);
  // Entry 0 holds the number of data bytes and the data starts at entry 1.
  EXPECT_EQ(data[0], 3);
  EXPECT_EQ(data[1], 0x02);
  EXPECT_EQ(data[2], 0x33);
  EXPECT_EQ(data[3], 0x7A);
}

TEST(ParseHexLineTest, TheLongestRecordCarries255Bytes) {
  THexDataBuffer data{};
  data[0] = 255;
  for (int i = 1; i <= 255; ++i) data[i] = static_cast<uint8_t>(i);
  const std::string line = FormatHexRecord(0xFF00, HexRecData, data);
  // The colon and two digits for each of 255 + 5 bytes make 521 characters.
  ASSERT_EQ(line.size(), HexLineLengthMax);
  THexDataBuffer back{};
  uint8_t recType;
  int32_t errorNo;
  uint16_t addr;
  ASSERT_TRUE(ParseHexLine(line, HexFileRecTypes(), recType, errorNo, back, addr));
  EXPECT_EQ(back, data);
  EXPECT_EQ(addr, 0xFF00);
}

TEST(FormatHexRecordTest, RecordsAndTheEndRecord) {
  THexDataBuffer data{};
  data[0] = 2;
  data[1] = 0x10;
  data[2] = 0x00;
  EXPECT_EQ(FormatHexRecord(0, HexRecExtSegmAddr, data), ":020000021000EC");
  std::string text, line;
  data = {3, 0x02, 0x33, 0x7A};
  WriteHexDataRecord(text, 0x0030, HexRecData, data, line);
  WriteHexEofRecord(text);
  // line gets the bare record, while text gets it with CR LF appended. The log callback below also
  // receives no line end.
  EXPECT_EQ(line, ":0300300002337A1E");
  EXPECT_EQ(text, ":0300300002337A1E\r\n:00000001FF\r\n");
  std::vector<std::u16string> logged;
  LogHexDataRecord(0x0030, HexRecData, data, [&](std::u16string_view s) { logged.emplace_back(s); });
  EXPECT_EQ(logged, std::vector<std::u16string>{u":0300300002337A1E"});
}

TEST(HexTextReaderTest, LinesEndWithCrLfOrLf) {
  // A CR counts as part of the line end only right before an LF, so the one between c and d stays.
  // The last line needs no line end.
  auto reader = THexTextReader::FromText("a\r\nb\nc\rd\r\n\nlast");
  std::vector<std::string> lines;
  std::string line;
  while (!reader.AtEnd()) {
    ASSERT_TRUE(reader.ReadLine(line, 100));
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c\rd", "", "last"}));
}

// A line of any length costs one block of reading and at most 522 characters of memory.
TEST(HexTextReaderTest, AnOverlongLineIsRefusedAfter522Characters) {
  size_t served = 0;
  THexTextReader reader([&](char* buffer, size_t size) -> ptrdiff_t {
    // The source holds no line end. Stopping after 64 MiB lets a reader that ignores the limit
    // fail the checks below instead of running on.
    if (served >= (size_t{64} << 20)) return 0;
    std::memset(buffer, '0', size);
    served += size;
    return static_cast<ptrdiff_t>(size);
  });
  std::string line;
  uint8_t recType;
  int32_t ioErrorNo, errorNo;
  THexDataBuffer data;
  uint16_t addr;
  EXPECT_FALSE(ReadHexFileLine(reader, HexFileRecTypes(), line, recType, ioErrorNo, errorNo, data, addr));
  EXPECT_EQ(errorNo, HexErrLineLength);
  // One more than the longest valid line of 521, which is enough to know that the line is too
  // long.
  EXPECT_EQ(line.size(), 522u);
  EXPECT_LE(served, size_t{65536});
}

TEST(HexTextReaderTest, AReadErrorGives5520) {
  THexTextReader reader([](char*, size_t) -> ptrdiff_t {
    // The callback reports failure by a negative result and leaves the cause in errno, which must
    // arrive in ioErrorNo beside the general HexErrFileIO.
    errno = EIO;
    return -1;
  });
  std::string line;
  uint8_t recType;
  int32_t ioErrorNo, errorNo;
  THexDataBuffer data;
  uint16_t addr;
  EXPECT_FALSE(ReadHexFileLine(reader, HexFileRecTypes(), line, recType, ioErrorNo, errorNo, data, addr));
  EXPECT_EQ(errorNo, HexErrFileIO);
  EXPECT_EQ(ioErrorNo, EIO);
}

} // namespace
