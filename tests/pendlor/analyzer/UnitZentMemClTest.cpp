/*
 * Exercises the memory image TZentMem, which holds 1 MiB of bytes up to address 0xFFFFF beside a
 * list of typed address areas numbered from 1. Most tests build a fresh image, add areas through
 * Write or AddMemArea, and read bytes and areas back through the getters. Two layers are kept
 * apart: raw functions work on bytes alone, while area functions also demand that a range fits the
 * listed areas. Reading by areas needs a fixed order of calls: InitB47MemReading, then
 * ContB47MemReading to choose an area, then the read itself.
 */
#include "pendlor/analyzer/UnitZentMemCl.h"

#include <cstring>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::analyzer;

// The end is inclusive, so Area(0x100, 0x1FF) covers 256 bytes. Areas made without a type share
// one type and can therefore merge.
TB47MemArea Area(uint32_t sta, uint32_t end, TZentPhysMemTypes type = ipmtFlashEPROM) { return {sta, end, type}; }

// Counting wraps at 256: Bytes(0x100, 0x80) runs from 0x80 to 0xFF and on from 0 to 0x7F.
std::string Bytes(size_t n, uint8_t first = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
  return s;
}

// Writes the area with bytes counting up from its start's low byte.
bool Write(TZentMem& mem, const TB47MemArea& a, int32_t& errorNo) {
  // The inclusive end makes the + 1 necessary. Since the bytes start at the low byte of the start
  // address, each written byte equals the low byte of its own address, which lets later checks
  // expect 0x80 at 0x180.
  return mem.CreateAndWriteMemArea(a, Bytes(a.B47MemAreaEndAddr - a.B47MemAreaStaAddr + 1,
                                            static_cast<uint8_t>(a.B47MemAreaStaAddr)),
                                   errorNo);
}

std::vector<TB47MemArea> AreasOf(const TZentMem& mem) {
  std::vector<TB47MemArea> areas;
  // Area numbers start at 1, so the count itself is still a valid number.
  for (int i = 1; i <= mem.MemAreaCnt(); ++i) areas.push_back(mem.GetB47MemArea(i));
  return areas;
}

TEST(ZentMemTest, ANewImageReadsTheInitByteAndHasNoAreas) {
  TZentMem mem;
  EXPECT_EQ(mem.LastMemAddr(), 0xFFFFFu);
  // ASSERT stops at the first wrong address; EXPECT could report a million failures.
  for (uint32_t addr = 0; addr <= LastB47MemAddr; ++addr) ASSERT_EQ(*mem.GetMemBytePtr(addr), 255) << addr;
  EXPECT_EQ(mem.MemAreaCnt(), 0);
  EXPECT_EQ(mem.GetB47MemArea(1), TB47MemArea{});
  EXPECT_EQ(mem.GetMemBytePtr(0x100000), nullptr);
  EXPECT_EQ(mem.GetMemByte(0x100000), 255);
  EXPECT_FALSE(mem.CrossSectorBorderAllowed());
  EXPECT_TRUE(mem.ExcludereservB47FlashE());
  EXPECT_EQ(mem.MemOverlap(), B47MemNoOverlapping);

  TZentMem zeroed(0x00, true, false, B47MemNoOverlapping);
  EXPECT_EQ(zeroed.GetMemByte(0x12345), 0);
  // Past the end the byte getter falls back to the init byte of this image, here 0, and not to a
  // fixed 0xFF.
  EXPECT_EQ(zeroed.GetMemByte(0x100000), 0);
}

