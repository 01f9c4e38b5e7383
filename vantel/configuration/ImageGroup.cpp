/*
 * Registers the obstacle parameters and unpacks the stored bitmap, one bit per cell, into one byte
 * per cell.
 */
#include "vantel/configuration/ImageGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// 20 rows of 4 bytes make the 80 bytes; as a namespace-scope constant it has a fixed address that
// the constexpr table can hold.
constexpr unsigned char noObstacles[80] = {};

constexpr ParameterTableRow parameters[] = {
    // id    name                     type         count update minimum maximum default
    {0x0000, "obstacledetection",     BOOL,        1,    2,     0,      1,      0},
    {0x0001, "obstacledetectiontype", USHORT,      1,    2,     0,      0,      0},
    {0x0002, "obstaclebitmap",        UBYTE_ARRAY, 80,   2,     0,      0,      noObstacles},
};

} // namespace

ImageGroup::ImageGroup() : ParameterGroup(0x0D00, "image") {
  registerParameters(*this, parameters);
}

// The 25 cells of a row fill 25 of its 32 bits, and the last 7 are skipped. The packed buffer
// starts zeroed, so with detection off the loops still run and clear cells left from an earlier
// call. The result points into this object and must not outlive it.
const unsigned char* ImageGroup::getUncompressedObstacleBitmap() const {
  constexpr int bytesPerRow = 4;
  unsigned char packed[obstacleRows * bytesPerRow] = {};
  if (getObstacleDetectionEnable()) getObstacleBitmap(packed);
  for (int row = 0; row < obstacleRows; ++row) {
    for (int column = 0; column < obstacleColumns; ++column) {
      // Row 2, column 10 reads byte 4 * 2 + 1 = 9.
      const unsigned char byte = packed[bytesPerRow * row + column / 8];
      // The leftmost cell is the highest bit: column 10 shifts by 7 - 2 = 5 and lands in cell 25 *
      // 2 + 10 = 60.
      uncompressedObstacleBitmap[obstacleColumns * row + column] = (byte >> (7 - column % 8)) & 1;
    }
  }
  return uncompressedObstacleBitmap.data();
}

} // namespace zent::configuration
