/*
 * Checks the B47 record layout and the free functions that work on it. The layout tests write a
 * byte image at fixed offsets, copy it into a TB47Config and read the fields back, so a moved or
 * resized field shows up as a wrong value. The other tests call helpers for item ranges, product
 * classes, device numbers, sensor dealing, firmware names, versions, messages, switches and
 * temperatures, mostly with tables of inputs and results. Limits are tested on both sides, and
 * outputs often start with a wrong value to show that a failing call writes them too.
 */
#include "pendlor/analyzer/UnitTavoB47.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace {

using namespace pendlor::analyzer;
using pendlor::foundation::TVersion2Byte;

// A record image written byte by byte at the offsets of the analyzer's documentation.
class RecordBytes {
public:
  // As long as the whole record and filled with zeros, so texts need no terminator of their own
  // and bytes that are not written read as 0.
  RecordBytes() : bytes(4404, 0) {}
  // Uses at(), so an offset beyond the record throws instead of writing outside the buffer.
  void U8(size_t at, uint8_t v) { bytes.at(at) = v; }
  // Low byte first: 0x0102 is stored as 02 01. The record's fields are then read in the byte order
  // of the host, which therefore has to be little-endian.
  void U16(size_t at, uint16_t v) {
    U8(at, v & 0xFF);
    U8(at + 1, v >> 8);
  }
  // Low word first, so 0xCAFEBABE becomes BE BA FE CA.
  void U32(size_t at, uint32_t v) {
    U16(at, v & 0xFFFF);
    U16(at + 2, v >> 16);
  }
  void Text(size_t at, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) U8(at + i, static_cast<uint8_t>(s[i]));
  }
  // Copies the bytes instead of casting the buffer, which avoids alignment and aliasing trouble.
  // It reads sizeof(TB47Config) bytes, so the buffer must not be shorter than the record.
  TB47Config Config() const {
    TB47Config c;
    std::memcpy(&c, bytes.data(), sizeof c);
    return c;
  }
  std::vector<uint8_t> bytes;
};

// The three main parts add up to the whole: 148 + 70 + 4186 = 4404. Their sizes also give the
// start offsets used in the next test, 148 and 218.
TEST(B47ConfigLayoutTest, RecordSizes) {
  EXPECT_EQ(sizeof(TB47Config), 4404u);
  EXPECT_EQ(sizeof(TConfigurationDataKernel_1_2), 148u);
  EXPECT_EQ(sizeof(TConfigurationDataROM_1_7), 70u);
  EXPECT_EQ(sizeof(TAnaB47UnversionedConfiguration), 4186u);
  EXPECT_EQ(sizeof(TFunctionAreaROM_), 24u);
  EXPECT_EQ(sizeof(TSensorConfigROM_), 14u);
  EXPECT_EQ(sizeof(TCycleTableROM_), 8u);
  EXPECT_EQ(sizeof(TSensorTypeROM_), 32u);
  EXPECT_EQ(sizeof(TSectorInformation), 50u);
  EXPECT_EQ(sizeof(TFirmwareName), 64u);
  EXPECT_EQ(sizeof(TConfigurationMirtelROM), 248u);
}

