// One sensor updated end to end: the updater over the UDP driver on loopback tells a simulated
// sensor the URI of a container on the update file server (127.0.0.1, a free port), the sensor
// downloads and checks it, writes the application image, asks for the restart and reports the
// new version afterwards. Waits are shortened to a hundredth.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/UpdateContainer.h"
#include "tests/vantel/lumo600/UpdaterTestSupport.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "tools/sensorsim/UpdateHandlers.h"
#include "vantel/lumo600/SensorUpdater.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::RangeForm;
using zent::sensorsim::UdpSensorHost;
using zent::sensorsim::UpdateState;
using zent::testing::imageBytes;

TEST(SensorUpdaterDownloadTest, TheSensorFetchesInstallsAndRestartsIntoTheNewVersion) {
  // The first three cases differ in how the simulated sensor asks for the file and must end alike.
  // The last asks for a path the server was never given, so it fails in the download.
  struct Case {
    const char* name;
    std::string ip;
    RangeForm form;
    std::string path;
    bool passes;
  } cases[] = {
      {"whole file", "127.0.9.30", RangeForm::Whole, "/Lumo600%20X.l6fc", true},
      {"standard ranges", "127.0.9.31", RangeForm::Standard, "/Lumo600%20X.l6fc", true},
      {"sensor-form ranges", "127.0.9.32", RangeForm::SensorForm, "/Lumo600%20X.l6fc", true},
      {"missing file", "127.0.9.33", RangeForm::Whole, "/missing.l6fc", false},
  };
  zent::testing::ServerFixture server;
  const std::vector<char> application = imageBytes(300000, 9);
  const std::string container = server.folder / "Lumo600 X.l6fc";
  ASSERT_TRUE(zent::testing::writeUpdateContainer(container, "Lumo600_Application_4_0042.ldr", application, 500000));
  // The server is given the encoded name, spelled as in the paths of the cases, while the file on
  // disk has a plain space.
  server.server->serveFile("Lumo600%20X.l6fc", container);
  server.server->startListening();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent::testing::TestTime time(100);
    zent::testing::RegisteredDrivers drivers(c.ip);
    UdpSensorHost host(c.ip);
    auto state = std::make_shared<UpdateState>();
    state->rangeForm = c.form;
    // The application alone is 300000 bytes, more than four times this range size.
    state->rangeSize = 64 * 1024;
    // With waits cut to a hundredth, the updater's 12 s restart pass lasts about 120 ms; 50 ms of
    // silence ends within it.
    state->restartSilentMs = 50;
    zent::sensorsim::SimulatedSensor& simulated = host.addSensor(1, "SN-" + c.ip);
    // The flash handlers come first because the state given to the update handlers has to carry
    // the memory they return.
    state->flashMemory = zent::sensorsim::addFlashHandlers(simulated);
    zent::sensorsim::addUpdateHandlers(simulated, state);
    host.start();
    zent::drivers::Sensor& sensor = *drivers.registry.getSensorFor("udp://" + c.ip + "#1");

    SensorUpdater updater(sensor);
    updater.setFileUri("http://127.0.0.1:" + std::to_string(server.settings.listenPort) + c.path);
    // No retries, so the missing file ends the run at its first failure.
    updater.runUpdate(0);
    EXPECT_TRUE(updater.m_done);

    // The handlers work on the same state, so it is read under its mutex. The flash memory has a
    // mutex of its own, taken inside this one.
    std::lock_guard<std::mutex> guard(state->mutex);
    if (c.passes) {
      EXPECT_EQ(updater.m_state, UPDATER_STATE_FINALIZED) << updater.m_updateLog;
      EXPECT_TRUE(state->flash == std::vector<uint8_t>(application.begin(), application.end()));
      {
        std::lock_guard<std::mutex> flashGuard(state->flashMemory->mutex);
        // The memory is indexed from FlashState::base, so the address of the application area
        // becomes an offset.
        const auto area = state->flashMemory->memory.begin() + (0x20200000 - zent::sensorsim::FlashState::base);
        // The cast matters where char is signed: a byte of 200 would be -56 there and never equal
        // the uint8_t 200.
        EXPECT_TRUE(std::equal(application.begin(), application.end(), area,
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
        // The byte after the image is still erased, so the write did not run past its 300000
        // bytes.
        EXPECT_EQ(area[application.size()], zent::sensorsim::FlashState::erased);
      }
      // This is the last part of the entry name in the container, Lumo600_Application_4_0042.ldr.
      EXPECT_EQ(state->runningVersion, "0042");
      EXPECT_EQ(state->restarts, 1);
      EXPECT_EQ(state->status, 0) << "finalized";
      EXPECT_NE(updater.m_updateLog.find("\tStatus=Update of firmware successful, waiting for restart\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(updater.m_state, UPDATER_STATE_FAILED);
      EXPECT_NE(updater.m_updateLog.find("\tStatus=Download of update file has failed\n"), std::string::npos)
          << updater.m_updateLog;
      // A failed download leaves the sensor as it was: nothing stored and the old version still
      // running.
      EXPECT_TRUE(state->flash.empty());
      EXPECT_EQ(state->runningVersion, "1");
    }
  }
}

TEST(SensorUpdaterDownloadTest, AFileThatIsNoContainerIsReportedCorrupted) {
  zent::testing::ServerFixture server;
  // The file exists and can be fetched, so the failure has to come from the check of its content,
  // with a status text other than that of a failed download.
  server.server->serveFile("junk.l6fc", server.writeFile("junk.l6fc", std::string(5000, 'j')));
  server.server->startListening();
  zent::testing::TestTime time(100);
  zent::testing::RegisteredDrivers drivers("127.0.9.34");
  UdpSensorHost host("127.0.9.34");
  auto state = std::make_shared<UpdateState>();
  // No flash handlers are needed, as the update ends before an image is written.
  zent::sensorsim::addUpdateHandlers(host.addSensor(1, "SN-34"), state);
  host.start();

  SensorUpdater updater(*drivers.registry.getSensorFor("udp://127.0.9.34#1"));
  updater.setFileUri("http://127.0.0.1:" + std::to_string(server.settings.listenPort) + "/junk.l6fc");
  updater.runUpdate(0);
  EXPECT_EQ(updater.m_state, UPDATER_STATE_FAILED);
  EXPECT_NE(updater.m_updateLog.find("\tStatus=Update file is corrupted\n"), std::string::npos) << updater.m_updateLog;
  EXPECT_EQ(updater.m_downloadState, DL_UPDATE_STATE_FAILED);
}