TEST(ZentMemTest, AssignCopiesTheWholeImageAndItsState) {
  // The init byte and both flags differ from those of a default image, so a copy that left one of
  // them at its default would be noticed.
  TZentMem source(0x11, true, false, B47MemNoOverlapping);
  int32_t errorNo;
  ASSERT_TRUE(Write(source, Area(0x100, 0x1FF), errorNo));
  // These bytes at the top of the image belong to no area; the comparison below shows that the
  // copy takes them too.
  source.FillRawData(0xFFF00, 0x100, 0xA5);
  source.InitB47MemReading(ipmtFlashEPROM);
  uint32_t sta, end, addr;
  uint8_t b;
  ASSERT_TRUE(source.ContB47MemReading(sta, end));
  // Uses up address 0x100, which is why the copy has to go on at 0x101.
  ASSERT_TRUE(source.BytewiseReading(addr, b));

  TZentMem copy;
  copy.Assign(source);
  EXPECT_EQ(std::memcmp(copy.GetMemBytePtr(0), source.GetMemBytePtr(0), B47MemSize), 0);
  EXPECT_EQ(copy.MemInitByte(), 0x11);
  EXPECT_TRUE(copy.CrossSectorBorderAllowed());
  EXPECT_FALSE(copy.ExcludereservB47FlashE());
  EXPECT_EQ(AreasOf(copy), AreasOf(source));
  // The cursor goes along: the copy reads on where the source stood.
  ASSERT_TRUE(copy.BytewiseReading(addr, b));
  EXPECT_EQ(addr, 0x101u);
  // The copy is its own.
  source.FillRawData(0, 0x10, 0x00);
  EXPECT_EQ(copy.GetMemByte(0), 0x11);
}

TEST(ZentMemTest, CleanUpSortsStablyMergesOneTypeAndDropsEmptyAreas) {
  struct Case {
    const char* name;
    std::vector<TB47MemArea> in;
    std::vector<TB47MemArea> out;
  };
  // Areas merge when one ends directly before the next starts and both have one type: 0xFF + 1 is
  // 0x100, so the first pair becomes 0..0x1FF, while a start of 0x101 leaves a gap. In the chain,
  // the merged 0..0x1FF must itself be merged with 0x200..0x2FF.
  const Case cases[] = {
      {"one type merges", {Area(0, 0xFF), Area(0x100, 0x1FF)}, {Area(0, 0x1FF)}},
      {"two types stay two", {Area(0, 0xFF), Area(0x100, 0x1FF, ipmtSRAM)}, {Area(0, 0xFF), Area(0x100, 0x1FF, ipmtSRAM)}},
      {"sorted first", {Area(0x100, 0x1FF), Area(0, 0xFF)}, {Area(0, 0x1FF)}},
      {"a chain merges whole", {Area(0x200, 0x2FF), Area(0x100, 0x1FF), Area(0, 0xFF)}, {Area(0, 0x2FF)}},
      {"a gap stays", {Area(0, 0xFF), Area(0x101, 0x1FF)}, {Area(0, 0xFF), Area(0x101, 0x1FF)}},
      {"equal starts keep their order", {Area(0x10, 0x1F, ipmtSRAM), Area(0x10, 0x2F, ipmtROM)},
       {Area(0x10, 0x1F, ipmtSRAM), Area(0x10, 0x2F, ipmtROM)}},
      {"an end below the start goes", {Area(0x300, 0x2FF), Area(0, 0xFF)}, {Area(0, 0xFF)}},
      {"the last address", {Area(0xFFF00, 0xFFFFF), Area(0xFFE00, 0xFFEFF)}, {Area(0xFFE00, 0xFFFFF)}},
  };
  for (const auto& c : cases) {
    TZentMem mem;
    uint8_t no;
    // AddMemArea takes the areas as they come, even 0x300..0x2FF whose end lies below its start;
    // dropping that one is left to CleanUp.
    for (const auto& a : c.in) ASSERT_TRUE(mem.AddMemArea(a, no)) << c.name;
    mem.CleanUp();
    EXPECT_EQ(AreasOf(mem), c.out) << c.name;
    // The number after the last kept area must give an empty area, so that a merged or dropped one
    // does not show up again.
    EXPECT_EQ(mem.GetB47MemArea(static_cast<int>(c.out.size()) + 1), TB47MemArea{}) << c.name;
  }
}

TEST(ZentMemTest, AnAreaEndingAtTheLastAddressTouchesNothing) {
  uint32_t sta = 0, end = 0;
  // Addresses do not wrap round: what follows 0xFFFFF is not address 0, so the two areas are no
  // neighbours.
  EXPECT_FALSE(TZentMem::CheckTouchingSameType(Area(0xFFF00, 0xFFFFF), Area(0, 0xFF), sta, end));
  // The higher area may come first; sta and end still receive the joined range 0..0x1FF.
  EXPECT_TRUE(TZentMem::CheckTouchingSameType(Area(0x100, 0x1FF), Area(0, 0xFF), sta, end));
  EXPECT_EQ(sta, 0u);
  EXPECT_EQ(end, 0x1FFu);
}

