#pragma once

// The declaration records of chunk files, field for field in the order of their chunks.
// Texts are narrow strings in the encoding the UTF-8 switch selects; the writer reads texts,
// extra data and channel entries only while it writes the record, the reader fills the
// buffers they point to.

#include <cstdint>

namespace zent::legacy {

struct SOURCE_INFO {
  int32_t sourceIndex;
  int32_t secondNumber;
  char* name;
  int32_t thirdNumber;
  int16_t firstValue;
  int16_t secondValue;
  char* firstText;
  char* secondText;
  int16_t value;
  int16_t extraDataSize;
  unsigned char* extraData;
  int16_t lastValues[3];
  uint8_t finalByte;
};

struct CHANNEL_INFO {
  int32_t channelIndex;
  int32_t secondNumber;
  char* name;
  int32_t sourceIndex;
  int16_t firstValue;
  int16_t kindCode;
  int32_t minimumValue;
  int32_t maximumValue;
  uint8_t bytesPerValue;  // 1, 2 or 4
  int32_t rate;
  int16_t firstDimension;
  int16_t secondDimension;
  int16_t dimensionCount;
  int32_t firstColour;
  int32_t secondColour;
  int16_t lastValue;
};

// One channel of a group, in the group's cycle order.
struct GROUP_CHANNEL {
  int32_t channelIndex;
  int16_t firstPlacement;
  int16_t secondPlacement;
};

struct GROUP_INFO {
  int32_t groupIndex;
  int32_t secondNumber;
  char* name;
  int32_t channelCount;
  GROUP_CHANNEL* channels;
};

// The records of the reader's decode operations. A null text or data pointer is filled by the
// reader with a buffer of new[] that then belongs to the caller (texts 1000 bytes, data the
// stored size). A data buffer the caller gives holds size bytes on entry: larger stored data
// is refused.
struct PROPERTY_INFO {
  int32_t first;
  int32_t second;
  int32_t third;
  char* text;
  int32_t size;
  void* data;
};

struct EMBEDDED_DATA {
  char* first;
  char* second;
  int32_t size;
  void* data;
};

struct _EMBEDDED_FILE {
  char* secondText;
  int64_t fileTime;  // milliseconds since 1970
  int64_t secondValue;
  int64_t thirdValue;
  int32_t fourthValue;
  char* fileName;
  char* thirdText;
  int32_t size;
  void* data;
};

} // namespace zent::legacy
