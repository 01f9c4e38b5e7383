#pragma once

// DSP reset, type 'W' version 0x10. The sensor acknowledges with 'R' and an empty payload.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

class UtpUpdateResetDspRequestMessage final
    : public UtpMessage<"UtpUpdateResetDspRequestMessage", 'W', 0x10, 'r'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
