/*
 * Asks for the status of the function areas with an empty request and reads the answer as a
 * counted list of packed area and status records.
 */
#pragma once

// Function-area status, type 'S' version 0x31.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

struct __attribute__((packed)) _functionAreaStatus {
  uint16_t functionArea;
  uint8_t status;
};
static_assert(sizeof(_functionAreaStatus) == 3);

class UtpGetFunctionAreaStatusRequestMessage final
    : public UtpMessage<"UtpGetFunctionAreaStatusRequestMessage", 'S', 0x31, 'g'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetFunctionAreaStatusResponseMessage final
    : public UtpMessage<"UtpGetFunctionAreaStatusResponseMessage", 'S', 0x31, 'G', U8, Array<_functionAreaStatus, 0>> {
public:
  using UtpMessage::UtpMessage;
  // Counts records, not bytes: a value of 2 announces 2 * 3 = 6 bytes.
  ZENT_UTP_GETTER(getNumStatusBytes, 0)
  ZENT_UTP_GETTER(getStatusVal, 1)
};

} // namespace zent::utp
