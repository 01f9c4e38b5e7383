#include <QLabel>
#include <QProgressBar>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/SensorsimHost.h"

// The sensor search over UDP against the simulator as a process of its own: four sensors on
// one loopback address, two of them in function area 1, one in function area 2, and one that
// the exclude list names.

namespace bridgetest {
namespace {

using zent::platform::fromUtf8;
using zent::platform::toUtf8;
using zent::testing::SensorsimHost;

// The sensors' options: the gateway is sensor 1 of each group; sensors 1 and 2 form one group.
std::vector<std::string> rideSensors(const std::vector<std::string>& more = {}) {
  std::vector<std::string> options = {
      "--sensor", "1:49000001", "--sensor-data", "GatewayAddr=1", "--function-area", "1:1", "--categories", "1,2:2,3:3",
      "--sensor", "2:49000002", "--sensor-data", "GatewayAddr=1", "--function-area", "1:1",
      "--sensor", "3:49000003", "--sensor-data", "GatewayAddr=1", "--function-area", "2:2",
      "--sensor", "4:49000004", "--sensor-data", "GatewayAddr=1", "--function-area", "3:3",
      "--group", "1,2"};
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

class ScanUdpTest : public BridgeTest {
protected:
  // The simulator on its own address, the UDP driver started towards it.
  std::unique_ptr<TTavo5Sys> start(const std::string& address, const std::vector<std::string>& options,
                                   bool configMode = false, bool developerMode = false) {
    sim = std::make_unique<SensorsimHost>(SENSORSIM_PROGRAM, address, std::vector<SensorsimHost::Sensor>{},
                                          SensorsimHost::startBoundMs, options);
    makeSettings("[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                 address + "/32\r\n");
    auto sys = std::make_unique<TTavo5Sys>(rideOutcome, false, developerMode, configMode, false);
    EXPECT_TRUE(sys->Activate(false)) << logText();
    TVantelUdpDriverOptions udp{u"", u"true", u"true", fromUtf8(address) + u"/32"};
    EXPECT_TRUE(sys->StartupSelectedDriver(sadUDP, udp, {}, {}, 0)) << logText();
    return sys;
  }
  // The sensor objects go, then the addresses that their lookups enabled on the library's own
  // driver (which keeps them until disabled), then the drivers.
  static void finish(TTavo5Sys& sys) {
    sys.ClearSys();
    if (sys.Driver() != nullptr) drivers_Driver_disableAllAddresses(sys.Driver());
    sys.Deactivate();
  }
  void TearDown() override {
    if (sim) {
      EXPECT_EQ(sim->stop(), 0);
    }
    BridgeTest::TearDown();
  }
  std::u16string url(int utp) const { return u"udp://" + fromUtf8(sim->sensorAddress(utp)); }
  std::u16string writeList(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return fromUtf8(folder / name);
  }

  std::unique_ptr<SensorsimHost> sim;
};

// Line A without the handle's digits, which the test cannot know.
std::u16string lineAWithoutHandle(const std::u16string& line) {
  const size_t dollar = line.find(u'$');
  return dollar == std::u16string::npos ? line : line.substr(0, dollar + 1) + line.substr(dollar + 9);
}

TEST_F(ScanUdpTest, ScanFindsTheSensorsAndTheirFunctionAreas) {
  auto sys = start("127.0.49.1", rideSensors());
  int32_t count = 0;
  const std::string sensor4 = "UDP://" + sim->sensorAddress(4) + "\r\n";
  ASSERT_TRUE(sys->ReadSensorUrlExcludeList(writeList("exclude.txt", sensor4), count));
  EXPECT_EQ(count, 1);

  QLabel label;
  QProgressBar bar;
  int32_t errorNo = 0;
  std::u16string errorStr;
  ASSERT_TRUE(sys->ScanForSensorsAndGetSysData(&label, &bar, errorNo, errorStr)) << errorNo << "\n" << logText();
  EXPECT_EQ(errorNo, 0);
  EXPECT_EQ(sys->SensorCount(), 4);
  EXPECT_EQ(sys->SensorCountFiltered(), 3);
  EXPECT_EQ(bar.value(), 3);
  EXPECT_EQ(bar.maximum(), 3);
  EXPECT_EQ(label.text().toStdU16String(), url(3));
  EXPECT_TRUE(sys->GetSensorExcluded(3));
  EXPECT_EQ(sys->GetSensorURL(3), url(4));

  // Lines A and B of each sensor read; the excluded one is not read. (The log window makes one
  // blank of two.)
  std::vector<std::u16string> queried;
  for (const auto& line : log())
    if (line.rfind(u"Sensor ", 0) == 0) queried.push_back(lineAWithoutHandle(line));
  EXPECT_EQ(queried, (std::vector<std::u16string>{
                         u"Sensor 1: $, 0",
                         u"Sensor 1: LUMO600-E 3, 49000001, 3.1.0, 1, 1, 2, 1, 1, 1, 128, 5, 3",
                         u"Sensor 2: $, 0",
                         u"Sensor 2: LUMO600-E 3, 49000002, 3.1.0, 2, 1, 2, 1, 1, 1, 128, 5, 1",
                         u"Sensor 3: $, 0",
                         u"Sensor 3: LUMO600-E 3, 49000003, 3.1.0, 1, 1, 1, 2, 2, 1, 128, 5, 1",
                     }))
      << logText();
  EXPECT_TRUE(logHas(url(4) + u", not used"));
  EXPECT_TRUE(logHas(u"Count of TAVO 5 Sensors: 4"));
  EXPECT_TRUE(logHas(u"Count of TAVO Function Areas: 2"));
  EXPECT_TRUE(logHas(u"Function area 1: 1, 2, 1, 2"));
  EXPECT_TRUE(logHas(u"Function area 2: 2, 1, 3"));

  ASSERT_EQ(sys->FACount(), 2);
  EXPECT_EQ(sys->GetFAAddr(1), 1);
  EXPECT_EQ(sys->GetFASenCnt(1), 2);
  EXPECT_EQ(sys->GetFASenAssignments(1)[1], 0);
  EXPECT_EQ(sys->GetFASenAssignments(1)[2], 1);
  EXPECT_EQ(sys->GetFASenAssignments(1)[3], -1);
  EXPECT_TRUE(sys->GetFAGroupComplete(1));
  EXPECT_EQ(sys->GetFADoorAddr(2), 2);
  // The categories of function area 1 come from its gateway.
  const auto categories = sys->GetFACountCategories(1);
  ASSERT_EQ(categories.CountCategoryCnt, 3);
  EXPECT_EQ(categories.CountCategoryList[1].Description, u"person");
  EXPECT_EQ(categories.CountCategoryList[2].Description, u"wheelchair_and_stroller_01");
  EXPECT_EQ(categories.CountCategoryList[3].Category_Id, 3);
  EXPECT_EQ(categories.CountCategoryList[3].Description, u"bike_01");
  // The callbacks' records name the function area and the gateway.
  EXPECT_EQ(sys->GetSensorDataInstMode(0)->FANo, 1);
  EXPECT_TRUE(sys->GetSensorDataInstMode(0)->IsGatewaySensor);
  EXPECT_FALSE(sys->GetSensorDataInstMode(1)->IsGatewaySensor);
  EXPECT_EQ(sys->GetSensorDataInstMode(2)->FANo, 2);
  EXPECT_EQ(sys->GetSensorDataInstMode(3)->Tavo5Sys, nullptr);
  // The filtered sensors in function-area order.
  EXPECT_EQ(sys->GetFANoOfFilteredSensor(1), 1);
  EXPECT_EQ(sys->GetFANoOfFilteredSensor(2), 2);
  EXPECT_EQ(sys->GetFilteredSensorInfoStr(2), u"LUMO600-E 3, 49000003, 3.1.0");
  EXPECT_EQ(sys->GetFANoOfFilteredSensor(3), 0);
  EXPECT_EQ(sys->GetFilteredSensorInfoStr(-1), u"");
  EXPECT_EQ(sys->GetFASenAssignments(3)[1], -1);

  // The scan result file: the driver, then each sensor read with its debug texts.
  const std::u16string resultPath = fromUtf8(folder / "scan.txt");
  ASSERT_TRUE(sys->WriteSensorScanResultFile(resultPath, errorNo));
  std::u16string name, version, prefix;
  GetVantelDriverNames(sys->Driver(), name, version, prefix);
  std::string expected = toUtf8(name + u", " + version) + "\r\n";
  for (int i = 0; i < 3; ++i) {
    const TSensorData data = sys->GetSensorData(i);
    expected += "\r\n\r\n\r\nSensor LUMO600-E 3, " + toUtf8(data.DeviceNumberStr) + ", 3.1.0: \r\n\r\n\r\nURL = " +
                toUtf8(url(i + 1)) + "\r\n\r\nDebug Info String =\r\n\r\n";
    for (const auto& line : SplitTextLines(sys->GetSensorConfigDebugInfoStr(i))) expected += toUtf8(line) + "\r\n";
    expected += "\r\nUnknown To PC Debug Info String =\r\n\r\n";
    const auto unknown = SplitTextLines(sys->GetSensorConfigUnkToPcDebugInfoStr(i));
    for (const auto& line : unknown) expected += toUtf8(line) + "\r\n";
    if (unknown.empty()) expected += "\r\n";
  }
  EXPECT_EQ(ReadFileBytes(resultPath), expected);
  EXPECT_NE(sys->GetSensorConfigDebugInfoStr(0), u"");
  // Nothing for an empty path; a folder that is not there is 1456.
  EXPECT_TRUE(sys->WriteSensorScanResultFile(u"", errorNo));
  EXPECT_FALSE(sys->WriteSensorScanResultFile(fromUtf8(folder / "none/scan.txt"), errorNo));
  EXPECT_EQ(errorNo, 1456);

  // One debug file per sensor read, named by its device number.
  std::u16string errorMsg;
  const std::u16string dir = fromUtf8(folder.path.string()) + u"/";
  ASSERT_TRUE(sys->WriteSensorDebugInfoFiles(dir, u"_debug", errorMsg)) << toUtf8(errorMsg);
  for (const char* number : {"49000001", "49000002", "49000003"})
    EXPECT_EQ(ReadFileBytes(dir + fromUtf8(number) + u"_debug.txt").rfind("Sensor LUMO600-E 3, " + std::string(number), 0), 0u);
  EXPECT_FALSE(FileExists(dir + u"49000004_debug.txt"));
  EXPECT_FALSE(sys->WriteSensorDebugInfoFile(dir + u"none/", u"", 0, errorMsg));
  EXPECT_EQ(errorMsg, u"Error on writing TAVO Sensor debug info file:\n\r\"" + dir + u"none/49000001.txt\"\n\rError no. 5B0");
  finish(*sys);
}

TEST_F(ScanUdpTest, IncludeListsTakeTheirUrlsInOrder) {
  auto sys = start("127.0.49.2", rideSensors());
  int32_t count = 0, errorNo = 0;
  std::u16string errorStr;
  // From the file with CR LF ends, in the list's order.
  const std::string list = "udp://" + sim->sensorAddress(3) + "\r\nudp://" + sim->sensorAddress(1) + "\r\n";
  // Sensor 1 names a function area of two, of which only one came: 1421, the data read stay.
  EXPECT_FALSE(sys->ReadSensorUrlIncludeListFileAndGetSysData(writeList("include.txt", list), nullptr, nullptr, count,
                                                              errorNo, errorStr));
  EXPECT_EQ(errorNo, 1421) << logText();
  EXPECT_EQ(errorStr, u"2");
  EXPECT_TRUE(logHas(u"Invalid function area sensor count2"));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sys->SensorCountFiltered(), 2);
  EXPECT_EQ(sys->GetSensorData(0).DeviceNumberStr, u"49000003");
  EXPECT_EQ(sys->GetSensorData(1).DeviceNumberStr, u"49000001");
  EXPECT_TRUE(sys->IsInSensorUrlIncludeList(u"UDP://" + fromUtf8(sim->sensorAddress(3))));
  EXPECT_FALSE(sys->IsInSensorUrlIncludeList(url(2)));

  // An empty line is an empty URL: no object, 1411, and the search stops there.
  ASSERT_TRUE(sys->ReadSensorUrlIncludeList(writeList("include2.txt", "udp://" + sim->sensorAddress(2) + "\r\n\r\nudp://" +
                                                                          sim->sensorAddress(3) + "\r\n"),
                                            count));
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(sys->UseSensorUrlIncludeListToGetSysData(nullptr, nullptr, errorNo, errorStr));
  EXPECT_EQ(errorNo, 1411);
  EXPECT_EQ(errorStr, u"line 2 of the sensor URL include list is no sensor URL: \"\"");
  EXPECT_TRUE(logHas(u"Error on LUMO600 object creation"));
  EXPECT_EQ(sys->FACount(), 0);
  // A line that is no URL at all is named too, by its start when it is long.
  const std::string junk(100, 'x');
  EXPECT_FALSE(sys->ReadSensorUrlIncludeListFileAndGetSysData(
      writeList("include3.txt", "udp://" + sim->sensorAddress(2) + "\r\n" + junk + "\r\n"), nullptr, nullptr, count,
      errorNo, errorStr));
  EXPECT_EQ(errorNo, 1411);
  EXPECT_EQ(errorStr, u"line 2 of the sensor URL include list is no sensor URL: \"" + fromUtf8(junk.substr(0, 80)) + u"...\"");

  // A file that is not there.
  EXPECT_FALSE(sys->ReadSensorUrlIncludeListFileAndGetSysData(u"/nonexistent/list.txt", nullptr, nullptr, count,
                                                              errorNo, errorStr));
  EXPECT_EQ(count, -1);
  EXPECT_EQ(errorNo, 1463);
  EXPECT_TRUE(logHas(u"File could not be read"));
  finish(*sys);
}

// Both list files are read whole only up to the size of a settings file: a larger one is refused
// at once with the message the settings files give, and the start's error text carries it.
TEST_F(ScanUdpTest, ListFilesLargerThanASettingsFileAreRefusedAtOnce) {
  auto sys = start("127.0.49.12", rideSensors());
  const auto overCap = [this](const std::string& name) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << "udp://" << sim->sensorAddress(1) << "\r\n";
    // Sparse: the size counts, not the disk.
    std::filesystem::resize_file(path, (16u << 20) + 1);
    return fromUtf8(path.string());
  };
  int32_t count = 0, errorNo = 0;
  std::u16string errorStr;
  const std::u16string include = overCap("include.txt");
  EXPECT_FALSE(sys->ReadSensorUrlIncludeListFileAndGetSysData(include, nullptr, nullptr, count, errorNo, errorStr));
  EXPECT_EQ(count, -1);
  EXPECT_EQ(errorNo, 1463);
  EXPECT_EQ(errorStr.rfind(include + u" is larger than 16 MiB", 0), 0u) << toUtf8(errorStr);
  EXPECT_TRUE(logHas(errorStr)) << logText();
  EXPECT_EQ(sys->SensorURLIncludeList().Count(), 0);
  const std::u16string exclude = overCap("exclude.txt");
  EXPECT_FALSE(sys->ReadSensorUrlExcludeList(exclude, count));
  EXPECT_EQ(count, -1);
  EXPECT_EQ(sys->SensorUrlListError().rfind(exclude + u" is larger than 16 MiB", 0), 0u);
  EXPECT_EQ(sys->SensorURLExcludeList().Count(), 0);
  finish(*sys);
}

TEST_F(ScanUdpTest, ConfigurationModeSwitchesEachSensorAndWaits) {
  // The last sensor prints its working-mode requests.
  auto sys = start("127.0.49.3", rideSensors({"--print-requests", "U20s"}), true);
  std::vector<uint32_t> waits;
  SetVantelWaitScale(0);
  SetVantelWaitObserver([&waits](uint32_t ms) { waits.push_back(ms); });
  int32_t errorNo = 0;
  std::u16string errorStr;
  const bool found = sys->ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr);
  SetVantelWaitObserver({});
  SetVantelWaitScale(1);
  ASSERT_TRUE(found) << errorNo << "\n" << logText();
  // Four sensors: 250 ms each, once after the last.
  EXPECT_EQ(waits, std::vector<uint32_t>{1000});
  // 'C' (43) then 'N' (4E) at the sensor.
  ASSERT_TRUE(sim->waitForLine("sensorsim: request 4 U20s 4E", 20000)) << sim->output();
  const std::string& out = sim->output();
  EXPECT_LT(out.find("sensorsim: request 4 U20s 43"), out.find("sensorsim: request 4 U20s 4E"));
  finish(*sys);
}

// A sensor of a function area of its own at the address, with the device number given.
std::vector<std::string> loneSensor(int utp, const std::string& deviceNumber) {
  const std::string n = std::to_string(utp);
  return {"--sensor", n + ":" + deviceNumber, "--sensor-data", "GatewayAddr=1", "--function-area", n + ":" + n};
}

TEST_F(ScanUdpTest, DeviceNumbersDecideWhetherTheDataAreValid) {
  std::vector<std::string> options;
  // The sensor keeps at most 15 characters; the 16 are a case of the rule's own table.
  for (const auto& [utp, number] : std::vector<std::pair<int, std::string>>{
           {1, "12345678"}, {2, "1234567"}, {3, "1234-567"}, {4, "12345678901234_"}, {5, "../x"}}) {
    const auto more = loneSensor(utp, number);
    options.insert(options.end(), more.begin(), more.end());
  }
  auto sys = start("127.0.49.4", options);
  int32_t errorNo = 0;
  std::u16string errorStr;
  ASSERT_TRUE(sys->ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr)) << errorNo << logText();
  std::vector<bool> valid;
  for (int i = 0; i < 5; ++i) valid.push_back(sys->GetSensorDataValid(i));
  EXPECT_EQ(valid, (std::vector<bool>{true, false, false, true, false}));
  EXPECT_TRUE(logHas(u"Sensor 2: LUMO600-E 3, 1234567, 3.1.0, 1, 1, 1, 2, 2, 1, 128, 5, 1, TVantelLumo600 data not "
                     u"valid"));
  // Only the valid ones form function areas.
  EXPECT_EQ(sys->FACount(), 2);
  // Every sensor read gets a debug file, and a name that would leave the folder none.
  std::u16string errorMsg;
  const std::u16string dir = fromUtf8(folder.path.string()) + u"/";
  EXPECT_FALSE(sys->WriteSensorDebugInfoFiles(dir, u"", errorMsg));
  EXPECT_EQ(errorMsg, u"Error on writing TAVO Sensor debug info file:\n\r\"" + dir + u"../x.txt\"\n\rError no. 5B0");
  EXPECT_TRUE(FileExists(dir + u"1234-567.txt"));
  EXPECT_FALSE(FileExists(dir + u"../x.txt"));
  finish(*sys);
  sim->stop();
  sim.reset();

