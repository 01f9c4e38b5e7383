#pragma once

// The B47 analyzer's configuration record as its flash keeps it (device-immanent data, the
// versioned firmware-parameter header and the unversioned tables), the analyzer's enums and
// small types, and the stateless helpers around them: product names and classes, device
// numbers, firmware names, sensor temperatures, flag merges, device messages and the
// automatic-connection switch.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <vector>

#include "pendlor/analyzer/ShortString.h"
#include "pendlor/analyzer/UnitZentMem.h"
#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::foundation {
struct TComParamSet;
}

namespace pendlor::analyzer {

static_assert(std::endian::native == std::endian::little, "the packed records are read in place, low byte first");

// A value that does not fit the field it is meant for (a byte of the model, a table of 45
// elements). The callers that can go on catch it by type.
class ERangeError : public std::range_error {
public:
  ERangeError() : std::range_error("Range check error") {}
};

// ---- The configuration record ----------------------------------------------------------------

#pragma pack(push, 1)

struct TDeviceID {
  uint8_t Year;
  uint8_t Reserved;
  uint16_t Serial_Number;
};

struct TEprom {
  uint8_t ManufacturerID;
  uint8_t DeviceID;
  char EPROM_Name[14];
};

// Device-immanent data, structure version 1.2, written at production.
struct TConfigurationDataKernel_1_2 {
  uint8_t Struct_Version;
  uint8_t Struct_Revision;
  char Product_ID[32];
  TDeviceID Device_ID;
  char CPU_Name[16];
  uint8_t Bus_Configuration[10];
  uint8_t AddrSel[8];
  uint32_t f_CPU;
  uint32_t f_OSC;
  TEprom Eprom;
  uint16_t SRAM_Size;
  char RTC_Name[16];
  uint16_t NVRAM_Size;
  char Sensor_Interface[16];
  char System_Interface[16];
};

struct TASC {
  uint32_t Baud_Rate;
  uint8_t Data_Bits;
  char Parity;
  uint8_t Stop_Bits;
  uint8_t Handshake;
};

struct TASC0Control {
  uint8_t Half_Duplex;
  uint8_t Align;
  uint16_t Send_Delay;
};

struct TSSC {
  uint32_t Baud_Rate;
};

struct TPWMSettingROM {
  uint16_t Period;
  uint16_t Pulse_Width;
  uint16_t Offset;
};

// The versioned firmware-parameter header, structure version 1.7.
struct TConfigurationDataROM_1_7 {
  uint8_t Struct_Version;
  uint8_t Struct_Revision;
  char Configuration_Source[16];
  TASC ASC0;
  uint8_t ComProtId;
  uint8_t Align;
  TASC0Control ASC0_Control;
  TSSC SSC;
  TPWMSettingROM PWM[4];
  uint8_t Function_Areas;
  uint8_t Sensors;
  uint16_t Elements;
  uint8_t Sensor_Types;
  uint8_t Align2;
  uint16_t CAN_Baud_Rate;
  uint16_t Instmode_Timeout_s;
};

struct TConfigurationTAVOROM {
  uint16_t Address;
  uint8_t Tag[6];
  uint16_t Status_Interval;
};

struct TDoorInfo {
  uint8_t DoorType;
  uint8_t Height;
  uint16_t Flags;
};

struct TDoor {
  TDoorInfo Info;
  uint8_t Input[8]; // the first word, low byte first, holds the door-signal bits
  uint32_t Output;
};

struct TFunctionAreaROM_ {
  uint16_t Address;
  TDoor Door;
  uint16_t Cycle_Time;
  uint8_t No_Of_Sensors;
  uint8_t Dummy2;
  uint16_t AreaFunction;
};

struct TSensorAreaAssignROM {
  uint8_t FA_No;     // 1..16, 0 = none
  uint8_t Sensor_No; // the sensor's number within that FA
};

struct TSensorConfigROM_ {
  uint8_t Type_No;
  uint8_t Dummy;
  uint32_t Address;
  uint16_t Environment;
  TSensorAreaAssignROM Area[3];
};

struct TCycleTableROM_ {
  uint8_t Element;
  uint8_t Sensor;
  uint8_t Position[3];
  uint8_t Dummy;
  uint16_t Environment;
};

struct TSensorTypeROM_ {
  char SensorType[16];
  uint8_t Element_Types[16];
};

struct TOBC_Data_ROM_Type {
  uint32_t Vehicle_ID;
};

struct TLogger_Config_ROM_Type {
  uint8_t Minutes;
  uint8_t Seconds;
};

// Also the last 50 bytes of every flash sector.
struct TSectorInformation {
  char Name[16];
  uint8_t Version;
  uint8_t Revision;
  char Date[12];
  char BuildNo[10];
  char InterfaceID[6];
  uint32_t Checksum;
};

struct TFirmwareName {
  char name[60];
  uint32_t crc;
};

// Copied and written whole; its secret ranges are listed below.
struct TConfigurationMirtelROM {
  uint8_t Preferred_Modem;
  uint8_t Reserved;
  char obc_phone[22];
  char base_phone[22];
  char pin[10];
  char server[64];
  char gateway[64];
  char user[32];
  char password[16];
  uint8_t network;
  uint8_t interval;
  uint8_t ResponseDelay;
  uint8_t RfChannel;
  uint8_t SystemID;
  uint8_t InterfaceTimeout;
  uint8_t RfPacketSize;
  uint8_t CtsOn;
  uint8_t CtsOffHysteresis;
  uint8_t TransmitRetries;
  uint8_t BroadcastAttempts;
  uint8_t StopBitDelay;
  uint8_t RangeRefresh;
  uint8_t ModeFlags[3];
};

struct THeightClassesROM {
  uint16_t HeightClassesCount;
  uint8_t HeightClasses[32];
};

struct TPortPinFAROM_ {
  uint8_t PortNo;
  uint8_t PinNo;
  uint8_t FANo;
  uint8_t PropertyBits;
};

struct TExtSenConfigROM_ {
  uint8_t SenSubType;
  uint8_t Reserved1;
  uint16_t Reserved2, Reserved3, Reserved4, Reserved5, Reserved6, Reserved7, Reserved8;
};

struct TExtFunctAreaROM_ {
  uint16_t DoorHeight;
  uint16_t DoorWidth;
  uint16_t CountingFlags;
  uint16_t DoorProps;
  uint16_t SensorDistance;
  uint16_t Reserved3, Reserved4, Reserved5;
};

struct TAnaB47UnversionedConfiguration {
  TConfigurationTAVOROM Configuration_TAVO_ROM;
  TFunctionAreaROM_ Function_Area_ROM[16];
  TSensorConfigROM_ Sensor_Config_ROM[16];
  TCycleTableROM_ Cycle_Table_ROM[256];
  TSensorTypeROM_ Sensor_Type_ROM[6];
  TOBC_Data_ROM_Type OBC_Data_ROM;
  TLogger_Config_ROM_Type Logger_Config_ROM;
  uint8_t Register_ROM[16];
  TSectorInformation SectorInfo;
  TFirmwareName FirmwareName;
  TFirmwareName FirmwareName2;
  TConfigurationMirtelROM Mirtel_ROM;
  THeightClassesROM HeightClasses_ROM;
  char Module_Name_ROM[60];
  TPortPinFAROM_ PortPin_FA_ROM[16];
  TExtSenConfigROM_ Ext_Sen_Config_ROM[16];
  TExtFunctAreaROM_ Ext_Funct_Area_ROM[16];
  TSectorInformation Kernel1SectorInfo;
  TSectorInformation Comm1SectorInfo;
  TSectorInformation Appl1SectorInfo;
  char Cantu_PJT_Name_ROM[60];
};

struct TB47Config {
  TConfigurationDataKernel_1_2 DevImmaConfData;
  TConfigurationDataROM_1_7 Versioned;
  TAnaB47UnversionedConfiguration Unversioned;
};

#pragma pack(pop)

// ---- Layout checks ----

static_assert(sizeof(TDeviceID) == 4 && sizeof(TEprom) == 16);
static_assert(offsetof(TConfigurationDataKernel_1_2, Product_ID) == 2);
static_assert(offsetof(TConfigurationDataKernel_1_2, Device_ID) == 34);
static_assert(offsetof(TConfigurationDataKernel_1_2, CPU_Name) == 38);
static_assert(offsetof(TConfigurationDataKernel_1_2, Bus_Configuration) == 54);
static_assert(offsetof(TConfigurationDataKernel_1_2, AddrSel) == 64);
static_assert(offsetof(TConfigurationDataKernel_1_2, f_CPU) == 72);
static_assert(offsetof(TConfigurationDataKernel_1_2, f_OSC) == 76);
static_assert(offsetof(TConfigurationDataKernel_1_2, Eprom) == 80);
static_assert(offsetof(TConfigurationDataKernel_1_2, SRAM_Size) == 96);
static_assert(offsetof(TConfigurationDataKernel_1_2, RTC_Name) == 98);
static_assert(offsetof(TConfigurationDataKernel_1_2, NVRAM_Size) == 114);
static_assert(offsetof(TConfigurationDataKernel_1_2, Sensor_Interface) == 116);
static_assert(offsetof(TConfigurationDataKernel_1_2, System_Interface) == 132);
static_assert(sizeof(TConfigurationDataKernel_1_2) == 148);

static_assert(sizeof(TASC) == 8 && sizeof(TASC0Control) == 4 && sizeof(TSSC) == 4 && sizeof(TPWMSettingROM) * 4 == 24);
static_assert(offsetof(TConfigurationDataROM_1_7, Configuration_Source) == 2);
static_assert(offsetof(TConfigurationDataROM_1_7, ASC0) == 18);
static_assert(offsetof(TConfigurationDataROM_1_7, ComProtId) == 26);
static_assert(offsetof(TConfigurationDataROM_1_7, ASC0_Control) == 28);
static_assert(offsetof(TConfigurationDataROM_1_7, SSC) == 32);
static_assert(offsetof(TConfigurationDataROM_1_7, PWM) == 36);
static_assert(offsetof(TConfigurationDataROM_1_7, Function_Areas) == 60);
static_assert(offsetof(TConfigurationDataROM_1_7, Sensors) == 61);
static_assert(offsetof(TConfigurationDataROM_1_7, Elements) == 62);
static_assert(offsetof(TConfigurationDataROM_1_7, Sensor_Types) == 64);
static_assert(offsetof(TConfigurationDataROM_1_7, CAN_Baud_Rate) == 66);
static_assert(offsetof(TConfigurationDataROM_1_7, Instmode_Timeout_s) == 68);
static_assert(sizeof(TConfigurationDataROM_1_7) == 70);

static_assert(sizeof(TConfigurationTAVOROM) == 10);
static_assert(offsetof(TFunctionAreaROM_, Door) == 2 && offsetof(TFunctionAreaROM_, Door.Info.Flags) == 4);
static_assert(offsetof(TFunctionAreaROM_, Door.Input) == 6 && offsetof(TFunctionAreaROM_, Door.Output) == 14);
static_assert(offsetof(TFunctionAreaROM_, Cycle_Time) == 18 && offsetof(TFunctionAreaROM_, No_Of_Sensors) == 20);
static_assert(offsetof(TFunctionAreaROM_, AreaFunction) == 22 && sizeof(TFunctionAreaROM_) == 24);
static_assert(offsetof(TSensorConfigROM_, Address) == 2 && offsetof(TSensorConfigROM_, Environment) == 6);
static_assert(offsetof(TSensorConfigROM_, Area) == 8 && sizeof(TSensorConfigROM_) == 14);
static_assert(offsetof(TCycleTableROM_, Sensor) == 1 && offsetof(TCycleTableROM_, Position) == 2);
static_assert(offsetof(TCycleTableROM_, Environment) == 6 && sizeof(TCycleTableROM_) == 8);
static_assert(offsetof(TSensorTypeROM_, Element_Types) == 16 && sizeof(TSensorTypeROM_) == 32);
static_assert(offsetof(TSectorInformation, Version) == 16 && offsetof(TSectorInformation, Date) == 18);
static_assert(offsetof(TSectorInformation, BuildNo) == 30 && offsetof(TSectorInformation, InterfaceID) == 40);
static_assert(offsetof(TSectorInformation, Checksum) == 46 && sizeof(TSectorInformation) == 50);
static_assert(offsetof(TFirmwareName, crc) == 60 && sizeof(TFirmwareName) == 64);
static_assert(offsetof(TConfigurationMirtelROM, pin) == 46 && offsetof(TConfigurationMirtelROM, server) == 56);
static_assert(offsetof(TConfigurationMirtelROM, user) == 184 && offsetof(TConfigurationMirtelROM, password) == 216);
static_assert(offsetof(TConfigurationMirtelROM, network) == 232 && offsetof(TConfigurationMirtelROM, RangeRefresh) == 244);
static_assert(offsetof(TConfigurationMirtelROM, ModeFlags) == 245 && sizeof(TConfigurationMirtelROM) == 248);
static_assert(sizeof(THeightClassesROM) == 34 && sizeof(TPortPinFAROM_) * 16 == 64);
static_assert(sizeof(TExtSenConfigROM_) == 16 && offsetof(TExtFunctAreaROM_, CountingFlags) == 4);
static_assert(sizeof(TExtFunctAreaROM_) == 16);

#define ZENT_B47_AT(field, at) static_assert(offsetof(TB47Config, field) == (at))
ZENT_B47_AT(Versioned, 148);
ZENT_B47_AT(Versioned.ComProtId, 174);
ZENT_B47_AT(Versioned.Function_Areas, 208);
ZENT_B47_AT(Versioned.CAN_Baud_Rate, 214);
ZENT_B47_AT(Unversioned, 218);
ZENT_B47_AT(Unversioned.Function_Area_ROM, 228);
ZENT_B47_AT(Unversioned.Sensor_Config_ROM, 612);
ZENT_B47_AT(Unversioned.Cycle_Table_ROM, 836);
ZENT_B47_AT(Unversioned.Sensor_Type_ROM, 2884);
ZENT_B47_AT(Unversioned.OBC_Data_ROM, 3076);
ZENT_B47_AT(Unversioned.Logger_Config_ROM, 3080);
ZENT_B47_AT(Unversioned.Register_ROM, 3082);
ZENT_B47_AT(Unversioned.SectorInfo, 3098);
ZENT_B47_AT(Unversioned.FirmwareName, 3148);
ZENT_B47_AT(Unversioned.FirmwareName2, 3212);
ZENT_B47_AT(Unversioned.Mirtel_ROM, 3276);
ZENT_B47_AT(Unversioned.HeightClasses_ROM, 3524);
ZENT_B47_AT(Unversioned.Module_Name_ROM, 3558);
ZENT_B47_AT(Unversioned.PortPin_FA_ROM, 3618);
ZENT_B47_AT(Unversioned.Ext_Sen_Config_ROM, 3682);
ZENT_B47_AT(Unversioned.Ext_Funct_Area_ROM, 3938);
ZENT_B47_AT(Unversioned.Kernel1SectorInfo, 4194);
ZENT_B47_AT(Unversioned.Comm1SectorInfo, 4244);
ZENT_B47_AT(Unversioned.Appl1SectorInfo, 4294);
ZENT_B47_AT(Unversioned.Cantu_PJT_Name_ROM, 4344);
#undef ZENT_B47_AT
static_assert(sizeof(TAnaB47UnversionedConfiguration) == 4186);
static_assert(sizeof(TB47Config) == 4404);

// ---- Texts of the record ----

// The bytes up to the first 0 byte, or the whole field.
std::string B47FieldText(const char* field, size_t size);
template <size_t N>
std::string B47FieldText(const char (&field)[N]) {
  return B47FieldText(field, N);
}
// Writes the text and fills the rest with 0 bytes; a longer text is cut to the field.
void SetB47FieldText(char* field, size_t size, std::string_view text);
template <size_t N>
void SetB47FieldText(char (&field)[N], std::string_view text) {
  SetB47FieldText(field, N, text);
}

// ---- Places in the flash ----

// Where a block of the record lies in the analyzer's flash; Since names the firmware-parameter
// or platform version that brought the block (0.00: always there).
struct TB47ConfigBlockPlace {
  const char* Name;
  uint32_t FlashAddr;
  uint16_t Size;
  uint16_t ConfigOffset; // in TB47Config
  foundation::TVersion2Byte ParamsSince;
  foundation::TVersion2Byte CantuSince;
};
extern const std::array<TB47ConfigBlockPlace, 23> B47ConfigBlockPlaces;

inline constexpr uint32_t B47FlashAddrConfigurationSource = 0x4002;
inline constexpr uint32_t B47FlashAddrASC0BaudRate = 0x4012;
inline constexpr uint32_t B47FlashAddrComProtId = 0x401A;
inline constexpr uint32_t B47FlashAddrHalfDuplex = 0x401C;
inline constexpr uint32_t B47FlashAddrSendDelay = 0x401E;
inline constexpr uint32_t B47FlashAddrSSCBaudRate = 0x4020;
inline constexpr uint32_t B47FlashAddrFunctionAreas = 0x403C;
inline constexpr uint32_t B47FlashAddrSensors = 0x403D;
inline constexpr uint32_t B47FlashAddrElements = 0x403E;
inline constexpr uint32_t B47FlashAddrSensorTypes = 0x4040;
inline constexpr uint32_t B47FlashAddrCANBaudRate = 0x4042;
inline constexpr uint32_t B47FlashAddrTavoAddress = 0x40C0;

// The Mirtel block's secrets, masked wherever the block leaves the program (log dumps, signal
// files, the COM log); in memory the block keeps its bytes.
struct TB47SecretRange {
  const char* Name;
  uint16_t Offset; // within the block
  uint16_t Size;
};
inline constexpr std::array<TB47SecretRange, 3> B47MirtelSecretRanges{{{"pin", 46, 10}, {"user", 184, 32}, {"password", 216, 16}}};
inline constexpr uint16_t B47MirtelConfigOffset = offsetof(TB47Config, Unversioned.Mirtel_ROM);
// The 246- and 232-byte forms of older parameters start at 0x5A00 with the block's third byte,
// so a byte keeps its flash address in every form.
inline constexpr uint32_t B47MirtelFlashAddr = 0x59FE;

// The item of an index in the flash image: start, end (inclusive) and size. An index out of
// range gives start 0xFFFFF, end 0, size 0 and false.
bool B47FunctionAreaROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size);
bool B47SensorConfigROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size);
bool B47CycleTableROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size);
bool B47SensorTypeROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size);
bool B47ExtFunctAreaROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size);

