#pragma once

// Sensor status, type 'S' version 0x30: the status values that the sensor reports, and
// their reset.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Status codes defined by the sensor, passed on unchanged.
struct __sensor_status {};

// One reset status with a value that the sensor reports beside it, kept unread.
struct __attribute__((packed)) _sensorStatusNotification {
  uint8_t notification;
  TypedEnum<__sensor_status, unsigned char> sensorStatus;
};
static_assert(sizeof(_sensorStatusNotification) == 2);

class UtpGetSensorStatusRequestMessage final : public UtpMessage<"UtpGetSensorStatusRequestMessage", 'S', 0x30, 'g'> {
public:
  using UtpMessage::UtpMessage;
};

// The status values that the sensor reports (response), or those to reset, in ascending
// order (request).
template <ClassName Name, uint8_t Command>
class SensorStatusListLayout
    : public UtpMessage<Name, 'S', 0x30, Command, U8, Array<TypedEnum<__sensor_status, unsigned char>, 0>> {
public:
  using SensorStatusListLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumStatusBytes, 0)
  ZENT_UTP_GETTER(getStatusVal, 1)
};

class UtpGetSensorStatusResponseMessage final : public SensorStatusListLayout<"UtpGetSensorStatusResponseMessage", 'G'> {
public:
  using SensorStatusListLayout::SensorStatusListLayout;
};

class UtpResetSensorStatusRequestMessage final
    : public SensorStatusListLayout<"UtpResetSensorStatusRequestMessage", 'r'> {
public:
  using SensorStatusListLayout::SensorStatusListLayout;
};

class UtpResetSensorStatusResponseMessage final
    : public UtpMessage<"UtpResetSensorStatusResponseMessage", 'S', 0x30, 'R', U8,
                        Array<_sensorStatusNotification, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumStatusBytes, 0)
  ZENT_UTP_GETTER(getSensorStatusVal, 1)
};

} // namespace zent::utp
