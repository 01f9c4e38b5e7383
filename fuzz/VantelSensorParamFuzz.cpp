// Arbitrary values of a sensor's configuration: per parameter of the record, a length and its
// bytes. The record is filled up to the first value that does not fit, and a value decodes the
// same alone as in the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendlor::sensorbridge;
  size_t at = 0;
  std::vector<std::pair<uint16_t, uint16_t>> asked;
  // Each value: a length byte (0..255, or 256 and more when it is 255 and the next is set) and its bytes.
  const TVantelParamReader read = [&](uint16_t group, uint16_t param, uint8_t* buffer) -> uint16_t {
    asked.emplace_back(group, param);
    if (at >= size) return 0;
    size_t length = data[at++];
    if (length == 255 && at < size && (data[at++] & 1) != 0) length = 257;
    const size_t copied = std::min({length, size - at, size_t{256}});
    std::memcpy(buffer, data + at, copied);
    at += copied;
    return static_cast<uint16_t>(length);
  };
  TSensorData record;
  const int32_t errorNo = FillVantelSensorData(read, record);
  if (errorNo != 0 && errorNo != ErrParameterNotRead && errorNo != ErrParameterLength) std::abort();
  if (errorNo == 0 && asked.size() != 17) std::abort();
  if (asked.size() > 17 || asked.empty()) std::abort();
  if (record.ProductName.size() > 256 || record.DeviceNumberStr.size() > 256) std::abort();

  // One value alone, of each kind.
  for (const auto kind : {TVantelParamKind::Text, TVantelParamKind::Byte, TVantelParamKind::Word,
                          TVantelParamKind::SmallInt}) {
    uint8_t buffer[256] = {};
    const size_t length = std::min(size, sizeof buffer);
    std::memcpy(buffer, data, length);
    std::u16string text;
    int32_t number = 0;
    const int32_t result = DecodeVantelParam(kind, static_cast<uint16_t>(length), buffer, text, number);
    if (result == 0 && kind == TVantelParamKind::Byte && (length != 1 || number != buffer[0])) std::abort();
    if (result == 0 && kind == TVantelParamKind::SmallInt && (number < -32768 || number > 32767)) std::abort();
    if (result == 0 && kind == TVantelParamKind::Word && (number < 0 || number > 65535)) std::abort();
    if (result == 0 && text.size() > length) std::abort();
  }
  return 0;
}
