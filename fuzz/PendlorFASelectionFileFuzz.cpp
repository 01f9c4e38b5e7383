// The function-area selection file as the dialog reads it back and rewrites it: arbitrary
// bytes preset the flags of a few sensors, then the file is rewritten with them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTableFile.h"

using namespace pendlor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  foundation::TZentIniFile file(u"", false);
  file.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), foundation::TTextEncoding::Ansi);
  sensorbridge::TVantelSensorDataList sensors(3);
  sensors[0].ProductName = u"LUMO600-E 3";
  sensors[0].DeviceNumberStr = u"49000001";
  sensors[1].ProductName = u"LUMO600-E 3";
  sensors[1].DeviceNumberStr = u"49000002";
  sensorbridge::TVantelSensorIncludeFlagList flags(sensors.size(), true);
  windows::ApplyTavo5FASelectionTable(file, sensors, flags);
  windows::UpdateTavo5FASelectionTable(file, sensors, flags);
  (void)file.ToBytes();
  return 0;
}