TEST(ZentMemTest, AWriteNextToAnAreaOfItsTypeExtendsIt) {
  TZentMem mem;
  int32_t errorNo;
  ASSERT_TRUE(Write(mem, Area(0x100, 0x1FF), errorNo));
  ASSERT_TRUE(Write(mem, Area(0x200, 0x2FF), errorNo));
  // This one extends the area at its lower end, where the write before extended it at its upper
  // end.
  ASSERT_TRUE(Write(mem, Area(0, 0xFF), errorNo));
  EXPECT_EQ(AreasOf(mem), std::vector<TB47MemArea>{Area(0, 0x2FF)});
  EXPECT_EQ(mem.GetMemByte(0x2FF), 0xFF);
  EXPECT_EQ(mem.GetMemByte(0x180), 0x80);
  // Another type makes an area of its own.
  ASSERT_TRUE(Write(mem, Area(0x300, 0x30F, ipmtSRAM), errorNo));
  EXPECT_EQ(mem.MemAreaCnt(), 2);
}

TEST(ZentMemTest, CreateAndWriteMemAreaErrors) {
  int32_t errorNo = -1;
  {
    TZentMem mem;
    ASSERT_TRUE(Write(mem, Area(0, 0xFF), errorNo));
    // Half of this range is free, but the write is refused whole: address 0x100 keeps its init
    // byte below.
    EXPECT_FALSE(Write(mem, Area(0x80, 0x17F), errorNo));
    EXPECT_EQ(errorNo, MemErrAreaOverlaps);
    EXPECT_FALSE(Write(mem, Area(0x0, 0x0), errorNo)); // a new area inside an old one
    EXPECT_EQ(errorNo, MemErrAreaOverlaps);
    EXPECT_EQ(mem.GetMemByte(0x100), 0xFF);
  }
  {
    TZentMem mem;
    // One-byte areas at the even addresses 0 to 508 leave a gap of one byte between them. Without
    // the gaps they would merge and never fill the 255 places.
    for (uint32_t i = 0; i < 255; ++i) ASSERT_TRUE(Write(mem, Area(2 * i, 2 * i), errorNo)) << i;
    EXPECT_FALSE(Write(mem, Area(1000, 1000), errorNo));
    EXPECT_EQ(errorNo, MemErrNoAreaLeft);
    EXPECT_EQ(mem.MemAreaCnt(), 255);
    // A write would have left 0xE8 here, the low byte of 1000.
    EXPECT_EQ(mem.GetMemByte(1000), 0xFF);
  }
  {
    TZentMem mem;
    // This overload takes a start and a size: 0xFFFF0 with 0x20 bytes would end at 0x10000F, the
    // same range that the next call gives as an area.
    EXPECT_FALSE(mem.CreateAndWriteMemArea(0xFFFF0, 0x20, ipmtROM, Bytes(0x20), errorNo));
    EXPECT_EQ(errorNo, MemErrBeyondLastAddr);
    EXPECT_FALSE(mem.CreateAndWriteMemArea(Area(0xFFFF0, 0x10000F), Bytes(0x20), errorNo));
    EXPECT_EQ(errorNo, MemErrBeyondLastAddr);
    EXPECT_EQ(mem.MemAreaCnt(), 0);
  }
  {
    // A short string changes nothing: no bytes, no new area, no extended one.
    TZentMem mem;
    ASSERT_TRUE(Write(mem, Area(0, 0xFF), errorNo));
    // 255 bytes for an area of 256. Its type and place would have extended 0..0xFF, so the length
    // has to be checked before the area list is touched.
    EXPECT_FALSE(mem.CreateAndWriteMemArea(Area(0x100, 0x1FF), Bytes(0xFF), errorNo));
    EXPECT_EQ(errorNo, MemErrCopyFailed);
    EXPECT_EQ(AreasOf(mem), std::vector<TB47MemArea>{Area(0, 0xFF)});
    EXPECT_EQ(mem.GetMemByte(0x100), 0xFF);
    EXPECT_FALSE(mem.CreateAndWriteMemArea(0x400, 4, ipmtROM, "abc", errorNo));
    EXPECT_EQ(errorNo, MemErrCopyFailed);
    EXPECT_EQ(mem.MemAreaCnt(), 1);
  }
  {
    // An end below the start is taken as nothing to do; so is a size of 0.
    TZentMem mem;
    EXPECT_TRUE(mem.CreateAndWriteMemArea(Area(0x10, 0x0F), "", errorNo));
    EXPECT_TRUE(mem.CreateAndWriteMemArea(0, 0, ipmtROM, "", errorNo));
    // The block above left its own error number in errorNo, so the 0 shows that success sets it as
    // well.
    EXPECT_EQ(errorNo, 0);
    EXPECT_EQ(mem.MemAreaCnt(), 0);
  }
  {
    // Only the policy without overlapping writes.
    TZentMem mem(0xFF, false, true, B47MemMaintaining);
    EXPECT_FALSE(Write(mem, Area(0, 0xF), errorNo));
    // A refusal by the policy comes with error number 0; only the return value tells the caller
    // that nothing was written.
    EXPECT_EQ(errorNo, 0);
    EXPECT_EQ(mem.MemAreaCnt(), 0);
    EXPECT_EQ(mem.GetMemByte(0), 0xFF);
  }
}

