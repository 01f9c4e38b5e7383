#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/WindowMessagePump.h"

// A whole test ride of the main window against the real library and the simulated sensors as a
// process of their own: the start with its scan and installation mode, door and count events,
// the signal files, and the stop with its protocol and report.

namespace windowstest {
namespace {

using zent::testing::ProcessEventsUntil;
using zent::testing::SensorsimHost;

class RideTest : public WindowsTest {
protected:
  void TearDown() override {
    form.reset();
    if (sim) EXPECT_EQ(sim->stop(), 0);
    WindowsTest::TearDown();
  }

  // Two function areas: FA 1 of sensors 1 (gateway) and 2, FA 2 of sensor 3; two categories.
  void startSimulator(const std::string& address, std::vector<std::string> extra = {}) {
    std::vector<std::string> options;
    for (const char* sensor : {"1:49000001:1:1", "2:49000002:1:1", "3:49000003:2:2"}) {
      const std::string s = sensor;
      options.insert(options.end(), {"--sensor", s.substr(0, 10), "--function-area", s.substr(11), "--categories",
                                     "1,2", "--print-requests", "Y20e"});
    }
    options.insert(options.end(), extra.begin(), extra.end());
    options.insert(options.end(), {"--group", "1,2"});
    sim = std::make_unique<SensorsimHost>(SENSORSIM_PROGRAM, address, std::vector<SensorsimHost::Sensor>{}, 10000,
                                          options);
    makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n"
                     "InterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
                     "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                         address + "/32\r\n");
    form = makeForm();
    modal.Answer(mrOk); // time balance
    modal.Answer(mrNo); // the mode notice
    form->FormActivate();
    ASSERT_TRUE(form->UseVantel()) << logText();
  }

  // The metadata window is filled and confirmed.
  void answerMetadata() {
    modal.Work([this](QDialog& dialog) {
      auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
      metadata.EditLocation->setText(QStringLiteral("Town"));
      metadata.EditCustomer->setText(QStringLiteral("Lines"));
      metadata.EditVehicleType->setText(QStringLiteral("Bus"));
      metadata.EditRootDirectory->setText(QString::fromStdU16String(dir() + u"rides"));
      metadata.Model().SetUffRootDDir(dir() + u"rides");
      metadata.done(mrOk);
    });
  }

  std::u16string cell(int faNo, int row, int col) {
    TProtocolRow* r = form->Rows().GetProtocolRowPtr(faNo, row);
    return r == nullptr ? u"<none>" : (*r)[static_cast<size_t>(col)];
  }
  bool logStarts(const std::u16string& start) const {
    for (const auto& line : log())
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
  bool waitFor(const std::function<bool()>& condition, int ms = 5000) { return ProcessEventsUntil(condition, ms); }

  std::unique_ptr<SensorsimHost> sim;
  std::unique_ptr<TFormMain> form;
};

TEST_F(RideTest, WholeRideOfTwoDoors) {
  startSimulator("127.0.61.1");
  answerMetadata();
  form->ActionStartTestRide->trigger();
  ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Waiting for door opening..."));
  EXPECT_TRUE(form->LabelStatus->styleSheet().contains(QStringLiteral("#00c000"))) << form->LabelStatus->styleSheet().toStdString();
  EXPECT_EQ(form->FACount(), 2);
  EXPECT_TRUE(form->ActionStopTestRide->isEnabled());
  EXPECT_FALSE(form->ActionStartTestRide->isEnabled());
  const std::u16string rideDir = form->UffDDir();
  for (int utp = 1; utp <= 3; ++utp)
    EXPECT_TRUE(sim->waitForLine("sensorsim: request " + std::to_string(utp) + " Y20e", 2000)) << sim->output();

  // FA 1: open, single events, close, the complete result.
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(waitFor([&] { return form->Rows().GetProtocolRowCount(1) == 1; })) << logText();
  EXPECT_EQ(cell(1, 1, 0), u"1");
  EXPECT_EQ(cell(1, 1, 1), u"0100001.uff");
  EXPECT_EQ(cell(1, 1, 2).size(), 8u);
  EXPECT_EQ(cell(1, 1, 4), u"0.0 s");
  ASSERT_TRUE(sim->command("single 1 1 2 1"));
  ASSERT_TRUE(waitFor([&] { return cell(1, 1, 5) == u"2"; })) << logText();
  EXPECT_EQ(cell(1, 1, 6), u"1");
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(waitFor([&] { return !cell(1, 1, 3).empty(); })) << logText();
  EXPECT_EQ(form->ResultRowNo(1), 1);
  ASSERT_TRUE(sim->command("result 1 1 3 1"));
  ASSERT_TRUE(sim->command("result 1 2 1 0"));
  ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(1) == 0; })) << logText();
  EXPECT_EQ(cell(1, 1, 5), u"4");
  EXPECT_EQ(cell(1, 1, 6), u"1");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(toUtf8(rideDir)) / "Protocol.plr"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(toUtf8(rideDir)) / "0100001.uff")) << logText();

  // FA 2 the same way.
  ASSERT_TRUE(sim->command("door 3 100 100"));
  ASSERT_TRUE(waitFor([&] { return form->Rows().GetProtocolRowCount(2) == 1; })) << logText();
  EXPECT_EQ(cell(2, 1, 1), u"0200001.uff");
  ASSERT_TRUE(sim->command("door 3 0 0"));
  ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(2) == 1; })) << logText();
  ASSERT_TRUE(sim->command("result 3 1 0 2"));
  ASSERT_TRUE(sim->command("result 3 2 0 0"));
  ASSERT_TRUE(waitFor([&] { return form->ResultRowNo(2) == 0; })) << logText();
  EXPECT_EQ(cell(2, 1, 6), u"2");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(toUtf8(rideDir)) / "0200001.uff")) << logText();

  // Stop: once only, even when asked twice.
  form->ActionStopTestRide->trigger();
  form->ActionStopTestRide->trigger();
  EXPECT_TRUE(form->Stopped());
  EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Stopped"));
  EXPECT_TRUE(form->LabelStatus->styleSheet().contains(QStringLiteral("#ff0000")));
  EXPECT_TRUE(form->ActionStartTestRide->isEnabled());
  EXPECT_TRUE(logStarts(u"Door 1: opened event processed at")) << logText();
  EXPECT_TRUE(logStarts(u"Door 1: counting result event 4,1 processed at")) << logText();
  EXPECT_TRUE(logStarts(u"Door 1: current counter state update event 2,1 processed at")) << logText();
  EXPECT_TRUE(logStarts(u"Protocol file and report file were written at ")) << logText();

  // A result after the stop is only logged; the row keeps what it had.
  zent::testing::PostFromThread(form->MessageTarget(), pendlor::sensorbridge::CountResultRecMessageNo, 1, 0);
  ASSERT_TRUE(waitFor([&] { return logStarts(u"Door 1: counting result event not processed at "); }));
  EXPECT_EQ(cell(1, 1, 5), u"4");
}

} // namespace
} // namespace windowstest
