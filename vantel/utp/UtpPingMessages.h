#pragma once

// Ping, type 'p' version 0x10: bytes echoed by the sensor, or a ping of a neighbour address
// that the sensor runs and reports.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// The ping bytes behind their number; the response echoes the request's.
template <ClassName Name, uint8_t Command>
class PingEchoLayout : public UtpMessage<Name, 'p', 0x10, Command, U16, Bytes<0>> {
public:
  using PingEchoLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getPingLength, 0)
  ZENT_UTP_GETTER(getPingData, 1)
};

class UtpPingRequestMessage final : public PingEchoLayout<"UtpPingRequestMessage", 'p'> {
public:
  using PingEchoLayout::PingEchoLayout;
};

class UtpPingResponseMessage final : public PingEchoLayout<"UtpPingResponseMessage", 'P'> {
public:
  using PingEchoLayout::PingEchoLayout;
};

// Neighbour address, bytes per ping, number of pings, wait per answer in ms.
class UtpPingNeighbourRequestMessage final
    : public UtpMessage<"UtpPingNeighbourRequestMessage", 'p', 0x10, 'n', U8, U16, U16, U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUtpAddress, 0)
  ZENT_UTP_GETTER(getPingLength, 1)
  ZENT_UTP_GETTER(getRepetitions, 2)
  ZENT_UTP_GETTER(getTimeoutMs, 3)
};

// The request's first three fields echoed, then the answered pings and their average time.
class UtpPingNeighbourResponseMessage final
    : public UtpMessage<"UtpPingNeighbourResponseMessage", 'p', 0x10, 'N', U8, U16, U16, U16, U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getUtpAddress, 0)
  ZENT_UTP_GETTER(getPingLength, 1)
  ZENT_UTP_GETTER(getRepetitions, 2)
  ZENT_UTP_GETTER(getSuccessCount, 3)
  ZENT_UTP_GETTER(getAvgTimeMs, 4)
};

} // namespace zent::utp
