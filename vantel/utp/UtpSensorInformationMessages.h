#pragma once

// Sensor information, type 'I' version 0x60: the status LED's work mode, the revision code
// and the firmware features. LED modes and features are the sensor's codes, passed on
// unchanged.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

struct __status_led_work_mode {};
struct __firmware_feature_type {};

// The mode to set (request), the mode now in force (responses).
template <ClassName Name, uint8_t Command>
class StatusLedModeLayout : public UtpMessage<Name, 'I', 0x60, Command, Enum<__status_led_work_mode>> {
public:
  using StatusLedModeLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getMode, 0)
};

class UtpSetStatusLedModeRequestMessage final : public StatusLedModeLayout<"UtpSetStatusLedModeRequestMessage", 's'> {
public:
  using StatusLedModeLayout::StatusLedModeLayout;
};

class UtpSetStatusLedModeResponseMessage final
    : public StatusLedModeLayout<"UtpSetStatusLedModeResponseMessage", 'S'> {
public:
  using StatusLedModeLayout::StatusLedModeLayout;
};

class UtpGetStatusLedModeRequestMessage final
    : public UtpMessage<"UtpGetStatusLedModeRequestMessage", 'I', 0x60, 'g'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetStatusLedModeResponseMessage final
    : public StatusLedModeLayout<"UtpGetStatusLedModeResponseMessage", 'G'> {
public:
  using StatusLedModeLayout::StatusLedModeLayout;
};

class UtpGetSensorRevisionRequestMessage final
    : public UtpMessage<"UtpGetSensorRevisionRequestMessage", 'I', 0x60, 'v'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetSensorRevisionResponseMessage final
    : public UtpMessage<"UtpGetSensorRevisionResponseMessage", 'I', 0x60, 'V', U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getRevision, 0)
};

class UtpGetFirmwareFeaturesRequestMessage final
    : public UtpMessage<"UtpGetFirmwareFeaturesRequestMessage", 'I', 0x60, 'f'> {
public:
  using UtpMessage::UtpMessage;
};

// The number of features, then one byte per feature.
class UtpGetFirmwareFeaturesResponseMessage final
    : public UtpMessage<"UtpGetFirmwareFeaturesResponseMessage", 'I', 0x60, 'F', U16,
                        Array<TypedEnum<__firmware_feature_type, unsigned char>, 0>> {
public:
  using UtpMessage::UtpMessage;
  using DynamicBuffer::getLength;
  ZENT_UTP_GETTER(getLength, 0)
  ZENT_UTP_GETTER(getFirmwareFeaturesArray, 1)
};

} // namespace zent::utp
