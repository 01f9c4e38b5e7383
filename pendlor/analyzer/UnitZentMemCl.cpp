/*
 * Holds the 1 MiB image of the analyzer's memory together with a list of typed areas that tells
 * which parts of it are occupied. Raw access works on the bytes alone, while CreateAndWriteMemArea
 * keeps bytes and list in step, and reading a HEX file goes through it record by record. A reading
 * position shared by InitB47MemReading, ContB47MemReading and the two read methods walks through
 * the areas in that order of calls. The HEX writers cut the areas into 64 KiB windows, collect the
 * whole text in memory and only then write the file.
 */
#include "pendlor/analyzer/UnitZentMemCl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "pendlor/analyzer/UnitZentCRC.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::analyzer {

namespace {

// Whether count bytes from StaAddr lie in the image.
bool InImage(uint32_t staAddr, uint64_t count) { return uint64_t{staAddr} + count <= B47MemSize; }

// The end of a part of Size bytes from StaAddr, wider than an address so that nothing wraps.
uint64_t PartEnd(uint32_t staAddr, uint32_t size) { return uint64_t{staAddr} + size - 1; }

// A data record carries a 16-bit address, so one segment record reaches 65536 bytes.
constexpr uint32_t HexWindowSize = 0x10000;

// The first address that a segment record for staAddr reaches: its segment times 16, the
// segment rounded down to a 64 KiB boundary when aligned.
uint32_t HexWindowBase(uint32_t staAddr, bool alignMemSegm) {
  // For staAddr $12345 the segment is $1234 and the base $12340; aligned, the segment becomes
  // $1000 and the base $10000. The base is never above staAddr, which the subtractions in
  // WriteMemSegm rely on.
  uint32_t segment = staAddr / 16;
  if (alignMemSegm) segment &= ~uint32_t{0xFFF};
  return segment * 16;
}

bool ValidHexRecDataLen(int32_t hexRecDataLen) { return hexRecDataLen >= 1 && hexRecDataLen <= 255; }

// Resets the outputs of a HEX file writer; a record length outside 1..255 is refused before
// anything is made, as one of 0 would never end a record.
bool StartHexFileWriting(int32_t hexRecDataLen, uint32_t& totalByteCount, int32_t& errorNo, int32_t& ioErrorNo) {
  totalByteCount = 0;
  errorNo = 0;
  ioErrorNo = 0;
  if (ValidHexRecDataLen(hexRecDataLen)) return true;
  errorNo = HexErrFileWrite;
  return false;
}

} // namespace

TZentMem::TZentMem() : TZentMem(0xFF, false, true, B47MemNoOverlapping) {}

// The buffer is allocated without being initialised, so Clear in the body must fill it; by then
// the init byte it fills with has been set.
TZentMem::TZentMem(uint8_t initByte, bool crossSectorBorderAllowed, bool excludereservAnaFlashE,
                   TB47MemOverlap overlap)
    : fB47MemBytes(std::make_unique_for_overwrite<uint8_t[]>(B47MemSize)),
      fB47MemInitByte(initByte),
      fCrossSectorBorderAllowed(crossSectorBorderAllowed),
      fExcludereservB47FlashE(excludereservAnaFlashE),
      fB47MemOverlap(overlap) {
  Clear();
}

TZentMem::~TZentMem() = default;

// Copies into the existing buffer, so pointers got from GetMemBytePtr stay valid but show the new
// content. The reading position is copied too, so a walk begun in the source can go on here at the
// same place. An object assigned to itself is left out because memcpy must not get overlapping
// ranges.
void TZentMem::Assign(const TZentMem& source) {
  if (&source == this) return;
  std::memcpy(fB47MemBytes.get(), source.fB47MemBytes.get(), B47MemSize);
  fLastMemAddr = source.fLastMemAddr;
  fB47MemInitByte = source.fB47MemInitByte;
  fAreaSet = source.fAreaSet;
  fCrossSectorBorderAllowed = source.fCrossSectorBorderAllowed;
  fExcludereservB47FlashE = source.fExcludereservB47FlashE;
  fB47MemOverlap = source.fB47MemOverlap;
  fB47MemAreaNo = source.fB47MemAreaNo;
  fB47MemType = source.fB47MemType;
  fB47MemAddr = source.fB47MemAddr;
  fB47MemAreaEndAddr = source.fB47MemAreaEndAddr;
}

void TZentMem::Clear() {
  std::memset(fB47MemBytes.get(), fB47MemInitByte, B47MemSize);
  ClearMemAreas();
}

