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

// One FPGA register and its value.
struct __attribute__((packed)) _reg {
  uint16_t number;
  uint16_t value;
};
static_assert(sizeof(_reg) == 4);

// The kind of a sub-picture, as a letter: 'D' distance, 'A' amplitude, 'B' numbered halves;
// the sensor may send others.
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