TEST(B47ConfigLayoutTest, EveryFieldReadsFromItsDocumentedOffset) {
  RecordBytes r;
  // Device-immanent data
  r.U8(0, 1);
  r.U8(1, 2);
  r.Text(2, "TAVO-B47CL");
  r.U8(34, 17);
  r.U8(35, 0xAA);
  r.U16(36, 4242);
  r.Text(38, "C167CR");
  r.U8(54, 0x54);
  r.U8(63, 0x63);
  r.U8(64, 0x64);
  r.U8(71, 0x71);
  r.U32(72, 20000000);
  r.U32(76, 3686400);
  r.U8(80, 0x1F);
  r.U8(81, 0xDA);
  r.Text(82, "AM29F400");
  r.U16(96, 512);
  r.Text(98, "RTC72421");
  r.U16(114, 32);
  r.Text(116, "CAN");
  r.Text(132, "MIRTEL-RS232");
  // Versioned header
  const size_t v = 148;
  r.U8(v + 0, 1);
  r.U8(v + 1, 7);
  r.Text(v + 2, "Setup 2.3");
  r.U32(v + 18, 38400);
  r.U8(v + 22, 8);
  r.U8(v + 23, 'E');
  r.U8(v + 24, 2);
  r.U8(v + 25, 1);
  r.U8(v + 26, 3);
  r.U8(v + 28, 1);
  r.U16(v + 30, 250);
  r.U32(v + 32, 500000);
  r.U16(v + 36, 1000);
  // The PWM items start at v + 36 and take 6 bytes each, so the offset field of item 3 is at 36 +
  // 3 * 6 + 4 = 58.
  r.U16(v + 58, 777);
  r.U8(v + 60, 2);
  r.U8(v + 61, 3);
  // A value above 255 shows that the element count is a 16-bit field, although the evaluation
  // accepts no more than a byte holds.
  r.U16(v + 62, 300);
  r.U8(v + 64, 4);
  r.U16(v + 66, 125);
  r.U16(v + 68, 600);
  // Unversioned tables
  r.U16(218, 0x0102);
  r.U16(226, 30);
  // Item 1 instead of item 0, so that a wrong item size shifts the fields and is noticed. The same
  // is done for the tables below.
  const size_t fa1 = 228 + 24; // FA item 1
  r.U16(fa1 + 0, 0x0111);
  r.U8(fa1 + 2, 5);
  r.U8(fa1 + 3, 200);
  r.U16(fa1 + 4, 0x0011);
  // Stored as 00 90 00 0A in the door inputs. In byte 1, bit 4 stands for positive sign logic and
  // bit 7 switches the close delay on. Byte 3 is the delay in hundreds: 10 gives the 1000 expected
  // below.
  r.U32(fa1 + 6, 0x0A009000);
  r.U32(fa1 + 14, 0xCAFEBABE);
  r.U16(fa1 + 18, 12500);
  r.U8(fa1 + 20, 3);
  // Bits 3 and 4: height classification and scalable sensor count.
  r.U16(fa1 + 22, 0x0018);
  // The 16 FA items of 24 bytes end at 228 + 384 = 612, where the sensor items of 14 bytes begin.
  const size_t sen2 = 612 + 2 * 14;
  r.U8(sen2 + 0, 6);
  r.U32(sen2 + 2, 0x3FFFF);
  r.U16(sen2 + 6, 1);
  r.U8(sen2 + 8, 2);
  r.U8(sen2 + 9, 3);
  r.U8(sen2 + 12, 16);
  r.U8(sen2 + 13, 1);
  // The last of 256 items. The cycle table starts at 612 + 16 * 14 = 836 and ends at 836 + 2048 =
  // 2884, where the sensor types follow.
  const size_t ct255 = 836 + 255 * 8;
  r.U8(ct255 + 0, 7);
  r.U8(ct255 + 1, 16);
  r.U8(ct255 + 4, 0x44);
  r.U16(ct255 + 6, 0x6666);
  // The last of six sensor types. Their 6 * 32 bytes end at 3076, the offset of the next field
  // written.
  r.Text(2884 + 5 * 32, "LUMO4.08");
  r.U8(2884 + 5 * 32 + 31, 0x31);
  r.U32(3076, 987654);
  r.U8(3080, 15);
  r.U8(3081, 30);
  r.U8(3097, 0x97);
  r.Text(3098, "Parameters");
  r.U8(3114, 1);
  r.U8(3115, 7);
  r.Text(3116, "Mar 14 2019");
  r.Text(3128, "12:34:56");
  r.Text(3138, "IF01");
  r.U32(3144, 0x12345678);
  r.Text(3148, "C8To.M12_A1");
  // The name takes 60 of the 64 bytes and the crc the last 4: 3148 + 60 = 3208.
  r.U32(3208, 0xA5A5A5A5);
  r.Text(3212, "Inherited");
  r.Text(3276 + 46, "1234");
  r.Text(3276 + 216, "secret");
  r.U8(3276 + 245, 0x45);
  r.U16(3524, 5);
  r.U8(3557, 0x57);
  r.Text(3558, "Module");
  // The last byte of 16 port items of 4 bytes each. The extended sensor items begin right behind
  // it at 3682.
  r.U8(3618 + 63, 0x63);
  r.U8(3682 + 16, 'X');
  r.U16(3682 + 30, 0x3030);
  r.U16(3938 + 16 + 4, 0x0002);
  r.U16(3938 + 15 * 16 + 14, 0xEE00);
  // The four sector-information blocks share one layout of 50 bytes, with the version at + 16.
  // Three of them follow each other from here: 4194, 4244 and 4294.
  r.Text(4194, "Kernel");
  r.U8(4194 + 16, 5);
  r.U8(4194 + 17, 91);
  r.Text(4244, "Comm");
  r.Text(4294, "Appl");
  r.Text(4344, "Cantu project");
  // The last byte of the record, so the project name has to reach exactly to its end.
  r.U8(4403, 0x03);

  // The records are packed: a field is compared by value (unary +), as a reference to it may be
  // misaligned.
  const TB47Config c = r.Config();
  const auto& d = c.DevImmaConfData;
  EXPECT_EQ(+d.Struct_Version, 1);
  EXPECT_EQ(+d.Struct_Revision, 2);
  EXPECT_EQ(B47FieldText(d.Product_ID), "TAVO-B47CL");
  EXPECT_EQ(+d.Device_ID.Year, 17);
  EXPECT_EQ(+d.Device_ID.Reserved, 0xAA);
  EXPECT_EQ(+d.Device_ID.Serial_Number, 4242);
  EXPECT_EQ(B47FieldText(d.CPU_Name), "C167CR");
  EXPECT_EQ(+d.Bus_Configuration[0], 0x54);
  EXPECT_EQ(+d.Bus_Configuration[9], 0x63);
  EXPECT_EQ(+d.AddrSel[0], 0x64);
  EXPECT_EQ(+d.AddrSel[7], 0x71);
  EXPECT_EQ(+d.f_CPU, 20000000u);
  EXPECT_EQ(+d.f_OSC, 3686400u);
  EXPECT_EQ(+d.Eprom.ManufacturerID, 0x1F);
  EXPECT_EQ(+d.Eprom.DeviceID, 0xDA);
  EXPECT_EQ(B47FieldText(d.Eprom.EPROM_Name), "AM29F400");
  EXPECT_EQ(+d.SRAM_Size, 512);
  EXPECT_EQ(B47FieldText(d.RTC_Name), "RTC72421");
  EXPECT_EQ(+d.NVRAM_Size, 32);
  EXPECT_EQ(B47FieldText(d.Sensor_Interface), "CAN");
  EXPECT_EQ(B47FieldText(d.System_Interface), "MIRTEL-RS232");

  const auto& ver = c.Versioned;
  EXPECT_EQ(+ver.Struct_Version, 1);
  EXPECT_EQ(+ver.Struct_Revision, 7);
  EXPECT_EQ(B47FieldText(ver.Configuration_Source), "Setup 2.3");
  EXPECT_EQ(+ver.ASC0.Baud_Rate, 38400u);
  EXPECT_EQ(+ver.ASC0.Data_Bits, 8);
  EXPECT_EQ(+ver.ASC0.Parity, 'E');
  EXPECT_EQ(+ver.ASC0.Stop_Bits, 2);
  EXPECT_EQ(+ver.ASC0.Handshake, 1);
  EXPECT_EQ(+ver.ComProtId, 3);
  EXPECT_EQ(+ver.ASC0_Control.Half_Duplex, 1);
  EXPECT_EQ(+ver.ASC0_Control.Send_Delay, 250);
  EXPECT_EQ(+ver.SSC.Baud_Rate, 500000u);
  EXPECT_EQ(+ver.PWM[0].Period, 1000);
  EXPECT_EQ(+ver.PWM[3].Offset, 777);
  EXPECT_EQ(+ver.Function_Areas, 2);
  EXPECT_EQ(+ver.Sensors, 3);
  EXPECT_EQ(+ver.Elements, 300);
  EXPECT_EQ(+ver.Sensor_Types, 4);
  EXPECT_EQ(+ver.CAN_Baud_Rate, 125);
  EXPECT_EQ(+ver.Instmode_Timeout_s, 600);

  const auto& u = c.Unversioned;
  EXPECT_EQ(+u.Configuration_TAVO_ROM.Address, 0x0102);
  EXPECT_EQ(+u.Configuration_TAVO_ROM.Status_Interval, 30);
  const auto& fa = u.Function_Area_ROM[1];
  EXPECT_EQ(+fa.Address, 0x0111);
  EXPECT_EQ(+fa.Door.Info.DoorType, 5);
  EXPECT_EQ(+fa.Door.Info.Height, 200);
  EXPECT_EQ(+fa.Door.Info.Flags, 0x0011);
  EXPECT_EQ(+fa.Door.Output, 0xCAFEBABEu);
  EXPECT_EQ(+fa.Cycle_Time, 12500);
  EXPECT_EQ(+fa.No_Of_Sensors, 3);
  EXPECT_EQ(+fa.AreaFunction, 0x0018);
  EXPECT_EQ(GetB47DoorSignLogic(fa), b47dslPositive);
  EXPECT_EQ(GetB47DoorCloseDelay(fa), 1000);
  EXPECT_TRUE(GetB47HeightClassificationUsed(fa));
  EXPECT_TRUE(GetB47ScalableFASenCnt(fa));
  const auto& sen = u.Sensor_Config_ROM[2];
  EXPECT_EQ(+sen.Type_No, 6);
  EXPECT_EQ(+sen.Address, 0x3FFFFu);
  EXPECT_EQ(+sen.Environment, 1);
  EXPECT_EQ(+sen.Area[0].FA_No, 2);
  EXPECT_EQ(+sen.Area[0].Sensor_No, 3);
  EXPECT_EQ(+sen.Area[2].FA_No, 16);
  EXPECT_EQ(+sen.Area[2].Sensor_No, 1);
  const auto& ct = u.Cycle_Table_ROM[255];
  EXPECT_EQ(+ct.Element, 7);
  EXPECT_EQ(+ct.Sensor, 16);
  EXPECT_EQ(+ct.Position[2], 0x44);
  EXPECT_EQ(+ct.Environment, 0x6666);
  EXPECT_EQ(B47FieldText(u.Sensor_Type_ROM[5].SensorType), "LUMO4.08");
  EXPECT_EQ(+u.Sensor_Type_ROM[5].Element_Types[15], 0x31);
  EXPECT_EQ(+u.OBC_Data_ROM.Vehicle_ID, 987654u);
  EXPECT_EQ(+u.Logger_Config_ROM.Minutes, 15);
  EXPECT_EQ(+u.Logger_Config_ROM.Seconds, 30);
  EXPECT_EQ(+u.Register_ROM[15], 0x97);
  EXPECT_EQ(B47FieldText(u.SectorInfo.Name), "Parameters");
  EXPECT_EQ(+u.SectorInfo.Version, 1);
  EXPECT_EQ(+u.SectorInfo.Revision, 7);
  EXPECT_EQ(B47FieldText(u.SectorInfo.Date), "Mar 14 2019");
  EXPECT_EQ(B47FieldText(u.SectorInfo.BuildNo), "12:34:56");
  EXPECT_EQ(B47FieldText(u.SectorInfo.InterfaceID), "IF01");
  EXPECT_EQ(+u.SectorInfo.Checksum, 0x12345678u);
  EXPECT_EQ(B47FieldText(u.FirmwareName.name), "C8To.M12_A1");
  EXPECT_EQ(+u.FirmwareName.crc, 0xA5A5A5A5u);
  EXPECT_EQ(B47FieldText(u.FirmwareName2.name), "Inherited");
  EXPECT_EQ(B47FieldText(u.Mirtel_ROM.pin), "1234");
  EXPECT_EQ(B47FieldText(u.Mirtel_ROM.password), "secret");
  EXPECT_EQ(+u.Mirtel_ROM.ModeFlags[0], 0x45);
  EXPECT_EQ(+u.HeightClasses_ROM.HeightClassesCount, 5);
  EXPECT_EQ(+u.HeightClasses_ROM.HeightClasses[31], 0x57);
  EXPECT_EQ(B47FieldText(u.Module_Name_ROM), "Module");
  EXPECT_EQ(+u.PortPin_FA_ROM[15].PropertyBits, 0x63);
  EXPECT_EQ(+u.Ext_Sen_Config_ROM[1].SenSubType, 'X');
  EXPECT_EQ(+u.Ext_Sen_Config_ROM[1].Reserved8, 0x3030);
  EXPECT_EQ(+u.Ext_Funct_Area_ROM[1].CountingFlags, 0x0002);
  EXPECT_EQ(+u.Ext_Funct_Area_ROM[15].Reserved5, 0xEE00);
  EXPECT_EQ(B47FieldText(u.Kernel1SectorInfo.Name), "Kernel");
  EXPECT_EQ(+u.Kernel1SectorInfo.Version, 5);
  EXPECT_EQ(+u.Kernel1SectorInfo.Revision, 91);
  EXPECT_EQ(B47FieldText(u.Comm1SectorInfo.Name), "Comm");
  EXPECT_EQ(B47FieldText(u.Appl1SectorInfo.Name), "Appl");
  EXPECT_EQ(B47FieldText(u.Cantu_PJT_Name_ROM), "Cantu project");
  EXPECT_EQ(static_cast<uint8_t>(u.Cantu_PJT_Name_ROM[59]), 0x03);
}

