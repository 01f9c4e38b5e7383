// The image's Intel HEX files: reading with memory components, and both writers.

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitZentMemCl.h"
#include "platform/process/Utf16.h"
#include "tests/support/HexText.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::analyzer;
using zent::platform::fromUtf8;

// Both ends belong to the area, so Area(0x10010, 0x10011) covers two bytes.
TB47MemArea Area(uint32_t sta, uint32_t end, TZentPhysMemTypes type = ipmtFlashEPROM) { return {sta, end, type}; }

// One flash component over the whole space unless a test gives others.
TB47MemComponents Components(std::initializer_list<TB47MemArea> areas = {Area(0, LastB47MemAddr)}) {
  TB47MemComponents comps;
  // Components are numbered from 1; the count is raised first, so it serves as the number of the
  // new entry and ends as the total.
  for (const auto& a : areas) comps.B47MemCompAreas.Set(++comps.B47MemCompCnt, a);
  return comps;
}

// What one read gives back. count is the number of records accepted before the end or the error,
// with address records and the end record included.
struct ReadResult {
  bool ok;
  int32_t count;
  int32_t errorNo;
};

// Reads from memory instead of a file, so ioErrorNo has nothing to tell and is dropped.
ReadResult Read(TZentMem& mem, std::string_view text, const TB47MemComponents& comps = Components()) {
  auto reader = THexTextReader::FromText(text);
  ReadResult r{};
  int32_t ioErrorNo;
  r.ok = mem.ReadFromHexFile(reader, comps, r.count, r.errorNo, ioErrorNo);
  return r;
}

// Binary mode keeps CR LF as written, which the comparisons rely on. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(ZentMemHexReadTest, AddressRecordsPlaceTheNextRecord) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Both texts lead to 0x10010. A linear record supplies the upper 16 bits, 0x0001 << 16, and a
  // segment record a paragraph number, 0x1000 * 16; the data record adds its own 0x0010 to either
  // base.
  const Case cases[] = {
      {"linear 0001", ":020000040001F9\n:02001000AABB89\n:00000001FF\n"},
      {"segment 1000", ":020000021000EC\r\n:02001000AABB89\r\n:00000001FF\r\n"},
  };
  for (const auto& c : cases) {
    TZentMem mem;
    const ReadResult r = Read(mem, c.text);
    ASSERT_TRUE(r.ok) << c.name << " " << r.errorNo;
    // The address record, the data record and the end record.
    EXPECT_EQ(r.count, 3) << c.name;
    EXPECT_EQ(mem.GetMemByte(0x10010), 0xAA) << c.name;
    EXPECT_EQ(mem.GetMemByte(0x10011), 0xBB) << c.name;
    EXPECT_EQ(mem.GetB47MemArea(1), Area(0x10010, 0x10011)) << c.name;
  }
}

TEST(ZentMemHexReadTest, EachAddressModeSwitchesTheOtherOff) {
  TZentMem mem;
  // Segment 0x8000 (0x80000), then linear 0: the record lands at its plain address.
  const ReadResult r = Read(mem, ":0200000280007C\n:020000040000FA\n:02001000AABB89\n:00000001FF\n");
  ASSERT_TRUE(r.ok) << r.errorNo;
  EXPECT_EQ(mem.GetMemByte(0x10), 0xAA);
  // Had the segment stayed in force, 0xAA would be here. An address that was never written reads
  // as 0xFF.
  EXPECT_EQ(mem.GetMemByte(0x80010), 0xFF);
}

TEST(ZentMemHexReadTest, ErrorsKeepWhatWasReadBefore) {
  struct Case {
    const char* name;
    std::string text;
    TB47MemComponents comps;
    int32_t errorNo;
    int32_t count;
  };
  const std::string record = ":02001000AABB89\n";
  // Each text but one starts with a good record at 0x10 and 0x11, and the expected count shows how
  // far the read got. The exception ends its component at 0x10, so the record is refused whole and
  // the count is 0. In the case beyond the last address, the base 0xF0000 plus 0xFFF0 gives
  // 0xFFFF0, and 0x20 bytes from there would run to 0x1000F, past 0xFFFFF.
  const Case cases[] = {
      {"no end record", record, Components(), HexErrNoEofRecord, 1},
      {"outside the components", record + ":020000040001F9\n" + record, Components({Area(0, 0xFFFF)}),
       HexErrDataOutsideComponents, 2},
      {"a record across a component's end", record, Components({Area(0, 0x10)}), HexErrDataOutsideComponents, 0},
      {"address record of length 3", record + ":03000002100000EB\n", Components(), HexErrAddrRecLength, 1},
      {"end record with data", record + ":0100000155A9\n", Components(), HexErrEofRecWithData, 1},
      {"data record without data", record + ":00001000F0\n", Components(), HexErrDataRecWithoutData, 1},
      {"beyond the last address", record + ":02000004000FEB\n" + ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n",
       Components(), HexErrDataBeyondLastAddr, 2},
      {"overlapping records", record + record, Components(), MemErrAreaOverlaps, 1},
      {"a bad line", record + ":0300300002337A1F\n", Components(), HexErrChecksum, 1},
      {"an empty line", record + "\n", Components(), HexErrLineLength, 1},
      {"type 3", record + ":00000003FD\n", Components(), HexErrRecTypeNotAllowed, 1},
  };
  for (const auto& c : cases) {
    TZentMem mem;
    const ReadResult r = Read(mem, c.text, c.comps);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.errorNo, c.errorNo) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
    // With a count of 0 no data was stored, so there is no earlier byte to look for.
    if (c.count > 0) {
      EXPECT_EQ(mem.GetMemByte(0x10), 0xAA) << c.name;
    }
  }
}

