#pragma once

// Working mode and counting start and stop, type 'U' version 0x20, and the sensor's notice
// that its working mode has changed.

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// The sensor's working mode as a letter: 'C' while it is configured or updated, 'N' in
// normal operation; other letters are passed on unchanged.
struct __working_mode {};

class UtpGetWorkingModeRequestMessage final : public UtpMessage<"UtpGetWorkingModeRequestMessage", 'U', 0x20, 'g'> {
public:
  using UtpMessage::UtpMessage;
};

// getType names the mode field; the message's own type letter stays reachable beside it.
template <ClassName Name, uint8_t Command>
class WorkingModeLayout : public UtpMessage<Name, 'U', 0x20, Command, Enum<__working_mode>> {
public:
  using WorkingModeLayout::UtpMessage::UtpMessage;
  using Utp20Message::getType;
  ZENT_UTP_GETTER(getType, 0)
};

class UtpGetWorkingModeResponseMessage final : public WorkingModeLayout<"UtpGetWorkingModeResponseMessage", 'G'> {
public:
  using WorkingModeLayout::WorkingModeLayout;
};

class UtpSetWorkingModeRequestMessage final : public WorkingModeLayout<"UtpSetWorkingModeRequestMessage", 's'> {
public:
  using WorkingModeLayout::WorkingModeLayout;
};

// Echoes the mode that the sensor now has.
class UtpSetWorkingModeResponseMessage final : public WorkingModeLayout<"UtpSetWorkingModeResponseMessage", 'S'> {
public:
  using WorkingModeLayout::WorkingModeLayout;
};

class UtpSpontaneousWorkingModeMessage final
    : public UtpMessage<"UtpSpontaneousWorkingModeMessage", 'U', 0x20, '*', U32, U64, Enum<__working_mode>,
                        Enum<__working_mode>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getPicNumber, 0)
  ZENT_UTP_GETTER(getTimestamp, 1)
  ZENT_UTP_GETTER(getOldWorkingMode, 2)
  ZENT_UTP_GETTER(getNewWorkingMode, 3)
};

class UtpStartCountingRequestMessage final : public UtpMessage<"UtpStartCountingRequestMessage", 'U', 0x20, 'e'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpStopCountingRequestMessage final : public UtpMessage<"UtpStopCountingRequestMessage", 'U', 0x20, 'd'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpStartCountingBroadcastRequestMessage final
    : public UtpMessage<"UtpStartCountingBroadcastRequestMessage", 'U', 0x20, 'a'> {
public:
  using UtpMessage::UtpMessage;
};

class UtpStopCountingBroadcastRequestMessage final
    : public UtpMessage<"UtpStopCountingBroadcastRequestMessage", 'U', 0x20, 'l'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
