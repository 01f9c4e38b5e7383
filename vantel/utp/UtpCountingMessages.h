/*
 * Declares the bodies of the counting messages as ordered lists of field types, with getters that
 * name the fields by index. Requests use lower-case command letters and their responses the
 * matching capitals, while the spontaneous result uses '*'. Lists of counts, categories or types
 * come last, each behind a field that holds its element count. Because getters and arrays refer to
 * fields by position, a change in a field list has to be carried through to both.
 */
#pragma once

// Counting results and categories, type 'C' version 0x60. Get response and set request
// carry reset flag and counter type in opposite order.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// 'S' counts of a single event, 'B' results read with reset, 'T' total counter states.
struct __counter_type {};
// 1 person, 2 wheelchair and stroller, 3 bike.
struct __category_type {};

// Packed, because the counts follow the one-byte id directly.
struct __attribute__((packed)) _category_counts {
  uint8_t categoryId;
  uint16_t boarding;
  uint16_t alighting;
};
// 1 + 2 + 2 bytes. With normal alignment a padding byte after the id would make it 6, and every
// array element after the first would be read from the wrong place.
static_assert(sizeof(_category_counts) == 5);

// The four parameters travel uninterpreted.
struct __attribute__((packed)) _category {
  // The id and the one-byte type come before four 16-bit parameters: 1 + 1 + 8 = 10 bytes.
  uint8_t categoryId;
  TypedEnum<__category_type, unsigned char> categoryType;
  uint16_t parameters[4];
};
static_assert(sizeof(_category) == 10);

// Picture number, time stamp, function area, reset flag, counter type, then the categories.
class UtpSpontaneousCountingResultMessage final
    : public UtpMessage<"UtpSpontaneousCountingResultMessage", 'C', 0x60, '*', U32, U64, U16, Enum<__bool_flag>,
                        Enum<__counter_type>, U8, Array<_category_counts, 5>> {
public:
  using UtpMessage::UtpMessage;
  // The 5 in Array<_category_counts, 5> is the index of getNumberOfCategories, so a field inserted
  // ahead of it shifts that number as well as the getters.
  ZENT_UTP_GETTER(getPicNumber, 0)
  ZENT_UTP_GETTER(getTimestamp, 1)
  ZENT_UTP_GETTER(getFunctionArea, 2)
  ZENT_UTP_GETTER(getResetFlag, 3)
  ZENT_UTP_GETTER(getCounterType, 4)
  ZENT_UTP_GETTER(getNumberOfCategories, 5)
  ZENT_UTP_GETTER(getCountingResults, 6)
};

class UtpSetCountingResultRequestMessage final
    : public UtpMessage<"UtpSetCountingResultRequestMessage", 'C', 0x60, 's', U16, Enum<__counter_type>,
                        Enum<__bool_flag>, U8, Array<_category_counts, 3>> {
public:
  using UtpMessage::UtpMessage;
  // Counter type is field 1 and the flag field 2, so these indices cannot be copied from the 'G'
  // response, where the two are swapped.
  ZENT_UTP_GETTER(getFunctionArea, 0)
  ZENT_UTP_GETTER(getCounterType, 1)
  ZENT_UTP_GETTER(getCountingFinished, 2)
  ZENT_UTP_GETTER(getNumberOfCategories, 3)
  ZENT_UTP_GETTER(getCountingResults, 4)
};

// Request and response share this body, so a change to the field list alters both directions at
// once.
template <ClassName Name, uint8_t Command>
class ResetCountingResultLayout : public UtpMessage<Name, 'C', 0x60, Command, U16, Enum<__counter_type>> {
public:
  using ResetCountingResultLayout::UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFunctionArea, 0)
  ZENT_UTP_GETTER(getCounterType, 1)
};

