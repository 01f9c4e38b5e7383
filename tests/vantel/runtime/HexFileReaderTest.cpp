/*
 * Feeds Intel HEX text to the hex file readers and compares both the result of decodeFile and the
 * data records handed to a callback with expected values. One collecting callback serves a reader
 * over memory, one over a string stream and one over a file on disk; its context pointer is the
 * vector that receives the records. Records arrive while decoding is still running, so a decoding
 * that fails later leaves the earlier ones in the vector. The stream tests also count opens and
 * closes, and the file tests change a static UTF-8 switch that has to be put back.
 */
#include "vantel/runtime/HexFileReader.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/HexFileFileStreamReader.h"
#include "vantel/runtime/MemoryHexFileReader.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "tests/support/TempFolder.h"

using namespace zent::hexfiles;
using Bytes = std::vector<unsigned char>;
using zent::testing::TempFolder;

namespace {

// The defaulted comparison covers address and bytes, which lets whole vectors of records be
// compared with one EXPECT_EQ.
struct Record {
  uint32_t address;
  Bytes data;
  bool operator==(const Record&) const = default;
};
using Records = std::vector<Record>;

// Copies the bytes before returning, so a stored record does not depend on how long the reader
// keeps its own buffer.
void collect(void* context, uint32_t address, const unsigned char* data, unsigned char length) {
  static_cast<Records*>(context)->push_back({address, Bytes(data, data + length)});
}

struct Decoded {
  bool ok;
  Records records;
};

// The records are returned even when ok is false, because the table also states what must have
// been delivered before a failure.
Decoded decodeMemory(const std::string& text) {
  Decoded d{false, {}};
  MemoryHexFileReader reader(text.data(), static_cast<uint32_t>(text.size()), &d.records, collect);
  d.ok = reader.decodeFile();
  return d;
}

// A data record with n bytes 0x00, 0x01, ... at address 0 and a correct checksum.
std::string dataLine(int n) {
  auto hex = [](unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFFu);
    return std::string(digits);
  };
  // The checksum covers the length byte as well as the data; the address and type bytes are zero
  // and add nothing. For n = 2 the sum is 2 + 0 + 1 = 3.
  unsigned sum = static_cast<unsigned>(n);
  std::string line = ":" + hex(sum) + "000000";
  for (unsigned i = 0; i < static_cast<unsigned>(n); ++i) {
    line += hex(i);
    sum += i;
  }
  // Two's complement of the low byte: a sum of 3 gives FD, so dataLine(2) is ":020000000001FD". A
  // low byte of zero gives 0x100, which the mask in hex turns into "00".
  return line + hex(0x100 - (sum & 0xFF));
}

Bytes counting(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(i));
  return b;
}

// Has to be defined before the table that concatenates it, since these objects are initialised in
// the order of their definition. Its checksum is FF because the bytes before it add up to 1.
const std::string endRecord = ":00000001FF\n";

struct HexCase {
  const char* name;
  std::string text;
  bool ok;
  Records records;
};

