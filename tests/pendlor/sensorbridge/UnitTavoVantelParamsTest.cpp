/*
 * Covers the way of a parameter from file text to sensor bytes: ReadVantelParamEntries splits an
 * ini file into entries of group, name and text, and ConvertVantelParamValue turns such a text
 * into bytes, low byte first, according to a type number. Files are loaded from memory. The
 * decimal separator is shared state that number texts depend on, so the test that sets it puts it
 * back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"

// The parameters written back into sensors, without a sensor: value texts by type, the
// entries of a parameter file, and the firmware checks' texts.

namespace {

using namespace pendlor::foundation;
using namespace pendlor::sensorbridge;

// A failing case has empty bytes, so the same checks then demand length 0 and a buffer of zeros.
struct ConversionCase {
  int32_t type;
  std::u16string text;
  int32_t error;
  std::vector<uint8_t> bytes;
};

// The modulo keeps each number within a byte: the 257th is 0 again, so a list of 257 can be
// refused only for its length.
std::u16string numbers(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? u"" : u" ") + IntToStr(i % 256);
  return text;
}

TEST(VantelParamValueTest, TextsConvertByTheParameterType) {
  const char16_t separator = DecimalSeparator();
  // Fixes the separator so that "1.5" converts and "1,5" fails whatever the machine's locale.
  SetDecimalSeparator(u'.');
  // 258 is 0x0102 and gives 02 01; -2 gives FE FF; 1.5 is the float 0x3FC00000 and gives 00 00 C0
  // 3F. Types without a conversion report ErrParamType, even though the text "1" would be a fine
  // number.
  const std::vector<ConversionCase> cases = {
      {0, u"255", 0, {0xFF}},
      {0, u"256", ErrParamValue, {}},
      {0, u"-1", ErrParamValue, {}},
      {1, u"-128", 0, {0x80}},
      {1, u"128", ErrParamValue, {}},
      {2, u"65535", 0, {0xFF, 0xFF}},
      {2, u"258", 0, {0x02, 0x01}},
      {3, u"-32768", 0, {0x00, 0x80}},
      {3, u"-2", 0, {0xFE, 0xFF}},
      {8, u"1.5", 0, {0x00, 0x00, 0xC0, 0x3F}},
      {8, u"1,5", ErrParamValue, {}},
      {10, u"1", 0, {0x01}},
      {10, u"0", 0, {0x00}},
      {10, u"true", ErrParamValue, {}},
      {11, u"10 20 30", 0, {10, 20, 30}},
      {11, u"10 256", ErrParamValue, {}},
      {11, numbers(257), ErrParamValue, {}},
      {4, u"1", ErrParamType, {}},
      {9, u"1", ErrParamType, {}},
      {23, u"1", ErrParamType, {}},
      {-1, u"1", ErrParamType, {}},
  };
  for (const ConversionCase& c : cases) {
    TTavo5SensorConfParamBuf buffer;
    // The filler and the length of -1 make it visible if a call, a failing one included, leaves
    // either of them untouched.
    buffer.fill(0xAA);
    int32_t length = -1;
    EXPECT_EQ(ConvertVantelParamValue(c.type, c.text, buffer, length), c.error) << c.type;
    EXPECT_EQ(length, static_cast<int32_t>(c.bytes.size())) << c.type;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())),
              c.bytes)
        << c.type;
    // The rest of the buffer is zero, as the configuration is given the whole buffer.
    for (size_t i = c.bytes.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << c.type << " at " << i;
  }
  // 256 numbers are the most a byte list takes.
  TTavo5SensorConfParamBuf buffer{};
  int32_t length = 0;
  EXPECT_EQ(ConvertVantelParamValue(11, numbers(256), buffer, length), 0);
  EXPECT_EQ(length, 256);
  // The last of the 256 numbers is 255 and sits in the last place, so none was dropped or shifted.
  EXPECT_EQ(buffer[255], 255);
  SetDecimalSeparator(separator);
}

TEST(VantelParamFileTest, EntriesComeInFileOrderUpToTheFirstEmptyValue) {
  TZentIniFile file(u"", true);
  // The spaces around "name" and at the end of its value are there to be trimmed; the one inside
  // "rear door" has to stay.
  file.LoadFromBytes("[network]\r\nport=502\r\nname = rear door \r\n[communication]\r\nipaddr=1 2 3 4\r\n", TTextEncoding::Ansi);
  TVantelLumo600ParamList list;
  std::u16string msg;
  ASSERT_TRUE(ReadVantelParamEntries(file, list, msg));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].GroupName() + u"/" + list[0].ParamName() + u"=" + list[0].ParamStr(), u"network/port=502");
  EXPECT_EQ(list[1].ParamStr(), u"rear door");
  EXPECT_EQ(list[2].GroupName() + u"/" + list[2].ParamName(), u"communication/ipaddr");

  TZentIniFile broken(u"", true);
  // The entry after the empty value is valid, so its absence from the list shows that reading
  // stopped and did not just skip one line.
  broken.LoadFromBytes("[network]\nport=502\nname=\nlast=1\n", TTextEncoding::Ansi);
  list.clear();
  EXPECT_FALSE(ReadVantelParamEntries(broken, list, msg));
  // The message names the group and the parameter, and gives the error number in hexadecimal.
  EXPECT_EQ(msg, u"LUMO600 parameter [network], name= not valid, error 5D9");
  // The entries before the failure stay.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ParamName(), u"port");
}

TEST(VantelParamFileTest, AnEntryNeedsAllThreeTexts) {
  TVantelLumo600ParamList list;
  int32_t errorNo = 0;
  EXPECT_TRUE(AddToLumo600ParamList(u"g", u"p", errorNo, list, u"1"));
  EXPECT_FALSE(AddToLumo600ParamList(u"", u"p", errorNo, list, u"1"));
  EXPECT_EQ(errorNo, ErrParamTextEmpty);
  EXPECT_FALSE(AddToLumo600ParamList(u"g", u"", errorNo, list, u"1"));
  // A refused entry adds nothing to the list.
  EXPECT_EQ(list.size(), 1u);
  // Spaces in place of dots give the form that a byte list takes, as "10 20 30" does for type 11
  // above.
  EXPECT_EQ(VantelIPParamText(u"192.168.10.1"), u"192 168 10 1");
}

TEST(VantelFirmwareTextTest, CheckCodesExtensionsAndVersions) {
  EXPECT_EQ(VantelFirmwareCheckText(0), u"Firmware check passed");
  EXPECT_EQ(VantelFirmwareCheckText(6), u"Hex file address rage faulty");
  EXPECT_EQ(VantelFirmwareCheckText(14), u"Firmware does not match hardware");
  // 15 and -1 lie just outside the known codes on either side and must get a text too.
  EXPECT_EQ(VantelFirmwareCheckText(15), u"Unknown result code");
  EXPECT_EQ(VantelFirmwareCheckText(-1), u"Unknown result code");
  EXPECT_TRUE(IsVantelCl6fcFile(u"/x/update.cl6fc"));
  EXPECT_TRUE(IsVantelCl6fcFile(u"/x/update.CL6FC"));
  EXPECT_FALSE(IsVantelCl6fcFile(u"/x/update.L6FC"));
  // Only the extension of the file name itself counts, not one on a directory in the path.
  EXPECT_FALSE(IsVantelCl6fcFile(u"/x.cl6fc/update"));
  // The border lies between versions 2 and 3, so no version tried here fits both methods, and
  // UPDATE_METHOD_NONE does not fit even a version that the download takes.
  EXPECT_TRUE(VantelUpdateMethodFitsVersion(UPDATE_METHOD_ADDRESSBASED, 1));
  EXPECT_TRUE(VantelUpdateMethodFitsVersion(UPDATE_METHOD_ADDRESSBASED, 2));
  EXPECT_FALSE(VantelUpdateMethodFitsVersion(UPDATE_METHOD_ADDRESSBASED, 3));
  EXPECT_TRUE(VantelUpdateMethodFitsVersion(UPDATE_METHOD_DOWNLOAD, 3));
  EXPECT_FALSE(VantelUpdateMethodFitsVersion(UPDATE_METHOD_DOWNLOAD, 2));
  EXPECT_FALSE(VantelUpdateMethodFitsVersion(UPDATE_METHOD_NONE, 3));
}

} // namespace
