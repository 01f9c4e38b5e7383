#pragma once

// What the program's fuzz targets share: a failed check ends the run, and message boxes show
// nothing.
#include <cstdlib>
#include <string>

#include "pendlor/foundation/MessageBoxes.h"

namespace zent::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

struct SilentBoxes : pendlor::foundation::IZentMessageBoxes {
  void ShowInformation(const std::u16string&) override {}
};

} // namespace zent::fuzz
