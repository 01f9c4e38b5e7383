#pragma once

// A B47 configuration record of two function areas and three sensors, and a small
// element-combination list for it; shared by the analyzer model's tests and fuzz target.

#include <cstring>
#include <memory>
#include <string_view>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"

namespace pendlor::analyzer::b47fixture {

// The sensor entries the fixture's types name; "Lumo Range Unit2" and "Mystery" are missing.
constexpr std::string_view SmallListText =
    "[Heading]\r\nVersion=1\r\n"
    "[sensor.8KoTo]\r\nSInfoByte=21\r\n"
    "[sensor.LUMO4.xx]\r\nSInfoByte=30\r\n"
    "[sensor.LUMO4.xx.180]\r\nSInfoByte=B0\r\n"
    "[sensor.8xxxx]\r\nSInfoByte=11\r\n";

inline std::unique_ptr<TTavoCycleTabList> SmallList() {
  auto list = std::make_unique<TTavoCycleTabList>();
  list->ReadCycleTabListFromText(SmallListText, true, u"small.tuc");
  return list;
}

inline void SetCycleItem(TB47Config& c, int k, uint8_t element, uint8_t sensor) {
  c.Unversioned.Cycle_Table_ROM[k].Element = element;
  c.Unversioned.Cycle_Table_ROM[k].Sensor = sensor;
}

// Two FAs: FA 1 (address 0x11) with sensors 1 and 2, FA 2 (0x22) with sensor 3; two elements
// per sensor. Sensor 2 is mounted turned and of a type the list does not know, as is sensor 3.
inline TB47Config Fixture() {
  TB47Config c;
  std::memset(&c, 0, sizeof c);
  auto& d = c.DevImmaConfData;
  SetB47FieldText(d.Product_ID, "  C8-2 ");
  d.Device_ID.Year = 17;
  d.Device_ID.Serial_Number = 42;
  d.f_CPU = 20000000;
  d.f_OSC = 3686400;
  d.Eprom.ManufacturerID = 1;
  d.Eprom.DeviceID = 2;
  SetB47FieldText(d.Eprom.EPROM_Name, "Flash");
  d.SRAM_Size = 256;
  SetB47FieldText(d.Sensor_Interface, "CAN");
  SetB47FieldText(d.System_Interface, "TSW2");
  auto& v = c.Versioned;
  v.Struct_Version = 1;
  v.Struct_Revision = 7;
  SetB47FieldText(v.Configuration_Source, "Setup");
  v.ASC0 = TASC{1200, 8, 'N', 1, 0};
  v.ComProtId = 2;
  v.ASC0_Control = TASC0Control{1, 0, 30};
  v.Function_Areas = 2;
  v.Sensors = 3;
  v.Elements = 6;
  v.CAN_Baud_Rate = 125;
  auto& u = c.Unversioned;
  u.Configuration_TAVO_ROM.Address = 7;
  auto& fa1 = u.Function_Area_ROM[0];
  fa1.Address = 0x11;
  fa1.Cycle_Time = 10000;
  fa1.No_Of_Sensors = 2;
  fa1.AreaFunction = 0x0018;
  fa1.Door.Info.DoorType = 4;
  SetB47DoorSignLogic(fa1, b47dslPositive);
  SetB47DoorCloseDelay(fa1, 5);
  auto& fa2 = u.Function_Area_ROM[1];
  fa2.Address = 0x22;
  fa2.Cycle_Time = 10000;
  fa2.No_Of_Sensors = 1;
  fa2.AreaFunction = 0x0001;
  fa2.Door.Info.DoorType = 9;
  const char* types[] = {"8KoTo", "Lumo Range Unit2", "Mystery"};
  for (int s = 0; s < 3; ++s) {
    SetB47FieldText(u.Sensor_Type_ROM[s].SensorType, types[s]);
    auto& sen = u.Sensor_Config_ROM[s];
    sen.Type_No = static_cast<uint8_t>(s + 1);
    sen.Address = 0x101u + static_cast<uint32_t>(s);
    u.Ext_Sen_Config_ROM[s].SenSubType = 'A';
  }
  u.Sensor_Config_ROM[1].Environment = 1;
  u.Sensor_Config_ROM[0].Area[0] = {1, 1};
  u.Sensor_Config_ROM[1].Area[0] = {1, 2};
  u.Sensor_Config_ROM[2].Area[0] = {2, 1};
  SetCycleItem(c, 0, 1, 1);
  SetCycleItem(c, 1, 2, 1);
  SetCycleItem(c, 2, 3, 2);
  SetCycleItem(c, 3, 20, 2);
  SetCycleItem(c, 4, 0, 3);
  SetCycleItem(c, 5, 1, 3);
  SetB47FieldText(u.SectorInfo.Name, "Parameter sector");
  SetB47FieldText(u.SectorInfo.Date, "Mar 14 2019");
  SetB47FieldText(u.FirmwareName.name, "C8To.M12_S1");
  std::memset(u.FirmwareName2.name, 0xFF, sizeof u.FirmwareName2.name);
  SetB47FieldText(u.Module_Name_ROM, "Bus 12");
  u.Kernel1SectorInfo.Version = 5;
  u.Kernel1SectorInfo.Revision = 91;
  SetB47FieldText(u.Cantu_PJT_Name_ROM, "Cantu");
  return c;
}

} // namespace pendlor::analyzer::b47fixture
