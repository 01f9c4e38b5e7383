#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vantel/runtime/Exception.h"

namespace zent::testing {

// The text of the library Exception that action throws (always with code 0 in the driver
// layer), or "" when it throws none.
inline std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const exceptions::Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    return e.getMessage();
  }
  return "";
}

} // namespace zent::testing
