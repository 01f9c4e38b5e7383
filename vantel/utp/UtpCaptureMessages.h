#pragma once

// Broadcast and capture, type 'c' version 0x10: the address scan's broadcast, and the claim
// of a sensor by an application named by a text without terminator.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

class UtpBroadcastRequestMessage final : public UtpMessage<"UtpBroadcastRequestMessage", 'c', 0x10, 'b'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpGetCaptureRequestMessage final : public UtpMessage<"UtpGetCaptureRequestMessage", 'c', 0x10, 'g'> {
public:
  using UtpMessage::UtpMessage;
};

// The application that holds the sensor (response) or claims it (request).
template <ClassName Name, uint8_t Command>
class AppNameLayout : public UtpMessage<Name, 'c', 0x10, Command, U16, Bytes<0>> {
public:
  using AppNameLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getAppNameLength, 0)
  ZENT_UTP_GETTER(getAppName, 1)
};

class UtpGetCaptureResponseMessage final : public AppNameLayout<"UtpGetCaptureResponseMessage", 'G'> {
public:
  using AppNameLayout::AppNameLayout;
};

class UtpSetCaptureRequestMessage final : public AppNameLayout<"UtpSetCaptureRequestMessage", 's'> {
public:
  using AppNameLayout::AppNameLayout;
};

class UtpReleaseCaptureRequestMessage final : public UtpMessage<"UtpReleaseCaptureRequestMessage", 'c', 0x10, 'r'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