TEST(ZentMemHexReadTest, TheComponentGivesTheType) {
  TZentMem mem;
  // The record at 0x10 starts right after the ROM component, so it must take its type from the
  // second entry.
  const auto comps = Components({Area(0, 0x0F, ipmtROM), Area(0x10, 0xFF, ipmtSRAM)});
  ASSERT_TRUE(Read(mem, ":02001000AABB89\n:00000001FF\n", comps).ok);
  EXPECT_EQ(mem.GetB47MemArea(1).B47MemType, ipmtSRAM);
}

TEST(ZentMemHexReadTest, FilesThatCannotBeRead) {
  zent::testing::TempFolder folder("zentmemhex");
  TZentMem mem;
  int32_t count, errorNo, ioErrorNo;
  EXPECT_FALSE(mem.ReadFromHexFile(fromUtf8(folder / "missing.hex"), Components(), count, errorNo, ioErrorNo));
  EXPECT_EQ(errorNo, HexErrFileIO);
  EXPECT_EQ(ioErrorNo, ENOENT);
  // The path names the folder itself. Both failures give the same errorNo, and only ioErrorNo
  // tells a missing file from a directory.
  EXPECT_FALSE(mem.ReadFromHexFile(fromUtf8(folder.path.string()), Components(), count, errorNo, ioErrorNo));
  EXPECT_EQ(errorNo, HexErrFileIO);
  EXPECT_EQ(ioErrorNo, EISDIR);
}

TEST(ZentMemHexWriteTest, OneAreaInSixteenByteRecords) {
  zent::testing::TempFolder folder("zentmemhex");
  TZentMem mem;
  int32_t errorNo, ioErrorNo;
  std::string bytes(32, '\0');
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<char>(i);
  ASSERT_TRUE(mem.CreateAndWriteMemArea(0x10000, 32, ipmtFlashEPROM, bytes, errorNo));
  uint32_t total;
  ASSERT_TRUE(mem.WriteToHexFile(fromUtf8(folder / "a.hex"), 16, total, errorNo, ioErrorNo)) << errorNo;
  // The total counts data bytes only, not records or characters.
  EXPECT_EQ(total, 32u);
  EXPECT_EQ(ReadFile(folder / "a.hex"),
            ":020000021000EC\r\n"
            ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
            ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
            ":00000001FF\r\n");
  // The normalised form is the same here, and so are the log's lines.
  ASSERT_TRUE(mem.WriteToNormHexFile(fromUtf8(folder / "n.hex"), 16, total, errorNo, ioErrorNo)) << errorNo;
  // The area starts on a 64 KiB boundary, so both writers choose segment 0x1000 and offset 0.
  EXPECT_EQ(ReadFile(folder / "n.hex"), ReadFile(folder / "a.hex"));
  std::u16string logged;
  // The end address comes before the start address in this call. The callback gets lines without
  // line ends, so CR LF is added here to match the file.
  ASSERT_TRUE(mem.WriteMemSegmToZentLog([&](std::u16string_view s) { (logged += s) += u"\r\n"; }, 16, 0x1001F, 0x10000,
                                        true, errorNo));
  // The log has no end record, so it is appended before comparing.
  EXPECT_EQ(logged + u":00000001FF\r\n", fromUtf8(ReadFile(folder / "a.hex")));
}

// The segments that a HEX text's type 2 records set, in order; fails when a data record
// reaches past the window of its segment.
std::vector<uint32_t> Segments(const std::string& text) {
  std::vector<uint32_t> segments;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const uint32_t len = std::stoul(line.substr(1, 2), nullptr, 16);
    const uint32_t addr = std::stoul(line.substr(3, 4), nullptr, 16);
    const uint32_t type = std::stoul(line.substr(7, 2), nullptr, 16);
    if (type == 2) segments.push_back(std::stoul(line.substr(9, 4), nullptr, 16));
    if (type == 0) {
      // Equality is allowed, because the last byte then sits at offset 0xFFFF.
      EXPECT_LE(addr + len, 0x10000u) << line;
    }
  }
  return segments;
}

