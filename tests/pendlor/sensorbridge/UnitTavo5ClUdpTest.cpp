#include "pendlor/sensorbridge/UnitTavo5Cl.h"

#include <QLabel>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/support/SensorsimHost.h"

// A ride's driver start over UDP against the simulator as a process of its own, on a loopback
// address that only this test uses.

namespace bridgetest {
namespace {

using Tavo5SysUdpTest = BridgeTest;

TEST_F(Tavo5SysUdpTest, SelectedUdpDriverReachesASimulatedSensor) {
  zent::testing::SensorsimHost sim(SENSORSIM_PROGRAM, "127.0.48.1", {{1, "48000001"}});
  makeSettings(
      "[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.48.1/32\r\n"
      "[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\nInterrogateCAN=0\r\nInterrogateCom=0\r\n");
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  ASSERT_TRUE(sys.Activate(false)) << logText();

  TVantelDriverTypes type = sadUnknown;
  EXPECT_TRUE(GetDriverTypeFromIni(type));
  EXPECT_EQ(type, sadUDP);
  TVantelUdpDriverOptions udp;
  TVantelCanDriverOptions can;
  TVantelSerialDriverOptions serial;
  (void)GetVantelDriverOptionsFromIni(udp, can, serial);
  EXPECT_EQ(udp, (TVantelUdpDriverOptions{u"", u"true", u"true", u"127.0.48.1/32"}));

  ASSERT_TRUE(sys.StartupSelectedDriver(type, udp, can, serial, static_cast<uint8_t>(TavoIni->ComOwnTAVOAddr)))
      << logText();
  EXPECT_EQ(log().back(), u"Startup of selected Vantel driver \"Ethernet, UDP (SuppressLocalSubnetBroadcasts, "
                          u"SuppressGlobalBroadcast, 127.0.48.1/32)\" successful");

  ShowVantelDriverProcessWin(type, udp, can, u"Sensor search", serial.PortName);
  ASSERT_NE(FormTavoAnaProcessWin(), nullptr);
  EXPECT_EQ(FormTavoAnaProcessWin()->LabelInterface->text().toStdU16String(), u"Ethernet, UDP");
  EXPECT_EQ(FormTavoAnaProcessWin()->LabelParams->text().toStdU16String(),
            u"SuppressLocalSubnetBroadcasts, SuppressGlobalBroadcast, 127.0.48.1/32");
  CloseProcessWin();

  // The sensor object answers with the simulated sensor's device number.
  zent_Lumo600* lumo600 = nullptr;
  ASSERT_TRUE(sys.GetLumo600ForURL(u"127.0.48.1#1", lumo600));
  ASSERT_NE(lumo600, nullptr);
  char value[256] = {};
  uint16_t length = 0;
  EXPECT_EQ(lumo600_Lumo600_getConfigurationParameter(lumo600, 0x0100, 0x0002, value, &length), SENSOR_OK);
  EXPECT_EQ(std::string(value, std::strlen("48000001")), "48000001");
  lumo600_Lumo600_delete(lumo600);
  // The lookup enabled the address on the library's own driver, which keeps it until disabled.
  drivers_Driver_disableAllAddresses(sys.Driver());

  // An address without its sensor part reaches no sensor, and the library's failure stays inside.
  zent_Lumo600* none = nullptr;
  EXPECT_NO_THROW(EXPECT_FALSE(sys.GetLumo600ForURL(u"127.0.48.1", none)));
  EXPECT_EQ(none, nullptr);

  sys.Deactivate();
  EXPECT_EQ(sim.stop(), 0);
}

} // namespace
} // namespace bridgetest
