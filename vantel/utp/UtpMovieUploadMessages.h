#pragma once

// Movie upload, type 's' version 0x10: a sequence of sub-pictures with their door states,
// loaded into the sensor and then played as its input. The sensor acknowledges a sub-picture
// with 'U' (a payload that is not read) and the activation with an empty 'A'.

#include <cstdint>

#include "vantel/utp/UtpDeviceRecords.h"
#include "vantel/utp/UtpDoorStatusMessages.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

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
    : public SubPictureHeaderLayout<"UtpPictureUploadRequestMessage", 's', 0x10, 'u',
                                    FixedArray<px_val, pixelsPerSubPicture>, Enum<__bool_flag>, U8,
                                    Array<_door_status, 7>> {
public:
  using SubPictureHeaderLayout::SubPictureHeaderLayout;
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