// Only the list is emptied: the bytes and the reading position stay. With a count of 0 the read
// methods find no area and give false or an empty string.
void TZentMem::ClearMemAreas() {
  fAreaSet.B47MemAreaCnt = 0;
  fAreaSet.B47MemAreas.Clear();
}

// ---- Raw access ----

uint8_t* TZentMem::GetMemBytePtr(uint32_t addr) { return addr <= LastB47MemAddr ? fB47MemBytes.get() + addr : nullptr; }

const uint8_t* TZentMem::GetMemBytePtr(uint32_t addr) const {
  return addr <= LastB47MemAddr ? fB47MemBytes.get() + addr : nullptr;
}

// An address beyond the image reads like a byte that was never written.
uint8_t TZentMem::GetMemByte(uint32_t addr) const {
  return addr <= LastB47MemAddr ? fB47MemBytes[addr] : fB47MemInitByte;
}

void TZentMem::ReadRawData(uint32_t staAddr, uint32_t count, void* buffer) const {
  bool success;
  ReadRawData(staAddr, count, buffer, success);
}

void TZentMem::ReadRawData(uint32_t staAddr, uint32_t count, void* buffer, bool& success) const {
  // The whole range must fit, nothing is clipped: 2 bytes from $FFFFE succeed, 3 fail and leave
  // the buffer untouched. A count of 0 succeeds up to address $100000, and the buffer is then not
  // used.
  success = InImage(staAddr, count);
  if (success && count > 0) std::memcpy(buffer, fB47MemBytes.get() + staAddr, count);
}

void TZentMem::WriteRawData(uint32_t staAddr, uint32_t count, const void* buffer) {
  bool success;
  WriteRawData(staAddr, count, buffer, success);
}

void TZentMem::WriteRawData(uint32_t staAddr, uint32_t count, const void* buffer, bool& success) {
  // Writes bytes without entering an area, so the HEX writers and the reading by areas do not see
  // them unless an area covers them.
  success = InImage(staAddr, count);
  if (success && count > 0) std::memcpy(fB47MemBytes.get() + staAddr, buffer, count);
}

void TZentMem::FillRawData(uint32_t staAddr, uint32_t count, uint8_t fillByte) {
  bool success;
  FillRawData(staAddr, count, fillByte, success);
}

void TZentMem::FillRawData(uint32_t staAddr, uint32_t count, uint8_t fillByte, bool& success) {
  success = InImage(staAddr, count);
  if (success && count > 0) std::memset(fB47MemBytes.get() + staAddr, fillByte, count);
}

void TZentMem::InitRawData(uint32_t staAddr, uint32_t count) { FillRawData(staAddr, count, fB47MemInitByte); }

void TZentMem::InitRawData(uint32_t staAddr, uint32_t count, bool& success) {
  FillRawData(staAddr, count, fB47MemInitByte, success);
}

bool TZentMem::ReadFromBinaryFile(std::istream& f, uint32_t staAddr, uint32_t count) {
  if (staAddr > LastB47MemAddr) return false;
  // A count past the end of the image is cut: from $FFFF0 a count of $100 becomes $10. A file that
  // ends earlier gives false, yet the bytes read up to then stay in the image.
  count = std::min(count, B47MemSize - staAddr);
  if (count == 0) return true;
  f.read(reinterpret_cast<char*>(fB47MemBytes.get() + staAddr), count);
  return static_cast<uint64_t>(f.gcount()) == count;
}

bool TZentMem::WriteToBinaryFile(std::ostream& f, uint32_t staAddr, uint32_t endAddr) const {
  if (endAddr > LastB47MemAddr || staAddr > endAddr) return false;
  f.write(reinterpret_cast<const char*>(fB47MemBytes.get() + staAddr), endAddr - staAddr + 1);
  return static_cast<bool>(f);
}

// ---- Areas ----

bool TZentMem::AddMemArea(const TB47MemArea& area, uint8_t& areaNo) {
  areaNo = 0;
  if (area.B47MemAreaEndAddr > LastB47MemAddr) return false;
  // The area goes to the end of the list, with no test for overlap and no sorting;
  // CreateAndWriteMemArea tests before it calls this, and CleanUp sorts.
  if (!InsertMemArea(area, fAreaSet.B47MemAreaCnt + 1, fAreaSet)) return false;
  areaNo = fAreaSet.B47MemAreaCnt;
  return true;
}

bool TZentMem::FillB47MemArea(const TB47MemArea& area, uint8_t fillByte) {
  uint8_t areaNo;
  if (!AddMemArea(area, areaNo)) return false;
  if (area.B47MemAreaStaAddr >= area.B47MemAreaEndAddr) return false;
  std::memset(fB47MemBytes.get() + area.B47MemAreaStaAddr, fillByte,
              area.B47MemAreaEndAddr - area.B47MemAreaStaAddr + 1);
  return true;
}

