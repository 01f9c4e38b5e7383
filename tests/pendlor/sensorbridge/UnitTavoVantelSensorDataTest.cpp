/*
 * Feeds hand-made bytes and records to the functions that read a sensor's answers, and compares
 * what comes out with tables of expected values. The chain runs from raw bytes to single values,
 * from values to a filled record, and from several records to function areas with their log lines.
 * A map of byte strings takes the sensor's place when a record is filled. The later tests build
 * their records directly, so a fault in decoding does not disturb them.
 */
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// What the search makes of a sensor's answers, without a sensor: list files, values, categories,
// device numbers, log texts and the function areas of a set of sensor records.

namespace pendlor::sensorbridge {
namespace {

// LF ends a line, and one CR directly before it goes with it. An LF at the very end opens no
// further line: "\r\n" gives one empty line, while empty input gives no line at all. Bytes above
// 127 become the character of the same number here, as E9 shows.
TEST(VantelUrlListLines, LinesAreTakenWholeWithoutTheCrOfACrLf) {
  const struct {
    std::string bytes;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"", {}},
      {"udp://a#1\r\nudp://b#2\r\n", {u"udp://a#1", u"udp://b#2"}},
      {"udp://a#1\nudp://b#2", {u"udp://a#1", u"udp://b#2"}},
      {"a\r\n\r\nb\r\n", {u"a", u"", u"b"}},
      {"\r\n", {u""}},
      // Not trimmed; a CR inside a line or at the end without LF stays.
      {" a \r\nb\rc\r", {u" a ", u"b\rc\r"}},
      {"\xE9\r\n", {u"\u00E9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(VantelUrlListLines(c.bytes), c.lines) << c.bytes;
}

// Byte needs exactly one byte, Word and SmallInt exactly two with the low byte first, so 34 12
// reads as 0x1234 and FE FF as -2. Any other width gives 1434, while an empty text has its own
// number, 1433.
TEST(DecodeVantelParam, LengthsAndBytesPerKind) {
  const struct {
    TVantelParamKind kind;
    std::vector<uint8_t> bytes;
    int32_t errorNo;
    std::u16string text;
    int32_t number;
  } cases[] = {
      {TVantelParamKind::Text, {'A', 'B', 0, 'C'}, 0, u"AB", 0},
      // A text without a zero byte ends at its length.
      {TVantelParamKind::Text, {'A', 'B', 'C'}, 0, u"ABC", 0},
      {TVantelParamKind::Text, {}, 1433, u"", 0},
      {TVantelParamKind::Byte, {7}, 0, u"", 7},
      {TVantelParamKind::Byte, {7, 0}, 1434, u"", 0},
      {TVantelParamKind::Word, {0x34, 0x12}, 0, u"", 0x1234},
      {TVantelParamKind::Word, {0x34}, 1434, u"", 0},
      {TVantelParamKind::SmallInt, {0xFE, 0xFF}, 0, u"", -2},
      {TVantelParamKind::SmallInt, {0x00, 0x80}, 0, u"", -32768},
      {TVantelParamKind::SmallInt, {1, 2, 3}, 1434, u"", 0},
  };
  for (const auto& c : cases) {
    uint8_t buffer[256] = {};
    // The copy is skipped for an empty vector because its data() may be null, which memcpy must
    // not get even for zero bytes.
    if (!c.bytes.empty()) std::memcpy(buffer, c.bytes.data(), c.bytes.size());
    std::u16string text;
    // The 99 shows that the number is written in each case: it has to come back as 0 for texts and
    // for failures too.
    int32_t number = 99;
    EXPECT_EQ(DecodeVantelParam(c.kind, static_cast<uint16_t>(c.bytes.size()), buffer, text, number), c.errorNo);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(number, c.number);
  }
  std::u16string text;
  int32_t number = 0;
  uint8_t buffer[256] = {'x'};
  // The length is one more than the 256 bytes of the buffer, so the refusal has to come from the
  // length and not from the content.
  EXPECT_EQ(DecodeVantelParam(TVantelParamKind::Text, 257, buffer, text, number), 1434);
}

TEST(FillVantelSensorData, FieldsInOrderUpToTheFirstFailure) {
  // The key is the group and the parameter number, the value the bytes as the sensor would send
  // them. FAAddr is 2C 01, that is 0x012C or 300, which fails if the bytes are swapped or only one
  // is read. XPosition is FF FF and must arrive signed, as -1.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> values = {
      {{0x100, 0x000}, {'L', 0}},      {{0x100, 0x002}, {'1', '2', 0}}, {{0x300, 0x500}, {1}},
      {{0x300, 0x501}, {'F', 0}},      {{0x500, 0x400}, {2}},           {{0x500, 0x402}, {1}},
      {{0x500, 0x300}, {3}},           {{0x700, 0x100}, {0x2C, 0x01}},  {{0x800, 0x100}, {4, 0}},
      {{0x600, 0x000}, {5, 0}},        {{0x600, 0x005}, {6, 0}},        {{0x600, 0x100}, {7, 0}},
      {{0xA00, 0x000}, {0xFF, 0xFF}},  {{0xA00, 0x001}, {9, 0}},        {{0xA00, 0x002}, {10, 0}},
      {{0xA00, 0x100}, {11, 0}},       {{0xA00, 0x101}, {12, 0}},
  };
  // The map is held by reference, so a value changed later in the test reaches the same reader.
  // at() throws for an address that is not in the map, which makes a request for an unexpected
  // parameter fail the test.
  auto reader = [&values](uint16_t group, uint16_t param, uint8_t* buffer) -> uint16_t {
    const auto& bytes = values.at({group, param});
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<uint16_t>(bytes.size());
  };
  TSensorData data;
  EXPECT_EQ(FillVantelSensorData(reader, data), 0);
  EXPECT_EQ(data.ProductName, u"L");
  EXPECT_EQ(data.DeviceNumberStr, u"12");
  EXPECT_EQ(data.FirmwareType, 1);
  EXPECT_EQ(data.FirmwareName, u"F");
  EXPECT_EQ(data.OwnAddr, 2);
  EXPECT_EQ(data.GatewayAddr, 1);
  EXPECT_EQ(data.FASenCnt, 3);
  EXPECT_EQ(data.FAAddr, 300);
  EXPECT_EQ(data.DoorAddr, 4);
  EXPECT_EQ(data.ModulationFreq, 5);
  EXPECT_EQ(data.DesIntegTime, 6);
  EXPECT_EQ(data.DesPictureRate, 7);
  EXPECT_EQ(data.XPosition, -1);
  EXPECT_EQ(data.YPosition, 9);
  EXPECT_EQ(data.MountingHeight, 10);
  EXPECT_EQ(data.LeftWallDist, 11);
  EXPECT_EQ(data.RightWallDist, 12);

  // A Word of one byte stops the record there.
  values[{0x800, 0x100}] = {4};
  // A fresh record is needed here: in the one filled above, DoorAddr would already be 4 and hide
  // that the second run never wrote it. FAAddr is read before the failure and keeps its 300, and
  // ModulationFreq comes after it and stays at 0.
  TSensorData partial;
  EXPECT_EQ(FillVantelSensorData(reader, partial), 1434);
  EXPECT_EQ(partial.FAAddr, 300);
  EXPECT_EQ(partial.DoorAddr, 0);
  EXPECT_EQ(partial.ModulationFreq, 0);
}

// The parameters count from 0 in the library's record and from 1 in the result, so parameters[3]
// arrives as Parameter_4. The untouched parameters[1] shows that neighbours do not run into each
// other.
TEST(VantelCountCategory, FieldsOfThePackedRecordAndTheKindsText) {
  lumo600_Category category{};
  category.categoryId = 9;
  category.parameters[0] = 0x0102;
  category.parameters[3] = 0xFFFF;
  // The kinds 0 and 4 lie just outside the three that have a name, and both fall back to the same
  // text.
  const std::pair<uint8_t, std::u16string> kinds[] = {
      {1, u"person"}, {2, u"wheelchair_and_stroller_01"}, {3, u"bike_01"}, {0, u"unknown"}, {4, u"unknown"}};
  for (const auto& [kind, text] : kinds) {
    category.categoryType = kind;
    const auto result = VantelCountCategory(category);
    EXPECT_EQ(result.Category_Id, 9);
    EXPECT_EQ(result.Description, text);
    EXPECT_EQ(result.Parameter_1, 0x0102);
    EXPECT_EQ(result.Parameter_2, 0);
    EXPECT_EQ(result.Parameter_4, 0xFFFF);
  }
}

// A device number has 8 to 15 characters, digits or underscores; the rows with 7, 8, 15 and 16
// characters sit on both sides of these limits. The rule for file names is separate and wider: it
// lets through a hyphen and a space that a device number may not have.
TEST(VantelDeviceNumbers, ValidNumbersAndSafeFileNames) {
  const std::pair<std::u16string, bool> numbers[] = {
      {u"12345678", true},         {u"1234567", false},          {u"1234-5678", false},
      {u"12345678901234_", true},  {u"1234567890123456", false}, {u"________", true},
      {u"1234567a", false},        {u"", false},
  };
  for (const auto& [number, valid] : numbers) EXPECT_EQ(IsValidVantelDeviceNumber(number), valid);
  // Separators, control characters, the empty name and the two folder names "." and ".." are
  // refused. Dots alone are no reason, since "..a" is an ordinary name.
  const std::pair<std::u16string, bool> names[] = {
      {u"12345678", true}, {u"SN-7 a", true}, {u"../x", false}, {u"a\\b", false}, {u".", false},
      {u"..", false},      {u"", false},      {u"a\rb", false}, {u"..a", true},
  };
  for (const auto& [name, safe] : names) EXPECT_EQ(IsSafeVantelFileName(name), safe);
}

// DataValid is left out on purpose of the values set here, because the log line depends on it and
// the caller sets it for each check.
TSensorData sensorText() {
  TSensorData d;
  d.ProductName = u"LUMO600";
  d.DeviceNumberStr = u"12345678";
  d.FirmwareName = u"3.1.0";
  d.OwnAddr = 2;
  d.GatewayAddr = 1;
  d.FASenCnt = 2;
  d.FAAddr = 7;
  d.DoorAddr = 3;
  d.ModulationFreq = 1;
  d.DesIntegTime = 128;
  d.DesPictureRate = 5;
  d.CountCategories.CountCategoryCnt = 2;
  return d;
}

TEST(VantelQueryLogLines, LinesAAndBByResult) {
  // The index counts from 0 and the text from 1, padded to two places. The error number is printed
  // in hexadecimal: 1413 is 0x585.
  EXPECT_EQ(VantelQueryLogLineA(0, nullptr, 1413), u"Sensor  1: nil, 585");
  // The address is invented, so the function may print the pointer but must not follow it. It is
  // padded to eight hexadecimal digits.
  const std::u16string a = VantelQueryLogLineA(11, reinterpret_cast<void*>(0x12AB), 0);
  EXPECT_EQ(a, u"Sensor 12: $000012AB, 0");
  TSensorData d = sensorText();
  const std::u16string text = u"LUMO600, 12345678, 3.1.0, 2, 1, 2, 7, 3, 1, 128, 5, 2";
  d.DataValid = true;
  EXPECT_EQ(VantelQueryLogLineB(0, d, true, 0), u"Sensor  1: " + text);
  d.DataValid = false;
  EXPECT_EQ(VantelQueryLogLineB(0, d, true, 0), u"Sensor  1: " + text + u", TVantelLumo600 data not valid");
  EXPECT_EQ(VantelQueryLogLineB(0, d, false, 1413), u"Sensor  1: TVantelLumo600 object not assigned");
  // DataValid is still false here, yet the line does not say so: once the query has failed, the
  // error number alone picks the ending. 1433 and 1434 are the numbers that decoding a value
  // gives.
  for (const int32_t errorNo : {1433, 1434})
    EXPECT_EQ(VantelQueryLogLineB(0, d, false, errorNo),
              u"Sensor  1: " + text + u", Error on reading sensor configuration data");
  for (const int32_t errorNo : {1435, 1436, 1437})
    EXPECT_EQ(VantelQueryLogLineB(0, d, false, errorNo),
              u"Sensor  1: " + text + u", Error on reading sensor count category list");
  // An error number without a text of its own leaves just the prefix, without the record's values.
  EXPECT_EQ(VantelQueryLogLineB(0, d, false, 1448), u"Sensor  1: ");
}

// A sensor with valid data at a function-area address.
TSensorData member(uint16_t faAddr, uint8_t ownAddr, uint8_t faSenCnt, uint8_t gatewayAddr = 1) {
  TSensorData d;
  d.FAAddr = faAddr;
  d.OwnAddr = ownAddr;
  d.GatewayAddr = gatewayAddr;
  d.FASenCnt = faSenCnt;
  // The door address is derived from the area's address, so a test can tell from which area's
  // sensors it was taken: area 20 must show 120.
  d.DoorAddr = static_cast<uint16_t>(faAddr + 100);
  d.DataValid = true;
  // With the default gateway address 1, the sensor whose own address is 1 is the gateway of its
  // area.
  d.IsGatewaySensor = ownAddr == gatewayAddr;
  return d;
}

// Each row breaks one rule: one gateway per area address, own addresses running from 1 without a
// gap, the same sensor count in all members, and the same gateway address in all members. ErrorStr
// holds the offending number, and the last log line names the fault.
TEST(DetermineVantelFunctionAreas, FaultsOfTheSensorsConfiguration) {
  const struct {
    const char* name;
    std::vector<TSensorData> sensors;
    int32_t errorNo;
    std::u16string errorStr;
    std::u16string lastLog;
  } cases[] = {
      {"two gateways at 7", {member(7, 1, 1), member(7, 1, 1)}, 1418, u"7", u"Function area address 7 occurs at least twice"},
      {"own addresses 1, 2, 4", {member(3, 1, 3), member(3, 2, 3), member(3, 4, 3)}, 1420, u"4",
       u"Invalid sensor UTP gateway address 4"},
      {"one of three counts 4", {member(3, 1, 3), member(3, 2, 4), member(3, 3, 3)}, 1421, u"4",
       u"Invalid function area sensor count4"},
      {"gateway address 3", {member(3, 1, 2), member(3, 2, 2, 3)}, 1419, u"3", u"Invalid sensor UTP gateway address 3"},
  };
  for (const auto& c : cases) {
    // The second argument marks the excluded sensors and has one entry per sensor; none is
    // excluded here.
    const auto result = DetermineVantelFunctionAreas(c.sensors, std::vector<bool>(c.sensors.size(), false));
    EXPECT_EQ(result.ErrorNo, c.errorNo) << c.name;
    EXPECT_EQ(result.ErrorStr, c.errorStr) << c.name;
    // This has to stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(result.LogLines.empty());
    EXPECT_EQ(result.LogLines.back(), c.lastLog) << c.name;
    EXPECT_FALSE(!result.FAs.empty() && result.FAs[0].GroupComplete) << c.name;
  }
  // No function area at all when an address occurs twice.
  EXPECT_TRUE(DetermineVantelFunctionAreas({member(7, 1, 1), member(7, 1, 1)}, {false, false}).FAs.empty());
}

TEST(DetermineVantelFunctionAreas, AreasInTextOrderWithSlotsByOwnAddress) {
  // Excluded, invalid and gateway-less sensors form no function area.
  std::vector<TSensorData> sensors = {member(20, 2, 2), member(100, 1, 1), member(20, 1, 2), member(5, 1, 1),
                                      member(6, 1, 1)};
  // The sensor at index 4 drops out through its invalid data and the one at index 3 through its
  // exclusion flag, which leaves the areas 100 and 20.
  sensors[4].DataValid = false;
  const auto result = DetermineVantelFunctionAreas(sensors, {false, false, false, true, false});
  EXPECT_EQ(result.ErrorNo, 0);
  ASSERT_EQ(result.FAs.size(), 2u);
  // "100" sorts before "20".
  EXPECT_EQ(result.FAs[0].Addr, 100);
  EXPECT_EQ(result.FAs[1].Addr, 20);
  EXPECT_EQ(result.FAs[1].SenCnt, 2);
  // The slot is the sensor's own address and the content its index in the input: own address 1 of
  // area 20 stands at index 2. A slot without a sensor holds -1, since 0 is a real index.
  EXPECT_EQ(result.FAs[1].SenAssignments[1], 2);
  EXPECT_EQ(result.FAs[1].SenAssignments[2], 0);
  EXPECT_EQ(result.FAs[1].SenAssignments[3], -1);
  EXPECT_EQ(result.FAs[1].DoorAddr, 120);
  EXPECT_TRUE(result.FAs[1].GroupComplete);
  // One area index per sensor. The two sensors that were left out also have 0, the index of the
  // first area, so this list alone does not tell whether a sensor belongs to an area.
  EXPECT_EQ(result.FAIdx, (std::vector<int32_t>{1, 0, 1, 0, 0}));
  // After the address come the sensor count and then the sensors in slot order, counted from 1:
  // area 20 has 2 sensors, the third and the first of the input.
  EXPECT_EQ(result.LogLines, (std::vector<std::u16string>{u"Count of TAVO Function Areas: 2",
                                                          u"Function area  1: 100, 1, 2",
                                                          u"Function area  2: 20, 2, 3, 1"}));
}

TEST(DetermineVantelFunctionAreas, TenToSixteenSensorsFormOneAreaAndSeventeenFail) {
  std::vector<TSensorData> twelve;
  // The sensors are added from own address 12 down to 1, so own address k stands at index 12 - k.
  // Two-digit addresses matter: compared as text, "10" comes before "2" and would look like a gap.
  for (uint8_t own = 12; own >= 1; --own) twelve.push_back(member(4, own, 12));
  const auto result = DetermineVantelFunctionAreas(twelve, std::vector<bool>(12, false));
  EXPECT_EQ(result.ErrorNo, 0) << (result.LogLines.empty() ? "" : std::string(result.LogLines.back().begin(), result.LogLines.back().end()));
  ASSERT_EQ(result.FAs.size(), 1u);
  EXPECT_EQ(result.FAs[0].SenCnt, 12);
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(result.FAs[0].SenAssignments[k], 12 - k);

  // A real gap among the numbers keeps its text: 1..9 and 11.
  std::vector<TSensorData> gap;
  // The count of 10 matches the number of sensors, so only the missing own address 10 can cause
  // the error, and 11 is the first number out of line.
  for (uint8_t own : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) gap.push_back(member(4, own, 10));
  const auto gapResult = DetermineVantelFunctionAreas(gap, std::vector<bool>(10, false));
  EXPECT_EQ(gapResult.ErrorNo, 1420);
  EXPECT_EQ(gapResult.ErrorStr, u"11");

  std::vector<TSensorData> seventeen;
  for (uint8_t own = 1; own <= 17; ++own) seventeen.push_back(member(4, own, 17));
  const auto tooMany = DetermineVantelFunctionAreas(seventeen, std::vector<bool>(17, false));
  EXPECT_EQ(tooMany.ErrorNo, 1420);
  EXPECT_EQ(tooMany.ErrorStr, u"17");
  ASSERT_EQ(tooMany.FAs.size(), 1u);
  // The slots end at 16. The sixteenth sensor, at index 15, is still entered, and the seventeenth
  // causes the error although the numbers have no gap.
  EXPECT_EQ(tooMany.FAs[0].SenAssignments[16], 15);
}

} // namespace
} // namespace pendlor::sensorbridge