TEST(ZentMemTest, PartsOfAreas) {
  TZentMem mem;
  int32_t errorNo;
  ASSERT_TRUE(Write(mem, Area(0, 0xFF), errorNo));
  // The areas adjoin at 0x100 but differ in type, so they stay two and a range across 0x100 lies
  // in neither.
  ASSERT_TRUE(Write(mem, Area(0x100, 0x1FF, ipmtSRAM), errorNo));
  std::string bytes;
  EXPECT_TRUE(mem.ReadB47MemAreaPart(0x10, 4, bytes, errorNo));
  EXPECT_EQ(bytes, Bytes(4, 0x10));
  EXPECT_FALSE(mem.ReadB47MemAreaPart(0xF0, 0x20, bytes, errorNo)); // across two areas
  EXPECT_EQ(errorNo, MemErrPartNotInOneArea);
  // On failure the output string is emptied, so the four bytes of the read before do not pass for
  // a result.
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(mem.ReadB47MemAreaPart(0xFFFFF, 2, bytes, errorNo));
  EXPECT_EQ(errorNo, MemErrBeyondLastAddr);
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x1F0, 0x1FF), Bytes(16, 0xF0));
  // This overload takes an inclusive end and has no error number: an empty string is its sign of
  // failure, here for one byte too many.
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x1F0, 0x200), "");
  EXPECT_TRUE(mem.B47MemAreaPartAvailable(0x100, 0x1FF));
  EXPECT_FALSE(mem.B47MemAreaPartAvailable(0x20, 0x1F));
  EXPECT_FALSE(mem.FillB47MemAreaPart(0xF0, 0x10F, 0));
  EXPECT_TRUE(mem.FillB47MemAreaPart(0x10, 0x13, 0));
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x10, 0x13), std::string(4, '\0'));
}

TEST(ZentMemTest, CompareReportsTheImageByteAsTheDesiredOne) {
  TZentMem mem;
  int32_t errorNo;
  ASSERT_TRUE(Write(mem, Area(0x100, 0x10F), errorNo));
  uint32_t diffAddr;
  uint8_t desired, actual;
  EXPECT_TRUE(mem.CompareB47MemAreaPart(0x100, 0x103, Bytes(4), diffAddr, desired, actual));
  // The string holds 0, 1, 'x', 3 against 0, 1, 2, 3 in the image. Index 2 gives address 0x102,
  // the image's 0x02 as desired and the string's 'x' as actual.
  std::string other = Bytes(4);
  other[2] = 'x';
  EXPECT_FALSE(mem.CompareB47MemAreaPart(0x100, 0x103, other, diffAddr, desired, actual));
  EXPECT_EQ(diffAddr, 0x102u);
  EXPECT_EQ(desired, 0x02);
  EXPECT_EQ(actual, 'x');
  EXPECT_FALSE(mem.CompareB47MemAreaPart(0x100, 0x103, "", diffAddr, desired, actual));
  // The three bytes match as far as they go, but the range needs four.
  EXPECT_FALSE(mem.CompareB47MemAreaPart(0x100, 0x103, Bytes(3), diffAddr, desired, actual));
  // The length is right here; the comparison fails because 0x110 lies outside the area.
  EXPECT_FALSE(mem.CompareB47MemAreaPart(0x10C, 0x10F + 1, Bytes(5, 0x0C), diffAddr, desired, actual));
}