bool TZentMem::InitB47MemArea(const TB47MemArea& area) { return FillB47MemArea(area, fB47MemInitByte); }

bool TZentMem::CheckOverlapping(const TB47MemArea& area, uint8_t& areaNo) const {
  areaNo = 0;
  const uint32_t sta = area.B47MemAreaStaAddr;
  const uint32_t end = area.B47MemAreaEndAddr;
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[i];
    // Two ranges overlap exactly when the start of one lies in the other. An area 10..20 meets an
    // existing 15..30 by the second test, as 15 lies in 10..20. The lowest number that overlaps is
    // given.
    if ((sta >= a.B47MemAreaStaAddr && sta <= a.B47MemAreaEndAddr) ||
        (a.B47MemAreaStaAddr >= sta && a.B47MemAreaStaAddr <= end)) {
      areaNo = static_cast<uint8_t>(i);
      return true;
    }
  }
  return false;
}

bool TZentMem::CheckTouching(const TB47MemArea& area, uint8_t& areaNo, bool& touchingAtEnd) const {
  areaNo = 0;
  touchingAtEnd = false;
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[i];
    // Adding 1 in 64 bits keeps an end of $FFFFFFFF from wrapping to 0 and seeming to touch an
    // area at address 0. touchingAtEnd means that the new area follows the existing one; otherwise
    // it lies directly before it.
    if (uint64_t{a.B47MemAreaEndAddr} + 1 == area.B47MemAreaStaAddr) {
      areaNo = static_cast<uint8_t>(i);
      touchingAtEnd = true;
      return true;
    }
    if (uint64_t{area.B47MemAreaEndAddr} + 1 == a.B47MemAreaStaAddr) {
      areaNo = static_cast<uint8_t>(i);
      return true;
    }
  }
  return false;
}

// Takes the areas in either order. The joined range is put in staAddr and endAddr only when the
// result is true.
bool TZentMem::CheckTouchingSameType(const TB47MemArea& area1, const TB47MemArea& area2, uint32_t& staAddr,
                                     uint32_t& endAddr) {
  if (area1.B47MemType != area2.B47MemType) return false;
  const auto followedBy = [](const TB47MemArea& a, const TB47MemArea& b) {
    return a.B47MemAreaEndAddr < LastB47MemAddr && a.B47MemAreaEndAddr + 1 == b.B47MemAreaStaAddr;
  };
  if (followedBy(area1, area2)) {
    staAddr = area1.B47MemAreaStaAddr;
    endAddr = area2.B47MemAreaEndAddr;
    return true;
  }
  if (followedBy(area2, area1)) {
    staAddr = area2.B47MemAreaStaAddr;
    endAddr = area1.B47MemAreaEndAddr;
    return true;
  }
  return false;
}

// Rebuilds the list sorted by start address, without areas whose end lies before their start and
// with touching areas of one type joined. The bytes are not changed, but area numbers are, so
// numbers kept from before no longer fit. Overlapping areas remain separate, as only an end
// directly followed by a start is joined.
void TZentMem::CleanUp() {
  std::vector<TB47MemArea> areas;
  areas.reserve(fAreaSet.B47MemAreaCnt);
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[i];
    if (a.B47MemAreaEndAddr >= a.B47MemAreaStaAddr) areas.push_back(a);
  }
  std::stable_sort(areas.begin(), areas.end(), [](const TB47MemArea& a, const TB47MemArea& b) {
    return a.B47MemAreaStaAddr < b.B47MemAreaStaAddr;
  });
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i + 1 < areas.size();) {
      uint32_t sta;
      uint32_t end;
      // After a join the index stays, so the grown area is compared with its new neighbour:
      // $0..$FF, $100..$1FF and $200..$2FF of one type become $0..$2FF in a single pass.
      if (CheckTouchingSameType(areas[i], areas[i + 1], sta, end)) {
        areas[i].B47MemAreaStaAddr = sta;
        areas[i].B47MemAreaEndAddr = end;
        areas.erase(areas.begin() + static_cast<ptrdiff_t>(i) + 1);
        merged = true;
      } else {
        ++i;
      }
    }
  }
  ClearMemAreas();
  // The list cannot overflow here, as joining and leaving out only make it shorter.
  for (const TB47MemArea& a : areas) fAreaSet.B47MemAreas[++fAreaSet.B47MemAreaCnt] = a;
}

