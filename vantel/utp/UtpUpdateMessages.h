#pragma once

// The sensor's own installation of an update, type 'W'. Version 0x10: the reply to the DSP
// reset. Version 0x20: the downloading update (install from a URL, retrieve its state,
// finalize) and the update history, one response per entry numbered from 1 to the total.
// Refusals come as the update error message of version 0x10.

#include <cstddef>
#include <cstdint>

#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// The state of an update: 0 none, 1 to 5 running or done, 11 to 15 failed or waiting, 21 to 25
// accepted, corrupted or finished, 32 unrecognised URL type, 255 invalid.
struct __update_status_enumeration {};
// 1 accepted, 2 unrecognised URL type, 3 no updates allowed.
struct __update_accept_enumeration {};

// Update ids and component versions: 32 characters, zero-padded when shorter, with no
// terminator when they fill the field.
inline constexpr std::size_t updateTextLength = 32;
using UpdateText = FixedArray<char, updateTextLength>;

class UtpUpdateResetDspResponseMessage final : public UtpMessage<"UtpUpdateResetDspResponseMessage", 'W', 0x10, 'R'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpUpdateRetrieveUpdateStateRequestMessage final
    : public UtpMessage<"UtpUpdateRetrieveUpdateStateRequestMessage", 'W', 0x20, 's'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpUpdateRetrieveUpdateStateResponseMessage final
    : public UtpMessage<"UtpUpdateRetrieveUpdateStateResponseMessage", 'W', 0x20, 'S', UpdateText, U32,
                        Enum<__update_status_enumeration>, U16, Bytes<3>> {
public:
  using UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getUpdateID, 0)
  ZENT_UTP_GETTER(getUpdateTimestamp, 1)
  ZENT_UTP_GETTER(getUpdateStatusEnumeration, 2)
  ZENT_UTP_GETTER(getLength, 3)
  ZENT_UTP_GETTER(getUpdateDetails, 4)
};

class UtpUpdateFinalizeUpdateRequestMessage final
    : public UtpMessage<"UtpUpdateFinalizeUpdateRequestMessage", 'W', 0x20, 'f', UpdateText> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUpdateID, 0)
};

class UtpUpdateFinalizeUpdateResponseMessage final
    : public UtpMessage<"UtpUpdateFinalizeUpdateResponseMessage", 'W', 0x20, 'F', Enum<__update_status_enumeration>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUpdateStatusEnumeration, 0)
};

// The time stamp counts seconds since 1970; the URL has no terminator.
class UtpUpdateInstallUpdateRequestMessage final
    : public UtpMessage<"UtpUpdateInstallUpdateRequestMessage", 'W', 0x20, 'i', UpdateText, U32, U16, Bytes<2>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUpdateID, 0)
  ZENT_UTP_GETTER(getUpdateTimestamp, 1)
  ZENT_UTP_GETTER(getUrlLength, 2)
  ZENT_UTP_GETTER(getUpdateURL, 3)
};

class UtpUpdateInstallUpdateResponseMessage final
    : public UtpMessage<"UtpUpdateInstallUpdateResponseMessage", 'W', 0x20, 'I', Enum<__update_accept_enumeration>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUpdateAcceptEnumeration, 0)
};

class UtpUpdateGetUpdateHistoryRequestMessage final
    : public UtpMessage<"UtpUpdateGetUpdateHistoryRequestMessage", 'W', 0x20, 'g', U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumberOfHistoryEntries, 0)
};

// One history entry: id, time stamp and status, then for application, FPGA 1, FPGA 2 and
// configuration whether it was updated (1) and its version, then URL and details.
class UtpUpdateGetUpdateHistoryResponseMessage final
    : public UtpMessage<"UtpUpdateGetUpdateHistoryResponseMessage", 'W', 0x20, 'G', U16, U16, UpdateText, U32,
                        Enum<__update_status_enumeration>, Enum<__bool_flag>, UpdateText, Enum<__bool_flag>,
                        UpdateText, Enum<__bool_flag>, UpdateText, Enum<__bool_flag>, UpdateText, U16, U16,
                        ExactBytes<13>, ExactBytes<14>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getCurrentEntryNumber, 0)
  ZENT_UTP_GETTER(getTotalNumberOfEntries, 1)
  ZENT_UTP_GETTER(getUpdateID, 2)
  ZENT_UTP_GETTER(getUpdateTimestamp, 3)
  ZENT_UTP_GETTER(getUpdateStatusEnumeration, 4)
  ZENT_UTP_GETTER(getComponentApplicationVersionUpdated, 5)
  ZENT_UTP_GETTER(getComponentApplicationVersion, 6)
  ZENT_UTP_GETTER(getComponentFpga1VersionUpdated, 7)
  ZENT_UTP_GETTER(getComponentFpga1Version, 8)
  ZENT_UTP_GETTER(getComponentFpga2VersionUpdated, 9)
  ZENT_UTP_GETTER(getComponentFpga2Version, 10)
  ZENT_UTP_GETTER(getComponentConfigurationVersionUpdated, 11)
  ZENT_UTP_GETTER(getComponentConfigurationVersion, 12)
  ZENT_UTP_GETTER(getUrlLength, 13)
  ZENT_UTP_GETTER(getDetailLength, 14)
  ZENT_UTP_GETTER(getUpdateURL, 15)
  ZENT_UTP_GETTER(getUpdateDetails, 16)
};

} // namespace zent::utp
