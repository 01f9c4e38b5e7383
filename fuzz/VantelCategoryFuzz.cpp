// Arbitrary 10-byte count categories of the library, one after another: the program's record
// keeps the id and the four parameters, and names every kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendlor::sensorbridge;
  for (size_t at = 0; at + sizeof(lumo600_Category) <= size; at += sizeof(lumo600_Category)) {
    lumo600_Category category;
    std::memcpy(&category, data + at, sizeof category);
    const auto result = VantelCountCategory(category);
    if (result.Category_Id != data[at]) std::abort();
    const uint16_t p4 = static_cast<uint16_t>(data[at + 8] | data[at + 9] << 8);
    const uint16_t p1 = static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8);
    if (result.Parameter_1 != p1 || result.Parameter_4 != p4) std::abort();
    if (result.Description.empty()) std::abort();
    if ((data[at + 1] < 1 || data[at + 1] > 3) && result.Description != u"unknown") std::abort();
  }
  return 0;
}
