#pragma once

// The sensor's memory by absolute address, type 'M' version 0x20. Erase and write are
// acknowledged by replies without a class ('E', and 'W' or 'V').

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Erases the flash sector that begins at the address.
class UtpEraseMemoryRequestMessage final : public UtpMessage<"UtpEraseMemoryRequestMessage", 'M', 0x20, 'e', U32> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getStartAddress, 0)
};

class UtpReadMemoryRequestMessage final
    : public UtpMessage<"UtpReadMemoryRequestMessage", 'M', 0x20, 'r', U32, U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getStartAddress, 0)
  ZENT_UTP_GETTER(getNumberOfBytes, 1)
};

// Start address and the bytes stored from there.
template <ClassName Name, uint8_t Command>
class MemoryBlockLayout : public UtpMessage<Name, 'M', 0x20, Command, U32, U16, Bytes<1>> {
public:
  using MemoryBlockLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getStartAddress, 0)
  ZENT_UTP_GETTER(getNumberOfBytes, 1)
  ZENT_UTP_GETTER(getMemoryBytes, 2)
};

class UtpWriteMemoryRequestMessage final : public MemoryBlockLayout<"UtpWriteMemoryRequestMessage", 'w'> {
public:
  using MemoryBlockLayout::MemoryBlockLayout;
};

class UtpReadMemoryResponseMessage final : public MemoryBlockLayout<"UtpReadMemoryResponseMessage", 'R'> {
public:
  using MemoryBlockLayout::MemoryBlockLayout;
};

} // namespace zent::utp