bool TZentMem::CreateAndWriteMemArea(const TB47MemArea& area, std::string_view bytes, int32_t& errorNo) {
  errorNo = 0;
  const uint32_t sta = area.B47MemAreaStaAddr;
  const uint32_t end = area.B47MemAreaEndAddr;
  // A reversed area stands for no bytes: success, with nothing entered or written.
  if (end < sta) return true;
  if (fB47MemOverlap != B47MemNoOverlapping) return false;
  if (end > LastB47MemAddr) {
    errorNo = MemErrBeyondLastAddr;
    return false;
  }
  // A reply or caller may hand fewer bytes than the area holds: nothing changes then.
  const uint32_t size = end - sta + 1;
  if (bytes.size() < size) {
    errorNo = MemErrCopyFailed;
    return false;
  }
  uint8_t areaNo;
  // Must come before an area is widened below, or bytes that belong to another area would be
  // overwritten. All tests stand before the first change, so a refused call leaves list and image
  // as they were.
  if (CheckOverlapping(area, areaNo)) {
    errorNo = MemErrAreaOverlaps;
    return false;
  }
  bool touchingAtEnd;
  // Widening a neighbour of the same type saves slots: when $0..$F exists, a HEX record for
  // $10..$1F makes it $0..$1F instead of taking one more of the 255 areas. Only the first touching
  // area is looked at, so an area that fills a gap joins one side and leaves the other to CleanUp.
  if (CheckTouching(area, areaNo, touchingAtEnd) && fAreaSet.B47MemAreas[areaNo].B47MemType == area.B47MemType) {
    TB47MemArea& touched = fAreaSet.B47MemAreas[areaNo];
    if (touchingAtEnd)
      touched.B47MemAreaEndAddr = end;
    else
      touched.B47MemAreaStaAddr = sta;
  } else if (!AddMemArea(area, areaNo)) {
    errorNo = MemErrNoAreaLeft;
    return false;
  }
  std::memcpy(fB47MemBytes.get() + sta, bytes.data(), size);
  return true;
}

bool TZentMem::CreateAndWriteMemArea(uint32_t staAddr, uint32_t size, TZentPhysMemTypes memType,
                                     std::string_view bytes, int32_t& errorNo) {
  errorNo = 0;
  // Must come before PartEnd, which subtracts 1: address 0 with size 0 would wrap to the largest
  // 64-bit value and be refused as beyond the last address.
  if (size == 0) return true;
  const uint64_t end = PartEnd(staAddr, size);
  if (end > LastB47MemAddr) {
    errorNo = MemErrBeyondLastAddr;
    return false;
  }
  return CreateAndWriteMemArea(TB47MemArea{staAddr, static_cast<uint32_t>(end), memType}, bytes, errorNo);
}

uint32_t TZentMem::DetermineMaxOccuB47MemAddr() const {
  // The result 0 stands both for an empty list and for an area that ends at address 0, so
  // DetermineB47MemOccupancy looks at the count as well.
  uint32_t maxAddr = 0;
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) maxAddr = std::max(maxAddr, fAreaSet.B47MemAreas[i].B47MemAreaEndAddr);
  return maxAddr;
}

// Gives one flag for each address up to the highest occupied one, and none for an empty list.
uint32_t TZentMem::DetermineB47MemOccupancy(std::vector<bool>& occupancy) const {
  occupancy.assign(fAreaSet.B47MemAreaCnt > 0 ? std::min(DetermineMaxOccuB47MemAddr(), LastB47MemAddr) + 1 : 0, false);
  uint32_t marks = 0;
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[i];
    const uint32_t end = std::min(a.B47MemAreaEndAddr, LastB47MemAddr);
    for (uint32_t addr = a.B47MemAreaStaAddr; addr <= end; ++addr) occupancy[addr] = true;
    // Counts by area, so a byte in two areas counts twice although it has one flag.
    // WriteToNormHexFile uses this difference to notice overlapping.
    if (end >= a.B47MemAreaStaAddr) marks += end - a.B47MemAreaStaAddr + 1;
  }
  return marks;
}

TB47MemArea TZentMem::GetB47MemArea(int areaNo) const {
  return areaNo >= 1 && areaNo <= fAreaSet.B47MemAreaCnt ? fAreaSet.B47MemAreas[areaNo] : TB47MemArea{};
}

// ---- Reading by areas ----

void TZentMem::InitB47MemReading(TZentPhysMemTypes memType) {
  // Sets only the area number and the type filter; the address comes from ContB47MemReading, which
  // has to be called before any byte is read.
  fB47MemAreaNo = 1;
  fB47MemType = memType;
}

