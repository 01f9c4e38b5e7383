// The main window with the analyzer query dialog: made at the window's creation with the window's
// flags, its choice written back at the window's end, reset in sensor-library mode.

#include <QComboBox>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "tests/pendlor/windows/WindowsFixture.h"

namespace windowstest {
namespace {

using FormMainAnalyzerTest = WindowsTest;

std::vector<std::u16string> PortItems(const pendlor::comm::TFormAnaQueryOptions& dialog) {
  std::vector<std::u16string> items;
  for (int i = 0; i < dialog.ComboBoxPort->count(); ++i) items.push_back(dialog.ComboBoxPort->itemText(i).toStdU16String());
  return items;
}

TEST_F(FormMainAnalyzerTest, TheDialogOffersCanOnlyWithoutTheTesselGeneration) {
  pendlor::comm::ComPortNames.Add(u"/dev/pendlor-test-port");
  makeSettings();
  auto form = makeForm();
  ASSERT_NE(form->FormAnaQueryOptions(), nullptr);
  EXPECT_EQ(PortItems(*form->FormAnaQueryOptions()), (std::vector<std::u16string>{u"/dev/pendlor-test-port", u"CANusb"}));
  EXPECT_FALSE(form->FormAnaQueryOptions()->AutomaticMode());
  EXPECT_TRUE(boxes.errors.empty()) << "the element-combination list was read";
  // Analyzer mode: the window's end stores the COM choice.
  TavoIni->InterrogateCom = false;
  TavoIni->InterrogateCAN = true;
  form->FormAnaQueryOptions()->SetPortName(u"/dev/pendlor-test-port");
  form->FormActivate();
  EXPECT_FALSE(form->UseVantel());
  form.reset();
  EXPECT_TRUE(TavoIni->InterrogateCom);
  EXPECT_FALSE(TavoIni->InterrogateCAN);
  EXPECT_EQ(TavoIni->InterrogatedComPort(), u"/dev/pendlor-test-port");

  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateCom=0\r\n");
  modal.Answer(pendlor::windows::mrNo); // the mode notice
  form = makeForm();
  EXPECT_EQ(PortItems(*form->FormAnaQueryOptions()), (std::vector<std::u16string>{u"/dev/pendlor-test-port"}));
  form->FormActivate();
  ASSERT_TRUE(form->UseVantel());
  TavoIni->InterrogateCom = true;
  TavoIni->InterrogateCAN = true;
  form.reset();
  // Sensor-library mode clears only the COM flag.
  EXPECT_FALSE(TavoIni->InterrogateCom);
  EXPECT_TRUE(TavoIni->InterrogateCAN);
}

TEST_F(FormMainAnalyzerTest, WithoutAnAnalyzerTheCountsAreZero) {
  makeSettings();
  auto form = makeForm();
  form->FormActivate();
  EXPECT_EQ(form->FACount(), 0);
  EXPECT_EQ(form->SenCount(), 0);
}

} // namespace
} // namespace windowstest
