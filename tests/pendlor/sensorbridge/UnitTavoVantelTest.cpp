/*
 * Checks the layer between the program and the sensor library: texts crossing the boundary, small
 * records, driver options taken from the settings, and the routines that create, set up, start and
 * delete drivers. The first groups need no driver. The driver tests create real ones, then let the
 * fixture record the library calls in driverCalls, so the order of shutdown, set and start can be
 * compared. The options in force are handed back to the next call, which decides from them what
 * has to change.
 */
#include "pendlor/sensorbridge/UnitTavoVantel.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"

namespace bridgetest {
namespace {

// ---- Texts at the boundary ---------------------------------------------------------------------

TEST(VantelStrings, StringResultsComeBackTrimmedInCp1252) {
  // The left side holds the bytes as the library delivers them, the right side the program's text.
  // Codes up to 32 are cut off at both ends and nowhere else, so the 0x7F inside and the no-break
  // spaces at the edges remain.
  struct Case {
    std::string library;
    std::u16string program;
  } cases[] = {
      {"Ethernet, UDP   ", u"Ethernet, UDP"},
      {"\x01\x1F\t udp \r\n", u"udp"},
      {"a \x7F b", u"a \x7F b"},        // codes above 32 stay, also inside
      {"", u""},
      {"   \r\n", u""},
      {"\x80\x9F\xE4\xFF", u"\u20AC\u0178\u00E4\u00FF"},
      {"\xA0x\xA0", u"\u00A0x\u00A0"}, // a no-break space is no blank here
      {"\x81", u"\u0081"},             // undefined in CP1252: the control code of that number
  };
  // The same bytes take both ways, through a library handle and as a plain string, and must give
  // the same text.
  for (const auto& c : cases) {
    TVantelString handle(string_new(c.library.c_str()));
    EXPECT_EQ(ReadVantelString(handle.get()), c.program) << c.library;
    EXPECT_EQ(VantelResultText(c.library), c.program) << c.library;
  }
  EXPECT_EQ(ReadVantelString(nullptr), u"");
}

// Without the flag a text becomes CP1252, where the euro sign is the single byte 80 and a letter
// missing from that code page turns into a question mark. With the flag it becomes UTF-8, and the
// same euro sign takes the three bytes E2 82 AC.
TEST(VantelStrings, TextsGoInAsCp1252OrUtf8) {
  EXPECT_EQ(bytesOf(NewVantelString(u"\u20AC\u00E4 x").get()), "\x80\xE4 x");
  EXPECT_EQ(bytesOf(NewVantelString(u"\u0416").get()), "?");
  EXPECT_EQ(bytesOf(NewVantelString(u"\u20AC\u00E4", true).get()), "\xE2\x82\xAC\xC3\xA4");
  EXPECT_EQ(bytesOf(NewVantelString(u"").get()), "");
}

TEST(VantelStrings, NullObjectGivesEmptyTextWithoutCall) {
  bool called = false;
  // The getter only notes that it was called. With a null object it must not run, since a real one
  // would hand the null on to the library.
  auto getter = [&](zent_string* result, const zent_Driver*) {
    called = true;
    return result;
  };
  EXPECT_EQ(VantelObjectText(getter, static_cast<const zent_Driver*>(nullptr)), u"");
  EXPECT_FALSE(called);
}

// The guards free their handles when a call throws: the sanitizer build sees a leak otherwise.
TEST(VantelStrings, HandlesAreFreedWhenTheLibraryThrows) {
  // The call throws after it has been given its result handle, so only the guard's destructor can
  // free that handle.
  EXPECT_THROW(VantelStringResult([](zent_string*) -> zent_string* { throw std::runtime_error("refused"); }),
               std::runtime_error);
  // The handle with the prefix is a temporary inside the call, so the exception passes through its
  // destructor before the handler is reached.
  zent_DriverManager* manager = drivers_DriverManager_getInstance();
  try {
    (void)drivers_DriverManager_getDriverFor(manager, NewVantelString(u"nosuchprefix").get());
    // Without this line the test would also pass if the library accepted the unknown prefix.
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    // The library's failures arrive as standard exceptions with their text.
    EXPECT_STREQ(e.what(), "No driver registered for prefix nosuchprefix");
  }
}

// ---- Records, names and texts ---------------------------------------------------------------------

TEST(VantelRecords, ParameterValueNeedsAllThreeTexts) {
  TVantelLumo600Param param;
  EXPECT_TRUE(param.SetValue(u"Device", u"Name", u"x"));
  // These values stand for what an earlier use left behind. A refused SetValue must keep them, and
  // an accepted one must clear them.
  param.fGroupId = 1;
  param.fParamId = 2;
  param.fParamArrayLen = 3;
  param.fParamArray[255] = 7;
  // Each call leaves out one of the three texts. The new name "Other" must not get in either, so
  // the check has to come before the first assignment.
  EXPECT_FALSE(param.SetValue(u"", u"Other", u"y"));
  EXPECT_FALSE(param.SetValue(u"G", u"", u"y"));
  EXPECT_FALSE(param.SetValue(u"G", u"P", u""));
  EXPECT_EQ(param.ParamName(), u"Name");
  EXPECT_EQ(param.fGroupId, 1);
  EXPECT_TRUE(param.SetValue(u"Counting", u"Mode", u"12"));
  EXPECT_EQ(param.GroupName(), u"Counting");
  EXPECT_EQ(param.ParamStr(), u"12");
  // New texts make the old numbers meaningless, so both ids go back to 0xFFFF and the array is
  // emptied up to its last element.
  EXPECT_EQ(param.fGroupId, 0xFFFF);
  EXPECT_EQ(param.fParamId, 0xFFFF);
  EXPECT_EQ(param.fParamArrayLen, 0);
  EXPECT_EQ(param.fParamArray[255], 0);
}

TEST(VantelRecords, FunctionAreaSlotsStartEmpty) {
  const TFAData fa;
  // Empty is -1 because 0 is the index of a real sensor. The slots carry the sensors' own numbers,
  // and access beyond the last one throws instead of reading foreign memory.
  for (int no = TTavo5FASenNoLow; no <= TTavo5FASenNoHigh; ++no) EXPECT_EQ(fa.SenAssignments[no], -1);
  EXPECT_THROW((void)fa.SenAssignments[17], std::out_of_range);
  // Error numbers are shown in hexadecimal without a prefix: 1456 is 5 * 256 + 11 * 16, thus 5B0.
  EXPECT_EQ(ErrorNoText(1456), u"5B0");
  EXPECT_EQ(ErrorNoText(ErrNoSensorObject), u"585");
}

TEST(VantelDriverTypes, NamesDescriptionsAndUrls) {
  const TVantelUdpDriverOptions udpDefault;
  TVantelUdpDriverOptions udpGlobal;
  udpGlobal.SuppressGlobalBroadcastStr = u"true";
  TVantelUdpDriverOptions udpAll{u"10.0.0.5", u"true", u"true", u"127.0.0.9/32"};
  // Only the exact text "true" switches an option on. "yes" and "TRUE" count as off and leave no
  // trace in the description.
  TVantelUdpDriverOptions udpOddTexts{u"", u"yes", u"TRUE", u""};
  const TVantelCanDriverOptions can;
  // The rows refer to the option sets above instead of copying them. Most rows get the full UDP
  // set, to show that the other driver types ignore it.
  struct Case {
    TVantelDriverTypes type;
    const TVantelUdpDriverOptions& udp;
    std::u16string port;
    std::u16string description;
  } cases[] = {
      {sadUnknown, udpAll, u"COM3", u"unknown"},
      {sadNOLF, udpAll, u"COM3", u"Ethernet, NOLF"},
      {sadUDP, udpDefault, u"", u"Ethernet, UDP"},
      {sadUDP, udpGlobal, u"", u"Ethernet, UDP (SuppressGlobalBroadcast)"},
      {sadUDP, udpAll, u"", u"Ethernet, UDP (10.0.0.5, SuppressLocalSubnetBroadcasts, SuppressGlobalBroadcast, 127.0.0.9/32)"},
      {sadUDP, udpOddTexts, u"", u"Ethernet, UDP"},
      {sadCAN, udpAll, u"", u"CAN (softingCanUsb, 125)"},
      {sadCOM, udpAll, u"COM3", u"COM (COM3)"},
      {sadCOM, udpAll, u"", u"COM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VantelDriverDescription(c.type, c.udp, can, c.port), c.description) << int(c.type);

  // The position in the array is the numeric value of the driver type, so the order must follow
  // the enumeration. The serial driver's mnemonic is "ser", although its description says COM.
  const std::u16string mnemonics[] = {u"", u"nolf", u"udp", u"can", u"ser"};
  for (int t = sadUnknown; t <= sadCOM; ++t)
    EXPECT_EQ(VantelDriverMnemonic(static_cast<TVantelDriverTypes>(t)), mnemonics[t]);
  // The value lies outside the enumeration and must still give a text.
  EXPECT_EQ(VantelDriverTypeName(static_cast<TVantelDriverTypes>(9)), u"unknown");
  EXPECT_EQ(VantelSensorUrl(u"udp", u"127.0.0.2#1"), u"udp://127.0.0.2#1");
  EXPECT_TRUE(IsVantelBoolText(u"true"));
  EXPECT_TRUE(IsVantelBoolText(u"false"));
  EXPECT_FALSE(IsVantelBoolText(u"True"));
  EXPECT_FALSE(IsVantelBoolText(u"yes"));
}

// ---- Driver settings ----------------------------------------------------------------------------------

using VantelSettingsTest = BridgeTest;

TEST_F(VantelSettingsTest, OptionsFromTheSettings) {
  // The first five members after the name are put into the settings, and the rest is what must
  // come out. A false result means that a setting was unusable; the options then hold a default
  // instead, so they are filled in either case. For example, the rate 100 gives false and 125,
  // whereas 500 also ends at 125 but counts as accepted.
  struct Case {
    const char* name;
    int32_t canBaudRate;
    std::u16string canDll;
    std::u16string ipAddress;
    std::u16string addNetworks;
    bool portListed;
    bool result;
    std::u16string busSpeed;
    int32_t canBaudRateAfter;
    std::u16string implementation;
    std::u16string networksTaken;
  } cases[] = {
      {"above 250 keeps 125", 1000, u"", u"", u"", true, true, u"125", 125, u"softingCanUsb", u""},
      {"500 becomes 125", 500, u"", u"", u"", true, true, u"125", 125, u"softingCanUsb", u""},
      {"another low rate", 100, u"", u"", u"", true, false, u"125", 125, u"softingCanUsb", u""},
      {"250", 250, u"", u"", u"", true, true, u"250", 250, u"softingCanUsb", u""},
      {"PCI adapter in lower case", 125, u"canacpci.dll", u"", u"", true, true, u"125", 125, u"softingCanPci", u""},
      {"USB adapter", 125, u"CANUSB.DLL", u"", u"", true, true, u"125", 125, u"softingCanUsb", u""},
      {"unknown adapter", 125, u"other.dll", u"", u"", true, false, u"125", 125, u"softingCanUsb", u""},
      {"IP address not the PC's", 125, u"", u"10.99.99.99", u"", true, false, u"125", 125, u"softingCanUsb", u""},
      {"additional network", 125, u"", u"", u"127.0.48.1/32", true, true, u"125", 125, u"softingCanUsb", u"127.0.48.1/32"},
      {"no network", 125, u"", u"", u"0.0.0.0", true, false, u"125", 125, u"softingCanUsb", u""},
      {"COM port absent", 125, u"", u"", u"", false, false, u"125", 125, u"softingCanUsb", u""},
  };
  // COM3 is the one port added, which makes COM7 in the last row a port the computer does not
  // have.
  pendlor::comm::ComPortNames.Add(u"COM3");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TavoIni->CANBaudRate = c.canBaudRate;
    TavoIni->CANDLL = c.canDll;
    TavoIni->IPAddressStr = c.ipAddress;
    TavoIni->IPAddNetworksStr = c.addNetworks;
    TavoIni->IPSuppressGlobalBroadcast = true;
    TavoIni->IPSuppressLocalSubnetBroadcasts = false;
    TavoIni->SetInterrogatedComPort(c.portListed ? u"COM3" : u"COM7");
    // Each option starts as "x", so a field that the function forgets to write shows up in the
    // comparisons below.
    TVantelUdpDriverOptions udp{u"x", u"x", u"x", u"x"};
    TVantelCanDriverOptions can{u"x", u"x"};
    TVantelSerialDriverOptions serial{u"x"};
    EXPECT_EQ(GetVantelDriverOptionsFromIni(udp, can, serial), c.result);
    EXPECT_EQ(can.BusSpeedStr, c.busSpeed);
    // The corrected rate is also written back to the settings, not just to the driver's options.
    EXPECT_EQ(TavoIni->CANBaudRate, c.canBaudRateAfter);
    EXPECT_EQ(can.ImplementationStr, c.implementation);
    EXPECT_EQ(udp.AddNetworksStr, c.networksTaken);
    EXPECT_EQ(udp.IpAddrStr, u"");
    // The settings hold these two as booleans, while the driver options carry them as the texts
    // "true" and "false".
    EXPECT_EQ(udp.SuppressGlobalBroadcastStr, u"true");
    EXPECT_EQ(udp.SuppressLocalSubnetBroadcastsStr, u"false");
    EXPECT_EQ(serial.PortName, c.portListed ? u"COM3" : u"COM1"); // the default when absent
  }
}

TEST_F(VantelSettingsTest, InterrogationFlagsAndDriverType) {
  struct Case {
    // The single flag means that at most one interrogation is switched on, so it is true for none
    // as well. With two switched on a type is still chosen: UDP goes before CAN, and NOLF before
    // COM.
    bool nolf, udp, can, com;
    TVantelDriverTypes type;
    bool single;
  } cases[] = {
      {false, false, false, false, sadUnknown, true}, {false, true, true, false, sadUDP, false},
      {false, false, true, false, sadCAN, true},      {true, false, false, true, sadNOLF, false},
      {false, false, false, true, sadCOM, true},
  };
  for (const auto& c : cases) {
    TavoIni->InterrogateNOLF = c.nolf;
    TavoIni->InterrogateUDP = c.udp;
    TavoIni->InterrogateCAN = c.can;
    TavoIni->InterrogateCom = c.com;
    // The start value differs from sadUnknown, so the first row proves that the type is written
    // even when nothing is switched on.
    TVantelDriverTypes type = sadCOM;
    EXPECT_EQ(GetDriverTypeFromIni(type), c.single);
    EXPECT_EQ(type, c.type);
  }
  // The opposite direction: exactly the matching flag is set and the others are cleared. The first
  // pass, with sadUnknown, has to clear the COM flag left by the last row above.
  for (int t = sadUnknown; t <= sadCOM; ++t) {
    SetIniInterrogationToDriverType(static_cast<TVantelDriverTypes>(t));
    EXPECT_EQ(TavoIni->InterrogateNOLF, t == sadNOLF);
    EXPECT_EQ(TavoIni->InterrogateUDP, t == sadUDP);
    EXPECT_EQ(TavoIni->InterrogateCAN, t == sadCAN);
    EXPECT_EQ(TavoIni->InterrogateCom, t == sadCOM);
  }
}

// ---- Driver routines against the library's drivers ------------------------------------------------------

class VantelDriverTest : public BridgeTest {
protected:
  void TearDown() override {
    // The real library calls must be back before the drivers are deleted, otherwise the deletion
    // could go through a test's replacements. Deleting matters because the manager refuses a
    // second driver of a kind, so a leftover would make the next test's creation throw. A pointer
    // that is already null is accepted.
    ResetVantelCalls();
    DeleteVantelDriver(manager, udp);
    DeleteVantelDriver(manager, can);
    BridgeTest::TearDown();
  }
  zent_DriverManager* manager = GetVantelDriverManager();
  zent_Driver* udp = nullptr;
  zent_Driver* can = nullptr;
};

TEST_F(VantelDriverTest, CreatedDriversAreRegisteredAndStopped) {
  udp = CreateVantelDriver(manager, sadUDP);
  ASSERT_NE(udp, nullptr);
  EXPECT_TRUE(IsVantelMnemonicKnown(manager, u"udp"));
  // Creating registers the driver but does not start it; that takes a call of its own.
  EXPECT_FALSE(IsVantelDriverActive(udp));
  EXPECT_EQ(VantelDriverTypeOf(udp), sadUDP);
  std::u16string name, version, prefix;
  GetVantelDriverNames(udp, name, version, prefix);
  EXPECT_EQ(prefix, u"udp");
  EXPECT_FALSE(name.empty());
  // The texts are still filled from the call before, so this shows that a null driver empties
  // them.
  GetVantelDriverNames(nullptr, name, version, prefix);
  EXPECT_EQ(name + version + prefix, u"");
  // A second driver of a registered kind is refused, and not left behind.
  EXPECT_THROW((void)CreateVantelDriver(manager, sadUDP), std::exception);
  // Unlike the refused second UDP driver, the serial type gives null instead of an exception, so
  // callers have to check for both.
  EXPECT_EQ(CreateVantelDriver(manager, sadCOM), nullptr);

  // Deleting takes the driver out of the manager and sets the caller's pointer to null, which is
  // why a second deletion in TearDown does no harm.
  DeleteVantelDriver(manager, udp);
  EXPECT_EQ(udp, nullptr);
  EXPECT_FALSE(IsVantelMnemonicKnown(manager, u"udp"));
  EXPECT_FALSE(IsVantelDriverActive(nullptr));
}

TEST_F(VantelDriverTest, SenderAddressOnlyAbove239) {
  udp = CreateVantelDriver(manager, sadUDP);
  // Recording begins after the creation, so the list holds only what the routine under test calls.
  recordDriverCalls();
  EXPECT_FALSE(SetVantelSenderAddress(udp, 239));
  EXPECT_TRUE(driverCalls.empty());
  // 240 is the lowest address that is passed on. 239 gives false without reaching the library.
  EXPECT_TRUE(SetVantelSenderAddress(udp, 240));
  EXPECT_EQ(driverCalls, std::vector<std::string>{"udp sender 240"});
  EXPECT_FALSE(SetVantelSenderAddress(nullptr, 254));
}

TEST_F(VantelDriverTest, OneOptionOnARunningDriver) {
  udp = CreateVantelDriver(manager, sadUDP);
  ASSERT_TRUE(StartVantelDriver(udp));
  ASSERT_TRUE(IsVantelDriverActive(udp));
  recordDriverCalls();
  using Calls = std::vector<std::string>;

  // A text that is no boolean, or an empty one, means there is nothing to set. That counts as
  // success, and the running driver is not interrupted.
  EXPECT_TRUE(SetVantelSuppressGlobalBroadcast(udp, u"yes"));
  EXPECT_TRUE(SetVantelSuppressGlobalBroadcast(udp, u""));
  EXPECT_TRUE(SetVantelAdditionalNetworks(udp, u""));
  EXPECT_EQ(driverCalls, Calls{});

  EXPECT_TRUE(SetVantelSuppressGlobalBroadcast(udp, u"true"));
  // An option is set on a stopped driver, so a running one is shut down first and started again
  // afterwards.
  EXPECT_EQ(driverCalls, (Calls{"shutdown", "set suppressGlobalBroadcast=true", "start"}));
  EXPECT_TRUE(IsVantelDriverActive(udp));

  // A stopped driver stays stopped.
  drivers_Driver_shutdownDriver(udp);
  driverCalls.clear();
  EXPECT_TRUE(SetVantelSuppressLocalSubnetBroadcasts(udp, u"true"));
  EXPECT_EQ(driverCalls, (Calls{"set suppressLocalSubnetBroadcasts=true"}));
  EXPECT_FALSE(IsVantelDriverActive(udp));

  // Starting with an option sets it on a stopped driver only.
  driverCalls.clear();
  EXPECT_TRUE(StartVantelDriver(udp, u"additionalNetworks", u"127.0.48.1/32"));
  // The driver runs since the line before, so this is refused and the second network reaches no
  // call. The plain start in the next line is passed on even though the driver is running.
  EXPECT_FALSE(StartVantelDriver(udp, u"additionalNetworks", u"127.0.48.2/32"));
  EXPECT_TRUE(StartVantelDriver(udp));
  EXPECT_EQ(driverCalls, (Calls{"set additionalNetworks=127.0.48.1/32", "start", "start"}));

  EXPECT_FALSE(SetVantelDriverOption(nullptr, u"bindAddress", u"x"));
  // The general routine refuses an empty name or value with false, whereas the setters for single
  // options took an empty value as nothing to do.
  EXPECT_FALSE(SetVantelDriverOption(udp, u"", u"x"));
  EXPECT_FALSE(SetVantelDriverOption(udp, u"bindAddress", u""));
  EXPECT_FALSE(SetVantelBindAddress(nullptr, u"10.0.0.1"));
  EXPECT_FALSE(StartVantelDriver(nullptr));
  // The count is still that of the three calls compared above, so none of the refused ones got
  // through to the library.
  EXPECT_EQ(driverCalls.size(), 3u);
}

TEST_F(VantelDriverTest, UdpOptionSets) {
  udp = CreateVantelDriver(manager, sadUDP);
  recordDriverCalls();
  using Calls = std::vector<std::string>;
  // The defaults count as being in force at first. Applying the same defaults therefore sets
  // nothing and only starts the driver.
  TVantelUdpDriverOptions inForce;
  // Unchanged options still start a stopped driver.
  EXPECT_TRUE(ApplyVantelUdpOptions(udp, TVantelUdpDriverOptions{}, inForce));
  EXPECT_EQ(driverCalls, Calls{"start"});
  EXPECT_TRUE(IsVantelDriverActive(udp));

  driverCalls.clear();
  // The bind address stays empty as before and is not set. The three changed options share one
  // shutdown and one start, instead of a restart for each.
  const TVantelUdpDriverOptions wanted{u"", u"true", u"true", u"127.0.48.1/32"};
  EXPECT_TRUE(ApplyVantelUdpOptions(udp, wanted, inForce));
  EXPECT_EQ(driverCalls, (Calls{"shutdown", "set suppressLocalSubnetBroadcasts=true", "set suppressGlobalBroadcast=true",
                                "set additionalNetworks=127.0.48.1/32", "start"}));
  // The new options are noted as in force, so the next comparison starts from them.
  EXPECT_EQ(inForce, wanted);
  EXPECT_FALSE(ApplyVantelUdpOptions(nullptr, wanted, inForce));
}

TEST_F(VantelDriverTest, CanOptionsDifferingInTheImplementationRestart) {
  can = CreateVantelDriver(manager, sadCAN);
  ASSERT_NE(can, nullptr);
  recordDriverCalls();
  using Calls = std::vector<std::string>;
  TVantelCanDriverOptions inForce;
  ASSERT_TRUE(ApplyVantelCanOptions(can, TVantelCanDriverOptions{}, inForce));
  ASSERT_TRUE(IsVantelDriverActive(can));

  driverCalls.clear();
  // Only the implementation differs; the bus speed is the default that was applied before. The
  // restart still sets the bus speed again, and the implementation appears in no option call, only
  // in the options in force.
  const TVantelCanDriverOptions pci{u"softingCanPci", u"125"};
  EXPECT_TRUE(ApplyVantelCanOptions(can, pci, inForce));
  EXPECT_EQ(driverCalls, (Calls{"shutdown", "set busSpeed=125", "start"}));
  EXPECT_EQ(inForce, pci);
  EXPECT_TRUE(IsVantelDriverActive(can));
}

TEST_F(VantelDriverTest, PortNameGoesWithItsDevicePrefix) {
  // The serial plug-in is not shipped: the call is only recorded.
  VantelCalls().setOption = [](zent_Driver*, const zent_string* name, const zent_string* value) {
    driverCalls.push_back("set " + bytesOf(name) + "=" + bytesOf(value));
  };
  // Starting is replaced as well, so the UDP driver below never really starts with a port name.
  // TearDown puts the real calls back.
  VantelCalls().startupDriver = [](zent_Driver*) { driverCalls.push_back("start"); };
  // A UDP driver takes the place of the serial one, which cannot be created here. The routine just
  // needs a driver to hand to the calls.
  udp = CreateVantelDriver(manager, sadUDP);
  TVantelSerialDriverOptions inForce;
  EXPECT_TRUE(ApplyVantelSerialOptions(udp, TVantelSerialDriverOptions{u"COM3"}, inForce));
  // The driver gets the port with the device prefix, while the options in force keep the bare
  // name, so a later comparison with the settings still matches.
  EXPECT_EQ(driverCalls, (std::vector<std::string>{"set portName=//./COM3", "start"}));
  EXPECT_EQ(inForce.PortName, u"COM3");
}

} // namespace
} // namespace bridgetest
