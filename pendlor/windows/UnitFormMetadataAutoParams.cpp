/*
 * Copies the automatic mode's ini entries into the caller's struct in one pass: the project texts,
 * the remark lines and, for a crane-runway test, the reference counts and start direction.
 */
#include "pendlor/windows/UnitFormMetadataAutoParams.h"

#include <stdexcept>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::windows {

void ReadAutoModeParamsFrom(const foundation::TZentIniFile& file, bool craneRunwayTest, TAutoModeParams& params) {
  params.Location = file.ReadString(u"Project", u"Location", u"");
  params.Customer = file.ReadString(u"Project", u"Customer", u"");
  params.VehicleCategory = file.ReadString(u"Project", u"Vehicle Category", u"");
  params.VehicleType = file.ReadString(u"Project", u"Vehicle", u"");
  params.VehicleManufacturer = file.ReadString(u"Project", u"Manufacturer", u"");
  params.NumberPlate = file.ReadString(u"Project", u"Number Plate", u"");
  // The remarks up to their last line that is not empty.
  params.RemLineCnt = 0;
  for (int n = 20; n >= 1; --n) {
    std::u16string& line = params.RemLines[static_cast<size_t>(n)];
    line = file.ReadString(u"Remarks", u"Line " + foundation::IntToStr(n), u"");
    if (params.RemLineCnt == 0 && !line.empty()) params.RemLineCnt = static_cast<uint8_t>(n);
  }
  if (!craneRunwayTest) return;
  auto count = [&file](const std::u16string& key) {
    // The value is checked before it is narrowed to 16 bits; 65536 would otherwise silently become
    // 0.
    const int32_t value = file.ReadInteger(u"Crane Runway Test", key, 0);
    if (value < 0 || value > 65535) throw std::range_error("Range check error");
    return static_cast<uint16_t>(value);
  };
  for (int n = 1; n <= 4; ++n) {
    params.RefInCounts[static_cast<size_t>(n)] = count(u"Ref In Count " + foundation::IntToStr(n));
    params.RefOutCounts[static_cast<size_t>(n)] = count(u"Ref Out Count " + foundation::IntToStr(n));
  }
  params.InitialDirection = static_cast<uint8_t>(file.ReadInteger(u"Crane Runway Test", u"Initial Direction", 0));
}

} // namespace pendlor::windows
