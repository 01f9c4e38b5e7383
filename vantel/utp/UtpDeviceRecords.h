#pragma once

// Records of the sensor's pictures and FPGA registers, and the header of a sub-picture, shared
// by the device, installation-mode and picture messages.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

inline constexpr uint16_t pixelsPerSubPicture = 500;
inline constexpr uint16_t pixelsPerPicture = 1000;

// One pixel of a picture: the measured value in the low 12 bits, 0x4000 marks saturation.
using px_val = uint16_t;

// The FPGA's registers hold a byte: written zero-extended, read back as the low byte.
struct __attribute__((packed)) _reg {
  uint16_t regNo;
  uint16_t value;
};
static_assert(sizeof(_reg) == 4);

// Which part of a picture a sub-picture holds, as the sensor codes it: 'D' distance, 'A'
// amplitude, 'B' the half its number gives; the sensor may send others.
struct __sub_pic_type {};

// Sub-picture number and total, sub-picture type, picture number and time stamp, then F.
template <ClassName Name, uint8_t Type, uint8_t Version, uint8_t Command, typename... F>
class SubPictureHeaderLayout
    : public UtpMessage<Name, Type, Version, Command, U8, U8, Enum<__sub_pic_type>, U32, U64, F...> {
public:
  using SubPictureHeaderLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getSubPicNo, 0)
  ZENT_UTP_GETTER(getSubPicTotal, 1)
  ZENT_UTP_GETTER(getSubPicType, 2)
  ZENT_UTP_GETTER(getPicNumber, 3)
  ZENT_UTP_GETTER(getTimestamp, 4)
};

} // namespace zent::utp
