/*
 * Tests a modal language choice dialog, and the start-up sequence that uses its result, against
 * language files made in a temporary folder. The fixture points the program's global folders at
 * that folder and puts them back afterwards, so a test first makes its files and only then builds
 * the dialog or the settings. Because the dialog blocks while open, the operator's actions are
 * queued before ChooseLanguageIfNecessary is called and run inside its event loop. Warnings land
 * in a list that the tests compare by text and by number.
 */
#include "pendlor/foundation/UnitFormTavoLanguageChoice.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;

// Warnings apart from information boxes.
class WarningBoxes : public zent::testing::RecordingBoxes {
public:
  // Keeps the texts in the order they were raised, so a test can check both the wording and that
  // nothing else was warned about.
  void ShowWarning(const std::u16string& text) override { warned.push_back(text); }
  std::vector<std::u16string> warned;
};

class LanguageChoiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // TearDown reads these back by index, 0 to 3 in this order, so a value added or moved here has
    // to change there as well.
    saved = {ExeDDir, ExeName, ApplDataDDir, UserDocsDDir};
    // The closing slash belongs to the value, since file names are appended directly, as in
    // ExeDDir + u"LIB_deutsch.ZLF".
    ExeDDir = ApplDataDDir = UserDocsDDir = fromUtf8(folder.path.string()) + u"/";
    ExeName = u"Pendlor";
    SetCmdLineParams({});
  }
  void TearDown() override {
    // Finalising can write Pendlor.ini, so it comes before the folder values are restored; the
    // write then stays in the temporary folder.
    FinalizeUnitTavoIni();
    // The language texts are globals that a test may have filled from its own file, so the unit is
    // initialised again without one.
    InitializeUnitTavoLanguage(u"");
    SetCmdLineParams({});
    ExeDDir = saved[0];
    ExeName = saved[1];
    ApplDataDDir = saved[2];
    UserDocsDDir = saved[3];
  }
  // Empty content is enough where only the presence of a file counts. Binary mode keeps the \r\n
  // in ini texts as written.
  void file(const std::string& name, const std::string& bytes = "") { std::ofstream(folder / name, std::ios::binary) << bytes; }
  // Keeps the box's own order, so comparing the result checks the sorting as well as the names.
  static std::vector<QString> entries(const QComboBox* box) {
    std::vector<QString> r;
    for (int i = 0; i < box->count(); ++i) r.push_back(box->itemText(i));
    return r;
  }
  // Runs what the operator does once the modal dialog is up.
  static void whenShown(TFormTavoLanguageChoice& dialog, std::function<void()> operate) {
    // A timer of zero fires only when an event loop runs, here the one inside the modal dialog, so
    // this must be called before the dialog is opened. The action is copied into the lambda
    // because whenShown has returned by the time it runs.
    QTimer::singleShot(0, &dialog, [&dialog, operate] {
      if (dialog.isVisible()) operate();
      else dialog.reject(); // never block the test
    });
  }

  zent::testing::TempFolder folder{"languagechoice"};
  WarningBoxes boxes;
  std::vector<std::u16string> saved;
};

// A language is listed when it has both a LIB_ and a Pendlor_ file, paired without regard to case:
// LIB_deutsch and Pendlor_Deutsch make one entry. The entry starts with a capital even where both
// file names are lower case, as with italiano.
TEST_F(LanguageChoiceTest, DialogListsLanguagesWithBothFiles) {
  file("LIB_italiano.ZLF");
  file("Pendlor_italiano.ZLF");
  file("LIB_deutsch.ZLF");
  file("Pendlor_Deutsch.ZLF");
  file("LIB_Francais.ZLF"); // no application file
  file("lib_espanol.zlf");  // found, but its name has no "LIB_"
  file("Pendlor_espanol.zlf");
  TFormTavoLanguageChoice dialog;
  EXPECT_EQ(entries(dialog.ComboBoxLangList), (std::vector<QString>{"Deutsch", "Italiano"}));
  EXPECT_EQ(dialog.ComboBoxLangList->currentIndex(), 0);
  EXPECT_EQ(dialog.ComboBoxLangList->maxVisibleItems(), 12);
  EXPECT_FALSE(dialog.ComboBoxLangList->isEditable());
  EXPECT_EQ(dialog.ButtonOk->text(), "Ok");
  EXPECT_EQ(dialog.windowTitle(), "Pendlor");
  EXPECT_TRUE(dialog.LabelLangList->text().startsWith("Please select your language:\r\nChoisissez"));
  EXPECT_TRUE(dialog.LabelLangList->text().endsWith(QString::fromUtf8("Proszę wybrać wersję językową:\r\nPor favor seleccione el idioma:")));
}

