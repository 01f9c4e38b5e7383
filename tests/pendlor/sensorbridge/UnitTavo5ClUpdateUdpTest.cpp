#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"
#include "tests/pendlor/sensorbridge/RecordingMessageTarget.h"
#include "tests/pendlor/sensorbridge/SimulatedSensorsFixture.h"

// The firmware container update over UDP against the simulator as a process of its own: one
// function area of a gateway and a second sensor, which fetch a downloading update from the
// library's file server on the loopback network.

namespace bridgetest {
namespace {

using zent::platform::fromUtf8;
using zent::platform::toUtf8;

class UpdateUdpTest : public SimulatedSensorsTest {
protected:
  // Both sensors run the firmware given, or the simulator's own.
  std::unique_ptr<TTavo5Sys> start(const std::string& address, const std::string& firmware = {}) {
    std::vector<std::string> options;
    for (const std::string sensor : {"1:49000001", "2:49000002"}) {
      options.insert(options.end(), {"--sensor", sensor, "--set", "0x500:0x402=1", "--function-area", "1:1"});
      if (!firmware.empty()) options.insert(options.end(), {"--set", "firmware:activedspfirmwareversion=" + firmware});
    }
    options.insert(options.end(), {"--group", "1,2"});
    auto sys = startScanned(address, options);
    EXPECT_EQ(sys->FACount(), 1);
    EXPECT_EQ(sys->GetFASenCnt(1), 2);
    sys->AssignDestinationWindowHandle(&target);
    return sys;
  }
  // A container with the application of the version in its name; the library reads the
  // version from the name the container was written under.
  // An application of version 1 or 2 is Intel HEX text, as the address-based update writes it.
  std::u16string container(const std::string& fileName, int version) {
    const std::string path = folder / fileName;
    const std::string command = std::string(MAKE_UPDATE_CONTAINER) + " '" + path + "' Lumo600_Application_" +
                                std::to_string(version) + ".ldr " + (version <= 2 ? "4000 hex" : "20000");
    EXPECT_EQ(std::system(command.c_str()), 0);
    return fromUtf8(path);
  }

  void update(TTavo5Sys& sys, UPDATE_METHOD method, TVantelUpdateResultRecList& results, int version = 5);
  // Container progress only (LParam 0), and the last record is of a sensor of the function area.
  static void expectContainerProgress(TTavo5Sys& sys, const std::vector<RecordingMessageTarget::Post>& posts) {
    ASSERT_FALSE(posts.empty());
    for (const auto& post : posts)
      EXPECT_EQ(post, (RecordingMessageTarget::Post{ContainerUpdateProgressMessageNo, 1, 0}));
    uint16_t count = 0;
    const TVantelContainerUpdateCallbackData last = sys.ReadContainerUpdateCallbackData(count);
    EXPECT_EQ(count, std::min<size_t>(posts.size(), 0xFFFF));
    EXPECT_EQ(last.FANo, 1);
    EXPECT_EQ(last.FAAddr, 1);
    EXPECT_TRUE(last.FASenNo == 1 || last.FASenNo == 2) << int(last.FASenNo);
    EXPECT_EQ(last.DeviceNumberStr, last.FASenNo == 1 ? u"49000001" : u"49000002");
  }

