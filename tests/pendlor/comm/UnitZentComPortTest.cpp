/*
 * Checks the serial port helpers with tables of inputs and expected results, one row for each rule
 * on rounding, limits or refused input. The divisor tests rest on one calculation: 115200 over the
 * wanted rate is rounded to a whole divisor, and 115200 over that divisor is the real rate, or 0
 * if there is none. Port names come from a temporary folder in place of the system's devices. The
 * echo test passes one state object through successive chunks, since each step depends on what was
 * held back before.
 */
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
    // The name is changed in place. Plain numbers up to 255 get the prefix; 0, 256, a leading
    // blank, a sign or a $ leave the text as it was.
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
    // 77 is the fallback for text that is no number. -5 is a number and comes back as it stands,
    // but its normalized text is empty.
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
  // Computes the length from the entries added so far; the copy below gets it through Assign
  // without a call of its own.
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
  // ttyUSBx, tty0 and console must not be listed. The USB and ACM ports count without a type file,
  // whereas ttyS1 drops out because its type is 0.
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
  // A COM number is one above its ttyS number, so ttyS9 becomes COM10; the other ports keep their
  // full path. The stale entry is gone because the call fills the list anew.
  EXPECT_EQ(names, (TStringList{acm, usb, u"COM1", u"COM10"}));
  EXPECT_EQ(names.GetFirstComPortName(), acm);
  EXPECT_TRUE(names.IsItem(u"com10"));
  EXPECT_FALSE(names.IsItem(u"COM2"));

  TZentComPortNames none;
  EXPECT_FALSE(none.GetComPortNamesFromRegistry({(root.path / "missing").string(), tty.string()}));
  EXPECT_EQ(none.GetFirstComPortName(), u"");
}

} // namespace