bool FunctionAreaROMItemOccupied(const TFunctionAreaROM_& item);
bool SensorConfigROMItemOccupied(const TSensorConfigROM_& item);
bool CycleTableROMItemOccupied(const TCycleTableROM_& item);

// ---- Versions ----

inline constexpr foundation::TVersion2Byte B47FirmwParamVer106{1, 6};
inline constexpr foundation::TVersion2Byte B47FirmwParamVer107{1, 7};
inline constexpr foundation::TVersion2Byte TavoCantuVer408{4, 8};
inline constexpr foundation::TVersion2Byte TavoCantuVer591{5, 91};
inline constexpr foundation::TVersion2Byte NoVersion2Byte{0, 0};

// ---- Enums ----

enum TB47Classes : uint8_t {
  classB47Unknown, classB47C, classB47CL, classB47S, classB47CO, classB47CLO, classB47SO,
  classB47CG, classB47CLG, classB47SG, classB47CSW, classB47CLSW, classB47SSW
};
enum TB47ComProts : uint8_t {
  b47protUnknown, b47protUTP, b47protCL, b47protIBIS, b47protJ1708, b47protICS, b47protExaboard, b47protNavineo
};
enum TTavo4ProductLines : uint8_t { tavo4plUnknown, tavo4plBasic, tavo4plBasicCan, tavo4plAdvanced, tavo4pl3D };
enum TB47DoorSignLogic : uint8_t { b47dslUnknown, b47dslNegative, b47dslPositive };
enum TB47ConfigAvailability : uint8_t { b47csNotAvail, b47csDevImmaConfOnly, b47csComplete };
enum TB47diConfDataSectIdx : uint8_t {
  b47diciiShortProdName, b47diciiProductionYear, b47diciiSerialNoOfYear, b47diciiCPUName, b47diciiBusConConts,
  b47diciiAddrSelConts, b47diciiFreqCPU, b47diciiFreqOsc, b47diciiFlashEManId, b47diciiFlashEDevId,
  b47diciiFlashEName, b47diciiSRAMSize, b47diciiRTCName, b47diciiNVRAMSize, b47diciiSenInterfName,
  b47diciiSysInterfName, b47diciiSSCBaudRate
};
enum TB47diConfDataStructVerIdx : uint8_t { B47diConfDataStructVer10, B47diConfDataStructVer12 };
enum TTavoSenEEPTypes : uint8_t { senetunknown, senetM95040_C505CA, senetAT89C51CC03 };

