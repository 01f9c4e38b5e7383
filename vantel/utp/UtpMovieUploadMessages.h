#pragma once

// Movie upload, type 's' version 0x10: a sequence of sub-pictures with their door states,
// loaded into the sensor and then played as its input. The sensor acknowledges a sub-picture
// with 'U' (a payload that is not read) and the activation with an empty 'A'.

#include <cstdint>

#include "vantel/utp/UtpDoorStatusMessages.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Which part of a picture a sub-picture holds, as the sensor codes it.
struct __sub_pic_type {};

using px_val = uint16_t;

// The number of pictures to come (request); the number the sensor will take (response).
template <ClassName Name, uint8_t Command>
class PictureCountLayout : public UtpMessage<Name, 's', 0x10, Command, U32> {
public:
  using PictureCountLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getPicCount, 0)
};

class UtpPrepareUploadRequestMessage final : public PictureCountLayout<"UtpPrepareUploadRequestMessage", 'p'> {
public:
  using PictureCountLayout::PictureCountLayout;
};

class UtpPrepareUploadResponseMessage final : public PictureCountLayout<"UtpPrepareUploadResponseMessage", 'P'> {
public:
  using PictureCountLayout::PictureCountLayout;
};

// Sub-picture number, total and type, picture number, time stamp, 500 pixels, LED on, then
// the door states of the picture. At most 80 doors fit.
class UtpPictureUploadRequestMessage final
    : public UtpMessage<"UtpPictureUploadRequestMessage", 's', 0x10, 'u', U8, U8, Enum<__sub_pic_type>, U32, U64,
                        FixedArray<px_val, 500>, Enum<__bool_flag>, U8, Array<_door_status, 7>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getSubPicNo, 0)
  ZENT_UTP_GETTER(getSubPicTotal, 1)
  ZENT_UTP_GETTER(getSubPicType, 2)
  ZENT_UTP_GETTER(getPicNumber, 3)
  ZENT_UTP_GETTER(getTimestamp, 4)
  ZENT_UTP_GETTER(getPixels, 5)
  ZENT_UTP_GETTER(getLedOn, 6)
  ZENT_UTP_GETTER(getNumberOfDoors, 7)
  ZENT_UTP_GETTER(getDoorStatusVal, 8)
};

class UtpActiveteMovieRequestMessage final : public UtpMessage<"UtpActiveteMovieRequestMessage", 's', 0x10, 'a'> {
public:
  using UtpMessage::UtpMessage;
};

} // namespace zent::utp
