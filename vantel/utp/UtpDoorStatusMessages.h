/*
 * Lays out the payloads that set, ask for and report door openings, with each door keyed by
 * function area and door number. Every message ends in an array of records whose length is the
 * one-byte count just before it, so a sender passes a count that matches its pointer. The records
 * are copied byte for byte, which makes their member order and packing the wire format.
 */
#pragma once

// Door status, type 'D' version 0x30. A leaf's state is its opening in percent: 0 closed,
// 100 open.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

struct __attribute__((packed)) _door_number {
  uint16_t functionArea;
  uint16_t door;
};
static_assert(sizeof(_door_number) == 4);

struct __attribute__((packed)) _door_status {
  uint16_t functionArea;
  uint16_t door;
  uint8_t left;
  uint8_t right;
};
static_assert(sizeof(_door_status) == 6);

// The old pair comes before the new one, so left and right sit two bytes later than in
// _door_status.
struct __attribute__((packed)) _door_status_with_old {
  uint16_t functionArea;
  uint16_t door;
  uint8_t oldLeft;
  uint8_t oldRight;
  uint8_t left;
  uint8_t right;
};
static_assert(sizeof(_door_status_with_old) == 8);

// Picture number and time stamp of the change, then the doors that changed.
class UtpSpontaneousDoorStatusMessage final
    : public UtpMessage<"UtpSpontaneousDoorStatusMessage", 'D', 0x30, '*', U32, U64, U8,
                        Array<_door_status_with_old, 2>> {
public:
  using UtpMessage::UtpMessage;
  // Three changed doors give 4 + 8 + 1 + 3 * 8 = 37 bytes, the exact length that
  // checkPayloadLength then demands.
  ZENT_UTP_GETTER(getPicNumber, 0)
  ZENT_UTP_GETTER(getTimestamp, 1)
  ZENT_UTP_GETTER(getNumberOfDoors, 2)
  ZENT_UTP_GETTER(getDoorStatusVal, 3)
};

class UtpSetDoorStatusRequestMessage final
    : public UtpMessage<"UtpSetDoorStatusRequestMessage", 'D', 0x30, 's', U8, Array<_door_status, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumberOfDoors, 0)
  ZENT_UTP_GETTER(getNewDoorStatusVal, 1)
};

class UtpGetDoorStatusRequestMessage final
    : public UtpMessage<"UtpGetDoorStatusRequestMessage", 'D', 0x30, 'g', U8, Array<_door_number, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumberOfDoors, 0)
  ZENT_UTP_GETTER(getDoors, 1)
};

class UtpGetDoorStatusResponseMessage final
    : public UtpMessage<"UtpGetDoorStatusResponseMessage", 'D', 0x30, 'G', U8, Array<_door_status, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumberOfDoors, 0)
  ZENT_UTP_GETTER(getDoorStatusVal, 1)
};

} // namespace zent::utp