TEST(ZentMemTest, CrcsAreStoredLittleEndian) {
  TZentMem mem;
  mem.WriteRawData(0x1000, 9, "123456789");
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. The bytes were
  // written raw, so the calculation needs no area.
  EXPECT_EQ(mem.CalcB47MemCRC32(0x1000, 0x1008), 0xCBF43926u);
  ASSERT_TRUE(mem.SetB47MemCRC32(0x2000, 0x11223344));
  EXPECT_EQ(mem.GetMemByte(0x2000), 0x44);
  EXPECT_EQ(mem.GetMemByte(0x2003), 0x11);
  EXPECT_EQ(mem.GetB47MemCRC32(0x2000), 0x11223344u);
  // Four bytes from 0xFFFFD would reach 0x100000. Reading then gives 0, which a stored CRC could
  // also be; writing gives false and changes no byte.
  EXPECT_EQ(mem.GetB47MemCRC32(0xFFFFD), 0u);
  EXPECT_FALSE(mem.SetB47MemCRC32(0xFFFFD, 1));
  EXPECT_EQ(mem.GetMemByte(0xFFFFD), 0xFF);
}

TEST(ZentMemTest, ReadingByAreasFollowsTheTypeFilter) {
  TZentMem mem;
  int32_t errorNo;
  ASSERT_TRUE(Write(mem, Area(0x00, 0x03, ipmtROM), errorNo));
  ASSERT_TRUE(Write(mem, Area(0x10, 0x11, ipmtSRAM), errorNo));
  ASSERT_TRUE(Write(mem, Area(0x20, 0x21, ipmtROM), errorNo));
  uint32_t sta, end, addr;
  uint8_t b;
  mem.InitB47MemReading(ipmtROM);
  ASSERT_TRUE(mem.ContB47MemReading(sta, end));
  EXPECT_EQ(sta, 0u);
  EXPECT_EQ(end, 3u);
  std::vector<uint32_t> addrs;
  while (mem.BytewiseReading(addr, b)) addrs.push_back(addr);
  EXPECT_EQ(addrs, (std::vector<uint32_t>{0, 1, 2, 3}));
  // The SRAM area at 0x10 is passed over, as the filter asks for ROM.
  ASSERT_TRUE(mem.ContB47MemReading(sta, end));
  EXPECT_EQ(sta, 0x20u);
  EXPECT_EQ(mem.ReadB47MemArea(), Bytes(2, 0x20));
  EXPECT_FALSE(mem.ContB47MemReading(sta, end));

  // ipmtUnknown serves as no filter, so all three areas come up, and the new Init starts again
  // from the first.
  mem.InitB47MemReading(ipmtUnknown);
  int areas = 0;
  while (mem.ContB47MemReading(sta, end)) {
    ++areas;
    EXPECT_FALSE(mem.ReadB47MemArea().empty());
  }
  EXPECT_EQ(areas, 3);
}

