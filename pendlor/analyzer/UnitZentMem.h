#pragma once

// The analyzers' 20-bit address space: the memory types, typed areas, area sets and memory
// components, and the error numbers of the memory image.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pendlor::analyzer {

enum TZentPhysMemTypes : uint8_t {
  ipmtUnknown = 0,
  ipmtROM = 1,
  ipmtFlashEPROM = 2,
  ipmtSRAM = 3,
  ipmtNVRAM = 4,
  ipmtC167IRAM = 5,
  ipmtC167XRAM = 6
};

using TB47MemAddr = uint32_t;
inline constexpr TB47MemAddr LastB47MemAddr = 0xFFFFF;
inline constexpr uint32_t B47MemSize = LastB47MemAddr + 1; // bytes of an image

// An area's end is inclusive. The empty area is start 0, end 0, type unknown.
struct TB47MemArea {
  uint32_t B47MemAreaStaAddr = 0;
  uint32_t B47MemAreaEndAddr = 0;
  TZentPhysMemTypes B47MemType = ipmtUnknown;

  friend bool operator==(const TB47MemArea&, const TB47MemArea&) = default;
};

// Areas are numbered 1..255 and components 1..7; the accessors ignore other numbers.
inline constexpr int B47MemAreaCntMax = 255;
inline constexpr int B47MemCompCntMax = 7;

template <int Count>
class TB47MemAreaArray {
public:
  // The area of a number 1..Count, else the empty area.
  TB47MemArea Get(int no) const { return no >= 1 && no <= Count ? fAreas[no - 1] : TB47MemArea{}; }
  void Set(int no, const TB47MemArea& area) {
    if (no >= 1 && no <= Count) fAreas[no - 1] = area;
  }
  TB47MemArea& operator[](int no) { return fAreas.at(static_cast<size_t>(no - 1)); }
  const TB47MemArea& operator[](int no) const { return fAreas.at(static_cast<size_t>(no - 1)); }
  void Clear() { fAreas.fill(TB47MemArea{}); }

private:
  std::array<TB47MemArea, Count> fAreas{};
};

using TB47MemAreas = TB47MemAreaArray<B47MemAreaCntMax>;

struct TB47MemAreaSet {
  uint8_t B47MemAreaCnt = 0;
  TB47MemAreas B47MemAreas;
};

using TB47MemCompNo = uint8_t; // 1..7

struct TB47MemComponents {
  uint8_t B47MemCompCnt = 0; // only the first 7 count
  TB47MemAreaArray<B47MemCompCntMax> B47MemCompAreas;
};

enum TB47MemOverlap : uint8_t { B47MemNoOverlapping, B47MemMaintaining, B47MemOverwriting };

// Error numbers of the image's area operations.
inline constexpr int32_t MemErrAreaOverlaps = 4864;     // the new area overlaps an existing one
inline constexpr int32_t MemErrNoAreaLeft = 4865;       // 255 areas in use
inline constexpr int32_t MemErrBeyondLastAddr = 4866;   // the area or part ends beyond $FFFFF
inline constexpr int32_t MemErrPartNotInOneArea = 4867; // the part does not lie inside one area
inline constexpr int32_t MemErrCopyFailed = 4868;       // the part's bytes could not be copied

// Inserts the area at Position (1..count + 1), moving the later ones up; false when the set
// is full or the position is outside.
bool InsertMemArea(const TB47MemArea& area, int position, TB47MemAreaSet& areaSet);
// Removes the area at Position (1..count), moving the later ones down; the freed last slot
// gets the empty area.
bool DeleteMemArea(int position, TB47MemAreaSet& areaSet);

} // namespace pendlor::analyzer