  // In developer mode every number counts.
  auto developer = start("127.0.49.5", options, false, true);
  ASSERT_TRUE(developer->ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr)) << errorNo << logText();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(developer->GetSensorDataValid(i)) << i;
  EXPECT_EQ(developer->FACount(), 5);
  finish(*developer);
}

TEST_F(ScanUdpTest, UnansweredConfigurationModeStillEndsInNormalMode) {
  // Every working-mode reply comes without its echo: 'C' fails, and 'N' still goes.
  std::vector<std::string> options = loneSensor(1, "49000011");
  options.insert(options.end(), {"--print-requests", "U20s", "--fault", "U20s:cut:0"});
  auto sys = start("127.0.49.6", options, true);
  SetVantelWaitScale(0);
  int32_t errorNo = 0;
  std::u16string errorStr;
  EXPECT_FALSE(sys->ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr));
  SetVantelWaitScale(1);
  EXPECT_EQ(errorNo, 1451) << logText();
  ASSERT_TRUE(sim->waitForLine("sensorsim: request 1 U20s 4E", 20000)) << sim->output();
  EXPECT_LT(sim->output().find("sensorsim: request 1 U20s 43"), sim->output().find("sensorsim: request 1 U20s 4E"));
  // No configuration was made.
  EXPECT_TRUE(logHas(u"Sensor 1: nil, 5AB"));
  finish(*sys);
}