TEST(ZentMemTest, FillAndOccupancy) {
  TZentMem mem;
  EXPECT_TRUE(mem.FillB47MemArea(Area(0x10, 0x1F), 0x00));
  EXPECT_EQ(mem.GetMemByte(0x1F), 0x00);
  // An area of one byte is appended but not filled.
  EXPECT_FALSE(mem.FillB47MemArea(Area(0x30, 0x30), 0x00));
  EXPECT_EQ(mem.MemAreaCnt(), 2);
  EXPECT_EQ(mem.GetMemByte(0x30), 0xFF);
  uint8_t no;
  EXPECT_FALSE(mem.AddMemArea(Area(0xFFFF0, 0x100000), no));
  EXPECT_EQ(no, 0);
  // Overlapping area 1 in 0x18..0x1F is no obstacle for AddMemArea.
  ASSERT_TRUE(mem.AddMemArea(Area(0x18, 0x27), no));
  EXPECT_EQ(no, 3);
  // The highest end counts, which belongs to area 2 and not to the area added last.
  EXPECT_EQ(mem.DetermineMaxOccuB47MemAddr(), 0x30u);
  std::vector<bool> occupancy;
  EXPECT_EQ(mem.DetermineB47MemOccupancy(occupancy), 16u + 1 + 16); // 0x18..0x1F counts twice
  EXPECT_EQ(occupancy.size(), 0x31u);
  EXPECT_TRUE(occupancy[0x27]);
  EXPECT_FALSE(occupancy[0x28]);
  EXPECT_TRUE(mem.CheckOverlapping(Area(0x28, 0x30), no));
  EXPECT_EQ(no, 2);
  bool atEnd;
  // Area 2 starts right after 0x2F and area 3 ends right before 0x28. The lower number is
  // reported, and atEnd is false because area 2 is touched at its start.
  EXPECT_TRUE(mem.CheckTouching(Area(0x28, 0x2F), no, atEnd));
  EXPECT_EQ(no, 2);
  EXPECT_FALSE(atEnd);
  // 0x20 follows the end of area 1; that it also lies inside area 3 does not matter here.
  EXPECT_TRUE(mem.CheckTouching(Area(0x20, 0x20), no, atEnd));
  EXPECT_EQ(no, 1);
  EXPECT_TRUE(atEnd);
}

TEST(ZentMemTest, RawDataRefusesRangesPastTheImage) {
  TZentMem mem;
  bool success;
  uint8_t buffer[4] = {1, 2, 3, 4};
  mem.WriteRawData(0xFFFFE, 4, buffer, success);
  EXPECT_FALSE(success);
  // The two bytes that would still have fitted are not written either.
  EXPECT_EQ(mem.GetMemByte(0xFFFFE), 0xFF);
  mem.WriteRawData(0xFFFFC, 4, buffer, success);
  EXPECT_TRUE(success);
  uint8_t back[4] = {};
  mem.ReadRawData(0xFFFFC, 4, back, success);
  EXPECT_TRUE(success);
  EXPECT_EQ(std::memcmp(back, buffer, 4), 0);
  mem.InitRawData(0xFFFFC, 4, success);
  EXPECT_TRUE(success);
  EXPECT_EQ(mem.GetMemByte(0xFFFFF), 0xFF);
  mem.FillRawData(0x100000, 1, 0, success);
  EXPECT_FALSE(success);
}

TEST(ZentMemTest, BinaryFiles) {
  TZentMem mem;
  // The count is cut at the image's end.
  std::istringstream in(Bytes(0x100));
  // Only 16 bytes fit from 0xFFFF0 on; the cut count still gives true, and the last byte read is
  // 0x0F.
  EXPECT_TRUE(mem.ReadFromBinaryFile(in, 0xFFFF0, 0x100));
  EXPECT_EQ(mem.GetMemByte(0xFFFFF), 0x0F);
  // A short file gives false and keeps what it had.
  std::istringstream shortIn(Bytes(3, 0x40));
  EXPECT_FALSE(mem.ReadFromBinaryFile(shortIn, 0x100, 8));
  EXPECT_EQ(mem.GetMemByte(0x102), 0x42);
  EXPECT_EQ(mem.GetMemByte(0x103), 0xFF);
  std::istringstream beyond(Bytes(1));
  EXPECT_FALSE(mem.ReadFromBinaryFile(beyond, 0x100000, 1));

  std::ostringstream out;
  EXPECT_TRUE(mem.WriteToBinaryFile(out, 0xFFFF8, 0xFFFFF));
  EXPECT_EQ(out.str(), Bytes(8, 0x08));
  // Writing a file does not cut the range as reading does: an end past the image is refused.
  EXPECT_FALSE(mem.WriteToBinaryFile(out, 0xFFFF8, 0x100000));
}

} // namespace
