#pragma once

// The run of the program in automatic mode as another program makes it: its own data and home
// folders, the settings and AutoParams.ini, an earlier ride in the history, and the simulated
// analyzers as processes of their own.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentIni.h"
#include "platform/process/Utf16.h"
#include "tests/support/Eventually.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/SimulatedAnalyzers.h"
#include "tests/support/TempFolder.h"
#include "tools/netns/ChildProcess.h"

namespace autorun {

namespace fs = std::filesystem;
using pendlor::foundation::TZentIniFile;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

inline constexpr int RideSeconds = 2;

inline const std::string TesselUdp(const std::string& address) {
  return "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nShowIntro=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
         "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
         address + "/32\r\n[Device interrogation]\r\nInterrogateUDP=1\r\nInterrogateCom=0\r\nInterrogateCAN=0\r\n"
         "InterrogateNOLF=0\r\n";
}

inline const std::string Tavo4(const std::string& interrogation) {
  return "[TAVO]\r\nTAVOTessel=0\r\n[GUI]\r\nShowIntro=0\r\n[CAN interface]\r\nCANBaudRate=500\r\n"
         "CANWaitingForIniData=" + std::to_string(zent::testing::CanAnswerWindowMs) + "\r\n"
         "[Device interrogation]\r\nInterrogateUDP=0\r\nInterrogateNOLF=0\r\n" +
         interrogation;
}

// One run's folder: the program's data and home folders, the rides' root with an earlier ride
// in the history, and what the program gets.
struct AutoRun {
  zent::testing::TempFolder folder{"pendlor-auto-"};
  fs::path dataDir;
  std::string settings;
  std::string interfaceSection;
  std::vector<std::string> environment;
  std::string canBus = "auto";
  int timeout = RideSeconds;
  // Runs the program through another one (a private mount namespace), when given.
  std::vector<std::string> wrapper;
  std::unique_ptr<zent::testing::SensorsimHost> sensors;
  std::unique_ptr<zent::netns::ChildProcess> analyzer;

  AutoRun() {
    // The data folder: the maker's folder in XDG_DATA_HOME, followed by what follows it in the
    // program's own folder when that lies in one.
    const std::string company = ZENT_COMPANY_FOLDER_NAME "/";
    const std::string exeDir = fs::canonical(fs::path(PENDLOR_PROGRAM).parent_path()).string() + "/";
    dataDir = folder.path / "data" / company;
    if (const size_t at = exeDir.find(company); at != std::string::npos) dataDir /= exeDir.substr(at + company.size());
    fs::create_directories(dataDir);
    fs::create_directories(folder.path / "home/Documents");
    fs::create_directories(earlier());
    std::ofstream(earlier() / "Protocol.plr", std::ios::binary) << "[File]\r\nFormat=PLR 2.4\r\n";
    std::ofstream(earlier() / "FA0001_0001.uff", std::ios::binary) << "earlier signals";
  }
  fs::path root() const { return folder.path / "rides"; }
  fs::path programLog() const { return dataDir / "Pendlor.log"; }
  fs::path earlier() const { return root() / "earlier"; }
  fs::path params() const { return dataDir / "AutoParams.ini"; }

