#pragma once

// Configuration parameters, type 'K'. Version 0x10: one parameter addressed by group id and
// parameter id, or one list, per message; the configuration memory commands; the lock of
// the immanent (factory) data. Version 0x12: one request names a group, and the sensor
// answers with one response per parameter of it. Values, names and puzzles travel as raw
// bytes behind their length. The acknowledgements of the memory and lock commands have no
// class.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// One parameter named by group id and parameter id.
template <ClassName Name, uint8_t Command>
class ParameterAddressLayout : public UtpMessage<Name, 'K', 0x10, Command, U16, U16> {
public:
  using ParameterAddressLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
};

// One group named by its id.
template <ClassName Name, uint8_t Version, uint8_t Command>
class GroupAddressLayout : public UtpMessage<Name, 'K', Version, Command, U16> {
public:
  using GroupAddressLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
};

// A parameter's value: written by the request 's', read back by the response 'G'.
template <ClassName Name, uint8_t Command>
class ParameterValueLayout : public UtpMessage<Name, 'K', 0x10, Command, U16, U16, U16, Bytes<2>> {
public:
  using ParameterValueLayout::UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
  ZENT_UTP_GETTER(getLength, 2)
  ZENT_UTP_GETTER(getValue, 3)
};

class UtpGetParamNameRequestMessage final : public ParameterAddressLayout<"UtpGetParamNameRequestMessage", 'm'> {
public:
  using ParameterAddressLayout::ParameterAddressLayout;
};

// The name carries no terminator.
class UtpGetParamNameResponseMessage final
    : public UtpMessage<"UtpGetParamNameResponseMessage", 'K', 0x10, 'M', U16, U16, U16, Bytes<2>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
  ZENT_UTP_GETTER(getNameLength, 2)
  ZENT_UTP_GETTER(getName, 3)
};

class UtpDescribeParameterRequestMessage final
    : public ParameterAddressLayout<"UtpDescribeParameterRequestMessage", 'd'> {
public:
  using ParameterAddressLayout::ParameterAddressLayout;
};

// Data type, array size, total size in bytes, the signed limits and default, the update type
// (0 for immanent data), then the default of an array parameter as raw bytes.
class UtpDescribeParameterResponseMessage final
    : public UtpMessage<"UtpDescribeParameterResponseMessage", 'K', 0x10, 'D', U16, U16, U16, U16, U16, S32, S32,
                        S32, U8, U16, Bytes<9>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
  ZENT_UTP_GETTER(getDataType, 2)
  ZENT_UTP_GETTER(getArraySize, 3)
  ZENT_UTP_GETTER(getTotalSize, 4)
  ZENT_UTP_GETTER(getMinValue, 5)
  ZENT_UTP_GETTER(getMaxValue, 6)
  ZENT_UTP_GETTER(getDefaultValue, 7)
  ZENT_UTP_GETTER(getUpdateType, 8)
  ZENT_UTP_GETTER(getArrayDefaultValueLength, 9)
  ZENT_UTP_GETTER(getArrayDefaultValue, 10)
};

class UtpGetGroupNameRequestMessage final : public GroupAddressLayout<"UtpGetGroupNameRequestMessage", 0x10, 'n'> {
public:
  using GroupAddressLayout::GroupAddressLayout;
};

class UtpGetGroupNameResponseMessage final
    : public UtpMessage<"UtpGetGroupNameResponseMessage", 'K', 0x10, 'N', U16, U16, Bytes<1>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getNameLength, 1)
  ZENT_UTP_GETTER(getName, 2)
};

class UtpSetConfigToRamRequestMessage final : public ParameterValueLayout<"UtpSetConfigToRamRequestMessage", 's'> {
public:
  using ParameterValueLayout::ParameterValueLayout;
};

// Echoes group id, parameter id and the length written. A refused value comes back as '!'.
class UtpSetConfigToRamResponseMessage final
    : public UtpMessage<"UtpSetConfigToRamResponseMessage", 'K', 0x10, 'S', U16, U16, U16> {
public:
  using UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamId, 1)
  ZENT_UTP_GETTER(getLength, 2)
};

class UtpGetConfigFromRamRequestMessage final
    : public ParameterAddressLayout<"UtpGetConfigFromRamRequestMessage", 'g'> {
public:
  using ParameterAddressLayout::ParameterAddressLayout;
};

class UtpGetConfigFromRamResponseMessage final
    : public ParameterValueLayout<"UtpGetConfigFromRamResponseMessage", 'G'> {
public:
  using ParameterValueLayout::ParameterValueLayout;
};

// Acknowledged by 'J'.
class UtpLockImmanentDataRequestMessage final
    : public UtpMessage<"UtpLockImmanentDataRequestMessage", 'K', 0x10, 'j'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpUnlockImmanentDataKeyPuzzleRequestMessage final
    : public UtpMessage<"UtpUnlockImmanentDataKeyPuzzleRequestMessage", 'K', 0x10, 'k'> {
public:
  using UtpMessage::UtpMessage;
};

