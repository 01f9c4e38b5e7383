#pragma once

#include <array>
#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0D00 "image": obstacle detection with its map of 20 rows and 25 cells.
class ImageGroup : public ParameterGroup {
public:
  static constexpr int obstacleRows = 20;
  static constexpr int obstacleColumns = 25;
  // Values of "obstacledetectiontype".
  enum class ObstacleDetectionType : unsigned short {};

  ImageGroup();

  bool getObstacleDetectionEnable() const { return readParameter<bool>(*this, 0x0000); }
  unsigned short setObstacleDetectionEnable(bool value) { return writeParameter(*this, 0x0000, value); }
  ObstacleDetectionType getObstacleDetectionType() const {
    return readParameter<ObstacleDetectionType>(*this, 0x0001);
  }
  unsigned short setObstacleDetectionType(ObstacleDetectionType value) {
    return writeParameter(*this, 0x0001, value);
  }
  unsigned short getObstacleBitmap(unsigned char (&value)[80]) const {
    return readParameterArray(*this, 0x0002, value);
  }
  unsigned short setObstacleBitmap(const unsigned char (&value)[80]) {
    return writeParameterArray(*this, 0x0002, value);
  }

  // The obstacle map unpacked to 500 cells of 0 or 1, row after row; all zero while obstacle
  // detection is off. The next call overwrites the map.
  const unsigned char* getUncompressedObstacleBitmap() const;

private:
  // Cells of the map, filled by getUncompressedObstacleBitmap and taken along by a copy.
  mutable std::array<unsigned char, obstacleRows * obstacleColumns> uncompressedObstacleBitmap{};
};

} // namespace zent::configuration