TEST(B47ConfigLayoutTest, TextsEndAtTheirFirstZeroOrFillTheField) {
  char field[8];
  // A field without any zero must give exactly its 8 characters and not read on into the memory
  // behind it.
  std::memset(field, 0xFF, sizeof field);
  EXPECT_EQ(B47FieldText(field), std::string(8, '\xFF')); // erased flash
  // Ten characters are cut to the field size, which leaves no room for a terminator.
  SetB47FieldText(field, "ABCDEFGHIJ");
  EXPECT_EQ(B47FieldText(field), "ABCDEFGH");
  // The rest of the field is filled with zeros, so nothing of the longer text stays behind the
  // "AB".
  SetB47FieldText(field, "AB");
  EXPECT_EQ(B47FieldText(field), "AB");
  EXPECT_EQ(field[7], 0);
}

TEST(B47ConfigLayoutTest, BlockPlacesAndSecretRangesMatchTheRecord) {
  // Every block copied between flash and record lies inside the record, once.
  size_t total = 0;
  for (const auto& b : B47ConfigBlockPlaces) {
    EXPECT_LE(b.ConfigOffset + b.Size, sizeof(TB47Config)) << b.Name;
    total += b.Size;
  }
  EXPECT_EQ(total, sizeof(TB47Config));
  EXPECT_EQ(B47ConfigBlockPlaces[10].FlashAddr, 0x59FEu);
  EXPECT_EQ(B47ConfigBlockPlaces[10].ConfigOffset, 3276);
  // Record offset and flash address of each secret range are the block start plus the same offset.
  // For the first one, 46 is 0x2E: 3276 + 46 = 3322 and 0x59FE + 0x2E = 0x5A2C.
  const std::pair<uint32_t, uint32_t> expected[] = {{3322, 0x5A2C}, {3460, 0x5AB6}, {3492, 0x5AD6}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(B47MirtelConfigOffset + B47MirtelSecretRanges[i].Offset, expected[i].first);
    EXPECT_EQ(B47MirtelFlashAddr + B47MirtelSecretRanges[i].Offset, expected[i].second);
  }
  // End addresses are inclusive, hence the - 1: the 16 bytes from 0x5AD6 end at 0x5AE5.
  EXPECT_EQ(B47MirtelSecretRanges[2].Offset + B47MirtelSecretRanges[2].Size - 1 + B47MirtelFlashAddr, 0x5AE5u);
}

