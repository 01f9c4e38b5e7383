#pragma once

// Debug data sources, type 'Y' version 0x21: the list of the sensor's sources (one response
// per source, numbered from 1), their selection, and the data that the sensor streams for each
// picture in parts numbered from 1.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Which source the sensor streams. Readers take only 1 as enabled; the flags pass unread.
struct __attribute__((packed)) _selector {
  uint32_t sourceId;
  uint8_t enabled;
  uint32_t notificationFlags;
};
static_assert(sizeof(_selector) == 9);

class UtpDataSourceListRequestMessage final : public UtpMessage<"UtpDataSourceListRequestMessage", 'Y', 0x21, 'l'> {
public:
  using UtpMessage::UtpMessage;
};

// The source with this index of total; the name has no terminator.
class UtpDataSourceListResponseMessage final
    : public UtpMessage<"UtpDataSourceListResponseMessage", 'Y', 0x21, 'L', U8, U8, U32, U32, U8, Bytes<4>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getIndex, 0)
  ZENT_UTP_GETTER(getTotal, 1)
  ZENT_UTP_GETTER(getId, 2)
  ZENT_UTP_GETTER(getMaxSize, 3)
  ZENT_UTP_GETTER(getNameLen, 4)
  ZENT_UTP_GETTER(getName, 5)
};

// The selections asked for (request) or held by the sensor afterwards (response).
template <ClassName Name, uint8_t Command>
class SelectDataSourcesLayout : public UtpMessage<Name, 'Y', 0x21, Command, U8, Array<_selector, 0>> {
public:
  using SelectDataSourcesLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getSelectorCount, 0)
  ZENT_UTP_GETTER(getSelectors, 1)
};

class UtpSelectDataSourcesRequestMessage final
    : public SelectDataSourcesLayout<"UtpSelectDataSourcesRequestMessage", 's'> {
public:
  using SelectDataSourcesLayout::SelectDataSourcesLayout;
};

class UtpSelectDataSourcesResponseMessage final
    : public SelectDataSourcesLayout<"UtpSelectDataSourcesResponseMessage", 'S'> {
public:
  using SelectDataSourcesLayout::SelectDataSourcesLayout;
};

// Part index of total of one picture's debug data. The receiver places part i at
// (i - 1) * maxPartLength, so every part but the last carries exactly that many bytes.
class UtpSensorDataTransferMessage final
    : public UtpMessage<"UtpSensorDataTransferMessage", 'Y', 0x21, '*', U8, U8, U32, U64, U16, Bytes<4>> {
public:
  static constexpr uint16_t maxPartLength = 1024;

  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getIndex, 0)
  ZENT_UTP_GETTER(getTotal, 1)
  ZENT_UTP_GETTER(getPicNumber, 2)
  ZENT_UTP_GETTER(getTimestamp, 3)
  ZENT_UTP_GETTER(getDataLen, 4)
  ZENT_UTP_GETTER(getData, 5)
};

} // namespace zent::utp