// A linear record supplies the upper 16 address bits, so 0800 gives base 0x08000000. A segment
// record is shifted by four bits, so 1000 gives 0x10000, and offset 0x0010 lands at 0x10010. A new
// base replaces the old one: after linear base 0x10000, segment 1000 yields 0x10000 and not
// 0x20000. Success needs an end record closed by a line feed. Rows with ok false list the records
// delivered before the faulty line, which is not delivered itself.
const HexCase hexCases[] = {
    {"unknown type ignored", ":0400000A01020304E8\n" + endRecord, true, {}},
    {"linear address", ":020000040800F2\n:04000000DEADBEEFC4\n" + endRecord, true,
     {{0x08000000, {0xDE, 0xAD, 0xBE, 0xEF}}}},
    {"segment address", ":020000021000EC\n:01001000AB44\n" + endRecord, true, {{0x10010, {0xAB}}}},
    {"gaps and base changes",
     ":02000000AABB99\n:02001000CCDD45\n:020000040001F9\n:0100200011CE\n:020000021000EC\n:01000000EE11\n" + endRecord,
     true,
     {{0x0000, {0xAA, 0xBB}}, {0x0010, {0xCC, 0xDD}}, {0x10020, {0x11}}, {0x10000, {0xEE}}}},
    {"address wraps at 32 bits", ":02000004FFFFFC\n:01FFFF00AA57\n" + endRecord, true, {{0xFFFFFFFF, {0xAA}}}},
    {"lower case", ":01001000ab44\n" + endRecord, true, {{0x0010, {0xAB}}}},
    {"carriage returns", ":01001000AB44\r\n:00000001FF\r\n", true, {{0x0010, {0xAB}}}},
    {"start addresses ignored", ":0400000300003800C1\n:04000005000000CD2A\n" + endRecord, true, {}},
    {"end record fields not examined", ":02123401AABB52\n", true, {}},
    {"lines after the end not read", endRecord + "garbage\n", true, {}},
    {"32 data bytes", dataLine(32) + "\n" + endRecord, true, {{0, counting(32)}}},
    {"32 data bytes and CR", dataLine(32) + "\r\n" + endRecord, true, {{0, counting(32)}}},
    {"33 data bytes", dataLine(2) + "\n" + dataLine(33) + "\n" + endRecord, false, {{0, counting(2)}}},
    {"end without line feed", ":01001000AB44\n:00000001FF", false, {{0x0010, {0xAB}}}},
    {"empty line", ":01001000AB44\n\n" + endRecord, false, {{0x0010, {0xAB}}}},
    {"no end record", ":01001000AB44\n", false, {{0x0010, {0xAB}}}},
    {"empty source", "", false, {}},
    {"wrong checksum", ":0100000055AB\n" + endRecord, false, {}},
    {"non-hex character", ":0100000G55AA\n" + endRecord, false, {}},
    {"length promises more", ":0200000055AA\n" + endRecord, false, {}},
    {"even length", ":0100000055AA0\n" + endRecord, false, {}},
    {"no colon", "0100000055AA\n" + endRecord, false, {}},
    {"colon only", ":\n" + endRecord, false, {}},
    {"segment record too long", ":0400000210000000EA\n" + endRecord, false, {}},
    {"linear record off zero", ":020010040800E2\n" + endRecord, false, {}},
    {"start record too short", ":020000030000FB\n" + endRecord, false, {}},
};

class HexTable : public ::testing::TestWithParam<HexCase> {};

