#pragma once

// Builder of the chunks of signal files.

#include "vantel/runtime/Export.h"

namespace zent::legacy {

class ChunkBuilder {
public:
  // Process-wide: texts and file names of signal files (and the names of HEX files) are taken
  // as UTF-8. False at load.
  VANTEL_API static bool utf8;

  static bool utf8Active() noexcept { return utf8; }
};

} // namespace zent::legacy
