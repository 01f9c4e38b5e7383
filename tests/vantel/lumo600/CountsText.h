#pragma once

#include <list>
#include <string>

#include "vantel/utp/UtpCountingMessages.h"

namespace zent::testing {

// "id:boarding/alighting " per entry, so that a list of counts compares as one text.
inline std::string countsText(const std::list<utp::_category_counts>& counts) {
  std::string text;
  for (const auto& c : counts) {
    text += std::to_string(c.categoryId) + ":" + std::to_string(uint16_t(c.boarding)) + "/" +
            std::to_string(uint16_t(c.alighting)) + " ";
  }
  return text;
}

} // namespace zent::testing
