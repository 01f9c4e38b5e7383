#pragma once

// Configuration parameters, type 'K' version 0x10: one parameter addressed by group id and
// parameter id, its value as raw bytes behind its length.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

class UtpGetConfigFromRamRequestMessage final
    : public UtpMessage<"UtpGetConfigFromRamRequestMessage", 'K', 0x10, 'g', U16, U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
};

class UtpGetConfigFromRamResponseMessage final
    : public UtpMessage<"UtpGetConfigFromRamResponseMessage", 'K', 0x10, 'G', U16, U16, U16, Bytes<2>> {
public:
  using UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
  ZENT_UTP_GETTER(getLength, 2)
  ZENT_UTP_GETTER(getValue, 3)
};

} // namespace zent::utp