// Finds the next area of the wanted type, or of any type for ipmtUnknown, and places the reading
// position at its start. It does not step past that area: the read methods do so when they finish
// it, and a second call without reading gives the same area again.
bool TZentMem::ContB47MemReading(uint32_t& staAddr, uint32_t& endAddr) {
  if (fB47MemAreaNo < 1) return false;
  for (; fB47MemAreaNo <= fAreaSet.B47MemAreaCnt; ++fB47MemAreaNo) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[fB47MemAreaNo];
    if (fB47MemType != ipmtUnknown && a.B47MemType != fB47MemType) continue;
    staAddr = fB47MemAddr = a.B47MemAreaStaAddr;
    endAddr = fB47MemAreaEndAddr = a.B47MemAreaEndAddr;
    return true;
  }
  return false;
}

bool TZentMem::BytewiseReading(uint32_t& addr, uint8_t& b) {
  if (fB47MemAreaNo < 1 || fB47MemAreaNo > fAreaSet.B47MemAreaCnt) return false;
  if (fB47MemAddr <= fB47MemAreaEndAddr && fB47MemAddr <= LastB47MemAddr) {
    addr = fB47MemAddr;
    b = fB47MemBytes[fB47MemAddr++];
    return true;
  }
  // The area is used up. The address still belongs to it, so after this false ContB47MemReading
  // must be called to enter the next area or learn that there is none.
  ++fB47MemAreaNo;
  return false;
}

std::string TZentMem::ReadB47MemArea() {
  std::string bytes;
  if (fB47MemAreaNo < 1 || fB47MemAreaNo > fAreaSet.B47MemAreaCnt) return bytes;
  // Takes the rest of the area from the reading position: if 3 bytes of $100..$10F were read
  // singly, this gives the 13 from $103 on. The area number then moves on, even if nothing was
  // left.
  const uint32_t end = std::min(fB47MemAreaEndAddr, LastB47MemAddr);
  if (fB47MemAddr <= end) {
    bytes.assign(reinterpret_cast<const char*>(fB47MemBytes.get() + fB47MemAddr), end - fB47MemAddr + 1);
    fB47MemAddr = end + 1;
  }
  ++fB47MemAreaNo;
  return bytes;
}

// ---- Parts of areas ----

bool TZentMem::B47MemAreaPartAvailable(uint32_t staAddr, uint32_t endAddr) const {
  if (staAddr > endAddr) return false;
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[i];
    // One area must hold the whole part. A part that runs across two touching areas is not
    // available, even when both are occupied; CleanUp joins such areas if their types are equal.
    if (a.B47MemAreaStaAddr <= staAddr && endAddr <= a.B47MemAreaEndAddr) return true;
  }
  return false;
}

std::string TZentMem::ReadB47MemAreaPart(uint32_t staAddr, uint32_t endAddr) const {
  // An empty result is a clear sign of failure, since an available part has at least one byte.
  if (endAddr > LastB47MemAddr || !B47MemAreaPartAvailable(staAddr, endAddr)) return {};
  return std::string(reinterpret_cast<const char*>(fB47MemBytes.get() + staAddr), endAddr - staAddr + 1);
}

bool TZentMem::ReadB47MemAreaPart(uint32_t staAddr, uint32_t size, std::string& bytes, int32_t& errorNo) const {
  errorNo = 0;
  bytes.clear();
  const uint64_t end = PartEnd(staAddr, size);
  // For size 0 the end may have wrapped, so size is tested before the end is used; such a part is
  // refused with 4867.
  if (size > 0 && end > LastB47MemAddr) {
    errorNo = MemErrBeyondLastAddr;
    return false;
  }
  if (size == 0 || !B47MemAreaPartAvailable(staAddr, static_cast<uint32_t>(end))) {
    errorNo = MemErrPartNotInOneArea;
    return false;
  }
  bytes = ReadB47MemAreaPart(staAddr, static_cast<uint32_t>(end));
  return true;
}

bool TZentMem::FillB47MemAreaPart(uint32_t staAddr, uint32_t endAddr, uint8_t fillByte) {
  if (endAddr > LastB47MemAddr || !B47MemAreaPartAvailable(staAddr, endAddr)) return false;
  std::memset(fB47MemBytes.get() + staAddr, fillByte, endAddr - staAddr + 1);
  return true;
}