// ---- Small types ----

using TB47ProductName = TShortString<39>;
using TB47ShortProdName = TShortString<32>;
using TB47FirmwName = TShortString<59>;
using TB47FlashESectName = TShortString<15>;
using TB47DevNoStr = TShortString<7>;
using TTavoSenShortProdName = TShortString<16>;
using TTavoSenDevNoStr = TShortString<8>;
using TTavoSenFirmwName = TShortString<8>;

struct TB47DevNo {
  uint8_t B47ProductionYear = 0;
  uint16_t B47SerialNoOfYear = 0;
  friend bool operator==(const TB47DevNo&, const TB47DevNo&) = default;
};

struct TB47ElemAccessData {
  uint8_t ElemAddr = 0xFF;
  uint8_t Tavo3SenAddr = 0xFF; // element-address base of the element's sensor, 0xFF = empty
  friend bool operator==(const TB47ElemAccessData&, const TB47ElemAccessData&) = default;
};
// Elements 1..256 at indexes 0..255.
using TB47SimpCycleTab = std::array<TB47ElemAccessData, 256>;
void ClearB47SimpCycleTab(TB47SimpCycleTab& tab, uint8_t fill = 0xFF);

inline constexpr int B47SenNoMax = 16;
inline constexpr int B47FANoMax = 16;
inline constexpr int B47CycleTabElemNoMax = 256;
inline constexpr int B47FlashESectCnt = 11;