// Only the letter's case separates the pair: Utp20Message::getTypeHash gives 0x436072 for 'r' and
// 0x436052 for 'R'.
class UtpResetCountingResultRequestMessage final
    : public ResetCountingResultLayout<"UtpResetCountingResultRequestMessage", 'r'> {
public:
  using ResetCountingResultLayout::ResetCountingResultLayout;
};

class UtpResetCountingResultResponseMessage final
    : public ResetCountingResultLayout<"UtpResetCountingResultResponseMessage", 'R'> {
public:
  using ResetCountingResultLayout::ResetCountingResultLayout;
};

// Category id 255 asks for every category.
class UtpGetCountingResultRequestMessage final
    : public UtpMessage<"UtpGetCountingResultRequestMessage", 'C', 0x60, 'g', U16, Enum<__bool_flag>,
                        Enum<__counter_type>, U8> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFunctionArea, 0)
  ZENT_UTP_GETTER(getResetFlag, 1)
  ZENT_UTP_GETTER(getCounterType, 2)
  ZENT_UTP_GETTER(getCategoryId, 3)
};

// Fields 0 to 2 sit where the 'g' request has them, but field 3 changes meaning from a category id
// to the number of records that follow.
class UtpGetCountingResultResponseMessage final
    : public UtpMessage<"UtpGetCountingResultResponseMessage", 'C', 0x60, 'G', U16, Enum<__bool_flag>,
                        Enum<__counter_type>, U8, Array<_category_counts, 3>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFunctionArea, 0)
  ZENT_UTP_GETTER(getResetFlag, 1)
  ZENT_UTP_GETTER(getCounterType, 2)
  ZENT_UTP_GETTER(getNumberOfCategories, 3)
  ZENT_UTP_GETTER(getCountingResults, 4)
};

class UtpCheckCategoryAcceptanceRequestMessage final
    : public UtpMessage<"UtpCheckCategoryAcceptanceRequestMessage", 'C', 0x60, 'v', Value<_category>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getCategoryDef, 0)
};

// Carries a whole category record like the request, then the verdict as field 1.
class UtpCheckCategoryAcceptanceResponseMessage final
    : public UtpMessage<"UtpCheckCategoryAcceptanceResponseMessage", 'C', 0x60, 'V', Value<_category>,
                        Enum<__bool_flag>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getCategoryDef, 0)
  ZENT_UTP_GETTER(getAcceptable, 1)
};

class UtpGetCategoriesRequestMessage final
    : public UtpMessage<"UtpGetCategoriesRequestMessage", 'C', 0x60, 'c', U16> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getFunctionArea, 0)
};

// At most 149 categories fit into one message.
class UtpGetCategoriesResponseMessage final
    : public UtpMessage<"UtpGetCategoriesResponseMessage", 'C', 0x60, 'C', U16, U8, Array<_category, 1>> {
public:
  using UtpMessage::UtpMessage;
  // Area and count take 3 bytes and each record 10, so Utp20Message's capacity of 1500 gives (1500
  // - 3) / 10, or 149 whole records.
  ZENT_UTP_GETTER(getFunctionArea, 0)
  ZENT_UTP_GETTER(getNumberOfCategories, 1)
  ZENT_UTP_GETTER(getCategories, 2)
};

class UtpGetKnownCategoryTypesRequestMessage final
    : public UtpMessage<"UtpGetKnownCategoryTypesRequestMessage", 'C', 0x60, 't'> {
public:
  using UtpMessage::UtpMessage;
};

// TypedEnum is packed around an unsigned char, so each element is one byte: three types make a
// payload of 4 bytes, the count included.
class UtpGetKnownCategoryTypesResponseMessage final
    : public UtpMessage<"UtpGetKnownCategoryTypesResponseMessage", 'C', 0x60, 'T', U8,
                        Array<TypedEnum<__category_type, unsigned char>, 0>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getNumberOfTypes, 0)
  ZENT_UTP_GETTER(getTypeArray, 1)
};

} // namespace zent::utp
