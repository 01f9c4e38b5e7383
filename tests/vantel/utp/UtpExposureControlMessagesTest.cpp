/*
 * Checks that the enable and disable requests for exposure control have empty payloads, survive a
 * frame round trip and refuse an added byte.
 */
#include "vantel/utp/UtpExposureControlMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

TEST(UtpExposureControlMessagesTest, RequestsHaveNoPayload) {
  testing::runCases({
      testing::messageCase(std::make_shared<UtpEnableExposureControlRequestMessage>(9, 0), {}),
      testing::messageCase(std::make_shared<UtpDisableExposureControlRequestMessage>(9, 0), {}),
  });
}

} // namespace
} // namespace zent::utp
