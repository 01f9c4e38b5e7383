#pragma once

// The sub-pictures that the sensor streams in installation mode, type 'P': version 0x30 with
// 16-bit pixels, 0x31 with 8-bit pixels, 0x32 with both halves of a picture in 8-bit pixels.
// The parts of one picture share picture number and time stamp and are numbered from 1 to
// their total; the register values ride on the last part only.

#include <cstdint>

#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpDeviceRecords.h"
#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// An 8-bit pixel holds bits 5 to 11 of the value in its bits 0 to 6 and the saturation mark
// in bit 7.
constexpr px_val widenPixel(uint8_t pixel) {
  return static_cast<px_val>(((pixel & 0x7F) << 5) | ((pixel & 0x80) != 0 ? 0x4000 : 0));
}

// Where the 500 pixels of a sub-picture begin in the picture: 'A' fills the second half, 'B'
// the half its number gives, every other type the first half. False, with first unchanged,
// for a 'B' number that would place them outside the picture (0, or above 2).
constexpr bool subPictureFirstPixel(TypedEnum<__sub_pic_type, unsigned char> type, uint8_t number, uint16_t& first) {
  switch (type.getValue()) {
  case 'A':
    first = pixelsPerSubPicture;
    return true;
  case 'B':
    if (number == 0 || uint32_t{number} * pixelsPerSubPicture > pixelsPerPicture) return false;
    first = static_cast<uint16_t>((number - 1) * pixelsPerSubPicture);
    return true;
  default:
    first = 0;
    return true;
  }
}

// One sub-picture of 500 pixels, then the register values.
template <ClassName Name, uint8_t Version, typename Pixel>
class SubPictureLayout : public SubPictureHeaderLayout<Name, 'P', Version, '*', FixedArray<Pixel, pixelsPerSubPicture>, U8,
                                                       Array<_reg, 6>> {
public:
  using SubPictureLayout::SubPictureHeaderLayout::SubPictureHeaderLayout;
  ZENT_UTP_GETTER(getPixels, 5)
  ZENT_UTP_GETTER(getNumRegisters, 6)
  ZENT_UTP_GETTER(getRegisters, 7)
};

class UtpSingleSubPictureTransferMessage final
    : public SubPictureLayout<"UtpSingleSubPictureTransferMessage", 0x30, px_val> {
public:
  using SubPictureLayout::SubPictureLayout;
};

class UtpShortSingleSubPictureTransferMessage final
    : public SubPictureLayout<"UtpShortSingleSubPictureTransferMessage", 0x31, uint8_t> {
public:
  using SubPictureLayout::SubPictureLayout;
};

// Distance half, then amplitude half; its number and total tell only whether it is the last
// part of its picture.
class UtpShortDoubleSubPictureTransferMessage final
    : public SubPictureHeaderLayout<"UtpShortDoubleSubPictureTransferMessage", 'P', 0x32, '*',
                                    FixedArray<uint8_t, pixelsPerSubPicture>, FixedArray<uint8_t, pixelsPerSubPicture>, U8,
                                    Array<_reg, 7>> {
public:
  using SubPictureHeaderLayout::SubPictureHeaderLayout;
  ZENT_UTP_GETTER(getPixelsSubPic1, 5)
  ZENT_UTP_GETTER(getPixelsSubPic2, 6)
  ZENT_UTP_GETTER(getNumRegisters, 7)
  ZENT_UTP_GETTER(getRegisters, 8)
};

} // namespace zent::utp