bool TZentMem::CompareB47MemAreaPart(uint32_t staAddr, uint32_t endAddr, std::string_view bytes, uint32_t& diffAddr,
                                     uint8_t& desiredByte, uint8_t& actualByte) const {
  diffAddr = 0;
  desiredByte = 0;
  actualByte = 0;
  if (bytes.empty()) return false;
  const std::string part = ReadB47MemAreaPart(staAddr, endAddr);
  // A part that is not available comes back empty and so fails here as well. The three outputs are
  // then all 0, which tells this case from a real difference only if the caller also checks the
  // part.
  if (part.size() != bytes.size()) return false;
  uint32_t pos;
  uint8_t imageByte;
  uint8_t stringByte;
  if (foundation::CompareByteBuffers(part.data(), bytes.data(), static_cast<uint32_t>(part.size()), pos, imageByte,
                                     stringByte))
    return true;
  // The position counts from 1, so a difference in the first byte gives staAddr itself. The image
  // supplies the desired byte and the caller's bytes the actual one.
  diffAddr = staAddr + pos - 1;
  desiredByte = imageByte;
  actualByte = stringByte;
  return false;
}

// ---- Checksums ----

uint32_t TZentMem::CalcB47MemCRC32(uint32_t staAddr, uint32_t endAddr) const {
  // The areas play no part: gaps between them enter the CRC with whatever bytes the image holds.
  // An end beyond the image is cut to the last address, and an empty range gives 0.
  endAddr = std::min(endAddr, LastB47MemAddr);
  if (staAddr > endAddr) return 0;
  return ~UpdateCrc32(0xFFFFFFFFu, fB47MemBytes.get() + staAddr, endAddr - staAddr + 1);
}

uint32_t TZentMem::GetB47MemCRC32(uint32_t addr) const {
  if (!InImage(addr, 4)) return 0;
  const uint8_t* p = fB47MemBytes.get() + addr;
  // The low byte comes first: 78 56 34 12 in the image is $12345678. SetB47MemCRC32 stores in the
  // same order, and $FFFFC is the last address where the four bytes fit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool TZentMem::SetB47MemCRC32(uint32_t addr, uint32_t crc) {
  if (!InImage(addr, 4)) return false;
  uint8_t* p = fB47MemBytes.get() + addr;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(crc >> (8 * i));
  return true;
}

// ---- Intel HEX ----

bool TZentMem::ReadFromHexFile(const std::u16string& hexFilePath, const TB47MemComponents& memComponents,
                               int32_t& validHexRecCnt, int32_t& errorNo, int32_t& ioErrorNo) {
  validHexRecCnt = 0;
  errorNo = 0;
  ioErrorNo = 0;
  std::string path = zent::platform::toUtf8(hexFilePath);
  // Paths with backslashes are made usable for open, which separates directories by slashes.
  std::replace(path.begin(), path.end(), '\\', '/');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ioErrorNo = errno;
    errorNo = HexErrFileIO;
    return false;
  }
  THexTextReader reader([fd](char* buffer, size_t size) { return static_cast<ptrdiff_t>(::read(fd, buffer, size)); });
  bool ok = ReadFromHexFile(reader, memComponents, validHexRecCnt, errorNo, ioErrorNo);
  // close stands before the test of ok so that the file is closed after a failed read too. Its own
  // error is reported only when reading succeeded, and so does not hide an earlier one.
  if (::close(fd) != 0 && ok) {
    ioErrorNo = errno;
    errorNo = HexErrFileIO;
    ok = false;
  }
  return ok;
}

