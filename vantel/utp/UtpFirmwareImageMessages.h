#pragma once

// Firmware images in the sensor, type 'M' version 0x30: read, write, erase and switch, by
// firmware type and byte offset. The message count is the caller's, and the reply repeats it.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Codes of the sensor, carried unread.
struct __firmware_type {};
struct __backup_type {};

using FirmwareType = TypedEnum<__firmware_type, unsigned char>;

// Message count, firmware type, backup, byte offset and number of bytes, then Data.
template <ClassName Name, uint8_t Command, typename... Data>
class ReadFirmwareLayout : public UtpMessage<Name, 'M', 0x30, Command, U16, Enum<__firmware_type>,
                                             Enum<__backup_type>, U32, U16, Data...> {
public:
  using ReadFirmwareLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getMessageCount, 0)
  ZENT_UTP_GETTER(getFirmwareType, 1)
  ZENT_UTP_GETTER(getBackup, 2)
  ZENT_UTP_GETTER(getByteOffset, 3)
  ZENT_UTP_GETTER(getNumberOfBytes, 4)
};

class UtpReadFirmwareRequestMessage final : public ReadFirmwareLayout<"UtpReadFirmwareRequestMessage", 'r'> {
public:
  using ReadFirmwareLayout::ReadFirmwareLayout;
};

class UtpReadFirmwareResponseMessage final
    : public ReadFirmwareLayout<"UtpReadFirmwareResponseMessage", 'R', Bytes<4>> {
public:
  using ReadFirmwareLayout::ReadFirmwareLayout;
  ZENT_UTP_GETTER(getBytes, 5)
};

// As reading, without the backup field: the request carries the data, the response only
// repeats the fields before it.
template <ClassName Name, uint8_t Command, typename... Data>
class WriteFirmwareLayout
    : public UtpMessage<Name, 'M', 0x30, Command, U16, Enum<__firmware_type>, U32, U16, Data...> {
public:
  using WriteFirmwareLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getMessageCount, 0)
  ZENT_UTP_GETTER(getFirmwareType, 1)
  ZENT_UTP_GETTER(getByteOffset, 2)
  ZENT_UTP_GETTER(getNumberOfBytes, 3)
};

class UtpWriteFirmwareRequestMessage final
    : public WriteFirmwareLayout<"UtpWriteFirmwareRequestMessage", 'w', Bytes<3>> {
public:
  using WriteFirmwareLayout::WriteFirmwareLayout;
  ZENT_UTP_GETTER(getBytes, 4)
};

class UtpWriteFirmwareResponseMessage final : public WriteFirmwareLayout<"UtpWriteFirmwareResponseMessage", 'W'> {
public:
  using WriteFirmwareLayout::WriteFirmwareLayout;
};

template <ClassName Name, uint8_t Command>
class EraseFirmwareLayout : public UtpMessage<Name, 'M', 0x30, Command, Enum<__firmware_type>> {
public:
  using EraseFirmwareLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFirmwareType, 0)
};

class UtpEraseFirmwareRequestMessage final : public EraseFirmwareLayout<"UtpEraseFirmwareRequestMessage", 'e'> {
public:
  using EraseFirmwareLayout::EraseFirmwareLayout;
};

class UtpEraseFirmwareResponseMessage final : public EraseFirmwareLayout<"UtpEraseFirmwareResponseMessage", 'E'> {
public:
  using EraseFirmwareLayout::EraseFirmwareLayout;
};

// The images to boot from, under the sensor's UID; the reply repeats the request.
template <ClassName Name, uint8_t Command>
class SwitchFirmwareLayout : public UtpMessage<Name, 'M', 0x30, Command, U64, U8, Array<FirmwareType, 1>> {
public:
  using SwitchFirmwareLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUID, 0)
  ZENT_UTP_GETTER(getFirmwareFlagsCount, 1)
  ZENT_UTP_GETTER(getFirmwareType, 2)
};

class UtpSwitchFirmwareRequestMessage final : public SwitchFirmwareLayout<"UtpSwitchFirmwareRequestMessage", 's'> {
public:
  using SwitchFirmwareLayout::SwitchFirmwareLayout;
};

class UtpSwitchFirmwareResponseMessage final : public SwitchFirmwareLayout<"UtpSwitchFirmwareResponseMessage", 'S'> {
public:
  using SwitchFirmwareLayout::SwitchFirmwareLayout;
};

} // namespace zent::utp