// An area or run across 64 KiB boundaries is written window by window, each window after its
// own segment record, and reads back as it was.
TEST(ZentMemHexWriteTest, RangesAcrossWindowsGetASegmentRecordEach) {
  zent::testing::TempFolder folder("zentmemhex");
  struct Case {
    const char* name;
    uint32_t sta, size;
    bool norm;
    std::vector<uint32_t> segments;
  };
  // WriteToHexFile places its windows on 64 KiB boundaries: 0x8000 to 0x17FFF needs segments
  // 0x0000 and 0x1000. WriteToNormHexFile starts its first window at the start address rounded
  // down to 16: 0x0FFF5 gives segment 0x0FFF with offset 5, and the next window follows 0x10000
  // bytes later at 0x1FFF.
  const Case cases[] = {
      {"aligned, across one boundary", 0x8000, 0x10000, false, {0x0000, 0x1000}},
      {"aligned, across two boundaries", 0x1FFF0, 0x10021, false, {0x1000, 0x2000, 0x3000}},
      {"unaligned, off a 16-byte boundary", 0x0FFF5, 0x10020, true, {0x0FFF, 0x1FFF}},
      {"unaligned, from a 64 KiB boundary", 0x10000, 0x20001, true, {0x1000, 0x2000, 0x3000}},
      {"aligned, the last byte", 0xFFFFF, 1, false, {0xF000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZentMem mem;
    std::string bytes(c.size, '\0');
    // i * 13 alone would repeat every 256 bytes. The slowly growing i / 253 makes bytes that lie
    // 0x10000 apart differ as well, by 3 or 4, so swapped windows would not go unnoticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 253);
    int32_t errorNo, ioErrorNo;
    ASSERT_TRUE(mem.CreateAndWriteMemArea(c.sta, c.size, ipmtFlashEPROM, bytes, errorNo));
    const auto path = fromUtf8(folder / "w.hex");
    uint32_t total;
    ASSERT_TRUE(c.norm ? mem.WriteToNormHexFile(path, 32, total, errorNo, ioErrorNo)
                       : mem.WriteToHexFile(path, 32, total, errorNo, ioErrorNo))
        << errorNo;
    EXPECT_EQ(total, c.size);
    EXPECT_EQ(Segments(ReadFile(folder / "w.hex")), c.segments);
    TZentMem back;
    int32_t count;
    ASSERT_TRUE(back.ReadFromHexFile(path, Components(), count, errorNo, ioErrorNo)) << errorNo;
    // The file holds the range as many records of at most 32 bytes; after CleanUp they must form
    // one area again.
    back.CleanUp();
    EXPECT_EQ(back.MemAreaCnt(), 1);
    EXPECT_EQ(back.GetB47MemArea(1), Area(c.sta, c.sta + c.size - 1));
    // Equal checksums over the whole address space stand in for a comparison byte by byte.
    EXPECT_EQ(back.CalcB47MemCRC32(0, LastB47MemAddr), mem.CalcB47MemCRC32(0, LastB47MemAddr));
  }
  // One window by itself still refuses a range that passes it.
  TZentMem mem;
  uint8_t no;
  ASSERT_TRUE(mem.AddMemArea(Area(0x8000, 0x17FFF), no));
  std::string text;
  int32_t errorNo;
  // Both ranges are 0x10000 bytes long, yet neither fits its window. This one crosses the boundary
  // at 0x10000. The one below starts at 0x11, and even a window from 0x10 ends at 0x1000F, one
  // byte short.
  EXPECT_FALSE(mem.WriteMemSegmToHexFile(text, 16, 0x17FFF, 0x8000, true, errorNo));
  EXPECT_EQ(errorNo, HexErrSegmNotInWindow);
  EXPECT_FALSE(mem.WriteMemSegmToHexFile(text, 16, 0x10010, 0x11, false, errorNo));
  EXPECT_EQ(errorNo, HexErrSegmNotInWindow);
  // The range is checked before any output, so a refusal leaves the text untouched.
  EXPECT_EQ(text, "");
}

TEST(ZentMemHexWriteTest, RefusedWritesLeaveNoFile) {
  zent::testing::TempFolder folder("zentmemhex");
  TZentMem mem;
  uint8_t no;
  ASSERT_TRUE(mem.AddMemArea(Area(0, 0xFF), no));
  int32_t errorNo, ioErrorNo;
  uint32_t total;
  struct Case {
    const char* name;
    std::string path;
    int32_t recLen;
    bool norm;
    int32_t errorNo;
  };
  // The length field of a record is a single byte and a record needs data, so 0 and 256 lie just
  // outside the range from 1 to 255.
  const Case cases[] = {
      {"record length 0", folder / "a.hex", 0, false, HexErrFileWrite},
      {"record length 256", folder / "a.hex", 256, true, HexErrFileWrite},
      {"no folder", folder / "none/a.hex", 16, false, HexErrFileWrite},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.norm ? mem.WriteToNormHexFile(fromUtf8(c.path), c.recLen, total, errorNo, ioErrorNo)
                        : mem.WriteToHexFile(fromUtf8(c.path), c.recLen, total, errorNo, ioErrorNo))
        << c.name;
    EXPECT_EQ(errorNo, c.errorNo) << c.name;
    EXPECT_FALSE(Exists(c.path)) << c.name;
  }
  // Left by the last case, the missing folder. A case added after it could change this value.
  EXPECT_EQ(ioErrorNo, ENOENT);
  // Overlapping areas write more than they occupy.
  ASSERT_TRUE(mem.AddMemArea(Area(0x80, 0x17F), no));
  EXPECT_FALSE(mem.WriteToNormHexFile(fromUtf8(folder / "n.hex"), 16, total, errorNo, ioErrorNo));
  EXPECT_EQ(errorNo, HexErrWrittenCountDiffers);
  // Each area has 0x100 bytes and both are written in full, while together they occupy only 0x00
  // to 0x17F, which is 0x180 bytes.
  EXPECT_EQ(total, 0x200u);
  EXPECT_FALSE(Exists(folder / "n.hex"));
  // A range beyond the image.
  std::string text;
  // The end address 0x100000 is one past the last address of the image, 0xFFFFF.
  EXPECT_FALSE(mem.WriteMem20BitToHexFile(text, 16, 0x100000, 0xFFFF0, false, errorNo));
  EXPECT_EQ(errorNo, HexErrSegmBeyondLastAddr);
}

// What the writers write, the reader reads back, over several 64 KiB windows.
TEST(ZentMemHexWriteTest, RoundTrip) {
  zent::testing::TempFolder folder("zentmemhex");
  TZentMem mem;
  int32_t errorNo, ioErrorNo;
  std::string big(0x30000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  ASSERT_TRUE(mem.CreateAndWriteMemArea(0x20000, 0x30000, ipmtFlashEPROM, big, errorNo));
  // Only the first 0x45 bytes of big are used: the size argument decides, not the length of the
  // string.
  ASSERT_TRUE(mem.CreateAndWriteMemArea(0x123, 0x45, ipmtFlashEPROM, big, errorNo));
  for (const bool norm : {false, true}) {
    const auto path = fromUtf8(folder / "r.hex");
    uint32_t total;
    ASSERT_TRUE(norm ? mem.WriteToNormHexFile(path, 32, total, errorNo, ioErrorNo)
                     : mem.WriteToHexFile(path, 32, total, errorNo, ioErrorNo))
        << errorNo;
    EXPECT_EQ(total, 0x30000u + 0x45);
    TZentMem back;
    int32_t count;
    ASSERT_TRUE(back.ReadFromHexFile(path, Components(), count, errorNo, ioErrorNo)) << errorNo;
    back.CleanUp();
    EXPECT_EQ(back.MemAreaCnt(), 2);
    // Areas are numbered by address here, so the large one is second although it was created
    // first.
    EXPECT_EQ(back.GetB47MemArea(2), Area(0x20000, 0x4FFFF));
    EXPECT_EQ(back.CalcB47MemCRC32(0, LastB47MemAddr), mem.CalcB47MemCRC32(0, LastB47MemAddr));
  }
}

// A file written by another tool (linear-address records) reads as well.
TEST(ZentMemHexReadTest, ReadsLinearAddressFiles) {
  // 0x180 bytes from 0x2FF00 run to 0x3007F, so the data crosses the 64 KiB boundary at 0x30000
  // and needs a new upper address on the way.
  std::vector<uint8_t> bytes(0x180);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
  const std::string text = zent::testing::hexText({{0x2FF00, bytes}});
  TZentMem mem;
  const ReadResult r = Read(mem, text);
  ASSERT_TRUE(r.ok) << r.errorNo;
  mem.CleanUp();
  EXPECT_EQ(mem.MemAreaCnt(), 1);
  EXPECT_EQ(mem.GetB47MemArea(1), Area(0x2FF00, 0x3007F));
  // Address 0x30000 is index 0x100 of the bytes; 0x100 ^ 0x5A is 0x15A, which the cast cuts to
  // 0x5A.
  EXPECT_EQ(mem.GetMemByte(0x30000), static_cast<uint8_t>(0x100 ^ 0x5A));
}

} // namespace
