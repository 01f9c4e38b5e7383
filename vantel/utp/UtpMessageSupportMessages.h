#pragma once

// Message support, type 'u' version 0x10: whether the sensor supports one message, given by
// type, version and command, and the list of all messages that it supports.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// One supported message; copied whole.
struct __attribute__((packed)) _messageTypeDef {
  uint8_t type;
  uint8_t version;
  uint8_t command;
};
static_assert(sizeof(_messageTypeDef) == 3);

class UtpCheckMessageSupportRequestMessage final
    : public UtpMessage<"UtpCheckMessageSupportRequestMessage", 'u', 0x10, 's', U8, U8, U8> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getCommandChar, 0)
  ZENT_UTP_GETTER(getVersionByte, 1)
  ZENT_UTP_GETTER(getSubCommandChar, 2)
};

class UtpCheckMessageSupportResponseMessage final
    : public UtpMessage<"UtpCheckMessageSupportResponseMessage", 'u', 0x10, 'S', U8, U8, U8, Enum<__bool_flag>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getCommandChar, 0)
  ZENT_UTP_GETTER(getVersionByte, 1)
  ZENT_UTP_GETTER(getSubCommandChar, 2)
  ZENT_UTP_GETTER(getSupplyFlag, 3)
};

class UtpListSupportedMessagesRequestMessage final
    : public UtpMessage<"UtpListSupportedMessagesRequestMessage", 'u', 0x10, 'l'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpListSupportedMessagesReplyMessage final
    : public UtpMessage<"UtpListSupportedMessagesReplyMessage", 'u', 0x10, 'L', U8, Array<_messageTypeDef, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumTypes, 0)
  ZENT_UTP_GETTER(getMessageTypes, 1)
};

} // namespace zent::utp
