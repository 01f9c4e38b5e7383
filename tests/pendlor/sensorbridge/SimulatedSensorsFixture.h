#pragma once

// The bridge's tests against the simulator as a process of its own: the simulator on a
// loopback address of the test's own, the UDP driver started towards it only, and the sensors
// found by a scan. The waits the bridge asks for are recorded and not waited.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/SensorsimHost.h"

namespace bridgetest {

class SimulatedSensorsTest : public BridgeTest {
protected:
  std::unique_ptr<TTavo5Sys> startScanned(const std::string& address, const std::vector<std::string>& options) {
    startSimulator(address, options);
    return scannedSystem(address, static_cast<uint8_t>(std::count(options.begin(), options.end(), "--sensor")));
  }
  // The simulator, and the settings of a UDP driver towards its address only.
  void startSimulator(const std::string& address, const std::vector<std::string>& options) {
    sim = std::make_unique<zent::testing::SensorsimHost>(SENSORSIM_PROGRAM, address,
                                                         std::vector<zent::testing::SensorsimHost::Sensor>{},
                                                         zent::testing::SensorsimHost::startBoundMs, options);
    makeSettings("[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                 address + "/32\r\n");
  }
  // A sensor system of its own that finds the running simulator's sensors. The library's scan
  // listens a fixed time, which a loaded machine may let the simulator's answers miss: it is
  // repeated, within the generous bound, until it has found every sensor.
  std::unique_ptr<TTavo5Sys> scannedSystem(const std::string& address, uint8_t sensors) {
    auto sys = std::make_unique<TTavo5Sys>(rideOutcome, false, false, false, false);
    EXPECT_TRUE(sys->Activate(false)) << logText();
    TVantelUdpDriverOptions udp{u"", u"true", u"true", zent::platform::fromUtf8(address) + u"/32"};
    EXPECT_TRUE(sys->StartupSelectedDriver(sadUDP, udp, {}, {}, 0)) << logText();
    int32_t errorNo = 0;
    std::u16string errorStr;
    bool scanned = false;
    const auto end = std::chrono::steady_clock::now() + zent::testing::generousDeadline;
    do {
      scanned = sys->ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr) && sys->SensorCount() >= sensors;
    } while (!scanned && std::chrono::steady_clock::now() < end);
    EXPECT_TRUE(scanned) << errorNo << " " << int{sys->SensorCount()} << logText();
    return sys;
  }
  void recordWaits() {
    waits.clear();
    SetVantelWaitScale(0);
    SetVantelWaitObserver([this](uint32_t ms) { waits.push_back(ms); });
  }
  void TearDown() override {
    SetVantelWaitObserver({});
    SetVantelWaitScale(1);
    if (sim) {
      EXPECT_EQ(sim->stop(), 0);
    }
    BridgeTest::TearDown();
  }

  std::unique_ptr<zent::testing::SensorsimHost> sim;
  std::vector<uint32_t> waits;
};

} // namespace bridgetest
