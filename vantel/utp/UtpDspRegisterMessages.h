#pragma once

// DSP registers, type 'R' version 0x20: registers read by their 32-bit addresses. A refusal
// comes as '!'.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

struct __attribute__((packed)) _reg_addr {
  uint32_t address;
  uint32_t value;
};
static_assert(sizeof(_reg_addr) == 8);

class UtpGetDspRegistersRequestMessage final
    : public UtpMessage<"UtpGetDspRegistersRequestMessage", 'R', 0x20, 'g', U8, Array<uint32_t, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getRegisterCount, 0)
  ZENT_UTP_GETTER(getRegisterAddress, 1)
};

// At most 187 registers fit into one response.
class UtpGetDspRegistersResponseMessage final
    : public UtpMessage<"UtpGetDspRegistersResponseMessage", 'R', 0x20, 'G', U8, Array<_reg_addr, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getRegisterCount, 0)
  ZENT_UTP_GETTER(getRegisters, 1)
};

} // namespace zent::utp
