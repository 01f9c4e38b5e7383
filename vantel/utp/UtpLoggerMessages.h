#pragma once

// The sensor's event log, type 'L' version 0x30: entries are read one response per entry,
// numbered from 1 to the total, and deleted all at once. Refusals come as the logger error
// message.

#include <cstdint>

#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Values of the sensor, passed on unchanged; the info code is held in 32 bits.
struct __support_level_enumeration {};
struct __log_level_enumeration {};
struct __log_info_code_enumeration {};

class UtpDeleteAllLogEntriesRequestMessage final
    : public UtpMessage<"UtpDeleteAllLogEntriesRequestMessage", 'L', 0x30, 'e'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpDeleteAllLogEntriesResponseMessage final
    : public UtpMessage<"UtpDeleteAllLogEntriesResponseMessage", 'L', 0x30, 'E'> {
public:
  using UtpMessage::UtpMessage;
};

// How many entries of which support level.
class UtpGetLogEntriesRequestMessage final
    : public UtpMessage<"UtpGetLogEntriesRequestMessage", 'L', 0x30, 'r', U16, Enum<__support_level_enumeration>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumberOfEntries, 0)
  ZENT_UTP_GETTER(getSupportLevelEnumeration, 1)
};

// One entry: both lengths come before the category and the text, neither of which ends in a
// zero byte.
class UtpGetLogEntriesResponseMessage final
    : public UtpMessage<"UtpGetLogEntriesResponseMessage", 'L', 0x30, 'R', U16, U16, U32, U32, U32,
                        Enum<__log_level_enumeration>, Enum<__support_level_enumeration>,
                        Value<TypedEnum<__log_info_code_enumeration, uint32_t>>, U16, U16, ExactBytes<8>,
                        ExactBytes<9>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getCurrentEntryNumber, 0)
  ZENT_UTP_GETTER(getTotalNumberOfEntries, 1)
  ZENT_UTP_GETTER(getMessageID, 2)
  ZENT_UTP_GETTER(getTimestamp, 3)
  ZENT_UTP_GETTER(getSensorStartCount, 4)
  ZENT_UTP_GETTER(getLogLevelEnumeration, 5)
  ZENT_UTP_GETTER(getSupportLevelEnumeration, 6)
  ZENT_UTP_GETTER(getLogInfoCodeEnumeration, 7)
  ZENT_UTP_GETTER(getCategoryLength, 8)
  ZENT_UTP_GETTER(getMessageLength, 9)
  ZENT_UTP_GETTER(getMessageCategory, 10)
  ZENT_UTP_GETTER(getMessageText, 11)
};

} // namespace zent::utp