// Per-sensor and per-FA arrays: number n at index n - 1.
using TB47SenAddrs = std::array<uint32_t, 16>;
using TB47SenElemCnts = std::array<uint8_t, 16>;
using TB47SenUsages = std::array<bool, 16>;
using TB47SenCycleTabNames = std::array<std::u16string, 16>;
using TB47SenTypeInfos = std::array<uint8_t, 16>;
using TB47SenSubTypes = std::array<char, 16>;
using TB47SenStatuses = std::array<uint16_t, 16>;
using TTavoSenInfo = std::array<uint8_t, 8>;
using TTavoSenInfoList = std::array<TTavoSenInfo, 16>;
using TB47FAAddrs = std::array<uint8_t, 16>;
using TB47FASenCnts = std::array<uint8_t, 16>;
using TB47FAElemCnts = std::array<uint8_t, 16>;
using TB47FAStatuses = std::array<uint8_t, 16>;
using TB47FAApplCodes = std::array<char, 16>;
using TB47CycleTimes = std::array<uint16_t, 16>;
using TB47DoorCloseDelays = std::array<uint16_t, 16>;
using TB47DoorSignLogics = std::array<TB47DoorSignLogic, 16>;
using TB47DoorStatuses = std::array<foundation::TDoorStatus, 16>;
using TB47CountDataStatuses = std::array<foundation::TCountDataStatus, 16>;
using TB47CountValueFAArr = std::array<foundation::TCountValues, 16>;
using TB47HCCountValueFAArr = std::array<foundation::THCCountValues, 16>;
using TB47FASenUsages = std::array<TB47SenUsages, 16>;
using TB47HCCountValueHCFAArr = std::array<TB47HCCountValueFAArr, 16>;
using TB47FlashESectBoolAr = std::array<bool, B47FlashESectCnt>;
using TB47FlashESectCardAr = std::array<uint32_t, B47FlashESectCnt>;
using TB47FlashESectAreaSets = std::array<TB47MemAreaSet, B47FlashESectCnt>;

