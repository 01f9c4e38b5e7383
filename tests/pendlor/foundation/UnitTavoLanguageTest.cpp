/*
 * Runs language files through the loading functions and checks what reaches message tables, the
 * unit's own strings, path lookups and a live Qt window. The fixture points the process-wide
 * program folder and name at a temporary folder before a test and puts them back afterwards, so
 * that paths are built and searched there. Tests of single table sections parse text held in
 * memory, while the others write real files and hand their paths over. Untranslated, empty or
 * missing entries matter as much as translated ones, since they decide which built-in text stays
 * visible.
 */
#include "pendlor/foundation/UnitTavoLanguage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;

// Storing at index MsgCount(), the first one past the end, makes SetMsg append, so the entries
// keep their order.
TMsgs table(std::initializer_list<std::u16string> entries) {
  TMsgs t;
  for (const auto& e : entries) t.SetMsg(t.MsgCount(), e);
  return t;
}

class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedDir = ExeDDir;
    savedName = ExeName;
    // The closing slash belongs to the value: expected paths below are formed by putting a file
    // name straight behind ExeDDir.
    ExeDDir = fromUtf8(folder.path.string()) + u"/";
    ExeName = u"Pendlor";
  }
  void TearDown() override {
    ExeDDir = savedDir;
    ExeName = savedName;
    // The unit's strings, StrYes among them, outlive a test, so they are set up again here lest a
    // translation loaded by one test reach the next.
    InitializeUnitTavoLanguage(u"");
  }
  std::u16string file(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps CR LF and the raw encoding bytes as given.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return fromUtf8(folder / name);
  }
  // A language file's text, read as from a file without mark.
  static std::unique_ptr<TZentIniFile> ini(const std::string& text) {
    auto f = std::make_unique<TZentIniFile>(u"", false);
    // The object has an empty file name; read-only keeps it from trying to write there when it is
    // destroyed.
    f->SetReadOnly(true);
    f->LoadFromBytes(text, TTextEncoding::Ansi);
    return f;
  }

  zent::testing::TempFolder folder{"language"};
  std::u16string savedDir, savedName;
};

// Out-of-range reads give an empty text, while out-of-range writes append whatever the index: with
// three entries, 99 lands at 3 and -1 at 4, which makes five.
TEST_F(LanguageTest, MessageTable) {
  TMsgs t = table({u"a", u"b", u"c"});
  EXPECT_EQ(t.GetMsg(-1), u"");
  EXPECT_EQ(t.GetMsg(3), u"");
  t.SetMsg(1, u"B");
  t.SetMsg(99, u"x");
  t.SetMsg(-1, u"y");
  EXPECT_EQ(t.MsgCount(), 5);
  EXPECT_EQ(t.GetMsg(1), u"B");
  EXPECT_EQ(t.GetMsg(3), u"x");
  EXPECT_EQ(t.GetMsg(4), u"y");
}

// Unlike a bare SetMsg, the section loader drops Msg7 in a table of five instead of appending it.
// An empty value leaves m2 alone, and msg1 is matched in spite of its lower case.
TEST_F(LanguageTest, MsgsSectionNeverGrowsTheTable) {
  TMsgs t = table({u"m0", u"m1", u"m2", u"m3", u"m4"});
  LoadMsgsSection(*ini("[UnitXMsgs]\r\nMsg7=seven\r\nMsg2=\r\nmsg1=eins\r\n[UnitYMsgs]\r\nMsg0=other\r\n"), u"UnitX", t);
  EXPECT_EQ(t.Items(), (std::vector<std::u16string>{u"m0", u"eins", u"m2", u"m3", u"m4"}));
}

