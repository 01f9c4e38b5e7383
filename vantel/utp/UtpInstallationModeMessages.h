#pragma once

// Installation mode, test-ride mode and single pictures, type 'Y' version 0x20. The sensor
// acknowledges the mode requests with replies that have no class ('E', 'L', 'M').

#include <cstdint>

#include "vantel/utp/UtpDeviceRecords.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// The pictures asked for, as a letter: upper case for 16-bit pixels, lower case for 8-bit
// ones; 'F' full picture, 'D' distance, 'A' amplitude.
struct __inst_mode {};

class UtpSinglePictureRequestMessage final : public UtpMessage<"UtpSinglePictureRequestMessage", 'Y', 0x20, 's'> {
public:
  using UtpMessage::UtpMessage;
};

// One half of the picture; the sensor sends the distance half first.
class UtpSinglePictureResponseMessage final
    : public SubPictureHeaderLayout<"UtpSinglePictureResponseMessage", 'Y', 0x20, 'S',
                                    FixedArray<px_val, pixelsPerSubPicture>> {
public:
  using SubPictureHeaderLayout::SubPictureHeaderLayout;
  ZENT_UTP_GETTER(getPixels, 5)
};

// Kind, picture limit, time limit, then the registers whose values ride on the pictures.
// getType names the kind; the message's own type letter stays reachable beside it.
class UtpEnableInstallationModeRequestMessage final
    : public UtpMessage<"UtpEnableInstallationModeRequestMessage", 'Y', 0x20, 'e', Enum<__inst_mode>, U32, U32, U8,
                        Array<uint16_t, 3>> {
public:
  using UtpMessage::UtpMessage;
  using Utp20Message::getType;
  ZENT_UTP_GETTER(getType, 0)
  ZENT_UTP_GETTER(getPicLimit, 1)
  ZENT_UTP_GETTER(getTimeLimit, 2)
  ZENT_UTP_GETTER(getRegCount, 3)
  ZENT_UTP_GETTER(getRegNos, 4)
};

class UtpDisableInstallationModeRequestMessage final
    : public UtpMessage<"UtpDisableInstallationModeRequestMessage", 'Y', 0x20, 'd'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpEnableTestrideModeRequestMessage final
    : public UtpMessage<"UtpEnableTestrideModeRequestMessage", 'Y', 0x20, 'l'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpDisableTestrideModeRequestMessage final
    : public UtpMessage<"UtpDisableTestrideModeRequestMessage", 'Y', 0x20, 'm'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
