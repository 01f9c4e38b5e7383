#pragma once

#include <cstdint>

#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// Answers the key puzzle with which a sensor opens its immanent (factory) data. The rule
// belongs to the sensor's lock and stays with the host that knows it: the library only passes
// the puzzle on and sends the answer back, and it logs neither.
class VANTEL_API ImmanentDataKeySolver {
public:
  virtual ~ImmanentDataKeySolver() = default;

  // Writes the answer, as long as the puzzle (at most 100 bytes), to answer; false when the
  // puzzle cannot be answered.
  virtual bool solveKeyPuzzle(const unsigned char* puzzle, uint16_t length, unsigned char* answer) = 0;
};

} // namespace zent::lumo600
