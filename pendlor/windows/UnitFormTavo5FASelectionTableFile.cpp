/*
 * Carries the tick of each sensor between the flag list and numbered sections, in both directions.
 * Reading walks the sections in file order and looks the sensor up by product name and device
 * number, so the section number plays no part in the match. Writing first copies out the sections
 * of absent sensors, then empties the file and numbers everything again from 1. A flag belongs to
 * the sensor at the same index, which both directions rely on.
 */
#include "pendlor/windows/UnitFormTavo5FASelectionTableFile.h"

#include <algorithm>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::windows {

using foundation::TStringList;
using foundation::TZentIniFile;
using sensorbridge::TSensorData;
using sensorbridge::TVantelSensorDataList;
using sensorbridge::TVantelSensorIncludeFlagList;

namespace {

constexpr std::u16string_view KeyProductName = u"ProductName";
constexpr std::u16string_view KeyDeviceNumberStr = u"DeviceNumberStr";
constexpr std::u16string_view KeyFirmwareName = u"FirmwareName";
constexpr std::u16string_view KeyOwnAddr = u"OwnAddr";
constexpr std::u16string_view KeyGatewayAddr = u"GatewayAddr";
constexpr std::u16string_view KeyFASenCnt = u"FASenCnt";
constexpr std::u16string_view KeyFAAddr = u"FAAddr";
constexpr std::u16string_view KeyDoorAddr = u"DoorAddr";
constexpr std::u16string_view KeySelected = u"Selected";

std::vector<std::u16string> SectionNames(const TZentIniFile& file) {
  TStringList list;
  file.ReadSections(list);
  std::vector<std::u16string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

// A key given twice in a section counts with its last value.
std::u16string Value(const TZentIniFile& file, const std::u16string& section, std::u16string_view key) {
  return file.ReadStringLast(section, key, u"");
}
// A missing key reads as empty text and so gives 0, as does text that is not a number.
int32_t Number(const TZentIniFile& file, const std::u16string& section, std::u16string_view key) {
  return foundation::StrToIntDef(Value(file, section, key), 0);
}

// Gives the index of the first match, or -1 when no sensor has both texts.
int FindSensor(const TVantelSensorDataList& sensors, const std::u16string& productName,
               const std::u16string& deviceNumber) {
  for (size_t i = 0; i < sensors.size(); ++i)
    if (sensors[i].ProductName == productName && sensors[i].DeviceNumberStr == deviceNumber) return static_cast<int>(i);
  return -1;
}

// Selected goes out as "1" or "0", the two texts the reading side tells apart.
void WriteEntry(TZentIniFile& file, int number, const TSensorData& data, bool selected) {
  const std::u16string section = foundation::IntToStr(number);
  file.WriteString(section, KeyProductName, data.ProductName);
  file.WriteString(section, KeyDeviceNumberStr, data.DeviceNumberStr);
  file.WriteString(section, KeyFirmwareName, data.FirmwareName);
  file.WriteInteger(section, KeyOwnAddr, data.OwnAddr);
  file.WriteInteger(section, KeyGatewayAddr, data.GatewayAddr);
  file.WriteInteger(section, KeyFASenCnt, data.FASenCnt);
  file.WriteInteger(section, KeyFAAddr, data.FAAddr);
  file.WriteInteger(section, KeyDoorAddr, data.DoorAddr);
  file.WriteString(section, KeySelected, selected ? u"1" : u"0");
}

} // namespace

void ApplyTavo5FASelectionTable(const TZentIniFile& file, const TVantelSensorDataList& sensors,
                                TVantelSensorIncludeFlagList& flags) {
  for (const std::u16string& section : SectionNames(file)) {
    const int idx = FindSensor(sensors, Value(file, section, KeyProductName), Value(file, section, KeyDeviceNumberStr));
    bool selected = true;
    // The flag list may be shorter than the sensor list, so the index is checked against it too.
    // When two sections name the same sensor, with "1" and then "0", the later one wins and the
    // flag ends false.
    if (idx >= 0 && static_cast<size_t>(idx) < flags.size() &&
        foundation::ZeroOneToBool(Value(file, section, KeySelected), selected))
      flags[static_cast<size_t>(idx)] = selected;
  }
}

std::vector<TTavo5FASelectionEntry> KeptTavo5FASelectionEntries(const TZentIniFile& file,
                                                                const TVantelSensorDataList& sensors) {
  std::vector<TTavo5FASelectionEntry> kept;
  for (const std::u16string& section : SectionNames(file)) {
    TTavo5FASelectionEntry entry;
    TSensorData& d = entry.Data;
    d.ProductName = Value(file, section, KeyProductName);
    d.DeviceNumberStr = Value(file, section, KeyDeviceNumberStr);
    // A present sensor is skipped because its section is written afresh from the current data;
    // keeping it here would give it two sections.
    if (FindSensor(sensors, d.ProductName, d.DeviceNumberStr) >= 0) continue;
    d.FirmwareName = Value(file, section, KeyFirmwareName);
    // The record's widths, as the values were written.
    d.OwnAddr = static_cast<uint8_t>(Number(file, section, KeyOwnAddr));
    // A number beyond the field's width wraps: 300 becomes 44 in these eight bits.
    d.GatewayAddr = static_cast<uint8_t>(Number(file, section, KeyGatewayAddr));
    d.FASenCnt = static_cast<uint8_t>(Number(file, section, KeyFASenCnt));
    d.FAAddr = static_cast<uint16_t>(Number(file, section, KeyFAAddr));
    d.DoorAddr = static_cast<uint16_t>(Number(file, section, KeyDoorAddr));
    // Here anything but "1" counts as not ticked, so a missing or odd value is written back as
    // "0".
    entry.Selected = Value(file, section, KeySelected) == u"1";
    kept.push_back(std::move(entry));
  }
  return kept;
}

void UpdateTavo5FASelectionTable(TZentIniFile& file, const TVantelSensorDataList& sensors,
                                 const TVantelSensorIncludeFlagList& flags) {
  // Must run before the file is emptied, since it reads the old sections.
  const std::vector<TTavo5FASelectionEntry> kept = KeptTavo5FASelectionEntries(file, sensors);
  // Every earlier section goes; the file keeps its encoding.
  file.LoadFromBytes({}, file.Encoding());
  int number = 0;
  // One counter runs through both loops: two current sensors and one kept entry become sections
  // "1", "2" and "3". A sensor beyond the end of the flags is written as not ticked.
  for (size_t i = 0; i < sensors.size(); ++i) WriteEntry(file, ++number, sensors[i], i < flags.size() && flags[i]);
  for (const TTavo5FASelectionEntry& entry : kept) WriteEntry(file, ++number, entry.Data, entry.Selected);
}

} // namespace pendlor::windows
