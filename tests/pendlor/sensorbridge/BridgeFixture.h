#pragma once

// What the bridge's tests share: the program's folders, settings and log window in a folder of
// their own, private folders for the Nolf helper's pipes and the virtual CAN bus (so no helper
// or bus of another test is found), recorded boxes, and a recorder of the driver calls that
// passes each on to the library.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"
#include "platform/process/Utf16.h"
#include "tests/support/LogLines.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"

namespace bridgetest {

// Before the test environment makes the application.
inline const bool offscreenPlatform = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

using namespace pendlor::foundation;
using namespace pendlor::sensorbridge;

inline std::string bytesOf(const zent_string* string) {
  std::string text(static_cast<size_t>(string_length(string)), '\0');
  string_read(string, text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// The driver calls in order: "start", "shutdown", "set NAME=VALUE", "udp sender N", "nolf sender N".
inline std::vector<std::string> driverCalls;

inline void recordStartup(zent_Driver* driver) {
  driverCalls.push_back("start");
  drivers_Driver_startupDriver(driver);
}
inline void recordShutdown(zent_Driver* driver) {
  driverCalls.push_back("shutdown");
  drivers_Driver_shutdownDriver(driver);
}
inline void recordSetOption(zent_Driver* driver, const zent_string* name, const zent_string* value) {
  driverCalls.push_back("set " + bytesOf(name) + "=" + bytesOf(value));
  drivers_Driver_setOption(driver, name, value);
}
inline void recordUdpSender(zent_Driver* driver, uint8_t address) {
  driverCalls.push_back("udp sender " + std::to_string(address));
  drivers_udp_UdpDriver_setSenderAddress(driver, address);
}
inline void recordNolfSender(zent_Driver* driver, uint8_t address) {
  driverCalls.push_back("nolf sender " + std::to_string(address));
  drivers_nolf_NolfDriver_setSenderAddress(driver, address);
}
inline void recordDriverCalls() {
  driverCalls.clear();
  TVantelCalls& calls = VantelCalls();
  calls.startupDriver = recordStartup;
  calls.shutdownDriver = recordShutdown;
  calls.setOption = recordSetOption;
  calls.udpSetSenderAddress = recordUdpSender;
  calls.nolfSetSenderAddress = recordNolfSender;
}

class BridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = {ExeDDir, ExeName, ApplDataDDir, UserDocsDDir};
    savedPorts = pendlor::comm::ComPortNames;
    ExeDDir = ApplDataDDir = zent::platform::fromUtf8(folder.path.string()) + u"/";
    UserDocsDDir = ExeDDir;
    ExeName = u"Pendlor";
    setenv("ZENT_PIPE_DIR", pipes.path.c_str(), 1);
    setenv("ZENT_CAN_BUS_DIR", buses.path.c_str(), 1);
    setenv("ZENT_CAN_BUS", "bridge", 1);
    pendlor::comm::ComPortNames.Clear();
    pendlor::comm::ComPortNames.Add(u"COM1");
    SetCmdLineParams({});
    makeSettings();
    CreateLogWindow(u"Log window of Pendlor", false, u"");
    firstLogLine = FormZentLog()->Log().Lines().size();
    ResetVantelCalls();
    driverCalls.clear();
  }
  void TearDown() override {
    ResetVantelCalls();
    CloseLogWindow();
    TavoIni.reset();
    unsetenv("ZENT_PIPE_DIR");
    unsetenv("ZENT_CAN_BUS_DIR");
    unsetenv("ZENT_CAN_BUS");
    ExeDDir = saved[0];
    ExeName = saved[1];
    ApplDataDDir = saved[2];
    UserDocsDDir = saved[3];
    static_cast<TStringList&>(pendlor::comm::ComPortNames) = savedPorts;
  }

  // The settings from the file given (none when empty), never written back.
  void makeSettings(const std::string& iniBytes = "") {
    if (!iniBytes.empty()) std::ofstream(folder / "Pendlor.ini", std::ios::binary) << iniBytes;
    TavoIni = std::make_unique<TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
  }

  // The log lines of this test.
  std::vector<std::u16string> log() const { return zent::testing::LogLinesFrom(firstLogLine); }
  bool logHas(const std::u16string& line) const { return zent::testing::LogHasLine(log(), line); }
  std::string logText() const { return zent::testing::LogLinesText(log()); }

  // The outcome of the test's ride, which the sensor systems it makes report into.
  pendlor::foundation::TRideOutcome rideOutcome;
  zent::testing::TempFolder folder{"bridge"};
  zent::testing::TempFolder pipes{"bridge-pipes"};
  zent::testing::TempFolder buses{"bridge-can"};
  zent::testing::RecordingBoxes boxes;
  std::vector<std::u16string> saved;
  TStringList savedPorts;
  size_t firstLogLine = 0;
};

} // namespace bridgetest
