#pragma once

// The older device-information request, type 'I' version 0x50: one item of information that
// two selectors name, answered as a counted text without terminator.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::lumo600 {

class UtpGetDeviceInformationRequestMessage final
    : public utp::UtpMessage<"UtpGetDeviceInformationRequestMessage", 'I', 0x50, 'g', utp::U16, utp::U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFirstSelector, 0)
  ZENT_UTP_GETTER(getSecondSelector, 1)
};

// Echoes both selectors before the text.
class UtpGetDeviceInformationResponseMessage final
    : public utp::UtpMessage<"UtpGetDeviceInformationResponseMessage", 'I', 0x50, 'G', utp::U16, utp::U16, utp::U16,
                             utp::Bytes<2>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFirstSelector, 0)
  ZENT_UTP_GETTER(getSecondSelector, 1)
  ZENT_UTP_GETTER(getInfoLength, 2)
  // The text from payload byte 6 on: as many bytes as its length announces, the payload
  // holds and capacity allows.
  ZENT_UTP_GETTER(getInfo, 3)
};

} // namespace zent::lumo600
