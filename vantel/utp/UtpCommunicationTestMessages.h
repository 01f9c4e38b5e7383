#pragma once

// Communication test, type 'd' version 0x10: numbered test data that the sensor sends back
// with the number it expected next. The counter reset is acknowledged with 'R'; a refusal
// comes as '!'.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

class UtpCommunicationTestRequestMessage final
    : public UtpMessage<"UtpCommunicationTestRequestMessage", 'd', 0x10, 'p', U32, U16, Bytes<1>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getMessageNumber, 0)
  ZENT_UTP_GETTER(getTestDataCount, 1)
  ZENT_UTP_GETTER(getTestData, 2)
};

class UtpCommunicationTestResponseMessage final
    : public UtpMessage<"UtpCommunicationTestResponseMessage", 'd', 0x10, 'P', U32, U32, U16, Bytes<2>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getMessageNumber, 0)
  ZENT_UTP_GETTER(getExpectedMessageNumber, 1)
  ZENT_UTP_GETTER(getTestDataCount, 2)
  ZENT_UTP_GETTER(getTestData, 3)
};

class UtpResetCommunicationTestCounterRequestMessage final
    : public UtpMessage<"UtpResetCommunicationTestCounterRequestMessage", 'd', 0x10, 'r'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
