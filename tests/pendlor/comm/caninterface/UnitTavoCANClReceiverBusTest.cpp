// The program's CAN-TAVO receiver over the CAN interface against the simulated analyzer and
// sensor on a private virtual bus.

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "tests/pendlor/comm/caninterface/CollectIntoReceiver.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/SimulatedAnalyzers.h"
#include "tests/support/TempFolder.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
using pendlor::analyzer::TTavoDeviceHeader;
namespace sim = zent::analyzersim::can;
using Clock = std::chrono::steady_clock;

// The last argument 0 keeps a platform that the environment already names. As a namespace-scope
// initializer this runs before the test bodies.
const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
constexpr uint32_t AnaAddr = 0x100;

// Each test gets its own bus, interface object and simulators, while the settings, the receiver
// and the closing flag are globals that must not carry over from one test to the next.
class ReceiverOnBus : public ::testing::Test {
protected:
  void SetUp() override {
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    pendlor::foundation::TavoIni->TavoIniFileWriteProc = nullptr;
    // In kbit/s, and equal to the 500000 bit/s of the peer below: nodes at different rates would
    // see error frames instead of data.
    pendlor::foundation::TavoIni->CANBaudRate = 500;
    // The answered exchanges end with their last answer; only the test of the wait itself
    // shortens it.
    pendlor::foundation::TavoIni->CANWaitingForIniData = zent::testing::CanAnswerWindowMs;
    CANDLLName = u"CANUSB.DLL";
    // Creates CanTavoReceiver, so the settings and the library name are put in place first.
    InitializeUnitTavoCANCl();
    ASSERT_NE(CanTavoReceiver, nullptr);
    peer.add(&analyzer);
    peer.add(&sensor);
    peer.start();
  }
  void TearDown() override {
    peer.stop();
    CloseCanInterface();
    FinalizeUnitTavoCANCl();
    // The closing test leaves this flag true, and it would end the waits of the next test at once.
    pendlor::foundation::ProgramClosing = false;
    pendlor::foundation::TavoIni.reset();
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  }

  // The device request with the receiver's own set-up, and the two device responses.
  void findDevices() {
    // Armed before the request goes out, so that an early answer is not missed. The collection is
    // complete at two frames, one for each simulated device.
    CanTavoReceiver->StartCanFrameCollection(MakeCTSet({64}), MakeCTSet({0}), 2);
    int32_t errorNo = -1;
    ASSERT_TRUE(CanTavoReceiver->CANRequestDeviceResponseSended(collectIntoReceiver, errorNo));
    EXPECT_TRUE(CanInterfaceActive());
    CanTavoReceiver->WaitForCanFrames();
    ASSERT_EQ(CanTavoReceiver->CollectedCanFrameCount(), 2);
    CanTavoReceiver->ClearCollectedCanFrames();
    CanTavoReceiver->SetB47DevAddr(AnaAddr);
    // The receiver gets only the bare pointer below, so the fixture owns the object and keeps it
    // until after TearDown. The hand-made frame of type 65 initializes it without another exchange
    // on the bus.
    anaObject = std::make_unique<TTavoAnaCan>(TTavoDeviceHeader{});
    TCanTavoFrame a;
    a.SetMsgType(65);
    ASSERT_TRUE(a.SetData(2, TCANData{2, 2}));
    anaObject->Initialize(a);
    CanTavoReceiver->SetTavoAnaCan(anaObject.get());
  }

  // Members are built in this order and destroyed in reverse: the bus exists before the peer asks
  // for its name, and the simulators outlive the peer that was given their addresses.
  PrivateBus bus{"receiver"};
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome}; // the program's while it lives
  sim::Analyzer analyzer{AnaAddr, {sim::FASetup{}, sim::FASetup{2, 500, {sim::SensorSetup{0x12346}}}}};
  sim::Sensor sensor{sim::SensorSetup{}};
  sim::BusPeer peer{bus.getName(), 500000};
  std::unique_ptr<TTavoAnaCan> anaObject;
};