TEST(B47ConfigItemsTest, ItemRangesAndTheirEnds) {
  using Fn = bool (*)(int, uint32_t&, uint32_t&, uint32_t&);
  struct Case {
    Fn fn;
    int idx;
    bool ok;
    uint32_t start, end, size;
  };
  // The end is the last address of the item. Item 15 of the function areas starts at 0x4100 + 15 *
  // 24 = 0x4268 and ends 23 bytes later at 0x427F. An index outside the table gives false, the
  // start 0xFFFFF and zeros for end and size.
  const Case cases[] = {
      {B47FunctionAreaROMItemRange, 0, true, 0x4100, 0x4117, 24},
      {B47FunctionAreaROMItemRange, 15, true, 0x4268, 0x427F, 24},
      {B47FunctionAreaROMItemRange, 16, false, 0xFFFFF, 0, 0},
      {B47SensorConfigROMItemRange, 15, true, 0x43D2, 0x43DF, 14},
      {B47SensorConfigROMItemRange, -1, false, 0xFFFFF, 0, 0},
      {B47CycleTableROMItemRange, 255, true, 0x4CF8, 0x4CFF, 8},
      {B47CycleTableROMItemRange, 256, false, 0xFFFFF, 0, 0},
      {B47SensorTypeROMItemRange, 5, true, 0x50A0, 0x50BF, 32},
      {B47SensorTypeROMItemRange, 6, false, 0xFFFFF, 0, 0},
      {B47ExtFunctAreaROMItemRange, 15, true, 0x4FF0, 0x4FFF, 16},
  };
  for (const auto& c : cases) {
    // None of the expected results is 1, so an output left unwritten on a bad index would be
    // noticed.
    uint32_t start = 1, end = 1, size = 1;
    EXPECT_EQ(c.fn(c.idx, start, end, size), c.ok) << c.idx;
    EXPECT_EQ(start, c.start) << c.idx;
    EXPECT_EQ(end, c.end) << c.idx;
    EXPECT_EQ(size, c.size) << c.idx;
  }
}

TEST(B47ConfigItemsTest, OccupiedItems) {
  TFunctionAreaROM_ fa{};
  fa.Address = 1;
  fa.Cycle_Time = 10000;
  // An occupied function area needs an address, a cycle time and 1 to 16 sensors. The changes
  // below each break one of these conditions.
  fa.No_Of_Sensors = 16;
  EXPECT_TRUE(FunctionAreaROMItemOccupied(fa));
  fa.No_Of_Sensors = 17;
  EXPECT_FALSE(FunctionAreaROMItemOccupied(fa));
  fa.No_Of_Sensors = 1;
  fa.Cycle_Time = 0;
  EXPECT_FALSE(FunctionAreaROMItemOccupied(fa));

  TSensorConfigROM_ sen{};
  sen.Type_No = 6;
  // The largest sensor address accepted, 18 bits all set. The type number may go up to 6, as there
  // are six sensor type items.
  sen.Address = 0x3FFFF;
  sen.Area[0] = {16, 1};
  EXPECT_TRUE(SensorConfigROMItemOccupied(sen));
  sen.Address = 0x40000;
  EXPECT_FALSE(SensorConfigROMItemOccupied(sen));
  sen.Address = 1;
  sen.Type_No = 7;
  EXPECT_FALSE(SensorConfigROMItemOccupied(sen));
  sen.Type_No = 1;
  // An assignment needs both numbers: FA 1 with sensor number 0 does not count.
  sen.Area[0] = {1, 0};
  EXPECT_FALSE(SensorConfigROMItemOccupied(sen));

  TCycleTableROM_ ct{};
  // The element number stays 0 and the item still counts as occupied, so 0 is a usable element
  // number.
  ct.Sensor = 16;
  EXPECT_TRUE(CycleTableROMItemOccupied(ct));
  ct.Sensor = 17;
  EXPECT_FALSE(CycleTableROMItemOccupied(ct));
}

TEST(B47ConfigItemsTest, BitSettersKeepEveryOtherBit) {
  TFunctionAreaROM_ fa{};
  // With all bits set, a setter that clears a neighbouring bit by mistake changes one of the bytes
  // checked below.
  std::memset(&fa, 0xFF, sizeof fa);
  SetB47DoorSignLogic(fa, b47dslNegative);
  EXPECT_EQ(GetB47DoorSignLogic(fa), b47dslNegative);
  // The sign logic is bit 4 of this byte: 0xFF without 0x10 is 0xEF.
  EXPECT_EQ(+fa.Door.Input[1], 0xEF);
  EXPECT_EQ(+fa.Door.Input[0], 0xFF);
  SetB47DoorCloseDelay(fa, 0);
  EXPECT_EQ(GetB47DoorCloseDelay(fa), 0);
  EXPECT_EQ(+fa.Door.Input[3], 10); // 10 is stored, but without bit 15 it does not count
  EXPECT_EQ(+fa.Door.Input[1], 0x6F);
  EXPECT_EQ(+fa.Door.Input[2], 0xFF);
  // The setter takes the delay in steps of 100 and the getter returns the full value, so 25 is
  // read back as 2500. Do not pass a value from the getter straight to the setter.
  SetB47DoorCloseDelay(fa, 25);
  EXPECT_EQ(GetB47DoorCloseDelay(fa), 2500);
  EXPECT_EQ(+fa.Door.Input[1], 0xEF);
  EXPECT_EQ(+fa.Door.Input[3], 25);
  SetB47DoorSignLogic(fa, b47dslPositive);
  EXPECT_EQ(GetB47DoorSignLogic(fa), b47dslPositive);
  EXPECT_EQ(GetB47DoorCloseDelay(fa), 2500);

  SetB47HeightClassificationUsed(fa, false);
  SetB47AreaFunctionBit5(fa, false);
  // Bits 3 and 5 are cleared: 0xFFFF without 0x08 and 0x20 is 0xFFD7. Bit 4, the scalable sensor
  // count, has to survive.
  EXPECT_EQ(+fa.AreaFunction, 0xFFD7);
  EXPECT_TRUE(GetB47ScalableFASenCnt(fa));
  SetB47FlagsBit(fa, 0, false);
  SetB47FlagsBit(fa, 4, false);
  SetB47FlagsBit(fa, 7, false); // not one of the flag bits
  EXPECT_EQ(+fa.Door.Info.Flags, 0xFFEE);

  TExtFunctAreaROM_ ext{};
  // For the extended item the same function name works on CountingFlags, and bit 1 gives 0x0002.
  SetB47FlagsBit(ext, 1, true);
  EXPECT_EQ(+ext.CountingFlags, 0x0002);
  EXPECT_EQ(+ext.DoorProps, 0);
}