// The challenge; the key that answers it has its length.
class UtpUnlockImmanentDataKeyPuzzleResponseMessage final
    : public UtpMessage<"UtpUnlockImmanentDataKeyPuzzleResponseMessage", 'K', 0x10, 'K', U16, Bytes<0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getPuzzleLen, 0)
  ZENT_UTP_GETTER(getPuzzle, 1)
};

// Acknowledged by 'I'.
class UtpUnlockImmanentDataRequestMessage final
    : public UtpMessage<"UtpUnlockImmanentDataRequestMessage", 'K', 0x10, 'i', U16, Bytes<0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getKeyLen, 0)
  ZENT_UTP_GETTER(getKey, 1)
};

// Makes the RAM configuration the active one; acknowledged by 'A'.
class UtpActivateRamConfigRequestMessage final
    : public UtpMessage<"UtpActivateRamConfigRequestMessage", 'K', 0x10, 'a'> {
public:
  using UtpMessage::UtpMessage;
};

// Acknowledged by 'R'.
class UtpConfigFromFlashToRamRequestMessage final
    : public UtpMessage<"UtpConfigFromFlashToRamRequestMessage", 'K', 0x10, 'r'> {
public:
  using UtpMessage::UtpMessage;
};

// Acknowledged by 'W', or by an empty '!' when the flash could not be written.
class UtpConfigFromRamToFlashRequestMessage final
    : public UtpMessage<"UtpConfigFromRamToFlashRequestMessage", 'K', 0x10, 'w'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetConfigGroupsRequestMessage final
    : public UtpMessage<"UtpGetConfigGroupsRequestMessage", 'K', 0x10, 'o'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetConfigGroupsResponseMessage final
    : public UtpMessage<"UtpGetConfigGroupsResponseMessage", 'K', 0x10, 'O', U16, Array<uint16_t, 0>> {
public:
  using UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getLength, 0)
  ZENT_UTP_GETTER(getGroupIds, 1)
};

class UtpGetConfigGroupParamsRequestMessage final
    : public GroupAddressLayout<"UtpGetConfigGroupParamsRequestMessage", 0x10, 'p'> {
public:
  using GroupAddressLayout::GroupAddressLayout;
};

class UtpGetConfigGroupParamsResponseMessage final
    : public UtpMessage<"UtpGetConfigGroupParamsResponseMessage", 'K', 0x10, 'P', U16, U16, Array<uint16_t, 1>> {
public:
  using UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getLength, 1)
  ZENT_UTP_GETTER(getParamIds, 2)
};

class UtpDescribeGroupParametersRequestMessage final
    : public GroupAddressLayout<"UtpDescribeGroupParametersRequestMessage", 0x12, 'd'> {
public:
  using GroupAddressLayout::GroupAddressLayout;
};

// The head of one part of a group reply: parts are numbered from 1 to their count, and the
// one whose number equals the count ends the reply. Each part carries one parameter.
template <ClassName Name, uint8_t Command, typename... Rest>
class GroupPartLayout : public UtpMessage<Name, 'K', 0x12, Command, U16, U16, U16, U16, Rest...> {
public:
  using GroupPartLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getParamNo, 1)
  ZENT_UTP_GETTER(getParamCount, 2)
  ZENT_UTP_GETTER(getParamId, 3)
};

// One parameter's description as in 'K' 0x10 'D', except that the data type is a single
// byte here.
class UtpDescribeGroupParametersResponseMessage final
    : public GroupPartLayout<"UtpDescribeGroupParametersResponseMessage", 'D', U8, U16, U16, S32, S32, S32, U8, U16,
                             Bytes<11>> {
public:
  using GroupPartLayout::GroupPartLayout;
  ZENT_UTP_GETTER(getDataType, 4)
  ZENT_UTP_GETTER(getArraySize, 5)
  ZENT_UTP_GETTER(getTotalSize, 6)
  ZENT_UTP_GETTER(getMinValue, 7)
  ZENT_UTP_GETTER(getMaxValue, 8)
  ZENT_UTP_GETTER(getDefaultValue, 9)
  ZENT_UTP_GETTER(getUpdateType, 10)
  ZENT_UTP_GETTER(getArrayDefaultValueLength, 11)
  ZENT_UTP_GETTER(getArrayDefaultValue, 12)
};

// The two flags (1 on) ask for string values cut to their text and for no value bytes where
// a parameter holds its default.
class UtpGetGroupConfigFromRamRequestMessage final
    : public UtpMessage<"UtpGetGroupConfigFromRamRequestMessage", 'K', 0x12, 'g', U16, U8, U8> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getGroupId, 0)
  ZENT_UTP_GETTER(getTruncateStrings, 1)
  ZENT_UTP_GETTER(getSendEmptyValueIfDefault, 2)
};

// The parameter's defined length, then the value bytes that this part carries.
class UtpGetGroupConfigFromRamResponseMessage final
    : public GroupPartLayout<"UtpGetGroupConfigFromRamResponseMessage", 'G', U16, U16, Bytes<5>> {
public:
  using GroupPartLayout::GroupPartLayout;
  ZENT_UTP_GETTER(getParamLength, 4)
  ZENT_UTP_GETTER(getValueLength, 5)
  ZENT_UTP_GETTER(getValue, 6)
};

} // namespace zent::utp