TEST_F(ReceiverOnBus, OperationFlagsConfigurationAndEeprom) {
  findDevices();
  std::u16string text;
  bool error = false;

  analyzer.operationFlags = 0x10;
  // Bit 0 is added to what the analyzer already holds, 0x10 | 0x01 = 0x11, and the one call costs
  // two 'F' requests.
  CanTavoReceiver->AssignData(0x01, 0x01);
  ASSERT_TRUE(CanTavoReceiver->QueryAndSetB47OperationFlags(error, text)) << std::string(text.begin(), text.end());
  EXPECT_EQ(analyzer.operationFlags, 0x11u);
  EXPECT_EQ(analyzer.utpRequestCount('F'), 2u);

  const auto start = Clock::now();
  ASSERT_TRUE(CanTavoReceiver->ReadB47ConfigOverCT(error, text)) << std::string(text.begin(), text.end());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(analyzer.utpRequestCount('M'), 56u);
  EXPECT_EQ(anaObject->B47ProductName().Str().substr(0, 8), "TAVO-B47");
  // The duration is recorded but not checked, since it depends on the load of the machine.
  RecordProperty("ConfigReadMs", static_cast<int>(ms));

  TTavoSenCan physical(TTavoDeviceHeader{}, false);
  physical.SetSenAddr(0x12345);
  // The row refers to this local object, and the values read arrive in it. The Clear further down
  // drops the row before the object ends.
  CanTavoReceiver->CanTavoDevList().AddRow(&physical, {});
  CanTavoReceiver->ReadEEPROMOfPhysSensors(error, text);
  EXPECT_FALSE(error) << std::string(text.begin(), text.end());
  EXPECT_EQ(physical.TavoSenDevNoStr().Str(), "21_00042");
  EXPECT_EQ(physical.TavoSenFirmwName().Str(), "LUMO4SW1");

  CanTavoReceiver->CanTavoDevList().Clear();
  ASSERT_TRUE(CanTavoReceiver->QueryB47SensorData(error, text)) << std::string(text.begin(), text.end());
  EXPECT_EQ(anaObject->B47FlashESectCnt(), 11);
}

TEST_F(ReceiverOnBus, WaitEndsOnTheTimerOrAtClosing) {
  findDevices();
  // A receiver whose timer must run out: nothing answers what it waits for now.
  pendlor::foundation::TavoIni->CANWaitingForIniData = 400;
  // A new receiver is made after the setting changes so that it works with the new window. It
  // knows neither address nor analyzer object, so both are handed over again.
  CreateCanTavoReceiver();
  CanTavoReceiver->SetB47DevAddr(AnaAddr);
  CanTavoReceiver->SetTavoAnaCan(anaObject.get());
  CanTavoReceiver->StartCanFrameCollection(MakeCTSet({113}), MakeCTSet({0}), 5);
  auto start = Clock::now();
  CanTavoReceiver->WaitForCanFrames();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // The 50 ms below the window of 400 allow for a timer that fires a little early. There is no
  // upper limit, as a loaded machine may be late.
  EXPECT_GE(ms, 350);
  EXPECT_FALSE(CanTavoReceiver->GetCanTavoMsgReceiveTimerFlag());

  analyzer.setFaults(sim::Faults{.silent = true});
  std::u16string text;
  bool error = false;
  EXPECT_FALSE(CanTavoReceiver->QueryAndSetB47OperationFlags(error, text)) << "silence ends with the timer";

  // A receiver whose timer would run for an hour: only the closing can end its wait.
  pendlor::foundation::TavoIni->CANWaitingForIniData = 3600000;
  CreateCanTavoReceiver();
  CanTavoReceiver->StartCanFrameCollection(MakeCTSet({113}), MakeCTSet({0}), 5);
  // The timer fires from the event loop, so the wait has to keep running events for the flag to be
  // set at all.
  QTimer::singleShot(50, [] { pendlor::foundation::ProgramClosing = true; });
  CanTavoReceiver->WaitForCanFrames();
  EXPECT_TRUE(pendlor::foundation::ProgramClosing);
}

TEST_F(ReceiverOnBus, DeviceRequestWithoutDispatcherGives66080) {
  // With the interface already up and no dispatcher assigned, the request cannot install its own:
  // a second setup changes nothing. errorNo starts at 0, so the code must come from the call.
  ASSERT_EQ(SetupCanInterface(nullptr, false, {}), CanSetupOk);
  int32_t errorNo = 0;
  EXPECT_FALSE(CanTavoReceiver->CANRequestDeviceResponseSended(collectIntoReceiver, errorNo));
  EXPECT_EQ(errorNo, 66080);
}

} // namespace