TEST(B47ProductTest, NamesAndClasses) {
  EXPECT_EQ(FullB47ProductName("C"), "TAVO-B47C");
  EXPECT_EQ(FullB47ProductName("TAVO-B47CL"), "TAVO-B47CL");
  // Kept as the rule says: any other name gets the prefix, and stays of unknown class.
  EXPECT_EQ(FullB47ProductName("TAVO-X"), "TAVO-B47TAVO-X");
  EXPECT_EQ(B47ClassFromProductName(FullB47ProductName("TAVO-X")), classB47Unknown);
  // The full name is cut at 39 characters: 8 for the prefix "TAVO-B47" and 31 of the given name.
  EXPECT_EQ(FullB47ProductName(std::string(50, 'S')).size(), 39u);
  EXPECT_EQ(ShortB47ProductName("TAVO-B47CL"), "CL");
  EXPECT_EQ(ShortB47ProductName(std::string(40, 'S')).size(), 32u);

  // The class comes from the part between the optional prefix and the first hyphen, and that part
  // must match as a whole: "C8-x" counts as C8, but "CLx" is unknown.
  const std::pair<const char*, TB47Classes> classes[] = {
      {"C8-x", classB47C}, {"CLx", classB47Unknown}, {"TAVO-B47C", classB47C}, {"C8", classB47C},
      {"CL-2", classB47CL}, {"TAVO-B47S", classB47S}, {"S-", classB47S}, {"", classB47Unknown}, {"C9", classB47Unknown}};
  for (const auto& [name, cls] : classes) EXPECT_EQ(B47ClassFromProductName(name), cls) << name;
  EXPECT_TRUE(IsB47COrCLProductName("CL"));
  EXPECT_FALSE(IsB47COrCLProductName("S"));
  EXPECT_EQ(B47DefaultBaudRate("C"), 38400);
  EXPECT_EQ(B47DefaultBaudRate("TAVO-B47S"), 115200);
  // An unknown product has no default rate, and the caller gets 0.
  EXPECT_EQ(B47DefaultBaudRate("X"), 0);
}

