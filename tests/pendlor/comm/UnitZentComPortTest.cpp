#include "pendlor/comm/UnitZentComPort.h"

#include <fstream>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentCAN.h"
#include "platform/process/Utf16.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::comm;
using pendlor::foundation::TStringList;

TEST(UnitZentComPortTest, PortNameFromNumber) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"3", u"COM3"},   {u"255", u"COM255"}, {u"COM3", u"COM3"}, {u"0", u"0"},     {u"256", u"256"},
      {u"", u""},        {u" 3", u" 3"},      {u"$3", u"$3"},     {u"-3", u"-3"},   {u"99999999999", u"99999999999"},
  };
  for (const auto& c : cases) {
    std::u16string name = c.in;
    ComPortNameFromNumber(name);
    EXPECT_EQ(name, c.out) << zent::platform::toUtf8(c.in);
  }
}

TEST(UnitZentComPortTest, BaudRatesByDivisorOf115200) {
  const struct {
    const char16_t* text;
    int32_t effective;
    const char16_t* normalized;
  } cases[] = {
      {u"46080", 57600, u"57600"},   // divisor 2.5 rounds to the even 2
      {u"38400", 38400, u"38400"},   {u"9600", 9600, u"9600"},     {u"100000", 115200, u"115200"},
      {u"2", 2, u"2"},               {u"1", 0, u""},               {u"230399", 115200, u"115200"},
      {u"230400", 0, u""},           // divisor 0.5 rounds to the even 0: no rate
      {u"76800", 57600, u"57600"},   // 1.5 rounds to 2
      {u"0", 0, u""},                {u"-5", -5, u""},             {u"x", 77, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToEffectiveComBaudRate(c.text, 77), c.effective) << zent::platform::toUtf8(c.text);
    EXPECT_EQ(NormalizeComBaudRateStr(c.text), c.normalized) << zent::platform::toUtf8(c.text);
  }
  EXPECT_EQ(EffectiveComBaudRateStr(46080), u"57600");
  EXPECT_EQ(EffectiveComBaudRateStr(14400), u"14400");
  EXPECT_EQ(EffectiveComBaudRateStr(0), u"");
  EXPECT_EQ(EffectiveComBaudRateStr(300000), u"");

  for (int32_t rate : {125, 250, 500, 1000}) EXPECT_TRUE(IsValidCanBitRate(rate)) << rate;
  for (int32_t rate : {0, 100, 800, 1001, -125}) EXPECT_FALSE(IsValidCanBitRate(rate)) << rate;
}

TEST(UnitZentComPortTest, BaudRateStrsKeepTheLongestLength) {
  TZentComBaudRateStrs rates;
  for (auto r : {u"9600", u"115200", u"300"}) rates.Add(r);
  rates.DetermineMaxZentComBaudRateStrLen();
  EXPECT_EQ(rates.MaxZentComBaudRateStrLen(), 6);
  TZentComBaudRateStrs copy;
  copy.Assign(rates);
  EXPECT_EQ(copy.MaxZentComBaudRateStrLen(), 6);
  EXPECT_EQ(copy.Count(), 3);
}

TEST(UnitZentComPortTest, PortNamesFromAFakeDeviceRoot) {
  zent::testing::TempFolder root("comports");
  const auto dev = root.path / "dev";
  const auto tty = root.path / "tty";
  std::filesystem::create_directories(dev);
  for (const char* name : {"ttyS0", "ttyS1", "ttyS9", "ttyUSB0", "ttyACM3", "ttyUSBx", "tty0", "console"})
    std::ofstream(dev / name).put('\0');
  // ttyS0 and ttyS9 have a UART, ttyS1 is a registered port of unknown type.
  for (auto [name, type] : {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS9", "4"}}) {
    std::filesystem::create_directories(tty / name);
    std::ofstream(tty / name / "type") << type << "\n";
  }

  TZentComPortNames names;
  names.Add(u"stale");
  ASSERT_TRUE(names.GetComPortNamesFromRegistry({dev.string(), tty.string()}));
  const std::u16string usb = zent::platform::fromUtf8((dev / "ttyUSB0").string());
  const std::u16string acm = zent::platform::fromUtf8((dev / "ttyACM3").string());
  EXPECT_EQ(names, (TStringList{acm, usb, u"COM1", u"COM10"}));
  EXPECT_EQ(names.GetFirstComPortName(), acm);
  EXPECT_TRUE(names.IsItem(u"com10"));
  EXPECT_FALSE(names.IsItem(u"COM2"));

  TZentComPortNames none;
  EXPECT_FALSE(none.GetComPortNamesFromRegistry({(root.path / "missing").string(), tty.string()}));
  EXPECT_EQ(none.GetFirstComPortName(), u"");
}

} // namespace
