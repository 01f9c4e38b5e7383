/*
 * Inserts and removes areas in an area set's list, keeping the used slots 1 to the count free of
 * gaps.
 */
#include "pendlor/analyzer/UnitZentMem.h"

namespace pendlor::analyzer {

bool InsertMemArea(const TB47MemArea& area, int position, TB47MemAreaSet& areaSet) {
  const int count = areaSet.B47MemAreaCnt;
  if (count >= B47MemAreaCntMax || position < 1 || position > count + 1) return false;
  // Goes from the top down so that an area is copied before its slot is overwritten; upwards, the
  // area at position would fill all later slots.
  for (int i = count; i >= position; --i) areaSet.B47MemAreas[i + 1] = areaSet.B47MemAreas[i];
  areaSet.B47MemAreas[position] = area;
  areaSet.B47MemAreaCnt = static_cast<uint8_t>(count + 1);
  return true;
}

bool DeleteMemArea(int position, TB47MemAreaSet& areaSet) {
  const int count = areaSet.B47MemAreaCnt;
  if (position < 1 || position > count) return false;
  for (int i = position; i < count; ++i) areaSet.B47MemAreas[i] = areaSet.B47MemAreas[i + 1];
  areaSet.B47MemAreas[count] = TB47MemArea{};
  areaSet.B47MemAreaCnt = static_cast<uint8_t>(count - 1);
  return true;
}

} // namespace pendlor::analyzer