TEST(B47ProductTest, ClassRuleForEveryVariant) {
  struct Case {
    TB47Classes base;
    bool logger, mirtel, sw;
    TB47Classes result;
  };
  // Switch outputs win over everything else. Otherwise a logger gives the O variant, or the G
  // variant together with Mirtel. Mirtel without a logger leaves the base class, and an unknown
  // base stays unknown whatever the flags say.
  const Case cases[] = {
      {classB47C, false, false, false, classB47C},     {classB47C, true, false, false, classB47CO},
      {classB47C, true, true, false, classB47CG},      {classB47C, false, true, false, classB47C},
      {classB47C, true, true, true, classB47CSW},      {classB47CL, true, false, false, classB47CLO},
      {classB47CL, true, true, false, classB47CLG},    {classB47CL, false, false, true, classB47CLSW},
      {classB47S, true, false, false, classB47SO},     {classB47S, true, true, false, classB47SG},
      {classB47S, false, true, true, classB47SSW},     {classB47Unknown, true, true, true, classB47Unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(B47ClassOf(c.base, c.logger, c.mirtel, c.sw), c.result) << int{c.base} << c.logger << c.mirtel << c.sw;
  EXPECT_EQ(B47ClassName(classB47CLSW), u"TAVO-B47CLSW");
  EXPECT_EQ(B47ClassName(classB47SG), u"TAVO-B47SG");
  EXPECT_EQ(B47ClassName(classB47Unknown), u"unknown");

  // A logger needs both a clock name and a memory size other than 0.
  EXPECT_TRUE(B47HasLogger("RTC", 1));
  EXPECT_FALSE(B47HasLogger("", 32));
  EXPECT_FALSE(B47HasLogger("RTC", 0));
  // This check compares the beginning of the text and respects case. The switch output check below
  // wants the whole text, so a trailing blank already fails.
  EXPECT_TRUE(IsMirtelMasterSysInterf("MIRTEL-X"));
  EXPECT_FALSE(IsMirtelMasterSysInterf("Mirtel"));
  for (const char* s : {"OSW4", "TSW2", "ASC0-RS232 + TSW2"}) EXPECT_TRUE(IsSwitchOutputsSysInterf(s)) << s;
  EXPECT_FALSE(IsSwitchOutputsSysInterf("TSW2 "));
}

TEST(B47ProductTest, ProtocolsAndComParameters) {
  EXPECT_EQ(B47ComProtFromId(0), b47protUTP);
  EXPECT_EQ(B47ComProtFromId(3), b47protJ1708);
  EXPECT_EQ(B47ComProtFromId(6), b47protNavineo);
  // Ids 0 to 6 are known. Beyond them the protocol is unknown and its description empty.
  EXPECT_EQ(B47ComProtFromId(7), b47protUnknown);
  EXPECT_EQ(B47ComProtDesc(0), u"TAVO Protocol");
  EXPECT_EQ(B47ComProtDesc(6), u"Navineo Protocol");
  EXPECT_EQ(B47ComProtDesc(7), u"");

  TB47Config c{};
  c.Versioned.ASC0 = TASC{1200, 7, 'E', 2, 0};
  pendlor::comm::TComParamSet set;
  EXPECT_TRUE(B47ComParamsFromDevInfo(c, set));
  EXPECT_EQ(set.DataBits, pendlor::comm::dbSeven);
  EXPECT_EQ(set.ParityBits, pendlor::comm::prEven);
  EXPECT_EQ(set.StopBits, pendlor::comm::sbTwoStopBits);
  EXPECT_EQ(set.BaudRate, 1200);

  // Everything else in the record is 0 here. The CAN rate alone decides between gateway and
  // emulator use, until the sensor set below rules out the emulator.
  c.Versioned.CAN_Baud_Rate = 125;
  EXPECT_TRUE(IsUsedAsTavo5Gateway(c));
  EXPECT_FALSE(IsUsedAsObcEmulator(c));
  c.Versioned.CAN_Baud_Rate = 0;
  EXPECT_TRUE(IsUsedAsObcEmulator(c));
  c.Versioned.Sensors = 1;
  EXPECT_FALSE(IsUsedAsObcEmulator(c));

  c.Versioned.Function_Areas = 2;
  // Only the low byte of the address is taken, so 0x0103 gives 3 without an error.
  // EvaluateB47Config raises for an address of that kind.
  c.Unversioned.Function_Area_ROM[0].Address = 0x0103;
  c.Unversioned.Function_Area_ROM[1].Address = 7;
  uint8_t count = 0;
  TB47FAAddrs addrs{};
  GetFAAddrsFromB47Config(c, count, addrs);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(addrs[0], 3);
  EXPECT_EQ(addrs[1], 7);
  // The count is returned as stored, even when it is larger than the address array. A caller must
  // limit it before using it as a loop bound.
  c.Versioned.Function_Areas = 200; // only the 16 items are read
  GetFAAddrsFromB47Config(c, count, addrs);
  EXPECT_EQ(count, 200);

  // Type numbers start at 1 while the sensor index starts at 0: type 6 refers to item 5 of the
  // sensor types, and 7 refers to none.
  c.Unversioned.Sensor_Config_ROM[1].Type_No = 6;
  SetB47FieldText(c.Unversioned.Sensor_Type_ROM[5].SensorType, "LUMO4.08");
  c.Unversioned.Sensor_Config_ROM[1].Environment = 3;
  EXPECT_EQ(B47SenTypeName(c, 1), "LUMO4.08");
  EXPECT_TRUE(IsSenMountedRotated(c, 1));
  c.Unversioned.Sensor_Config_ROM[1].Type_No = 7;
  EXPECT_EQ(B47SenTypeName(c, 1), "");
  EXPECT_EQ(B47SenTypeName(c, 16), "");
  EXPECT_FALSE(IsSenMountedRotated(c, -1));
}

TEST(B47DevNoTest, TextsBothWays) {
  EXPECT_EQ(B47DevNoToStr({5, 42}), "05 0042");
  EXPECT_EQ(B47DevNoToFileStr({17, 42}), "17_0042");
  // The number part is cut to its first four digits to keep the text at 7 characters, so 65535
  // appears as 6553 and cannot be read back.
  EXPECT_EQ(B47DevNoToStr({17, 65535}), "17 6553");
  struct Case {
    const char* text;
    TB47DevNo devNo;
  };
  // The text must have exactly two digits, a blank and four digits. Years 0, 17 and 31 are
  // accepted, while 1, 15 and 32 are refused. A refused text gives {0, 0}, not an exception.
  const Case cases[] = {{"00 0001", {0, 1}}, {"17 0042", {17, 42}}, {"31 9999", {31, 9999}},
                        {"15 0042", {0, 0}}, {"32 0042", {0, 0}},   {"17-0042", {0, 0}},
                        {"17 00420", {0, 0}}, {"17 042", {0, 0}},   {"17 00x2", {0, 0}},
                        {"01 0001", {0, 0}},  {"", {0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(StrToB47DevNo(c.text), c.devNo) << c.text;
}

TEST(B47SensorsTest, ElementBasesUsageAndRemoval) {
  EXPECT_EQ(SenNoToElemAddrBase(1), 0);
  EXPECT_EQ(SenNoToElemAddrBase(8), 224);
  // Sensor 8 has the base 7 * 32 = 224. Sensor 9 would need 256, which no longer fits a byte, so
  // 255 stands for "no base".
  EXPECT_EQ(SenNoToElemAddrBase(9), 255);
  EXPECT_EQ(SenNoToElemAddrBase(0), 255);
  EXPECT_EQ(ElemAddrBaseToSenNo(224), 8);
  EXPECT_EQ(ElemAddrBaseToSenNo(0), 1);
  EXPECT_EQ(ElemAddrBaseToSenNo(255), 0);
  // A base must be a multiple of 32; 33 belongs to no sensor.
  EXPECT_EQ(ElemAddrBaseToSenNo(33), 0);

  TTavoSenInfoList infos{};
  infos[0][5] = 2;
  infos[2][5] = 2;
  infos[3][5] = 2; // beyond the sensor count
  // The 9 and the entry at 10 are leftovers that the call has to replace, as it builds the whole
  // row anew.
  uint8_t used = 9;
  TB47SenUsages usage{};
  usage[10] = true;
  BuildFASenUsage(3, infos, 2, used, usage);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(usage, (TB47SenUsages{true, false, true}));

  TB47SimpCycleTab tab;
  ClearB47SimpCycleTab(tab);
  tab[0] = {16, 32};
  tab[1] = {32, 0};
  tab[2] = {48, 32};
  tab[3] = {64, 64};
  // An element in the last place makes sure that the removal looks through the whole table.
  tab[255] = {1, 32};
  // Sensor 2 has the base 32, so entries 0, 2 and 255 go. The others move up in order, and the
  // three places freed at the end, from 253 on, hold 0xFF.
  RemoveSenElemsFromCycleTab(2, tab);
  EXPECT_EQ(tab[0], (TB47ElemAccessData{32, 0}));
  EXPECT_EQ(tab[1], (TB47ElemAccessData{64, 64}));
  EXPECT_EQ(tab[2], (TB47ElemAccessData{0xFF, 0xFF}));
  EXPECT_EQ(tab[253], (TB47ElemAccessData{0xFF, 0xFF}));
  // The base of sensor 9 would be 255, the same value that marks empty entries, so the call must
  // leave the table alone.
  RemoveSenElemsFromCycleTab(9, tab); // no element-address base, no elements
  EXPECT_EQ(tab[0], (TB47ElemAccessData{32, 0}));
}

TEST(B47SensorsTest, AssignFASensorsDealsTheNextFreeSensors) {
  TB47SenTypeInfos types{};
  types.fill(0x10);
  types[0] = 0; // sensor 1 has no type: the FA starts with sensor 2
  TB47SenElemCnts elems{};
  elems[1] = 3;
  elems[2] = 4;
  elems[3] = 5;
  TB47FAElemCnts faElems{};
  faElems[0] = 7;
  faElems[1] = 5;
  TB47SenUsages taken{}, usage{};
  // Takes free sensors in order until their elements add up to the FA's count: 3 + 4 = 7 is
  // reached with sensors 2 and 3.
  AssignFASensors(types, 2, 12, taken, usage, 1, elems, faElems);
  EXPECT_EQ(usage, (TB47SenUsages{false, true, true}));
  // The taken row is kept from call to call, so FA 2 goes on with sensor 4, whose 5 elements fit
  // at once. The FAs must therefore be dealt in order with the same row.
  AssignFASensors(types, 2, 12, taken, usage, 2, elems, faElems);
  EXPECT_EQ(usage, (TB47SenUsages{false, false, false, true}));
  EXPECT_EQ(taken, (TB47SenUsages{false, true, true, true}));
  // Without an FA count the total decides.
  TB47SenUsages taken2{}, usage2{};
  // The limit is now the total of 12 instead of the FA's 7, so the sum runs on over 3 + 4 + 5 to
  // sensor 4.
  AssignFASensors(types, 0, 12, taken2, usage2, 1, elems, faElems);
  EXPECT_EQ(usage2, (TB47SenUsages{false, true, true, true}));
  // A sum that is never reached takes every sensor to the end.
  TB47SenUsages taken3{}, usage3{};
  // The sum has to match exactly: it goes from 3 to 7 and passes the 6, so dealing does not stop.
  // Sensor 1 is still left out because it has no type.
  faElems[0] = 6;
  AssignFASensors(types, 2, 12, taken3, usage3, 1, elems, faElems);
  TB47SenUsages all{};
  all.fill(true);
  all[0] = false;
  EXPECT_EQ(usage3, all);
  // None free: the row is cleared and nothing taken.
  AssignFASensors(types, 2, 12, taken3, usage3, 2, elems, faElems);
  EXPECT_EQ(usage3, TB47SenUsages{});
}

TEST(B47FirmwNameTest, StemsPatternsAndSegments) {
  // After the stem and the dot comes at most one letter and then a number from 1 to 99. A letter
  // without a number, two letters, 0 and 100 all fail.
  const std::pair<const char*, bool> c8c9[] = {
      {"C8To.M12", true}, {"C9Ko.7", true}, {"C8Ko.P99", true}, {"C9To.M", false}, {"C8To.0", false},
      {"C8To.", false},   {"C8To", false},  {"C8To.100", false}, {"C7To.5", false}, {"C9Ko.MP5", false}};
  for (const auto& [name, ok] : c8c9) EXPECT_EQ(IsC8OrC9FirmwName(name), ok) << name;
  EXPECT_EQ(FirmwNameStem("LUMO4.08"), "LUMO4");
  EXPECT_EQ(FirmwNameStem(std::string(20, 'x')), std::string(16, 'x'));
  EXPECT_EQ(FirmwNamePattern("LUMO4"), "LUMO4.xx");
  // The pattern replaces one letter of the C8 and C9 stems. Stems without a known pattern, such as
  // C7To, give an empty text.
  EXPECT_EQ(FirmwNamePattern("C9Ko"), "C9yo");
  EXPECT_EQ(FirmwNamePattern("C7To"), "");
  // The leading C makes a difference: "8Koxx" is the basic line, "C8yo" the basic line with CAN.
  const std::pair<const char*, TTavo4ProductLines> lines[] = {
      {"8Koxx", tavo4plBasic}, {"9yT", tavo4plAdvanced}, {"C8yo", tavo4plBasicCan}, {"LUMO4.xx", tavo4pl3D}, {"x", tavo4plUnknown}};
  for (const auto& [p, line] : lines) EXPECT_EQ(Tavo4ProductLineFromPattern(p), line) << p;
  EXPECT_TRUE(IsLumo4ProdName("LUMO4.10"));
  EXPECT_TRUE(IsLumo408ProdName("LUMO4.08"));
  // The LUMO4.08 check wants the whole name, so one more digit already fails.
  EXPECT_FALSE(IsLumo408ProdName("LUMO4.081"));
  EXPECT_TRUE(IsCSeriesProdName("C8"));
  // The text of an erased name has 59 characters, one fewer than the 60 bytes of the name field.
  EXPECT_EQ(EmptyB47FirmwName(), std::string(59, '\xFF'));

  TB47FirmwNameSegments seg;
  // Segments are separated by "_" and start with their letter in either case. The rest is returned
  // in capitals, so "a3b" gives "3B" for A.
  SplitB47FirmwName("s12_a3b_cX_i_P", seg);
  EXPECT_EQ(seg.S, "12");
  EXPECT_EQ(seg.A, "3B");
  EXPECT_EQ(seg.C, "X");
  EXPECT_EQ(seg.I, "");
  EXPECT_EQ(seg.P, "");
  std::string one;
  EXPECT_TRUE(B47FirmwNameSegment("x_I_", 'I', one)); // "_" remains after the segment start
  EXPECT_EQ(one, "");
  // The name ends with the segment letter, so nothing is left to read and the result is false. In
  // the case before, the "_" behind the letter is enough for true with an empty segment.
  EXPECT_FALSE(B47FirmwNameSegment("x_P", 'P', one));
  EXPECT_FALSE(B47FirmwNameSegment("x", 'A', one));
}

TEST(B47VersionTest, VersionsAndFlashSectors) {
  uint16_t v = 9;
  EXPECT_TRUE(VersionWordFromStr("\x01\x07", v));
  EXPECT_EQ(v, 0x0107);
  EXPECT_FALSE(VersionWordFromStr("\x01", v));
  EXPECT_EQ(v, 0);
  // Version 1.1 is accepted but reported as 1.0, so callers have two structures to tell apart, 1.0
  // and 1.2.
  EXPECT_TRUE(B47diConfStructVerValid("\x01\x01", v));
  EXPECT_EQ(v, 0x0100);
  EXPECT_TRUE(B47diConfStructVerValid("\x01\x02", v));
  EXPECT_FALSE(B47diConfStructVerValid("\x01\x03", v));
  EXPECT_EQ(B47diConfStructVerIdx(0x0102), B47diConfDataStructVer12);
  EXPECT_EQ(B47diConfStructVerIdx(0x0100), B47diConfDataStructVer10);
  // The accepted parameter versions run from 1.3 to 1.7, tested here at both ends and one step
  // beyond.
  EXPECT_TRUE(B47FirmwParamStructVerValid("\x01\x03", v));
  EXPECT_TRUE(B47FirmwParamStructVerValid("\x01\x07", v));
  EXPECT_FALSE(B47FirmwParamStructVerValid("\x01\x08", v));
  EXPECT_FALSE(B47FirmwParamStructVerValid("\x01\x02", v));
  EXPECT_TRUE(IsValidTavoCantuMajorVer({6, 99}));
  EXPECT_FALSE(IsValidTavoCantuMajorVer({7, 0}));
  TSectorInformation info{};
  info.Version = 4;
  info.Revision = 8;
  EXPECT_EQ(SectorInfoTavoCantuVer(info).MainVer, 4);
  EXPECT_EQ(SectorInfoTavoCantuVer(info).Revision, 8);
  EXPECT_EQ(B47FirmwParamVer106.Revision, 6);
  EXPECT_EQ(TavoCantuVer591.Revision, 91);

  TB47FlashESectBoolAr valid{};
  valid.fill(true);
  valid[2] = false; // storage is never required
  EXPECT_TRUE(B47FlashESectsValid({4, 8}, 11, valid));
  // Sector 6 is required for version 4.8 but not yet for 4.7, as the same array passes with the
  // older version.
  valid[6] = false;
  EXPECT_FALSE(B47FlashESectsValid({4, 8}, 11, valid));
  EXPECT_TRUE(B47FlashESectsValid({4, 7}, 11, valid));
  valid[3] = false;
  // A count of 3 limits the check to sectors 0 to 2, and 2 is the storage sector. The invalid
  // sectors 3 and 6 therefore do not matter.
  EXPECT_TRUE(B47FlashESectsValid({4, 8}, 3, valid)); // sectors 0 and 1 only
  valid[1] = false;
  EXPECT_FALSE(B47FlashESectsValid({4, 8}, 3, valid));
  valid.fill(true);
  // Without any sector to check the result is false, even though all flags are set. The same goes
  // for the unsupported version 1.0 below.
  EXPECT_FALSE(B47FlashESectsValid({4, 8}, 0, valid));
  EXPECT_FALSE(B47FlashESectsValid({1, 0}, 11, valid));
}

TEST(B47FlagsTest, MergeMaskedOperationFlags) {
  uint32_t merged = 0;
  // The first argument selects the half to change. In the low half both values are 0x5678, so
  // there is no change to report; the different high half is ignored and the actual one kept.
  EXPECT_FALSE(MergeMaskedOperationFlags(true, 0x12345678, 0xAAAA5678, 0xFFFFFFFF, merged));
  EXPECT_EQ(merged, 0x12345678u);
  // Mask 0xFF replaces the low byte alone: 0x78 becomes 0x0F.
  EXPECT_TRUE(MergeMaskedOperationFlags(true, 0x12345678, 0x0000000F, 0x000000FF, merged));
  EXPECT_EQ(merged, 0x1234560Fu);
  // The high half: the low bits of the mask are cleared from the actual flags too.
  EXPECT_TRUE(MergeMaskedOperationFlags(false, 0x12345678, 0xFFFF0000, 0x00FF00FF, merged));
  // High half: 0x1234 keeps 0x12 and takes 0xFF from the new flags. Low half: 0x5678 loses the
  // masked 0x78 and gets nothing in its place.
  EXPECT_EQ(merged, 0x12FF5600u);
}

TEST(B47MessagesTest, DoorCountAndResultMessages) {
  int32_t type = 0;
  std::u16string msg;
  TB47DoorStatuses doors{};
  doors[0] = pendlor::foundation::dsOpen;
  doors[1] = pendlor::foundation::dsClosed;
  AllDoorStatusesToMsg(2, doors, type, msg);
  EXPECT_EQ(type, 1);
  // One character per FA with the numeric status, here 2 for open and 1 for closed. The message
  // type is 1 for doors, 2 for count statuses and 3 for results.
  EXPECT_EQ(msg, (std::u16string{2, 1}));
  TB47CountDataStatuses counts{};
  counts[0] = pendlor::foundation::cdsNewCountResAvail;
  AllCountStatusesToMsg(1, counts, type, msg);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(msg, std::u16string(1, 2));
  TB47FAStatuses st{};
  st[1] = 9;
  TB47HCCountValueFAArr values{};
  values[1] = {1, 2, 0x0304, 0x0506};
  AllCountResultsToMsg(2, st, values, type, msg);
  EXPECT_EQ(type, 3);
  // Seven characters per FA: the status, two single bytes and two words with the low byte first,
  // so 0x0304 becomes 4, 3. An FA without data still takes its seven zeros, which keeps the
  // positions fixed.
  EXPECT_EQ(msg, (std::u16string{0, 0, 0, 0, 0, 0, 0, 9, 1, 2, 4, 3, 6, 5}));
  // The text of the previous call is still in the variable, so the empty result shows that it is
  // cleared.
  AllCountResultsToMsg(0, st, values, type, msg);
  EXPECT_EQ(msg, u"");
}

TEST(B47SwitchTest, AutoConnectParams) {
  using pendlor::foundation::SetCmdLineParams;
  struct Case {
    std::vector<std::u16string> params;
    bool given;
    std::u16string port;
    uint8_t addr;
    int32_t rate;
    TB47ComProts prot;
  };
  // The value after the switch lists port, address, rate and protocol letter. Each part falls back
  // on its own to COM1, 1, 38400 and UTP when it is empty or not accepted: address 240 and rate
  // 12345 are replaced, while the port given with them stays. A bare number such as 3 becomes
  // COM3.
  const Case cases[] = {
      {{u"/A", u"3,5,19200,J"}, true, u"COM3", 5, 19200, b47protJ1708},
      {{}, false, u"COM1", 1, 38400, b47protUTP},
      {{u"-a", u"/dev/ttyUSB0,240,12345,s"}, true, u"/dev/ttyUSB0", 1, 38400, b47protIBIS},
      {{u"/A", u",,14400,I"}, true, u"COM1", 1, 14400, b47protIBIS},
      {{u"/A", u"COM2,x,fast,U"}, true, u"COM2", 1, 38400, b47protUTP},
      {{u"/A"}, true, u"COM1", 1, 38400, b47protUTP},
  };
  for (const auto& c : cases) {
    // The parameters are set again for each case, as they are kept outside the function under
    // test.
    SetCmdLineParams(c.params);
    std::u16string port;
    uint8_t addr = 0;
    int32_t rate = 0;
    // A protocol that no case expects, so a default that is not written would be noticed.
    TB47ComProts prot = b47protCL;
    EXPECT_EQ(GetB47AutoConnectParams(port, addr, rate, prot), c.given);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(addr, c.addr);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(prot, c.prot);
  }
  SetCmdLineParams({u"/IBIS8N1"});
  EXPECT_TRUE(IsIbis8N1Switch());
  // Besides testing the missing switch, this leaves no parameters behind for tests that run later
  // in the same process.
  SetCmdLineParams({});
  EXPECT_FALSE(IsIbis8N1Switch());
}

TEST(B47TemperatureTest, LinearAndThermistorFormulas) {
  // The values follow 1.6 * v - 50: 50 gives 80 - 50 = 30, and 1 gives -48.4, cut to -48. For 255
  // the formula gives 358, which is held at 127, the largest value of the result type.
  const std::pair<uint8_t, int8_t> linear[] = {{0, -50}, {50, 30}, {255, 127}, {100, 110}, {1, -48}};
  for (const auto& [v, t] : linear) EXPECT_EQ(Lumo4SenTempLinear(v), t) << int{v};
  // A reading of 0 gives -128, the lowest value of the result type, and high readings are held at
  // 127.
  const std::pair<uint8_t, int8_t> ntc[] = {{0, -128}, {1, 127}, {50, 2}, {64, 30}, {141, 127}, {255, 127}};
  // The braces turn the byte into a number for the failure text, as a uint8_t would be printed as
  // a character.
  for (const auto& [v, t] : ntc) EXPECT_EQ(Lumo408SenTempNtc(v), t) << int{v};
}

} // namespace
