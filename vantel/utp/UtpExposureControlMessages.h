#pragma once

// Exposure control, type 'Y' version 0x20. The sensor acknowledges 'x' with 'X' and 'y' with
// 'Y', both with an empty payload.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

class UtpEnableExposureControlRequestMessage final
    : public UtpMessage<"UtpEnableExposureControlRequestMessage", 'Y', 0x20, 'x'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpDisableExposureControlRequestMessage final
    : public UtpMessage<"UtpDisableExposureControlRequestMessage", 'Y', 0x20, 'y'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
