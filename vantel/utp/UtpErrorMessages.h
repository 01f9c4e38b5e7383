#pragma once

// The error replies that have a class: a sensor that refuses a request of these families
// answers with the family's codes and '!'. Update errors (type 'W' version 0x10) also answer
// the requests of version 0x20.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Sub-command, error code, then details that the users show as text.
template <ClassName Name, uint8_t Type, uint8_t Version>
class ErrorReplyLayout : public UtpMessage<Name, Type, Version, '!', U8, U16, U16, Bytes<2>> {
public:
  using ErrorReplyLayout::UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getSubCommand, 0)
  ZENT_UTP_GETTER(getErrorCode, 1)
  ZENT_UTP_GETTER(getLength, 2)
  ZENT_UTP_GETTER(getDetails, 3)
};

class UtpUpdateErrorMessage final : public ErrorReplyLayout<"UtpUpdateErrorMessage", 'W', 0x10> {
public:
  using ErrorReplyLayout::ErrorReplyLayout;
};

// Error code 0xFF95 in answer to a log-entries request: the log holds no entries.
class UtpLoggerErrorMessage final : public ErrorReplyLayout<"UtpLoggerErrorMessage", 'L', 0x30> {
public:
  static constexpr uint16_t noLogEntries = 0xFF95;

  using ErrorReplyLayout::ErrorReplyLayout;
};

class UtpOperationTimeCounterErrorMessage final
    : public ErrorReplyLayout<"UtpOperationTimeCounterErrorMessage", 'T', 0x20> {
public:
  using ErrorReplyLayout::ErrorReplyLayout;
};

} // namespace zent::utp