struct TTavoSenPhysData {
  TTavoSenShortProdName ShortProdName;
  TTavoSenDevNoStr DevNoStr;
  TTavoSenFirmwName FirmwName;
};
using TTavoSenPhysDataList = std::array<TTavoSenPhysData, 16>;

// A sensor's own elements: a count 0..45 and their element addresses (0xFF unused).
struct TTavoSenCycleTab {
  static constexpr int MaxElems = 45;
  uint8_t ElemCount = 0;
  std::array<uint8_t, MaxElems> ElemAddrs{};
  TTavoSenCycleTab() { ElemAddrs.fill(0xFF); }
  void Clear() {
    ElemCount = 0;
    ElemAddrs.fill(0xFF);
  }
};

struct TB47diConfData {
  TB47ShortProdName B47ShortProdName;
  uint8_t B47ProductionYear = 0;
  uint16_t B47SerialNoOfYear = 0;
  TShortString<16> B47CPUName;
  std::string B47BusConConts;  // 10 raw bytes
  std::string B47AddrSelConts; // 8 raw bytes
  uint32_t B47FreqCPU = 0;
  uint32_t B47FreqOsc = 0;
  uint8_t B47FlashEManId = 0;
  uint8_t B47FlashEDevId = 0;
  TShortString<14> B47FlashEName;
  uint16_t B47SRAMSize = 0;
  TShortString<16> B47RTCName;
  uint16_t B47NVRAMSize = 0;
  TShortString<16> B47SenInterfName;
  TShortString<16> B47SysInterfName;
  uint16_t B47diConfDataStructVerNo = 0;
  uint32_t B47SSCBaudRate = 0;
};