// Adds records to the image without clearing it first. Records are entered as they are read, so
// after an error those before it remain. validHexRecCnt counts address and end records as well as
// data.
bool TZentMem::ReadFromHexFile(THexTextReader& f, const TB47MemComponents& memComponents, int32_t& validHexRecCnt,
                               int32_t& errorNo, int32_t& ioErrorNo) {
  validHexRecCnt = 0;
  errorNo = 0;
  ioErrorNo = 0;
  enum { NoBase, SegmentBase, LinearBase } mode = NoBase;
  uint32_t base = 0;
  const THexRecTypes types = HexFileRecTypes();
  // The component array has 7 slots and its operator throws beyond them, so a larger count is cut.
  const int compCnt = std::min<int>(memComponents.B47MemCompCnt, B47MemCompCntMax);
  std::string line;
  THexDataBuffer data;
  uint8_t recType;
  uint16_t addr;
  while (!f.AtEnd()) {
    if (!ReadHexFileLine(f, types, line, recType, ioErrorNo, errorNo, data, addr)) return false;
    const uint8_t length = data[0];
    switch (recType) {
      case HexRecExtSegmAddr:
      case HexRecExtLinearAddr:
        if (length != 2) {
          errorNo = HexErrAddrRecLength;
          return false;
        }
        base = uint32_t{data[1]} << 8 | data[2];
        mode = recType == HexRecExtSegmAddr ? SegmentBase : LinearBase;
        break;
      case HexRecEof:
        if (length != 0) {
          errorNo = HexErrEofRecWithData;
          return false;
        }
        ++validHexRecCnt;
        // Reading ends at the end record; lines after it are not looked at.
        return true;
      case HexRecData: {
        if (length == 0) {
          errorNo = HexErrDataRecWithoutData;
          return false;
        }
        // Segment $1000 times 16 and linear address $0001 shifted by 16 both give $10000. Until an
        // address record comes, the record's own address is used alone. The sum is 64 bits wide,
        // as a linear base can lead far beyond the image.
        const uint64_t sta = addr + (mode == SegmentBase ? uint64_t{base} * 16 : mode == LinearBase ? uint64_t{base} << 16 : 0);
        const uint64_t end = sta + length - 1;
        if (end > LastB47MemAddr) {
          errorNo = HexErrDataBeyondLastAddr;
          return false;
        }
        int comp = 1;
        // Looks for the first component that holds the whole record; one that runs across two
        // components is refused. The component found gives the new area its memory type.
        while (comp <= compCnt && !(memComponents.B47MemCompAreas[comp].B47MemAreaStaAddr <= sta &&
                                    end <= memComponents.B47MemCompAreas[comp].B47MemAreaEndAddr))
          ++comp;
        if (comp > compCnt) {
          errorNo = HexErrDataOutsideComponents;
          return false;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(data.data() + 1), length);
        if (!CreateAndWriteMemArea(static_cast<uint32_t>(sta), length,
                                   memComponents.B47MemCompAreas[comp].B47MemType, bytes, errorNo))
          return false;
        break;
      }
      default:
        // The four types let through by HexFileRecTypes have their cases above, so this is reached
        // only if that set grows without a case here.
        errorNo = HexErrRecTypeNotHandled;
        return false;
    }
    ++validHexRecCnt;
  }
  // AtEnd is also true after a read error, so the two ends must be told apart here.
  if (f.IOError() != 0) {
    ioErrorNo = f.IOError();
    errorNo = HexErrFileIO;
  } else {
    errorNo = HexErrNoEofRecord;
  }
  return false;
}

// Makes the records for one window and passes them to put, which decides whether they go to a text
// or a log. All checks come before the first put, so a refused range gives no partial output.
bool TZentMem::WriteMemSegm(const TLineProc& put, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                            bool alignMemSegm, int32_t& errorNo) const {
  errorNo = 0;
  if (!ValidHexRecDataLen(hexRecDataLen)) {
    errorNo = HexErrFileWrite;
    return false;
  }
  if (endAddr > LastB47MemAddr) {
    errorNo = HexErrSegmBeyondLastAddr;
    return false;
  }
  // An empty range gives no records at all, not even the segment record.
  if (endAddr < staAddr) return true;
  const uint32_t windowBase = HexWindowBase(staAddr, alignMemSegm);
  const uint32_t segment = windowBase / 16;
  // Not aligned, a start of $12345 has the base $12340 and reaches $2233F; one address more would
  // need a new segment record.
  if (endAddr - windowBase >= HexWindowSize) {
    errorNo = HexErrSegmNotInWindow;
    return false;
  }
  THexDataBuffer data{};
  data[0] = 2;
  data[1] = static_cast<uint8_t>(segment >> 8);
  data[2] = static_cast<uint8_t>(segment);
  put(0, HexRecExtSegmAddr, data);
  for (uint32_t addr = staAddr; addr <= endAddr;) {
    // The last record takes what is left: 40 bytes at a length of 16 give records of 16, 16 and 8.
    // Comparing with the remainder also keeps the copy inside the range.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(hexRecDataLen), endAddr - addr + 1);
    data[0] = static_cast<uint8_t>(n);
    std::memcpy(data.data() + 1, fB47MemBytes.get() + addr, n);
    put(static_cast<uint16_t>(addr - windowBase), HexRecData, data);
    addr += n;
  }
  return true;
}

bool TZentMem::WriteMemSegmToHexFile(std::string& hexText, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                                     bool alignMemSegm, int32_t& errorNo) const {
  std::string line;
  return WriteMemSegm([&](uint16_t addr, uint8_t recType,
                          const THexDataBuffer& data) { WriteHexDataRecord(hexText, addr, recType, data, line); },
                      hexRecDataLen, endAddr, staAddr, alignMemSegm, errorNo);
}

bool TZentMem::WriteMemSegmToZentLog(const TZentLogProc& log, int32_t hexRecDataLen, uint32_t endAddr,
                                     uint32_t staAddr, bool alignMemSegm, int32_t& errorNo) const {
  return WriteMemSegm([&](uint16_t addr, uint8_t recType,
                          const THexDataBuffer& data) { LogHexDataRecord(addr, recType, data, log); },
                      hexRecDataLen, endAddr, staAddr, alignMemSegm, errorNo);
}

