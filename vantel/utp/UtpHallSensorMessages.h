#pragma once

// Hall sensor, type 'D' version 0x31: its status (a manual status in requests), switching it
// on and off, and its function.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

struct __hall_sensor_function {};

// Picture number and time stamp of the change, previous and new status.
class UtpSpontaneousHallSensorStatusMessage final
    : public UtpMessage<"UtpSpontaneousHallSensorStatusMessage", 'D', 0x31, '*', U32, U64, U8, U8> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getPicNumber, 0)
  ZENT_UTP_GETTER(getTimestamp, 1)
  ZENT_UTP_GETTER(getOldStatus, 2)
  ZENT_UTP_GETTER(getNewStatus, 3)
};

// The status to set, the status the sensor now has, or the status read.
template <ClassName Name, uint8_t Command>
class HallSensorStatusLayout : public UtpMessage<Name, 'D', 0x31, Command, U8> {
public:
  using HallSensorStatusLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getStatus, 0)
};

class UtpSetHallSensorStatusRequestMessage final
    : public HallSensorStatusLayout<"UtpSetHallSensorStatusRequestMessage", 's'> {
public:
  using HallSensorStatusLayout::HallSensorStatusLayout;
};

class UtpSetHallSensorStatusResponseMessage final
    : public HallSensorStatusLayout<"UtpSetHallSensorStatusResponseMessage", 'S'> {
public:
  using HallSensorStatusLayout::HallSensorStatusLayout;
};

class UtpGetHallSensorStatusResponseMessage final
    : public HallSensorStatusLayout<"UtpGetHallSensorStatusResponseMessage", 'G'> {
public:
  using HallSensorStatusLayout::HallSensorStatusLayout;
};

class UtpGetHallSensorStatusRequestMessage final
    : public UtpMessage<"UtpGetHallSensorStatusRequestMessage", 'D', 0x31, 'g'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpEnableHallSensorRequestMessage final : public UtpMessage<"UtpEnableHallSensorRequestMessage", 'D', 0x31, 'e'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpDisableHallSensorRequestMessage final
    : public UtpMessage<"UtpDisableHallSensorRequestMessage", 'D', 0x31, 'd'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetHallSensorFunctionRequestMessage final
    : public UtpMessage<"UtpGetHallSensorFunctionRequestMessage", 'D', 0x31, 'f'> {
public:
  using UtpMessage::UtpMessage;
};

// The function to set, the function the sensor now has, or the function read.
template <ClassName Name, uint8_t Command>
class HallSensorFunctionLayout : public UtpMessage<Name, 'D', 0x31, Command, Enum<__hall_sensor_function>> {
public:
  using HallSensorFunctionLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFunction, 0)
};

class UtpGetHallSensorFunctionResponseMessage final
    : public HallSensorFunctionLayout<"UtpGetHallSensorFunctionResponseMessage", 'F'> {
public:
  using HallSensorFunctionLayout::HallSensorFunctionLayout;
};

class UtpSetHallSensorFunctionRequestMessage final
    : public HallSensorFunctionLayout<"UtpSetHallSensorFunctionRequestMessage", 'h'> {
public:
  using HallSensorFunctionLayout::HallSensorFunctionLayout;
};

class UtpSetHallSensorFunctionResponseMessage final
    : public HallSensorFunctionLayout<"UtpSetHallSensorFunctionResponseMessage", 'H'> {
public:
  using HallSensorFunctionLayout::HallSensorFunctionLayout;
};

} // namespace zent::utp
