/*
 * Runs the parameter write-back of a sensor system against two simulated sensors in another
 * process. Parameters enter one list per sensor, from files, by name or from IP settings, and an
 * update run or a direct write then carries them into the sensors. The outcome is read from
 * several sides: the error number, the log, the recorded waits and the requests the simulator
 * prints. Each started simulator has a loopback address of its own, and the lists stay filled
 * between calls, so a test that needs a fresh start clears them.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"
#include "tests/pendlor/sensorbridge/SimulatedSensorsFixture.h"

// The configuration write-back over UDP against the simulator as a process of its own: two
// sensors, each the gateway of a function area of its own; only the first gets parameters.

namespace bridgetest {
namespace {

using zent::platform::fromUtf8;
using zent::platform::toUtf8;

// The sensors print their working-mode, save and DSP-reset requests.
std::vector<std::string> twoSensors(const std::vector<std::string>& firstMore = {},
                                    const std::string& secondSerial = "49000002") {
  std::vector<std::string> options = {"--sensor", "1:49000001", "--set", "0x500:0x402=1", "--function-area", "1:1",
                                      "--print-requests", "U20s", "--print-requests", "K10w", "--print-requests",
                                      "W10r"};
  // The extra options must go in before the second --sensor, so that they fall to the first
  // sensor. The fixture counts the --sensor entries to know how many sensors the scan has to find.
  options.insert(options.end(), firstMore.begin(), firstMore.end());
  const std::vector<std::string> second = {"--sensor", "2:" + secondSerial, "--set", "0x500:0x402=1", "--function-area",
                                           "2:2", "--print-requests", "U20s", "--print-requests", "K10w",
                                           "--print-requests", "W10r"};
  options.insert(options.end(), second.begin(), second.end());
  return options;
}

class ParamsUdpTest : public SimulatedSensorsTest {
protected:
  std::unique_ptr<TTavo5Sys> start(const std::string& address, const std::vector<std::string>& options) {
    auto sys = startScanned(address, options);
    // The scan is content with at least two sensors; this demands exactly two.
    EXPECT_EQ(sys->SensorCount(), 2);
    return sys;
  }
  // The first sensor's own parameter file in the test's folder.
  void writeFirstSensorsFile(TTavo5Sys& sys, const std::string& bytes) {
    // The reader looks for product name, space, serial number and .txt, so the name here must
    // follow the same pattern. Binary mode keeps the line ends as given, and the temporary stream
    // is closed at the end of its statement, before anything reads the file.
    const std::string name = toUtf8(sys.GetSensorData(0).ProductName) + " 49000001.txt";
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::u16string folderText() const { return fromUtf8(folder.path.string()); }
  // Runs the update with the waits recorded and not waited.
  bool update(TTavo5Sys& sys, uint32_t addRestartWaitTime, int32_t& errorNo) {
    // Clears the waits of an earlier run, so that the list afterwards holds those of this run
    // alone. It is called here and not at the start, so the scan before it still waits for real.
    recordWaits();
    return sys.UpdateDataOfAllSensorsNotExcluded(nullptr, nullptr, addRestartWaitTime, errorNo);
  }
  // Searches all the output since the simulator started. A line of an earlier run also matches,
  // and false means only that the line has not arrived yet.
  bool simPrinted(const std::string& line) const { return sim->output().find(line) != std::string::npos; }
};

TEST_F(ParamsUdpTest, OnlyTheSensorWithParametersIsSwitchedWrittenSavedAndReset) {
  auto sys = start("127.0.56.1", twoSensors());
  writeFirstSensorsFile(*sys, "[communication]\r\nport=1030\r\nipaddr=10 1 2 3\r\n");
  std::u16string msg;
  ASSERT_TRUE(sys->ReadLumo600ParamLists(folderText(), u"", false, msg)) << toUtf8(msg);
  ASSERT_EQ(sys->Lumo600ParamLists().size(), 2u);
  // One entry for each line of the group: port and ipaddr.
  EXPECT_EQ(sys->Lumo600ParamLists()[0].size(), 2u);
  EXPECT_TRUE(sys->Lumo600ParamLists()[1].empty());
  const std::u16string product = sys->GetSensorData(0).ProductName;
  const std::u16string secondFile = folderText() + u"/" + product + u" 49000002.txt";
  // The log shows each frame on one line.
  EXPECT_TRUE(logHas(u"LUMO600 parameter file " + folderText() + u"/" + product + u" 49000001.txt read")) << logText();
  EXPECT_TRUE(logHas(u"LUMO600 parameter file " + secondFile + u" does not exist"));
  // The message is filled although the read succeeded, since a missing optional file is reported
  // but is no failure.
  EXPECT_EQ(msg, u"LUMO600 parameter file\r\n" + secondFile + u"\r\ndoes not exist");
  // With the files mandatory, the missing one fails.
  EXPECT_FALSE(sys->ReadLumo600ParamLists(folderText(), u"", true, msg));
  // The update below works from the lists, so they are read once more after the failed call.
  ASSERT_TRUE(sys->ReadLumo600ParamLists(folderText(), u"", false, msg));

  int32_t errorNo = 0;
  ASSERT_TRUE(update(*sys, 2, errorNo)) << errorNo << logText();
  // The base of 8 s and the 2 s passed in make one wait of 10000 ms.
  EXPECT_EQ(waits, std::vector<uint32_t>{10000});
  EXPECT_TRUE(logHas(u"LUMO600 restart wait time of 10s elapsed"));
  // 'C' only at the first sensor; written, saved and reset there only.
  ASSERT_TRUE(sim->waitForLine("sensorsim: request 1 W10r", 20000)) << sim->output();
  // The sensor's mode request carries its letter in hexadecimal: 43 is 'C'.
  EXPECT_TRUE(simPrinted("sensorsim: request 1 U20s 43"));
  EXPECT_FALSE(simPrinted("sensorsim: request 2 U20s 43"));
  EXPECT_TRUE(simPrinted("sensorsim: request 1 K10w"));
  EXPECT_FALSE(simPrinted("sensorsim: request 2 K10w"));
  EXPECT_FALSE(simPrinted("sensorsim: request 2 W10r"));
  const std::u16string name1 = product + u" 49000001";
  const std::u16string name2 = product + u" 49000002";
  EXPECT_TRUE(logHas(name1 + u": LUMO600 configuration updated")) << logText();
  EXPECT_TRUE(logHas(name2 + u": LUMO600 configuration update not necessary"));
  EXPECT_TRUE(logHas(name1 + u": LUMO600 resetted"));
  EXPECT_TRUE(logHas(name2 + u": LUMO600 reset not necessary"));
  // Line B of the written sensor, with its record read anew from the configuration.
  EXPECT_TRUE(sys->GetSensorData(0).DataValid);
  EXPECT_EQ(sys->GetSensorData(0).DeviceNumberStr, u"49000001");
  const auto lines = log();
  // The search for the record starts at the update's own log line, since the same record may have
  // been logged before it. If that line is missing, the range is empty and the check fails.
  const auto phase = std::find(lines.begin(), lines.end(), u"Vantel update sensor data");
  const std::u16string record = VantelSensorText(sys->GetSensorData(0));
  EXPECT_NE(std::find_if(phase, lines.end(), [&record](const std::u16string& line) { return line.ends_with(u": " + record); }),
            lines.end());

  // Without extra time the restart still takes 8 s.
  ASSERT_TRUE(update(*sys, 0, errorNo));
  EXPECT_EQ(waits, std::vector<uint32_t>{8000});
  sys->Deactivate();
}

TEST_F(ParamsUdpTest, ASensorsNameNeverLeadsOutOfTheFolder) {
  // The serial number holds a path step, so the composed name is the product name, a space and
  // ../49000002.txt.
  auto sys = start("127.0.56.6", twoSensors({}, "../49000002"));
  const std::u16string product = sys->GetSensorData(1).ProductName;
  ASSERT_EQ(sys->GetSensorData(1).DeviceNumberStr, u"../49000002");
  // The file the name would reach, in a folder beside the parameter folder.
  std::filesystem::create_directories(folder / (toUtf8(product) + " .."));
  std::ofstream(std::filesystem::path(folder / (toUtf8(product) + " ..")) / "49000002.txt", std::ios::binary) << "[communication]\r\nport=1030\r\n";
  std::u16string msg;
  EXPECT_TRUE(sys->ReadLumo600ParamLists(folderText(), u"", false, msg));
  EXPECT_TRUE(sys->Lumo600ParamLists()[1].empty());
  // The name is reported like an ordinary missing file, so the optional read succeeds with an
  // empty list and the mandatory read below fails.
  EXPECT_TRUE(logHas(u"LUMO600 parameter file " + folderText() + u"/" + product + u" ../49000002.txt does not exist"))
      << logText();
  EXPECT_FALSE(sys->ReadLumo600ParamLists(folderText(), u"", true, msg));
  // One file for all sensors is read for each.
  std::ofstream(folder / "all.txt", std::ios::binary) << "[communication]\r\nport=1030\r\n";
  EXPECT_TRUE(sys->ReadLumo600ParamLists(folderText(), fromUtf8(folder / "all.txt"), true, msg));
  EXPECT_EQ(sys->Lumo600ParamLists()[0].size(), 1u);
  EXPECT_EQ(sys->Lumo600ParamLists()[1].size(), 1u);
  // Without the folder nothing is read and the lists go.
  EXPECT_FALSE(sys->ReadLumo600ParamLists(folderText() + u"/none", fromUtf8(folder / "all.txt"), true, msg));
  EXPECT_EQ(msg, u"Directory\r\n" + folderText() + u"/none\r\nfor LUMO600 parameter files does not exist");
  EXPECT_TRUE(sys->Lumo600ParamLists().empty());
  sys->Deactivate();
}

TEST_F(ParamsUdpTest, ParametersTheConfigurationRefusesStopTheWrite) {
  auto sys = start("127.0.56.2", twoSensors());
  struct Case {
    std::u16string group, param, value;
    int32_t error;
  };
  // Each entry fails at a different check: an unknown group, an unknown parameter, a port above
  // 65535, and an address of three numbers where four are needed.
  for (const Case& c : std::vector<Case>{{u"nogroup", u"port", u"1", ErrGroupName},
                                         {u"communication", u"noparam", u"1", ErrParamName},
                                         {u"communication", u"port", u"70000", ErrParamValue},
                                         {u"communication", u"ipaddr", u"1 2 3", ErrParameterLength}}) {
    // Entries add up over the cases. Without this, the bad entry of the case before would still be
    // in the list and could give its error in place of the expected one.
    sys->ClearLumo600ParamLists();
    int32_t errorNo = 0;
    // Adding does not look the names up: even an unknown group is accepted into the lists of both
    // sensors, and the refusal comes only with the write.
    ASSERT_TRUE(sys->AddToLumo600ParamLists(c.group, c.param, c.value, errorNo));
    EXPECT_EQ(sys->Lumo600ParamLists()[1].size(), 1u);
    errorNo = 0;
    EXPECT_FALSE(sys->WriteLumo600ConfigurationFromParamList(0, true, false, false, errorNo));
    EXPECT_EQ(errorNo, c.error) << toUtf8(c.param);
  }
  int32_t errorNo = 0;
  EXPECT_FALSE(sys->AddToLumo600ParamLists(u"communication", u"port", u"", errorNo));
  EXPECT_EQ(errorNo, ErrParamTextEmpty);
  EXPECT_FALSE(TTavo5Sys::SetLumo600ParameterByName(nullptr, u"communication", u"port", errorNo, u"1"));
  EXPECT_EQ(errorNo, ErrNoConfiguration);
  // Sensor indexes start at 0, so 2 is the first one past the two sensors.
  EXPECT_FALSE(sys->WriteLumo600ConfigurationFromParamList(2, true, false, false, errorNo));
  EXPECT_EQ(errorNo, ErrNoSensorObject);

  // A failed phase 2 stops the run before anything is saved or waited for.
  sys->ClearLumo600ParamLists();
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"communication", u"noparam", u"1", errorNo));
  EXPECT_FALSE(update(*sys, 0, errorNo));
  EXPECT_EQ(errorNo, ErrParamName);
  // Neither a save nor a restart wait happens, unlike after a save the sensor itself refuses,
  // where the wait still takes place.
  EXPECT_TRUE(waits.empty());
  EXPECT_FALSE(simPrinted("K10w"));
  sys->Deactivate();
}

// The library writes the whole configuration: the entries of a run that the configuration
// refused must not reach the sensor with a later run.
TEST_F(ParamsUdpTest, ARefusedRunLeavesNothingForTheNextRun) {
  auto sys = start("127.0.56.8", twoSensors());
  // Reads the value from the sensor into a fresh configuration, past anything the system keeps.
  // The library returns the length, 2, and the bytes come low first: 611 arrives as 99 and 2,
  // since 99 + 256 * 2 = 611.
  const auto sensorValue = [&](const char16_t* param) {
    zent_Lumo600Configuration* read = configuration_Lumo600Configuration_new();
    EXPECT_EQ(lumo600_Lumo600_readConfiguration(sys->GetSensor(0), read), SENSOR_OK);
    uint8_t bytes[256] = {};
    EXPECT_EQ(configuration_Lumo600Configuration_getParameter_2(read, NewVantelString(u"counting").get(),
                                                                NewVantelString(param).get(), bytes),
              2);
    configuration_Lumo600Configuration_delete(read);
    return bytes[0] + 256 * bytes[1];
  };
  const int leftBefore = sensorValue(u"xwallleft");
  // If the sensor already held 611, the last check could not tell a leaked entry from the old
  // value.
  ASSERT_NE(leftBefore, 611);
  int32_t errorNo = 0;
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"counting", u"xwallleft", u"611", errorNo));
  // The bad entry stands behind a good one, so the refused run has a valid 611 in front of the
  // error.
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"counting", u"yposition", u"left", errorNo));
  EXPECT_FALSE(sys->WriteLumo600ConfigurationFromParamList(0, true, false, false, errorNo));
  EXPECT_EQ(errorNo, ErrParamValue);
  EXPECT_FALSE(simPrinted("sensorsim: request 1 K10w"));

  sys->ClearLumo600ParamLists();
  // Another parameter than before: xwallleft can now change only through something left over from
  // the refused run.
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"counting", u"xwallright", u"622", errorNo));
  ASSERT_TRUE(sys->WriteLumo600ConfigurationFromParamList(0, true, false, false, errorNo)) << errorNo;
  EXPECT_EQ(sensorValue(u"xwallright"), 622);
  EXPECT_EQ(sensorValue(u"xwallleft"), leftBefore);
  sys->Deactivate();
}

TEST_F(ParamsUdpTest, FailedSaveAndFailedResetAreLogged) {
  // The fault makes the first sensor answer the save request with K10!, which the system takes as
  // a failed save.
  auto sys = start("127.0.56.3", twoSensors({"--fault", "K10w:reply:K10!"}));
  int32_t errorNo = 0;
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"communication", u"port", u"1030", errorNo));
  EXPECT_FALSE(update(*sys, 0, errorNo));
  EXPECT_EQ(errorNo, ErrSaveToFlash);
  const std::u16string name1 = sys->GetSensorData(0).ProductName + u" 49000001";
  // The log gives error numbers in hexadecimal: 5D4 is 1492.
  EXPECT_TRUE(logHas(name1 + u": LUMO600 configuration update failed, Error 5D4 occured")) << logText();
  EXPECT_EQ(waits, std::vector<uint32_t>{8000}) << "the restart is waited for in any case";
  sys->Deactivate();
  // The second start replaces both the simulator and the system, but the old system is destroyed
  // only once the new one has been started. The first pair is therefore shut down beforehand.
  sim->stop();

  sys = start("127.0.56.4", twoSensors({"--fault", "W10r:reply:W10!"}));
  // The new system begins with lists of its own, so the entry has to be added again. This time the
  // save goes through and the reset is refused.
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"communication", u"port", u"1030", errorNo));
  EXPECT_FALSE(update(*sys, 0, errorNo));
  EXPECT_EQ(errorNo, ErrResetDsp);
  EXPECT_TRUE(logHas(sys->GetSensorData(0).ProductName + u" 49000001: LUMO600 reset failed, Error 5D3 occured"))
      << logText();
  sys->Deactivate();
}

// A library failure in the middle of the run ends it at once: nothing is reset or waited for.
TEST_F(ParamsUdpTest, AFailureOfTheLibraryEndsTheRunWith1417) {
  auto sys = start("127.0.56.7", twoSensors());
  int32_t errorNo = 0;
  ASSERT_TRUE(sys->AddToLumo600ParamLists(u"communication", u"port", u"1030", errorNo));
  // Replaces the library's save call with one that throws, so the failure comes as an exception
  // and not as a result code. Its text starts with a space and ends in a line break, while the log
  // is expected to show one space after the colon.
  VantelCalls().saveConfigurationToFlash = [](zent_Lumo600*) -> SENSOR_RESULT {
    throw std::runtime_error(" flash controller busy\r\n");
  };
  EXPECT_FALSE(update(*sys, 2, errorNo));
  EXPECT_EQ(errorNo, ErrUpdateSensorData);
  EXPECT_TRUE(logHas(u"Exception on updating sensor data: flash controller busy")) << logText();
  const std::u16string name1 = sys->GetSensorData(0).ProductName + u" 49000001";
  EXPECT_FALSE(logHas(name1 + u": LUMO600 configuration updated"));
  EXPECT_FALSE(logHas(name1 + u": LUMO600 resetted"));
  // Although 2 s of extra time were asked for, not even the base wait is made. This differs from a
  // save the sensor refuses, after which the restart is waited for.
  EXPECT_TRUE(waits.empty());
  // Written in configuration mode before the failure, never reset.
  ASSERT_TRUE(sim->waitForLine("sensorsim: request 1 U20s 43", 20000)) << sim->output();
  EXPECT_FALSE(simPrinted("sensorsim: request 1 W10r"));
  sys->Deactivate();
}

TEST_F(ParamsUdpTest, IPSettingsGoToGatewaysByTheirFunctionAreaAddress) {
  auto sys = start("127.0.56.5", twoSensors());
  const std::u16string product = sys->GetSensorData(0).ProductName;
  std::u16string msg;
  // The given address is meant for function area address 1, and each gateway gets it raised by its
  // own address less one: .20 for the first and 20 + 2 - 1 = .21 for the second.
  ASSERT_TRUE(sys->WriteIPSettingsToLumo600ParamLists(u"192.168.1.20", u"255.255.255.0", u"192.168.1.1", msg));
  EXPECT_TRUE(logHas(product + u" 49000001: 192.168.1.20")) << logText();
  EXPECT_TRUE(logHas(product + u" 49000002: 192.168.1.21"));
  const TVantelLumo600ParamList& list = sys->Lumo600ParamLists()[1];
  ASSERT_EQ(list.size(), 3u);
  // The dots become spaces, the form in which the configuration takes addresses, as in the
  // parameter file of the first test.
  EXPECT_EQ(list[0].ParamName() + u"=" + list[0].ParamStr(), u"ipaddr=192 168 1 21");
  EXPECT_EQ(list[1].ParamName() + u"=" + list[1].ParamStr(), u"netmask=255 255 255 0");
  EXPECT_EQ(list[2].ParamName() + u"=" + list[2].ParamStr(), u"gateway=192 168 1 1");
  // The lists are written into the sensors as they are.
  int32_t errorNo = 0;
  EXPECT_TRUE(sys->WriteLumo600ConfigurationFromParamList(1, true, false, false, errorNo)) << errorNo;

  // The second function area's address passes 254 from .254.
  EXPECT_FALSE(sys->WriteIPSettingsToLumo600ParamLists(u"10.0.0.254", u"255.0.0.0", u"10.0.0.1", msg));
  EXPECT_EQ(msg, product + u" 49000002: IP address exceeds available range because of function area address 2");
  // This form serves a single sensor, chosen by its index from 0, and takes the gateway address
  // after the message. 300 is more than one part of an address can hold.
  EXPECT_FALSE(sys->WriteIPSettingsToLumo600ParamList(u"10.0.0.300", u"255.0.0.0", 0, msg, u"10.0.0.1"));
  EXPECT_EQ(msg, u"Invalid IP address 10.0.0.300");
  EXPECT_FALSE(sys->WriteIPSettingsToLumo600ParamList(u"10.0.0.3", u"255.0.0.0", 2, msg, u"10.0.0.1"));
  EXPECT_EQ(msg, u"Invalid LUMO600 sensor index 2");
  EXPECT_FALSE(sys->WriteIPSettingsToLumo600ParamList(u"10.0.0.3", u"", 0, msg, u"10.0.0.1"));
  EXPECT_EQ(msg, u"LUMO600 IP network mask not valid");
  sys->Deactivate();
}

} // namespace
} // namespace bridgetest