struct TB47FlashESectInfoData {
  TB47FlashESectName Name;
  uint16_t Version = 0;
  TShortString<11> DateStr;
  TShortString<8> TimeStr;
  TShortString<5> InterfIdent;
};

// The analyzer's logger as its queries fill it.
struct TB47LoggerRecord {
  uint16_t Index = 0;
  foundation::TDateTime DateTime;
  char Ident = 0;
  uint8_t IdentVer = 0;
  uint8_t PayloadLen = 0;
  std::string Payload;
};
struct TB47LoggerRecordCnt {
  char Ident = 0;
  uint16_t Count = 0;
};
struct TB47LoggerRecordCntList {
  uint8_t Len = 0;
  std::vector<TB47LoggerRecordCnt> RecordCnts;
};
struct TB47Logger {
  uint16_t RecordCnt = 0;
  TB47LoggerRecordCntList RecordCntList;
  std::vector<TB47LoggerRecord> Records;
};

// ---- Product name, class and communication ----

TB47ProductName FullB47ProductName(std::string_view name);
TB47ShortProdName ShortB47ProductName(std::string_view name);
// The base class only: C, CL, S or unknown.
TB47Classes B47ClassFromProductName(std::string_view name);
bool IsB47COrCLProductName(std::string_view name);
int32_t B47DefaultBaudRate(std::string_view name);
bool B47HasLogger(std::string_view rtcName, uint16_t nvramSize);
bool IsMirtelMasterSysInterf(std::string_view sysInterfName);
bool IsSwitchOutputsSysInterf(std::string_view sysInterfName);
// The class of a base class with the logger, Mirtel-master and switch-output variants.
TB47Classes B47ClassOf(TB47Classes baseClass, bool hasLogger, bool isMirtelMaster, bool hasSwitchOutputs);
// "unknown" in the user's language, "TAVO-B47C" ... "TAVO-B47SSW".
std::u16string B47ClassName(TB47Classes b47Class);
bool IsUsedAsTavo5Gateway(const TB47Config& config);
bool IsUsedAsObcEmulator(const TB47Config& config);
void GetFAAddrsFromB47Config(const TB47Config& config, uint8_t& faCount, TB47FAAddrs& faAddrs);
// False when a data, parity or stop-bit value has no mapping; those fields then keep their
// defaults.
bool B47ComParamsFromDevInfo(const TB47Config& config, foundation::TComParamSet& comParams);
TB47ComProts B47ComProtFromId(uint8_t id);
std::u16string B47ComProtDesc(uint8_t id);
// Sensor index 0..15; empty for another index or a type number outside 1..6.
std::string B47SenTypeName(const TB47Config& config, int senIdx);
bool IsSenMountedRotated(const TB47Config& config, int senIdx);