// Checks the records whatever the result is, so a failing row also proves that nothing extra was
// delivered.
TEST_P(HexTable, DecodesMemory) {
  Decoded d = decodeMemory(GetParam().text);
  EXPECT_EQ(d.ok, GetParam().ok);
  EXPECT_EQ(d.records, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(HexFileReader, HexTable, ::testing::ValuesIn(hexCases), [](const auto& info) {
  std::string name;
  // GoogleTest accepts only letters, digits and underscores in these names, so "lower case"
  // becomes "lower_case". Rows must stay distinct after this replacement.
  for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// A stream reader over a string that counts opens and closes and can refuse to close.
class CountingReader : public HexFileStreamReader {
public:
  CountingReader(std::string text, void* context, HexFileCallback callback)
      : HexFileStreamReader(context, callback), text(std::move(text)) {}
  int opens = 0, closes = 0;
  bool closeSucceeds = true;

protected:
  std::unique_ptr<std::istream> openStream() override {
    ++opens;
    // A fresh stream over the same text starts at its first character, so a second decoding does
    // not depend on where the first one stopped.
    return std::make_unique<std::istringstream>(text);
  }
  bool closeStream(std::istream&) override {
    ++closes;
    return closeSucceeds;
  }

private:
  std::string text;
};

// Throws a standard exception rather than the library's own type, so the test can tell that it
// comes out of decodeFile unchanged.
void throwing(void*, uint32_t, const unsigned char*, unsigned char) { throw std::runtime_error("stop"); }

} // namespace

TEST(HexFileReaderTest, NullCallbackDecodesNothingAndCannotBeSet) {
  Records records;
  CountingReader reader(endRecord, nullptr, nullptr);
  EXPECT_FALSE(reader.decodeFile());
  // The missing callback is noticed before the source is opened, so there is nothing to close
  // either.
  EXPECT_EQ(reader.opens, 0);

  try {
    reader.setCallback(&records, nullptr);
    FAIL() << "no exception";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(e.getMessage(), "Callback must not be NULL");
  }
  EXPECT_FALSE(reader.decodeFile());  // the refused callback was not stored

  reader.setCallback(&records, collect);
  EXPECT_TRUE(reader.decodeFile());
  EXPECT_EQ(reader.opens, 1);
  EXPECT_EQ(reader.closes, 1);
}

// The linear record comes after the data, so its base 0x080A0000 is still in force when the first
// decoding ends. If the base were carried over, the second pass would report 0x080A0010 instead of
// 0x0010.
TEST(HexFileReaderTest, EveryDecodingStartsOverAtBaseZero) {
  const std::string text = ":01001000AB44\n:02000004080AE8\n" + endRecord;
  Records records;
  MemoryHexFileReader reader(text.data(), static_cast<uint32_t>(text.size()), &records, collect);
  EXPECT_TRUE(reader.decodeFile());
  EXPECT_TRUE(reader.decodeFile());
  EXPECT_EQ(records, (Records{{0x0010, {0xAB}}, {0x0010, {0xAB}}}));
}

// A failed close turns an otherwise complete decoding into a failure, and the reader keeps the
// stream so that closing can be tried again.
TEST(HexFileReaderTest, ClosesOnEveryWayOutAndReportsAFailedClose) {
  Records records;
  CountingReader bad(":0100000055AB\n", &records, collect);
  EXPECT_FALSE(bad.decodeFile());
  EXPECT_EQ(bad.closes, 1);

  CountingReader refusing(endRecord, &records, collect);
  refusing.closeSucceeds = false;
  EXPECT_FALSE(refusing.decodeFile());
  EXPECT_FALSE(refusing.closeFile());  // the stream stays recorded
  refusing.closeSucceeds = true;
  EXPECT_TRUE(refusing.closeFile());
  EXPECT_TRUE(refusing.closeFile());  // nothing open any more
  // One close by decodeFile, one refused closeFile and one successful closeFile; the last
  // closeFile finds no stream and does not reach closeStream.
  EXPECT_EQ(refusing.closes, 3);
}

TEST(HexFileReaderTest, CallbackExceptionPassesThroughAfterClosing) {
  CountingReader reader(":01001000AB44\n" + endRecord, nullptr, throwing);
  EXPECT_THROW(reader.decodeFile(), std::runtime_error);
  // Checked before the next decoding, so the one close counted here belongs to the decoding that
  // threw. The reader stays usable with another callback.
  EXPECT_EQ(reader.closes, 1);
  Records records;
  reader.setCallback(&records, collect);
  EXPECT_TRUE(reader.decodeFile());
  EXPECT_EQ(records.size(), 1u);
}

class HexFileFileStreamReaderTest : public ::testing::Test {
protected:
  // The switch is static and outlives the fixture, so without the reset its last value would carry
  // over into later tests of the same process.
  void TearDown() override { zent::legacy::ChunkBuilder::utf8 = false; }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = folder / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Writing an existing name replaces its contents.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static Decoded decodeFile(const std::string& path) {
    Decoded d{false, {}};
    HexFileFileStreamReader reader(path, &d.records, collect);
    d.ok = reader.decodeFile();
    return d;
  }
  TempFolder folder{"hexreader"};
};

TEST_F(HexFileFileStreamReaderTest, ReadsFilesWithAndWithoutTheUtf8Switch) {
  const std::string text = ":020000040800F2\n:04000000DEADBEEFC4\n" + endRecord;
  const Records expected{{0x08000000, {0xDE, 0xAD, 0xBE, 0xEF}}};
  const std::string plain = write("image.hex", text);
  const std::string nonAscii = write("Bild-\xC3\xBC-\xF0\x9F\x98\x80.hex", text);
  // The byte FF cannot occur in UTF-8. With the switch off the name is used as it stands and the
  // file opens; with it on the same existing file must be refused.
  const std::string invalidUtf8 = write("bad\xFF.hex", text);

  const struct {
    bool utf8;
    std::string path;
    bool ok;
  } cases[] = {
      {false, plain, true},           {true, plain, true},
      {false, nonAscii, true},        {true, nonAscii, true},
      {false, invalidUtf8, true},     {true, invalidUtf8, false},
      {false, plain + ".missing", false}, {true, plain + ".missing", false},
  };
  for (const auto& c : cases) {
    zent::legacy::ChunkBuilder::utf8 = c.utf8;
    Decoded d = decodeFile(c.path);
    EXPECT_EQ(d.ok, c.ok) << c.path << " utf8 " << c.utf8;
    EXPECT_EQ(d.records, c.ok ? expected : Records{}) << c.path << " utf8 " << c.utf8;
  }
}

TEST_F(HexFileFileStreamReaderTest, OpensTheFileAgainForEveryDecoding) {
  const std::string path = write("twice.hex", ":01001000AB44\n" + endRecord);
  Records records;
  HexFileFileStreamReader reader(path, &records, collect);
  EXPECT_TRUE(reader.decodeFile());
  // Replaces the contents under the same path while the reader object lives on. The second
  // decoding must deliver the new record, which rules out contents kept from the first.
  write("twice.hex", ":01002000CD12\n" + endRecord);
  EXPECT_TRUE(reader.decodeFile());
  EXPECT_EQ(records, (Records{{0x0010, {0xAB}}, {0x0020, {0xCD}}}));
}