TEST_F(LanguageChoiceTest, ChoosingALanguage) {
  file("LIB_deutsch.ZLF");
  file("Pendlor_Deutsch.ZLF");
  file("LIB_Italiano.ZLF");
  file("Pendlor_Italiano.ZLF");
  // The choice changes ShowIntro in the global settings, so they must exist first; TearDown
  // finalises them.
  TavoIni = std::make_unique<TTavoIni>();
  ASSERT_TRUE(TavoIni->ShowIntro);
  TFormTavoLanguageChoice dialog;
  bool focusOnOk = false;
  whenShown(dialog, [&] {
    // The focus is put on the list first, so that finding it on the Ok button later proves that it
    // was moved.
    dialog.ComboBoxLangList->setFocus();
    dialog.ComboBoxLangList->setCurrentIndex(1);
    // Qt emits activated only for a user's action, not for setCurrentIndex, so the signal is sent
    // by hand to reach the dialog's handler.
    emit dialog.ComboBoxLangList->activated(1);
    focusOnOk = dialog.focusWidget() == dialog.ButtonOk;
    QTest::mouseClick(dialog.ButtonOk, Qt::LeftButton);
  });
  std::u16string name, lib, appl;
  // Blocks until the queued action has clicked Ok. The name is still empty here, so the dialog
  // opens although the first argument is false.
  EXPECT_TRUE(dialog.ChooseLanguageIfNecessary(false, name, lib, appl));
  EXPECT_TRUE(focusOnOk);
  EXPECT_EQ(name, u"Italiano");
  EXPECT_EQ(lib, ExeDDir + u"LIB_Italiano.ZLF");
  EXPECT_FALSE(TavoIni->ShowIntro);

  // A name in another case is preselected, and its files found whatever their case.
  name = u"DEUTSCH";
  // Stays -1 if the queued action never runs, which the check for index 0 would then report.
  int preselected = -1;
  whenShown(dialog, [&] {
    preselected = dialog.ComboBoxLangList->currentIndex();
    dialog.accept();
  });
  // With true as first argument the dialog opens even though DEUTSCH already matches existing
  // files.
  EXPECT_TRUE(dialog.ChooseLanguageIfNecessary(true, name, lib, appl));
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(name, u"Deutsch");
  // The returned paths carry the file names as they are on disk, not as the caller spelled the
  // language.
  EXPECT_EQ(lib, ExeDDir + u"LIB_deutsch.ZLF");
  EXPECT_EQ(appl, ExeDDir + u"Pendlor_Deutsch.ZLF");
  EXPECT_TRUE(boxes.warned.empty());
}

TEST_F(LanguageChoiceTest, EscapeCancelsAndWarns) {
  file("LIB_Deutsch.ZLF");
  file("Pendlor_Deutsch.ZLF");
  TFormTavoLanguageChoice dialog;
  // The key goes to the list, not to the dialog, so this also checks that the list lets Escape
  // through.
  whenShown(dialog, [&] { QTest::keyClick(dialog.ComboBoxLangList, Qt::Key_Escape); });
  std::u16string name, lib, appl;
  EXPECT_FALSE(dialog.ChooseLanguageIfNecessary(false, name, lib, appl));
  EXPECT_EQ(name, u"");
  EXPECT_EQ(boxes.warned, (std::vector<std::u16string>{u"No valid language files found."}));
}

TEST_F(LanguageChoiceTest, WarningsWithoutDialog) {
  file("LIB_Deutsch.ZLF"); // the library file only: nothing to choose
  TFormTavoLanguageChoice dialog;
  EXPECT_EQ(dialog.ComboBoxLangList->count(), 0);
  std::u16string name, lib, appl;
  // With true and an empty list no dialog opens, and the general warning is given. The next call
  // names a language, so its warning names the two files instead.
  EXPECT_FALSE(dialog.ChooseLanguageIfNecessary(true, name, lib, appl));
  name = u"DEUTSCH";
  EXPECT_FALSE(dialog.ChooseLanguageIfNecessary(false, name, lib, appl));
  EXPECT_EQ(name, u"");
  EXPECT_EQ(lib, u"");
  EXPECT_EQ(appl, u"");
  ASSERT_EQ(boxes.warned.size(), 2u);
  EXPECT_EQ(boxes.warned[0], u"No valid language files found.");
  // The library file exists and appears with its spelling on disk, while the missing application
  // file appears with the name the caller gave.
  EXPECT_EQ(boxes.warned[1], u"Language file\r\n" + ExeDDir + u"LIB_Deutsch.ZLF or\r\n" + ExeDDir + u"Pendlor_DEUTSCH.ZLF\r\nnot found.");
}

// The unit start-ups in order: settings with "/LDeutsch", the choice without a dialog, then the
// texts of the language unit from the file found without regard to case; at the end the
// chosen language is stored.
TEST_F(LanguageChoiceTest, StartUpUsesTheLanguageGiven) {
  file("LIB_deutsch.ZLF", "[UnitTavoLanguageConst]\r\nMsg0=ja\r\n");
  file("Pendlor_deutsch.ZLF");
  SetCmdLineParams({u"/LDeutsch"});
  InitializeUnitTavoIni();
  EXPECT_TRUE(TavoIni->LanguageSelected);
  // The name from the switch is upper-cased, while the path on the next line still has the
  // spelling found on disk.
  EXPECT_EQ(TavoIni->LanguageName, u"DEUTSCH");
  EXPECT_EQ(TavoIni->LanguageLibFilePath, ExeDDir + u"LIB_deutsch.ZLF");
  EXPECT_TRUE(TavoIni->ShowIntro);
  InitializeUnitTavoLanguage(TavoIni->LanguageLibFilePath);
  EXPECT_EQ(StrYes, u"ja");
  EXPECT_EQ(ComBaudRateStrs.Count(), 7);
  // The settings are written to Pendlor.ini here, so the file can be checked only after this call.
  FinalizeUnitTavoIni();
  EXPECT_NE(zent::testing::readFile(folder / "Pendlor.ini").find("LanguageFileName=DEUTSCH"), std::string::npos);
  EXPECT_TRUE(boxes.warned.empty());

  // The key alone, without files: a warning, and no language.
  SetCmdLineParams({});
  // Replaces the file stored by the first half, which would otherwise still name DEUTSCH.
  file("Pendlor.ini", "[Language]\r\nLanguageFileName=Polski\r\n");
  InitializeUnitTavoIni();
  EXPECT_FALSE(TavoIni->LanguageSelected);
  EXPECT_EQ(TavoIni->LanguageName, u"");
  EXPECT_EQ(boxes.warned.size(), 1u);
}

} // namespace