TEST_F(ScanUdpTest, FailuresOfTheConfigurationAndCategoryReads) {
  std::vector<std::string> options = loneSensor(1, "49000021");
  for (const auto& more : {loneSensor(2, "49000022"), loneSensor(3, "49000023")})
    options.insert(options.end(), more.begin(), more.end());
  options.insert(options.end(), {"--categories", "1,2,3,4,5,6,7,8,9,10,11"});
  auto sys = start("127.0.49.7", options);
  const std::string base = "udp://" + sim->address() + "#";
  auto searchOne = [&](int utp, int32_t& errorNo) {
    int32_t count = 0;
    std::u16string errorStr;
    EXPECT_TRUE(sys->ReadSensorUrlIncludeList(writeList("one.txt", base + std::to_string(utp) + "\r\n"), count));
    return sys->UseSensorUrlIncludeListToGetSysData(nullptr, nullptr, errorNo, errorStr);
  };
  int32_t errorNo = 0;
  EXPECT_FALSE(searchOne(3, errorNo));
  EXPECT_EQ(errorNo, 1437);
  EXPECT_TRUE(logHas(u"Sensor 1: LUMO600-E 3, 49000023, 3.1.0, 1, 1, 1, 3, 3, 1, 128, 5, 0, Error on reading sensor "
                     u"count category list"))
      << logText();

  // The constructors that never fail in the library, failing.
  VantelCalls().Lumo600Configuration_new = +[]() -> zent_Lumo600Configuration* { return nullptr; };
  EXPECT_FALSE(searchOne(1, errorNo));
  EXPECT_EQ(errorNo, 1447);
  EXPECT_TRUE(logHas(u"Sensor 1: nil, 5A7"));
  ResetVantelCalls();
  VantelCalls().ConfigurationMismatches_new = +[]() -> zent_ConfigurationMismatches* { return nullptr; };
  EXPECT_FALSE(searchOne(1, errorNo));
  EXPECT_EQ(errorNo, 1457);
  ResetVantelCalls();
  EXPECT_TRUE(searchOne(1, errorNo)) << errorNo;

  // A configuration read that the sensor stops answering, and answers again.
  ASSERT_TRUE(sim->command("fault 1 K10o:silent")) << sim->output();
  EXPECT_FALSE(searchOne(1, errorNo));
  EXPECT_EQ(errorNo, 1448) << logText();
  EXPECT_TRUE(logHas(u"Sensor 1: "));
  ASSERT_TRUE(sim->command("fault 1 K10o:none")) << sim->output();
  EXPECT_TRUE(searchOne(1, errorNo)) << errorNo;
  EXPECT_FALSE(sim->command("fault 9 K10o:none"));
  finish(*sys);
}

} // namespace
} // namespace bridgetest