namespace {

using namespace pendlor::comm;

TEST(UnitZentComPortTest, BaudRulesOfTheDivisor) {
  const struct {
    float rate;
    bool byDivisor;
    int32_t real;
    int32_t effective;
  } cases[] = {
      {14400, true, 14400, 14400},    {38400, true, 38400, 38400}, {100000, false, 115200, 115200},
      {46080, false, 57600, 57600},   {115200, true, 115200, 115200}, {230400, false, 0, 0},
      {1.5f, false, 0, 0},            {0, false, 0, 0},            {-9600, false, 0, 0},
      {9550, true, 9600, 9600},   {9500, false, 9600, 9600},       {2, true, 2, 2},
  };
  for (const auto& c : cases) {
    int32_t real = -1;
    // Tells whether the wanted rate is close enough to the real one. 9550 and 9500 both round to
    // divisor 12 and so to 9600, but 9550 is about 0.5 percent off and accepted, 9500 about 1
    // percent off and refused.
    EXPECT_EQ(ComBaudRateByDivisor(c.rate, real), c.byDivisor) << c.rate;
    EXPECT_EQ(real, c.real) << c.rate;
    EXPECT_EQ(EffectiveComBaudRate(c.rate), c.effective) << c.rate;
  }
  for (int32_t rate : {14400, 9600, 300, 115200, 2}) EXPECT_TRUE(IsExactComBaudRate(rate)) << rate;
  for (int32_t rate : {9500, 46080, 100000, 0, 230400}) EXPECT_FALSE(IsExactComBaudRate(rate)) << rate;

  const std::pair<int32_t, int32_t> upper[] = {{0, 110},        {110, 110},       {111, 300},     {1200, 1200},
                                               {1201, 2400},    {9601, 14400},    {14401, 19200}, {57601, 115200},
                                               {115200, 115200}, {115201, 0},     {-1, 0}};
  // Gives the next standard rate at or above the wanted one. Negative rates and rates over 115200
  // give 0, while 0 itself gives 110.
  for (auto [rate, standard] : upper) EXPECT_EQ(UpperStdComBaudRate(rate), standard) << rate;
}

TEST(UnitZentComPortTest, ParameterSetTextsBitsAndCharacterTime) {
  EXPECT_EQ(ComParamSetToStr({dbEight, prNone, sbOneStopBit, 38400}), u"8N1");
  EXPECT_EQ(ComParamSetToStr({dbSeven, prEven, sbTwoStopBits, 1200}), u"7E2");
  EXPECT_EQ(ComParamSetToStr({dbFive, prMark, sbOne5StopBits, 0}), u"51/");
  EXPECT_EQ(ComParamSetToStr({4, 5, 3, 0}), u"   ");
  uint8_t value = 9;
  EXPECT_TRUE(ParityBitsFromChar(u'0', value));
  EXPECT_EQ(value, prSpace);
  EXPECT_TRUE(StopBitsFromChar(u'/', value));
  EXPECT_EQ(value, sbOne5StopBits);
  EXPECT_TRUE(DataBitsFromChar(u'7', value));
  EXPECT_EQ(value, dbSeven);
  EXPECT_FALSE(DataBitsFromChar(u'9', value));
  EXPECT_FALSE(ParityBitsFromChar(u'n', value));

  uint8_t mask = 0;
  // One start bit, 7 data bits, a parity bit and 2 stop bits make 11. Below, 1 + 5 + 1.5 is 7.5
  // and is rounded up to 8. The mask has a 1 for each data bit.
  EXPECT_EQ(ComBitCntAndMask({dbSeven, prEven, sbTwoStopBits, 1200}, mask), 11);
  EXPECT_EQ(mask, 127);
  EXPECT_EQ(ComBitCntAndMask({dbFive, prNone, sbOne5StopBits, 1200}, mask), 8);
  EXPECT_EQ(mask, 31);
  // The times fit 11 bits of whole milliseconds, rounded down plus one: at 300 baud 1000/300 gives
  // 3, plus 1 is 4, times 11 is 44.
  for (auto [rate, ms] : {std::pair{38400, 11}, {9600, 11}, {1200, 11}, {300, 44}, {110, 110}, {1, 11011}, {0, 0}, {-5, 0}})
    EXPECT_EQ(ComCharTimeMs(rate), ms) << rate;
  EXPECT_EQ(ComPortDevicePath(u"COM3"), u"//./COM3");
  EXPECT_EQ(ComLogHexStr("\x01\xAB z"), u"[01 AB 20 7A]");
  EXPECT_EQ(ComLogHexStr(""), u"");
}

TEST(UnitZentComPortTest, TheEchoOfAFrameIsHeldBackAndADifferingOneHandedOnOnce) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> handedOn;
    std::vector<bool> errors;
  } cases[] = {
      {"whole echo and answer", {"FRAMEanswer"}, {"answer"}, {false}},
      {"echo in two pieces", {"FRA", "MEans"}, {"", "ans"}, {false, false}},
      {"exactly the echo", {"FRAME"}, {""}, {false}},
      {"differs early", {"FRX"}, {"FRX"}, {true}},
      {"differs at the end", {"FRAM", "Xyz"}, {"", "FRAMXyz"}, {false, true}},
  };
  for (const auto& c : cases) {
    TComFrameEcho echo{"FRAME", "", false};
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      // FRAM still matches and is held back. When Xyz then differs from the missing E, the held
      // part goes out in front of it as FRAMXyz, so no received byte is lost.
      const TComEchoStep step = StripComFrameEcho(echo, c.chunks[i]);
      EXPECT_EQ(step.HandOn, c.handedOn[i]) << c.name << " " << i;
      EXPECT_EQ(step.EchoError, c.errors[i]) << c.name << " " << i;
      EXPECT_EQ(step.Ended, i + 1 == c.chunks.size()) << c.name << " " << i;
    }
    EXPECT_TRUE(echo.Received) << c.name;
  }
}

TEST(UnitZentComPortTest, TheEnvironmentAddsDevicePathsAndReduceChangesNothing) {
  zent::testing::TempFolder root("comnames");
  const auto dev = root.path / "dev";
  std::filesystem::create_directories(dev);
  std::ofstream(dev / "ttyUSB0").put('\0');
  const std::string usb = (dev / "ttyUSB0").string();
  // The empty part between two colons is skipped, a blank stays in its path, and ttyUSB0, also
  // found in the device folder, is listed once.
  const std::string env = "/dev/pts/9::" + usb + ":/zz/a b";
  setenv("ZENT_COM_PORTS", env.c_str(), 1);
  TZentComPortNames names;
  ASSERT_TRUE(names.GetComPortNamesFromRegistry({dev.string(), (root.path / "tty").string()}));
  unsetenv("ZENT_COM_PORTS");
  EXPECT_EQ(names, (TStringList{u"/dev/pts/9", zent::platform::fromUtf8(usb), u"/zz/a b"}));
  // The wanted list filters nothing: three names stay although COM1 is not among them.
  EXPECT_TRUE(names.ReduceToDesired(TStringList{u"COM1"}));
  EXPECT_EQ(names.Count(), 3);
  TZentComPortNames empty;
  EXPECT_FALSE(empty.ReduceToDesired(TStringList{}));
}

} // namespace
