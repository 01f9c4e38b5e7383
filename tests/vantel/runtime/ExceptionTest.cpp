/*
 * Checks that the exception keeps its code and text when caught as std::exception and when copied.
 */
#include "vantel/runtime/Exception.h"

#include <gtest/gtest.h>

using zent::exceptions::Exception;

TEST(ExceptionTest, CarriesCodeAndTextAlsoThroughStdException) {
  try {
    throw Exception(7, "x");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "x");
    auto& zent = dynamic_cast<const Exception&>(e);
    EXPECT_EQ(zent.getCode(), 7);
    EXPECT_EQ(zent.getMessage(), "x");
  }
}

TEST(ExceptionTest, CopyKeepsCodeAndText) {
  Exception original(-3, "Symbol foo does not exist in library");
  Exception copy(original);
  EXPECT_EQ(copy.getCode(), -3);
  EXPECT_EQ(copy.getMessage(), original.getMessage());
  // Different pointers show that the copy has its own text and does not lean on the original's.
  EXPECT_NE(copy.what(), original.what());
}