// ---- Device numbers ----

TB47DevNoStr B47DevNoToStr(const TB47DevNo& devNo);
TB47DevNoStr B47DevNoToFileStr(const TB47DevNo& devNo);
TB47DevNo StrToB47DevNo(std::string_view s);

// ---- Sensors, cycle tables and function areas ----

// Sensors 1..8 have the bases 0, 32 .. 224; any other number 255.
uint8_t SenNoToElemAddrBase(uint8_t senNo);
// The inverse; another value gives 0.
uint8_t ElemAddrBaseToSenNo(uint8_t base);
void ClearFASenUsage(TB47SenUsages& usage);
void BuildFASenUsage(uint8_t senCount, const TTavoSenInfoList& senInfos, uint8_t faNo, uint8_t& usedCount,
                     TB47SenUsages& usage);
void RemoveSenElemsFromCycleTab(uint8_t senNo, TB47SimpCycleTab& cycleTab);
// Deals the next free sensors, in sensor order, to FA FaNo until their elements add up to the
// FA's element count (or the total count when the analyzer has no FA count); Taken is shared by
// all FAs of one evaluation.
void AssignFASensors(const TB47SenTypeInfos& senTypeInfos, uint8_t anaFACount, uint16_t totalElemCnt,
                     TB47SenUsages& taken, TB47SenUsages& faSenUsage, uint8_t faNo, const TB47SenElemCnts& senElemCnts,
                     const TB47FAElemCnts& faElemCnts);