namespace bridgetest {
namespace {

// Two groups: sensors 1 (master) and 2 (slave) at function area 1, sensor 3 alone at 2.
std::vector<std::string> groupSensors() {
  return {"--sensor", "1:49000001", "--function-area", "1:1", "--sensor", "2:49000002", "--function-area", "1:1",
          "--sensor", "3:49000003", "--function-area", "2:2", "--group", "1,2"};
}

TEST_F(ScanUdpTest, GroupsOfTheDriverGiveEachMemberItsRecord) {
  auto sys = start("127.0.49.9", groupSensors());
  int32_t groupCount = 0, sensorCount = 0, errorNo = 0;
  TVantelGroupSensorCounts counts;
  TVantelSensorGroupIdxList groupIdx;
  TVantelSensorDataList data;
  TVantelSensorURLList urls;
  ASSERT_TRUE(GetSensorGroupsOfDriver(sys->Driver(), groupCount, counts, errorNo, groupIdx, data, urls, sensorCount))
      << errorNo;
  EXPECT_EQ(groupCount, 2);
  ASSERT_EQ(sensorCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(data[i].SensorInfoKnown);
    EXPECT_FALSE(data[i].DataValid);
    EXPECT_EQ(data[i].GatewayAddr, 1);
    EXPECT_EQ(data[i].ProductName, u"LUMO600-E 3");
  }
  auto at = [&urls](int utp, const std::string& address) {
    for (size_t i = 0; i < urls.size(); ++i)
      if (urls[i] == u"udp://" + fromUtf8(address) + u"#" + fromUtf8(std::to_string(utp))) return i;
    return urls.size();
  };
  const size_t master = at(1, sim->address()), slave = at(2, sim->address()), alone = at(3, sim->address());
  ASSERT_LT(master, 3u);
  ASSERT_LT(slave, 3u);
  ASSERT_LT(alone, 3u);
  // In the library's order of the groups; a group's master first.
  EXPECT_EQ(slave, master + 1);
  EXPECT_EQ(groupIdx[master], groupIdx[slave]);
  EXPECT_NE(groupIdx[master], groupIdx[alone]);
  EXPECT_EQ(VantelSensorText(data[master]), u"LUMO600-E 3, 49000001, Application 3.1.0, 1, 1, 2, 1, 1, 0, 0, 0, 0");
  EXPECT_EQ(VantelSensorText(data[slave]), u"LUMO600-E 3, 49000002, Application 3.1.0, 2, 1, 2, 1, 1, 0, 0, 0, 0");
  EXPECT_EQ(VantelSensorText(data[alone]), u"LUMO600-E 3, 49000003, Application 3.1.0, 1, 1, 1, 2, 2, 0, 0, 0, 0");
  EXPECT_EQ(counts, (alone == 0 ? TVantelGroupSensorCounts{1, 2} : TVantelGroupSensorCounts{2, 1}));
  EXPECT_FALSE(GetSensorGroupsOfDriver(nullptr, groupCount, counts, errorNo, groupIdx, data, urls, sensorCount));
  EXPECT_EQ(errorNo, 1409);
  finish(*sys);
}

TEST_F(ScanUdpTest, SelectionFromTheGroupsByUrlsAndByIncludeRecords) {
  auto sys = start("127.0.49.10", groupSensors());
  int32_t count = 0, errorNo = 0;
  const std::string list = "UDP://" + sim->sensorAddress(2) + "\r\nudp://" + sim->sensorAddress(1) + "\r\n";
  ASSERT_TRUE(sys->ReadSensorUrlIncludeList(writeList("include.txt", list), count));
  // The library's scan window is short and fixed: a loaded machine's simulator may answer after
  // it, so the scan is repeated until it finds the sensors.
  ASSERT_TRUE(zent::testing::eventually([&] {
    return sys->ScanForSensorsAndSelectAccordingToUrlIncludeList(errorNo) && sys->SensorCount() == 2;
  })) << errorNo;
  EXPECT_EQ(sys->SensorCountFiltered(), 2);
  ASSERT_EQ(sys->FACount(), 1);
  EXPECT_EQ(sys->GetFAAddr(1), 1);
  EXPECT_EQ(sys->GetFASenCnt(1), 2);
  EXPECT_TRUE(sys->GetFAGroupComplete(1));
  EXPECT_EQ(sys->GetFASenAssignments(1)[1], 0);
  EXPECT_EQ(sys->GetFASenAssignments(1)[2], 1);
  EXPECT_EQ(sys->GetSensorData(0).DeviceNumberStr, u"49000001");
  EXPECT_NE(sys->GetSensor(1), nullptr);

  // By product name and device number: sensor 3 only.
  TVantelSensorDataList records(3);
  records[1].ProductName = u"LUMO600-E 3";
  records[1].DeviceNumberStr = u"49000003";
  records[2] = records[1];
  records[2].DeviceNumberStr = u"49000001";
  sys->SetSensorIncludeList(2, {true, true, true}, records);
  EXPECT_EQ(sys->SensorIncludeList().SensorCount, 2);
  EXPECT_TRUE(sys->IsInSensorIncludeList(u"LUMO600-E 3", u"49000003"));
  EXPECT_FALSE(sys->IsInSensorIncludeList(u"LUMO600-E 3", u"49000001"));
  EXPECT_FALSE(sys->IsInSensorIncludeList(u"lumo600-e 3", u"49000003"));
  ASSERT_TRUE(zent::testing::eventually([&] {
    return sys->ScanForSensorsAndSelectAccordingToIncludeList(errorNo) && sys->SensorCount() == 1;
  })) << errorNo;
  EXPECT_EQ(sys->GetSensorData(0).DeviceNumberStr, u"49000003");
  EXPECT_EQ(sys->GetFAAddr(1), 2);
  EXPECT_EQ(sys->GetFADoorAddr(1), 2);
  finish(*sys);
}

// A grouped sensor's record as the grouping makes it.
TSensorData grouped(uint8_t ownAddr, uint8_t faSenCnt, uint16_t faAddr) {
  TSensorData d;
  d.OwnAddr = ownAddr;
  d.GatewayAddr = 1;
  d.FASenCnt = faSenCnt;
  d.FAAddr = faAddr;
  d.DoorAddr = faAddr;
  d.SensorInfoKnown = true;
  return d;
}

TEST_F(ScanUdpTest, TakeOverOfPickedSensorsIntoFunctionAreas) {
  auto sys = start("127.0.49.11", groupSensors());
  const TVantelSensorURLList urls = {url(1), url(2), url(3)};
  const TVantelSensorDataList data = {grouped(1, 2, 1), grouped(2, 2, 1), grouped(1, 1, 2)};
  int32_t errorNo = 0;

  // The first picked sensor of its group has own address 2: the area is not complete, and its
  // sensor count is the configured one.
  ASSERT_TRUE(sys->AssignTavo5SysData(3, {false, true, true}, errorNo, {7, 7, 8}, data, urls)) << errorNo;
  ASSERT_EQ(sys->FACount(), 2);
  EXPECT_FALSE(sys->GetFAGroupComplete(1));
  EXPECT_EQ(sys->GetFASenCnt(1), 2);
  EXPECT_EQ(sys->GetFASenAssignments(1)[1], 0);
  EXPECT_EQ(sys->GetFASenAssignments(1)[2], -1);
  EXPECT_TRUE(sys->GetFAGroupComplete(2));
  EXPECT_EQ(sys->SensorCountFiltered(), 2);

  // Equal group numbers one after the other make one function area.
  ASSERT_TRUE(sys->AssignTavo5SysData(3, {true, true, true}, errorNo, {7, 7, 7}, data, urls)) << errorNo;
  ASSERT_EQ(sys->FACount(), 1);
  EXPECT_EQ(sys->GetFASenAssignments(1)[3], 2);
  // The third has own address 1 where 3 is due.
  EXPECT_FALSE(sys->GetFAGroupComplete(1));

  // Lists of other lengths: nothing taken.
  EXPECT_FALSE(sys->AssignTavo5SysData(3, {true, true}, errorNo, {7, 7, 8}, data, urls));
  EXPECT_EQ(errorNo, 1515);
  EXPECT_EQ(sys->SensorCount(), 0);
  EXPECT_EQ(sys->FACount(), 0);
  EXPECT_FALSE(sys->AssignTavo5SysData(3, {true, true, true}, errorNo, {7, 7, 8}, data, {nullptr}, urls));
  EXPECT_EQ(errorNo, 1515);

  // A 17th member has no slot.
  const TVantelSensorURLList many(17, url(1));
  TVantelSensorDataList manyData;
  for (uint8_t own = 1; own <= 17; ++own) manyData.push_back(grouped(own, 17, 1));
  EXPECT_FALSE(sys->AssignTavo5SysData(17, TVantelSensorIncludeFlagList(17, true), errorNo,
                                       TVantelSensorGroupIdxList(17, 7), manyData, many));
  EXPECT_EQ(errorNo, 1515);
  EXPECT_EQ(sys->SensorCount(), 16);
  EXPECT_EQ(sys->GetFASenAssignments(1)[16], 15);

  // A URL without an object: 1411, and what came before stays.
  EXPECT_FALSE(sys->AssignTavo5SysData(3, {true, true, true}, errorNo, {7, 8, 9}, data, {url(1), u"", url(3)}));
  EXPECT_EQ(errorNo, 1411);
  EXPECT_EQ(sys->SensorCount(), 2);
  EXPECT_EQ(sys->FACount(), 1);
  EXPECT_TRUE(logHas(u"Error on LUMO600 object creation"));
  finish(*sys);
}

} // namespace
} // namespace bridgetest
