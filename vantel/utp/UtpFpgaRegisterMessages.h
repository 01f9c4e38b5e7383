/*
 * Reads and writes FPGA registers in counted lists. A read request sends bare 16-bit numbers,
 * while the other three messages share one layout of number and value pairs and differ only in
 * name and command letter.
 */
#pragma once

// FPGA registers, type 'F' version 0x20: registers read by number, and written and echoed
// as number and value.

#include <cstdint>

#include "vantel/utp/UtpDeviceRecords.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

class UtpGetRegistersRequestMessage final
    : public UtpMessage<"UtpGetRegistersRequestMessage", 'F', 0x20, 'g', U8, Array<uint16_t, 0>> {
public:
  using UtpMessage::UtpMessage;
  // With 16-bit elements, getRegNos(0, value) fetches one number; copying the list takes a
  // uint16_t pointer and a capacity.
  ZENT_UTP_GETTER(getRegCount, 0)
  ZENT_UTP_GETTER(getRegNos, 1)
};

// Three registers take 1 + 3 * 4 = 13 bytes.
template <ClassName Name, uint8_t Command>
class RegisterListLayout : public UtpMessage<Name, 'F', 0x20, Command, U8, Array<_reg, 0>> {
public:
  using RegisterListLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getRegCount, 0)
  ZENT_UTP_GETTER(getRegisters, 1)
};

class UtpGetRegistersResponseMessage final : public RegisterListLayout<"UtpGetRegistersResponseMessage", 'G'> {
public:
  using RegisterListLayout::RegisterListLayout;
};

class UtpSetRegistersRequestMessage final : public RegisterListLayout<"UtpSetRegistersRequestMessage", 's'> {
public:
  using RegisterListLayout::RegisterListLayout;
};

class UtpSetRegistersResponseMessage final : public RegisterListLayout<"UtpSetRegistersResponseMessage", 'S'> {
public:
  using RegisterListLayout::RegisterListLayout;
};

} // namespace zent::utp