bool TZentMem::WriteMem20BitToHexFile(std::string& hexText, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                                      bool alignMemSegm, int32_t& errorNo) const {
  errorNo = 0;
  if (endAddr > LastB47MemAddr) {
    errorNo = HexErrSegmBeyondLastAddr;
    return false;
  }
  if (endAddr < staAddr) return true;
  // Each window ends where its segment record stops reaching, so that a range of any place and
  // size is cut at the windows' ends and every window gets its own segment record.
  for (uint32_t windowSta = staAddr;;) {
    // Aligned, $FFF0..$1000F is cut into $FFF0..$FFFF and $10000..$1000F. Not aligned, the base is
    // $FFF0 itself and one window holds it all.
    const uint32_t windowEnd = std::min(HexWindowBase(windowSta, alignMemSegm) + (HexWindowSize - 1), endAddr);
    if (!WriteMemSegmToHexFile(hexText, hexRecDataLen, windowEnd, windowSta, alignMemSegm, errorNo)) return false;
    if (windowEnd >= endAddr) return true;
    windowSta = windowEnd + 1;
  }
}

bool TZentMem::WriteHexTextWhole(const std::u16string& hexFilePath, const std::string& hexText, int32_t& errorNo,
                                 int32_t& ioErrorNo) const {
  try {
    foundation::WriteFileWhole(hexFilePath, hexText);
    return true;
  } catch (const std::system_error& e) {
    // system_error derives from exception, so its handler must stand first or the system's error
    // number would be lost and replaced by EIO.
    ioErrorNo = e.code().value();
  } catch (const std::exception&) {
    ioErrorNo = EIO;
  }
  errorNo = HexErrFileWrite;
  return false;
}

bool TZentMem::WriteToHexFile(const std::u16string& hexFilePath, int32_t hexRecDataLen, uint32_t& totalByteCount,
                              int32_t& errorNo, int32_t& ioErrorNo) const {
  if (!StartHexFileWriting(hexRecDataLen, totalByteCount, errorNo, ioErrorNo)) return false;
  std::string hexText;
  // Writes the areas in list order, not by address, with aligned windows. The file is touched only
  // after all of them are converted, so an area that cannot be written leaves an existing file
  // alone.
  for (int i = 1; i <= fAreaSet.B47MemAreaCnt; ++i) {
    const TB47MemArea& a = fAreaSet.B47MemAreas[i];
    if (!WriteMem20BitToHexFile(hexText, hexRecDataLen, a.B47MemAreaEndAddr, a.B47MemAreaStaAddr, true, errorNo))
      return false;
    if (a.B47MemAreaEndAddr >= a.B47MemAreaStaAddr) totalByteCount += a.B47MemAreaEndAddr - a.B47MemAreaStaAddr + 1;
  }
  WriteHexEofRecord(hexText);
  return WriteHexTextWhole(hexFilePath, hexText, errorNo, ioErrorNo);
}

bool TZentMem::WriteToNormHexFile(const std::u16string& hexFilePath, int32_t hexRecDataLen, uint32_t& totalByteCount,
                                  int32_t& errorNo, int32_t& ioErrorNo) const {
  if (!StartHexFileWriting(hexRecDataLen, totalByteCount, errorNo, ioErrorNo)) return false;
  std::vector<bool> occupancy;
  // Works from the flags rather than the list, so the records come out by ascending address and
  // touching areas run together whatever their types and order.
  totalByteCount = DetermineB47MemOccupancy(occupancy);
  std::string hexText;
  uint32_t written = 0;
  const uint32_t size = static_cast<uint32_t>(occupancy.size());
  for (uint32_t sta = 0; sta < size;) {
    if (!occupancy[sta]) {
      ++sta;
      continue;
    }
    uint32_t end = sta;
    while (end + 1 < size && occupancy[end + 1]) ++end;
    if (!WriteMem20BitToHexFile(hexText, hexRecDataLen, end, sta, false, errorNo)) return false;
    written += end - sta + 1;
    sta = end + 1;
  }
  // Areas $0..$F and $8..$17 count 32 bytes but occupy 24, so their overlap shows up here, before
  // the file is written.
  if (written != totalByteCount) {
    errorNo = HexErrWrittenCountDiffers;
    return false;
  }
  WriteHexEofRecord(hexText);
  return WriteHexTextWhole(hexFilePath, hexText, errorNo, ioErrorNo);
}

} // namespace pendlor::analyzer