  RecordingMessageTarget target;
};

TEST_F(UpdateUdpTest, ChecksAndMethodOfTheSimulatedSensors) {
  auto sys = start("127.0.56.11");
  std::u16string msg;
  EXPECT_FALSE(sys->CheckL6fcFileMatchOfAllSensorsNotExcluded(fromUtf8(folder / "none.L6FC"), false, msg));
  EXPECT_EQ(msg, u"Firmware check failed (5C7)");
  EXPECT_TRUE(logHas(sys->GetSensorData(0).ProductName + u" 49000001: Firmware check failed (5C7)")) << logText();
  // A file that is no container fails the library's check, unless its extension says otherwise.
  const std::filesystem::path text = folder / "text.L6FC";
  { std::ofstream(text) << "no container"; }
  EXPECT_FALSE(sys->CheckL6fcFileMatchOfAllSensorsNotExcluded(fromUtf8(text.string()), false, msg));
  EXPECT_NE(msg, u"Firmware check passed");
  std::filesystem::copy_file(text, folder / "text.cl6fc");
  EXPECT_TRUE(sys->CheckL6fcFileMatchOfAllSensorsNotExcluded(fromUtf8(folder / "text.cl6fc"), false, msg));
  EXPECT_EQ(msg, u"Firmware check passed");

  UPDATE_METHOD method = UPDATE_METHOD_NONE;
  int32_t errorNo = 0;
  ASSERT_TRUE(sys->CheckUpdateMethod(1, container("Lumo600_Application_5.L6FC", 5), false, method, errorNo)) << errorNo;
  EXPECT_EQ(method, UPDATE_METHOD_DOWNLOAD);
  // A file that is no container: the update fails and each sensor's result says so.
  bool result = true;
  TVantelUpdateResultRecList results;
  const bool collected = sys->PerformContainerUpdate(1, fromUtf8(text.string()), false, false, false, 0, result, results, errorNo);
  EXPECT_TRUE(collected) << errorNo;
  EXPECT_FALSE(result);
  ASSERT_EQ(results.size(), 2u);
  for (const TVantelUpdateResultRec& rec : results) EXPECT_EQ(rec.UpdateResultCode, CONTAINER_OPEN_FILE_FAILED);
  // The download does not fit an application of version 2.
  EXPECT_FALSE(sys->CheckUpdateMethod(1, container("Lumo600_Application_2.L6FC", 2), false, method, errorNo));
  EXPECT_EQ(errorNo, ErrUpdateMethodVersion);
  sys->Deactivate();
}

// The results are collected up to the first sensor that the map leaves out.
TEST_F(UpdateUdpTest, AMissingResultEndsTheCollectionWith1487) {
  auto sys = start("127.0.56.14");
  const std::filesystem::path text = folder / "text.L6FC";
  { std::ofstream(text) << "no container"; }
  static int finds;
  finds = 0;
  VantelCalls().UpdateResultMap_find = [](const zent_UpdateResultMap* map, const zent_Lumo600* sensor, int32_t* code,
                                          const zent_SensorFirmwareList** skipped,
                                          const zent_ParameterUpdateInformationList** infos) {
    return ++finds == 1 && lumo600_FirmwareController_UpdateResultMap_find(map, sensor, code, skipped, infos);
  };
  bool result = true;
  TVantelUpdateResultRecList results;
  int32_t errorNo = 0;
  EXPECT_FALSE(sys->PerformContainerUpdate(1, fromUtf8(text.string()), false, false, false, 0, result, results, errorNo));
  EXPECT_EQ(errorNo, ErrUpdateResultMissing);
  EXPECT_EQ(finds, 2) << "the gateway's, then the other sensor's";
  EXPECT_FALSE(result);
  ASSERT_EQ(results.size(), 1u) << "the gateway's result only";
  EXPECT_EQ(results[0].UpdateResultCode, CONTAINER_OPEN_FILE_FAILED);
  sys->Deactivate();
}

// The update of the function area under the method given, with the waits recorded.
void UpdateUdpTest::update(TTavo5Sys& sys, UPDATE_METHOD method, TVantelUpdateResultRecList& results, int version) {
  const std::u16string path =
      container("Lumo600_Application_" + std::to_string(version) + ".L6FC", version);
  int32_t errorNo = 0;
  sys.SetFAUpdateMethod(1, method);
  ASSERT_TRUE(sys.PrepareUpdate(1, method, errorNo)) << errorNo;
  recordWaits();
  bool result = false;
  EXPECT_TRUE(sys.PerformContainerUpdate(1, path, false, false, false, 3, result, results, errorNo))
      << errorNo << "\n" << logText() << sim->output();
  EXPECT_TRUE(result);
  EXPECT_EQ(waits, std::vector<uint32_t>{3000});
  // One result per sensor: the gateway's and the other one's.
  ASSERT_EQ(results.size(), 2u);
  for (const TVantelUpdateResultRec& rec : results) {
    EXPECT_EQ(rec.UpdateResultCode, CONTAINER_UPDATE_PASSED);
    EXPECT_EQ(rec.SkippedListLen, static_cast<int32_t>(rec.SkippedList.size()));
    EXPECT_EQ(rec.UpdateInfoListLen, static_cast<int32_t>(rec.UpdateInfoList.size()));
  }
}

TEST_F(UpdateUdpTest, DownloadingUpdateThenContainerProgressOfTheAddressBasedMethod) {
  auto sys = start("127.0.56.12");
  UPDATE_METHOD method = UPDATE_METHOD_NONE;
  int32_t errorNo = 0;
  ASSERT_TRUE(sys->CheckUpdateMethod(1, container("Lumo600_Application_5.L6FC", 5), false, method, errorNo));
  ASSERT_EQ(method, UPDATE_METHOD_DOWNLOAD);
  TVantelUpdateResultRecList results;
  update(*sys, method, results);
  // The gateway's updater reported, and the window heard of it with LParam 1.
  uint16_t count = 0;
  const TVantelDownloadUpdateCallbackData data = sys->ReadDownloadUpdateCallbackData(count);
  EXPECT_GT(count, 0);
  EXPECT_EQ(data.FANo, 1);
  EXPECT_EQ(data.FASenNo, 1);
  EXPECT_EQ(data.DeviceNumberStr, u"49000001");
  EXPECT_EQ(data.Step, DL_UPDATE_STATE_DONE);
  EXPECT_FALSE(data.StatusStrUpdater.empty());
  const auto posts = target.taken();
  ASSERT_FALSE(posts.empty());
  for (const auto& post : posts) EXPECT_EQ(post, (RecordingMessageTarget::Post{ContainerUpdateProgressMessageNo, 1, 1}));
  // No container progress without the address-based method.
  EXPECT_EQ(sys->ReadContainerUpdateCallbackData(count).FANo, 0);

  // Once more under the address-based method, in the same test: the library's file server
  // listens on the default port, which a second test could not have at the same time.
  const size_t downloadPosts = target.taken().size();
  results.clear();
  // The file server's settings stay in the library; the download target goes with the method.
  ASSERT_TRUE(sys->PrepareUpdate(1, UPDATE_METHOD_DOWNLOAD, errorNo));
  waits.clear();
  update(*sys, UPDATE_METHOD_ADDRESSBASED, results);
  // Only container progress (LParam 0) came: the download reports found no target.
  const auto all = target.taken();
  const std::vector<RecordingMessageTarget::Post> containerPosts(all.begin() + static_cast<std::ptrdiff_t>(downloadPosts),
                                                                 all.end());
  expectContainerProgress(*sys, containerPosts);
  sys->Deactivate();
}

// Sensors of an older firmware know no downloading update: the library offers the address-based
// method alone, which takes an application of version 2 and reports its progress per sensor.
TEST_F(UpdateUdpTest, AddressBasedUpdateOfSensorsWithOlderFirmware) {
  auto sys = start("127.0.56.13", "2.4.0");
  UPDATE_METHOD method = UPDATE_METHOD_NONE;
  int32_t errorNo = 0;
  ASSERT_TRUE(sys->CheckUpdateMethod(1, container("Lumo600_Application_2.L6FC", 2), false, method, errorNo))
      << errorNo << "\n" << sim->output();
  ASSERT_EQ(method, UPDATE_METHOD_ADDRESSBASED);
  // A container for the downloading update does not fit these sensors.
  UPDATE_METHOD other = UPDATE_METHOD_NONE;
  EXPECT_FALSE(sys->CheckUpdateMethod(1, container("Lumo600_Application_5.L6FC", 5), false, other, errorNo));
  EXPECT_EQ(errorNo, ErrUpdateMethodVersion);
  EXPECT_EQ(other, UPDATE_METHOD_ADDRESSBASED);

  TVantelUpdateResultRecList results;
  update(*sys, method, results, 2);
  EXPECT_EQ(sys->GetFAUpdateMethod(1), UPDATE_METHOD_ADDRESSBASED);
  // Every progress report reached the window with LParam 0, and both sensors reported.
  expectContainerProgress(*sys, target.taken());
  // The downloading update's records stayed empty: its target was cleared.
  EXPECT_EQ(sys->GetDownloadUpdateCallbackData().FANo, 0);
  sys->Deactivate();
}

} // namespace
} // namespace bridgetest