// Here the table starts empty and the section sets its size, the highest accepted number plus one:
// Msg3 alone gives four entries, three of them empty. Numbers that are negative or far too large
// are skipped, so a stray key cannot make the table huge.
TEST_F(LanguageTest, ConstSection) {
  struct Case {
    const char* name;
    std::string text;
    // Without the section one empty entry results, not an empty table. An empty Msg1 still counts
    // towards the size.
    std::vector<std::u16string> expected;
  } cases[] = {
      {"one key", "[UnitXConst]\r\nMsg3=x\r\n", {u"", u"", u"", u"x"}},
      {"no section", "[Other]\r\nMsg3=x\r\n", {u""}},
      {"empty value", "[UnitXConst]\r\nMsg1=\r\nMsg0=a\r\n", {u"a", u""}},
      {"key numbers far beyond any table", "[UnitXConst]\r\nMsg2000000000=x\r\nMsg10000=y\r\nMsg1=b\r\nMsg-4=z\r\n", {u"", u"b"}},
      {"a key that is no number", "[UnitXConst]\r\nMsgX=q\r\nMsg0=p\r\n", {u"p"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMsgs t;
    LoadConstSection(*ini(c.text), u"UnitX", t);
    EXPECT_EQ(t.Items(), c.expected);
  }
}

// The unit's own texts from a library file in either encoding; untranslated ones stay.
TEST_F(LanguageTest, UnitTextsFromAnsiAndUtf8Files) {
  // The body stops right before the umlaut because that letter alone differs between the files: FC
  // in CP1252, C3 BC in UTF-8. Only numbers 0 and 4 of the constants are given, so StrNo and
  // StrUnknown must stay English.
  const std::string body = "[UnitTavoLanguageConst]\r\nMsg0=ja\r\nMsg4=bekannt\r\n"
                           "[UnitTavoLanguageMsgs]\r\nMsg0=Kein COM-Anschluss f";
  const std::u16string expected = u"Kein COM-Anschluss f\u00FCr diesen Rechner.";
  for (const auto& path : {file("LIB_Ansi.ZLF", body + "\xFCr diesen Rechner.\r\n"),
                           file("LIB_Utf8.ZLF", "\xEF\xBB\xBF" + body + "\xC3\xBCr diesen Rechner.\r\n")}) {
    InitializeUnitTavoLanguage(path);
    EXPECT_EQ(GetMsgNoComPortInstalled(), expected);
    EXPECT_EQ(StrYes, u"ja");
    EXPECT_EQ(StrNo, u"no");
    EXPECT_EQ(StrKnown, u"bekannt");
    EXPECT_EQ(StrUnknown, u"unknown");
  }
  // The loop has left German texts in the strings, so this shows that a missing file brings the
  // built-in ones back rather than keeping the last language.
  InitializeUnitTavoLanguage(fromUtf8(folder / "LIB_Missing.ZLF"));
  EXPECT_EQ(GetMsgNoComPortInstalled(), u"No COM port installed in this computer.");
  EXPECT_EQ(StrYes, u"yes");
}

TEST_F(LanguageTest, NamesAndPaths) {
  // Digits and underscores at the end are cut, and so is a leading underscore, but digits inside
  // the name stay: Form2Main_1_ gives Form2Main. A name of digits alone leaves nothing.
  for (auto [in, out] : {std::pair{u"FormMain_2", u"FormMain"}, {u"_FormAbout", u"FormAbout"}, {u"FormMain", u"FormMain"},
                         {u"Form2Main_1_", u"Form2Main"}, {u"123", u""}})
    EXPECT_EQ(LanguageFormName(in), out);
  EXPECT_EQ(LanguageNameOfLibFile(u"LIB_deutsch.ZLF"), u"deutsch");
  // The LIB_ prefix must match in case here, whereas the file lookups further down ignore case.
  EXPECT_EQ(LanguageNameOfLibFile(u"lib_deutsch.ZLF"), u"");
  EXPECT_EQ(LanguageNameOfLibFile(u"Pendlor_Deutsch.ZLF"), u"");
  // The text from the dot on is dropped and the first letter raised; a first letter outside ASCII
  // stays as it is.
  EXPECT_EQ(LanguageDisplayName(u"deutsch.alt"), u"Deutsch");
  EXPECT_EQ(LanguageDisplayName(u"\u00E9sp"), u"\u00E9sp");
  EXPECT_EQ(LanguageLibFilePathOf(u""), u"");

  file("LIB_deutsch.ZLF", "");
  // A file that exists is returned in its spelling on disk. The application file does not exist
  // yet, so the next path is composed from the name as asked for.
  EXPECT_EQ(LanguageLibFilePathOf(u"DEUTSCH"), ExeDDir + u"LIB_deutsch.ZLF");
  EXPECT_EQ(LanguageApplFilePathOf(u"DEUTSCH"), ExeDDir + u"Pendlor_DEUTSCH.ZLF");
  // The library file alone is not enough for a language to count as present.
  EXPECT_FALSE(LanguageFilesExist(u"Deutsch"));
  file("pendlor_Deutsch.zlf", "");
  EXPECT_EQ(LanguageApplFilePathOf(u"DEUTSCH"), ExeDDir + u"pendlor_Deutsch.zlf");
  EXPECT_TRUE(LanguageFilesExist(u"DEUTSCH"));
  EXPECT_FALSE(LanguageFilesExist(u""));
}

// One widget or action of each kind, named as components are, in a window named as a second
// instance of its form.
TEST_F(LanguageTest, WindowTranslated) {
  QWidget form;
  form.setObjectName("FormMain_2");
  form.setWindowTitle("Main");
  auto* label = new QLabel("Label", &form);
  label->setObjectName("LabelInfo");
  auto* button = new QPushButton("Button", &form);
  button->setObjectName("ButtonStart");
  auto* check = new QCheckBox("Check", &form);
  check->setObjectName("CheckBoxLog");
  auto* group = new QGroupBox("Group", &form);
  group->setObjectName("GroupBoxDoors");
  auto* action = new QAction("Action", &form);
  action->setObjectName("ActionExit");
  auto* tabs = new QTabWidget(&form);
  // The page needs no parent here, since addTab hands it to the tab widget and so to the form,
  // which deletes its children.
  auto* page = new QWidget;
  page->setObjectName("TabSheetCounts");
  tabs->addTab(page, "Page");
  auto* edit = new QLineEdit("Edit", &form);
  edit->setObjectName("EditLine");
  auto* combo = new QComboBox(&form);
  // Only an editable box can show a text that is not among its items, and this one has none.
  combo->setEditable(true);
  combo->setObjectName("ComboBoxLine");
  auto* list = new QListWidget(&form);
  list->setObjectName("ListBoxDevices");
  auto* image = new QLabel(&form);
  QPixmap pixmap(4, 4);
  pixmap.fill(Qt::red);
  image->setPixmap(pixmap);
  image->setObjectName("ImageLogo");
  auto* unnamed = new QLabel("unnamed", &form);

  // The name FormMain_2 loses its suffix, so the sections start with FormMain. The literal is
  // split after \xDF because the following e is a hex digit and would be read as part of the
  // escape.
  const std::u16string path = file(
      "Pendlor_Deutsch.ZLF",
      "[FormMainConst]\r\nMsg1=eins\r\n[FormMainMsgs]\r\nMsg0=null\r\n[FormMainCaps]\r\nFormMain=Hauptfenster\r\n"
      "LabelInfo=Hinweis\r\nLabelInfoHint=Zeigt\\an\r\nButtonStart=Start\\test\r\nCheckBoxLog=Protokoll\r\nGroupBoxDoors=T\xFCren\r\n"
      "ActionExit=Beenden\r\nActionExitHint=Schlie\xDF" "en\r\nTabSheetCounts=Z\xE4hlungen\r\nTabSheetCountsHint=Seite\r\n"
      "EditLine=Zeile\r\nComboBoxLine=Modus\r\nComboBoxLineHint=Auswahl\r\nListBoxDevices=Liste\r\nListBoxDevicesHint=Ger\xE4te\r\n"
      "ImageLogo=Bild\r\nImageLogoHint=Logo\r\nunnamed=nein\r\nButtonStartHint=\r\n");
  TMsgs consts, msgs = table({u"zero"});
  LoadFormLanguageTexts(path, &form, &consts, &msgs);

  EXPECT_EQ(consts.Items(), (std::vector<std::u16string>{u"", u"eins"}));
  EXPECT_EQ(msgs.Items(), (std::vector<std::u16string>{u"null"}));
  EXPECT_EQ(form.windowTitle(), "Hauptfenster");
  EXPECT_EQ(label->text(), "Hinweis");
  EXPECT_EQ(label->toolTip(), "Zeigt\\an"); // hints keep their backslashes
  // In a caption the backslash itself is the line break and the t after it an ordinary letter; no
  // tab is meant.
  EXPECT_EQ(button->text(), "Start\ntest");
  EXPECT_EQ(button->toolTip(), "");
  EXPECT_EQ(check->text(), "Protokoll");
  EXPECT_EQ(group->title(), QString::fromUtf8("Türen"));
  EXPECT_EQ(action->text(), "Beenden");
  EXPECT_EQ(action->toolTip(), QString::fromUtf8("Schließen"));
  // Texts filed under the page's object name go to its tab, where the title and hint are shown.
  EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Zählungen"));
  EXPECT_EQ(tabs->tabToolTip(0), "Seite");
  EXPECT_EQ(edit->text(), "Zeile");
  EXPECT_EQ(combo->currentText(), "Modus");
  EXPECT_EQ(combo->toolTip(), "Auswahl");
  EXPECT_EQ(list->toolTip(), QString::fromUtf8("Geräte"));
  EXPECT_EQ(image->text(), "");
  // Setting a text on a QLabel would drop its pixmap, so the caption is skipped for an image and
  // just the hint applied.
  EXPECT_FALSE(image->pixmap().isNull());
  EXPECT_EQ(image->toolTip(), "Logo");
  // The key in the file equals this label's text, not an object name, so it must find nothing.
  EXPECT_EQ(unnamed->text(), "unnamed");

  // A missing file changes nothing.
  TranslateForm(fromUtf8(folder / "Pendlor_None.ZLF"), &form);
  TranslateForm(u"", &form);
  EXPECT_EQ(form.windowTitle(), "Hauptfenster");
}

} // namespace