// ---- Bits of the FA items ----

bool GetB47HeightClassificationUsed(const TFunctionAreaROM_& item); // AreaFunction bit 3
void SetB47HeightClassificationUsed(TFunctionAreaROM_& item, bool used);
bool GetB47ScalableFASenCnt(const TFunctionAreaROM_& item); // AreaFunction bit 4
void SetB47AreaFunctionBit5(TFunctionAreaROM_& item, bool on);
TB47DoorSignLogic GetB47DoorSignLogic(const TFunctionAreaROM_& item);
void SetB47DoorSignLogic(TFunctionAreaROM_& item, TB47DoorSignLogic logic);
// 100 x the stored value, 0 when none is stored.
uint16_t GetB47DoorCloseDelay(const TFunctionAreaROM_& item);
// A value above 0 is stored with bit 15 set; 0 stores 10 with bit 15 clear.
void SetB47DoorCloseDelay(TFunctionAreaROM_& item, uint8_t delay);
// Bits 0, 1 and 4 of the word at offset 4 of an FA item (door flags) or FA extension item
// (counting flags).
void SetB47FlagsBit(TFunctionAreaROM_& item, int bit, bool on);
void SetB47FlagsBit(TExtFunctAreaROM_& item, int bit, bool on);

// ---- Firmware names and sensor product names ----

std::string FirmwNameStem(std::string_view name);
bool IsC8OrC9FirmwName(std::string_view name);
std::string FirmwNamePattern(std::string_view stem);
TTavo4ProductLines Tavo4ProductLineFromPattern(std::string_view pattern);
bool IsLumo4ProdName(std::string_view shortProdName);
bool IsLumo408ProdName(std::string_view shortProdName);
bool IsCSeriesProdName(std::string_view shortProdName);
// 59 bytes 0xFF, an erased name area.
const TB47FirmwName& EmptyB47FirmwName();
bool B47FirmwNameSegment(std::string_view name, char letter, std::string& segment);
struct TB47FirmwNameSegments {
  std::string S, A, C, I, P;
};
void SplitB47FirmwName(std::string_view name, TB47FirmwNameSegments& segments);

// ---- Versions and flash sectors ----

bool VersionWordFromStr(std::string_view s, uint16_t& value);
bool B47diConfStructVerValid(std::string_view s, uint16_t& version);
TB47diConfDataStructVerIdx B47diConfStructVerIdx(uint16_t version);
bool B47FirmwParamStructVerValid(std::string_view s, uint16_t& version);
bool IsValidTavoCantuMajorVer(const foundation::TVersion2Byte& version);
foundation::TVersion2Byte SectorInfoTavoCantuVer(const TSectorInformation& info);
// Whether the reported sectors hold a whole firmware: sectors 0, 1, 3, 4, 5 and, from 4.08,
// 6, as far as they lie below the sector count.
bool B47FlashESectsValid(const foundation::TVersion2Byte& cantuVer, uint8_t sectCnt, const TB47FlashESectBoolAr& valid);
void ClearB47diConfData(TB47diConfData& data);

// ---- Operation flags, messages and switches ----

bool MergeMaskedOperationFlags(bool useLowHalf, uint32_t actual, uint32_t desired, uint32_t mask, uint32_t& merged);
// One character per FA 1..FaCount, each the byte value of its status.
void AllDoorStatusesToMsg(uint8_t faCount, const TB47DoorStatuses& statuses, int32_t& msgType, std::u16string& msg);
void AllCountStatusesToMsg(uint8_t faCount, const TB47CountDataStatuses& statuses, int32_t& msgType,
                           std::u16string& msg);
void AllCountResultsToMsg(uint8_t faCount, const TB47FAStatuses& faStatuses, const TB47HCCountValueFAArr& values,
                          int32_t& msgType, std::u16string& msg);
// The "A" switch; without it every output takes its default and the result is false.
bool GetB47AutoConnectParams(std::u16string& portName, uint8_t& address, int32_t& baudRate, TB47ComProts& protocol);
bool IsIbis8N1Switch();

// ---- Sensor temperatures ----

int8_t Lumo4SenTempLinear(uint8_t v);
int8_t Lumo408SenTempNtc(uint8_t v);

} // namespace pendlor::analyzer
