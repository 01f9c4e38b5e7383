// The analyzer query dialog over "CANusb": the device query against the simulated CAN-TAVO
// analyzer and sensors on a private virtual bus, and a typed error raised inside the query.

#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "tests/pendlor/comm/caninterface/QuerySettings.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
namespace sim = zent::analyzersim::can;

const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

// An FA of four sensors from firstSensor on.
sim::FASetup FAOf(uint8_t addr, uint32_t firstSensor) {
  sim::FASetup fa{addr, 500, {}};
  for (uint8_t no = 1; no <= 4; ++no) {
    sim::SensorSetup s;
    s.address = firstSensor + no - 1u;
    s.faAddress = addr;
    s.noInFA = no;
    fa.sensors.push_back(s);
  }
  return fa;
}

class AnaQueryDialogOnCan : public ::testing::Test {
protected:
  void SetUp() override {
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    UseCanQuerySettings();
    InitializeUnitTavoCANCl();
    ComPortNames.Clear();
    ComPortList.Clear();
    pendlor::foundation::SetCmdLineParams({});
    peer.add(&analyzer);
    peer.start();
  }
  void TearDown() override {
    peer.stop();
    dialog.reset();
    CloseCanInterface();
    FinalizeUnitTavoCANCl();
    DropCanQuerySettings();
    pendlor::foundation::ProgramClosing = false;
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  }

  // The dialog made as the main window makes it; the list that the query needs is the fixture's.
  TFormAnaQueryOptions& Make() {
    auto list = std::move(pendlor::analyzer::TavoCycleTabList);
    dialog = std::make_unique<TFormAnaQueryOptions>(nullptr, true, true, u"", false, false);
    pendlor::analyzer::TavoCycleTabList = std::move(list);
    boxes.errors.clear();
    return *dialog;
  }

  PrivateBus bus{"anaquery"};
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome}; // the program's while it lives
  // Eight sensors, the most an analyzer has: its ini answer then announces more frames than the
  // two FAs' and 31 more FA frames of the faulty analyzer below, so that the collection, which ends
  // at the announced count, holds them however the program's passes over the bus split the answer.
  sim::Analyzer analyzer{0x100, {FAOf(1, 0x12340), FAOf(2, 0x12350)}};
  sim::BusPeer peer{bus.getName(), 500000};
  zent::testing::RecordingBoxes boxes;
  std::unique_ptr<TFormAnaQueryOptions> dialog;
};

TEST_F(AnaQueryDialogOnCan, TheQueryEndsWithOkAndTheDialogOwnsTheDevices) {
  TFormAnaQueryOptions& d = Make();
  ASSERT_EQ(d.SelectedPortName(), u"CANusb") << "the only interface";
  ASSERT_TRUE(d.ButtonOk->isEnabled());
  pendlor::foundation::TavoIni->CANBaudRate = 250;
  ASSERT_TRUE(d.SetBaudRate(500));
  d.ButtonOkClick();
  EXPECT_TRUE(boxes.errors.empty()) << (boxes.errors.empty() ? "" : std::string(boxes.errors[0].begin(), boxes.errors[0].end()));
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(pendlor::foundation::TavoIni->CANBaudRate, 500);
  ASSERT_NE(d.TavoAnaCan(), nullptr);
  EXPECT_EQ(d.TavoB47(), d.TavoAnaCan());
  EXPECT_EQ(d.TavoAnaCan()->AnaFACount(), 2);
  EXPECT_TRUE(CanInterfaceActive());
  // The analyzer, two FAs and four virtual sensors, keyed as the device list keys them.
  EXPECT_EQ(d.DeviceListCount(), d.DeviceCount());
  EXPECT_GE(d.DeviceListCount(), 3);
  EXPECT_NE(pendlor::analyzer::GlobalTavoFAList[1], nullptr);
  EXPECT_NE(pendlor::analyzer::GlobalTavoFAList[2], nullptr);
  // The handlers given to the receiver: listen mode always, the stop clears both request marks.
  EXPECT_TRUE(CanTavoReceiver->QueryListenModeFunc()(7));
  SignCyclesRequestSent = SignCyclesRequestPending = true;
  CanTavoReceiver->StopSignCycleRequestProc()();
  EXPECT_FALSE(SignCyclesRequestSent);
  EXPECT_FALSE(SignCyclesRequestPending);
  // Freed with the dialog, and the FA table with them.
  dialog.reset();
  EXPECT_EQ(pendlor::analyzer::GlobalTavoFAList[1], nullptr);
  EXPECT_EQ(CanTavoReceiver->CanTavoDevCount(), 0);
}

TEST_F(AnaQueryDialogOnCan, MoreThan31FAFramesShowTheTypedErrorAndTheDialogStaysUsable) {
  sim::Faults extra;
  extra.extraFAFrames = 31;
  analyzer.setFaults(extra);
  TFormAnaQueryOptions& d = Make();
  d.ButtonOkClick();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_FALSE(boxes.errors[0].empty());
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(d.TavoB47(), nullptr);
  EXPECT_TRUE(d.ButtonOk->isEnabled());
  EXPECT_TRUE(d.ButtonCancel->isEnabled());
  EXPECT_TRUE(std::all_of(pendlor::analyzer::GlobalTavoFAList.begin(), pendlor::analyzer::GlobalTavoFAList.end(),
                          [](auto* fa) { return fa == nullptr; }));
  // A second try without the fault finds the analyzer.
  analyzer.setFaults({});
  d.ButtonOkClick();
  EXPECT_NE(d.TavoAnaCan(), nullptr);
}

TEST_F(AnaQueryDialogOnCan, ASilentBusShowsMessage5) {
  sim::Faults silent;
  silent.silent = true;
  analyzer.setFaults(silent);
  TFormAnaQueryOptions& d = Make();
  d.ButtonOkClick();
  EXPECT_EQ(boxes.errors, (std::vector<std::u16string>{u"No TAVO Analyzer found."}));
  EXPECT_EQ(d.TavoB47(), nullptr);
}

TEST_F(AnaQueryDialogOnCan, ARetryAtTheCorrectedRateRunsAtThatRate) {
  TFormAnaQueryOptions& d = Make();
  // The analyzer talks at 500 kbit/s; the operator picked 1000 first.
  ASSERT_TRUE(d.SetBaudRate(1000));
  d.ButtonOkClick();
  EXPECT_EQ(boxes.errors, (std::vector<std::u16string>{u"No TAVO Analyzer found."}));
  EXPECT_TRUE(CanInterfaceRunsAt(1000)) << "a failed query leaves the interface active";
  boxes.errors.clear();
  ASSERT_TRUE(d.SetBaudRate(500));
  d.ButtonOkClick();
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_NE(d.TavoAnaCan(), nullptr);
  EXPECT_TRUE(CanInterfaceRunsAt(500));
  EXPECT_FALSE(CanInterfaceRunsAt(1000));
}

} // namespace