  void writeFiles() {
    std::ofstream(dataDir / "Pendlor.ini", std::ios::binary)
        << settings << "[Test Rides]\r\n1=" << earlier().string() << "/\r\n";
    if (fs::is_directory(params())) return;
    std::ofstream(params(), std::ios::binary)
        << "[Automatic Mode]\r\nOutput Root=" << root().string() << "\r\nTimeout=" << timeout
        << "\r\nListBoxItemIndex=0\r\nResult=OK\r\nError Text=\r\n[Project]\r\nLocation=Track\r\n"
        << interfaceSection;
  }
  std::u16string value(const char16_t* key) const {
    TZentIniFile file(fromUtf8(params().string()), false);
    file.SetReadOnly(true);
    return file.ReadString(u"Automatic Mode", key, u"<missing>");
  }
  // Whether the ride's start scans for UDP sensors.
  bool scansUdp() const { return settings.find("InterrogateUDP=1") != std::string::npos; }
  // The program log's last count of the sensors a scan found; -1 when none is there (the
  // program writes its log when it ends).
  int lastSensorCount() const {
    const std::string log = zent::testing::readFile(programLog());
    static const std::string counted = "Count of TAVO 5 Sensors: ";
    const size_t at = log.rfind(counted);
    const size_t end = at == std::string::npos ? at : log.find('\n', at);
    if (end == std::string::npos) return -1;
    return std::atoi(log.c_str() + at + counted.size());
  }
  std::vector<std::string> argv() const {
    std::vector<std::string> all = wrapper;
    all.insert(all.end(), {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + (folder.path / "data").string(),
                           "HOME=" + (folder.path / "home").string(), "ZENT_CAN_BUS_DIR=" + (folder.path / "can").string(),
                           "ZENT_CAN_BUS=" + canBus});
    all.insert(all.end(), environment.begin(), environment.end());
    all.insert(all.end(), {PENDLOR_PROGRAM, "/auto"});
    return all;
  }
};

// True once the program has ended; its status stays for the test to take.
inline bool Ended(const zent::netns::ChildProcess& program) {
  if (program.processId() <= 0) return true;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(program.processId()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// A run that setUp makes (its files written), and the program started on it.
struct StartedRun {
  std::unique_ptr<AutoRun> run;
  std::unique_ptr<zent::netns::ChildProcess> program;
};

// setUp makes the run's folder, simulators and files, and says whether to start the program
// (false: the test ends here, with a failure or a skip of its own).
using RunSetUp = std::function<bool(AutoRun&)>;

inline StartedRun StartRun(const RunSetUp& setUp) {
  StartedRun started{std::make_unique<AutoRun>(), nullptr};
  if (setUp(*started.run)) started.program = std::make_unique<zent::netns::ChildProcess>(started.run->argv());
  return started;
}

// The same, once the ride has started ("Output Path" is written after the start's scan found the
// sensors) or the program has ended. The library's UDP scan listens a fixed time, and on a loaded
// machine a simulator (or the program's receiving thread) may answer after it: the start then
// finds no sensor, the run ends with "No TAVO Function Area found." and the program's log (written
// at its end) counts 0 sensors. Only then the run is made again from scratch, fresh folders and
// simulators, up to three times; whatever else it does is the test's to judge.
inline StartedRun StartUntilTheScanFindsTheSensors(const RunSetUp& setUp) {
  constexpr int attempts = 3;
  for (int attempt = 1;; ++attempt) {
    StartedRun started = StartRun(setUp);
    if (!started.program || !started.run->scansUdp() || attempt == attempts) return started;
    const AutoRun& run = *started.run;
    (void)zent::testing::eventually(
        [&] {
          if (Ended(*started.program)) return true;
          const std::u16string output = fs::is_regular_file(run.params()) ? run.value(u"Output Path") : u"";
          return !output.empty() && output != u"<missing>";
        },
        std::chrono::seconds(60));
    if (!Ended(*started.program) || run.lastSensorCount() != 0) return started;
    std::printf("The start's scan found no sensor: the run is made again (attempt %d of %d)\n", attempt + 1, attempts);
    std::fflush(stdout);
  }
}

// The element combinations the analyzers' function areas have, for the program to code.
inline void ElementCombinations(AutoRun& run, const std::string& more = "") {
  std::ofstream(run.dataDir / "TAVO-B47-Windows.tut", std::ios::binary) << zent::testing::SimulatedCombinations << more;
}

// The simulated B47S on a pty, started with the given options; its pty is the run's COM port.
inline void ComAnalyzer(AutoRun& run, std::vector<std::string> options) {
  options.insert(options.begin(), ANALYZERSIM_PROGRAM);
  run.analyzer = std::make_unique<zent::netns::ChildProcess>(options);
  // Its first line names the line: the pty, or the link to it.
  ASSERT_TRUE(run.analyzer->waitForLine("\n", zent::testing::SensorsimHost::startBoundMs)) << run.analyzer->output();
  const std::string out = run.analyzer->output();
  const std::string pty = out.substr(0, out.find('\n'));
  run.settings = Tavo4("InterrogateCom=1\r\nInterrogateCAN=0\r\n");
  run.environment.push_back("ZENT_COM_PORTS=" + pty);
  ElementCombinations(run);
  run.interfaceSection =
      "[Interface]\r\nPort Name=" + pty + "\r\nProtocol=UTP\r\nBaud Rate=38400\r\nDevice Address=1\r\n";
}

// The simulated CAN-TAVO analyzer and its sensors on a virtual bus of the run's folder, started
// with the given options, and the element combination of its function areas' heads.
inline void CanAnalyzer(AutoRun& run, const std::vector<std::string>& options,
                        const std::vector<std::string>& doors = {"--door-every", "1,50,20,3,2"}) {
  const fs::path busDir = run.folder.path / "can";
  fs::create_directories(busDir);
  fs::permissions(busDir, fs::perms::owner_all, fs::perm_options::replace);
  run.canBus = "autorun";
  std::vector<std::string> argv{"/usr/bin/env", "ZENT_CAN_BUS_DIR=" + busDir.string(), ANALYZERSIM_PROGRAM, "--can",
                                run.canBus};
  argv.insert(argv.end(), doors.begin(), doors.end());
  argv.insert(argv.end(), options.begin(), options.end());
  run.analyzer = std::make_unique<zent::netns::ChildProcess>(argv);
  ASSERT_TRUE(run.analyzer->waitForLine(run.canBus, zent::testing::SensorsimHost::startBoundMs)) << run.analyzer->output();
  run.settings = Tavo4("InterrogateCom=0\r\nInterrogateCAN=1\r\n");
  // Each FA: one mirrored LUMO4 head of three elements.
  ElementCombinations(run, "[elemcomb.Head]\r\nShortName=H1\r\nDescriptn=LUMO4 "
                           "head\r\nElemCount=3\r\nSekos=00;00;00;\r\nGrAss=01;02;03;\r\nElems=01;02;03;\r\n"
                           "Sensors=LUMO4.xx.180\r\n");
  run.interfaceSection = "[Interface]\r\nPort Name=CANusb\r\nBaud Rate=500\r\n";
}

} // namespace autorun
