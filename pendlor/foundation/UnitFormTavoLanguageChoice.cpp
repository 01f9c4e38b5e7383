/*
 * Lets the operator pick a language name and turns it into two file paths, which count only when
 * the language's files exist. ChooseProgramLanguage hands copies of the settings to the dialog and
 * stores them back whether or not the choice succeeded. The constructor already fills the list, so
 * ChooseLanguageIfNecessary can tell from its count whether there is anything to ask, and the
 * dialog appears only in its exec call. Cancel keeps the language that came in.
 */
#include "pendlor/foundation/UnitFormTavoLanguageChoice.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::foundation {

TFormTavoLanguageChoice::TFormTavoLanguageChoice(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormTavoLanguageChoice"));
  setWindowTitle(QString::fromStdU16String(ExeName));
  // No language is settled yet, so the request stands in seven of them. The accented letters need
  // the text to be read as UTF-8.
  LabelLangList = new QLabel(QString::fromUtf8("Please select your language:\r\nChoisissez votre langue, s.v.p.:\r\n"
                                               "Bitte wählen Sie Ihre Sprache aus:\r\nPrego scegliete la Vostra lingua:\r\n"
                                               "Kies uw taal alstublieft:\r\nProszę wybrać wersję językową:\r\n"
                                               "Por favor seleccione el idioma:"),
                             this);
  LabelLangList->setObjectName(QStringLiteral("LabelLangList"));
  ComboBoxLangList = new QComboBox(this);
  ComboBoxLangList->setObjectName(QStringLiteral("ComboBoxLangList"));
  ComboBoxLangList->setEditable(false);
  ComboBoxLangList->setMaxVisibleItems(12);
  ButtonOk = new QPushButton(QStringLiteral("Ok"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelLangList);
  layout->addWidget(ComboBoxLangList);
  layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  // Qt sends activated only when the operator picks an entry, not on setCurrentIndex, so filling
  // or preselecting the list does not move the focus.
  connect(ComboBoxLangList, &QComboBox::activated, this, [this](int) { ComboBoxLangListChange(); });
  // Keys previewed: the dialog sees Escape before the list does.
  ComboBoxLangList->installEventFilter(this);
  ButtonOk->installEventFilter(this);
  // Comes last because it fills the list built above.
  FormCreate();
}

void TFormTavoLanguageChoice::FormCreate() {
  ComboBoxLangList->clear();
  const TStringList names = LanguageChoiceNames();
  for (const auto& name : names.Items()) ComboBoxLangList->addItem(QString::fromStdU16String(name));
  // An empty list keeps index -1, and its count of 0 later keeps the dialog from being shown.
  if (ComboBoxLangList->count() > 0) ComboBoxLangList->setCurrentIndex(0);
}

// With the focus on the button after a pick, the next key press can confirm it.
void TFormTavoLanguageChoice::ComboBoxLangListChange() { ButtonOk->setFocus(Qt::OtherFocusReason); }

bool TFormTavoLanguageChoice::FormKeyDown(int key) {
  if (key != Qt::Key_Escape) return false;
  // Ends exec with Rejected, so the language name stays as it was.
  reject();
  return true;
}

bool TFormTavoLanguageChoice::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  return QDialog::eventFilter(watched, event);
}

void TFormTavoLanguageChoice::showEvent(QShowEvent* event) {
  // The base class may place the dialog itself, so it goes first and the centring has the last
  // word. Centring waits until now because the layout gives the dialog its final size only when it
  // is shown.
  QDialog::showEvent(event);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool TFormTavoLanguageChoice::ChooseLanguageIfNecessary(bool chooseAnyway, std::u16string& languageName,
                                                        std::u16string& languageLibFilePath,
                                                        std::u16string& languageApplFilePath) {
  // A language already named is asked for again only with chooseAnyway. With an empty list nothing
  // is asked, and an empty name runs on to the warning.
  if ((chooseAnyway || languageName.empty()) && ComboBoxLangList->count() > 0) {
    if (TavoIni) TavoIni->ShowIntro = false; // no splash window after the dialog
    if (!languageName.empty()) {
      // The whole name must match, but upper and lower case count as equal. A name not in the list
      // leaves the first entry selected.
      const int at = ComboBoxLangList->findText(QString::fromStdU16String(languageName), Qt::MatchFixedString);
      if (at >= 0) ComboBoxLangList->setCurrentIndex(at);
    }
    // Unattended, nobody picks a language: the choice ends as Cancel, with the language as it is.
    if (BoxesUnattended()) AddLogLine(u"Language choice skipped: nobody is at the screen");
    else if (exec() == QDialog::Accepted) languageName = ComboBoxLangList->currentText().toStdU16String();
  }
  // Derived before the files are checked, so that the warning can show both paths.
  languageLibFilePath = LanguageLibFilePathOf(languageName);
  languageApplFilePath = LanguageApplFilePathOf(languageName);
  bool result = false;
  std::u16string message;
  if (!languageName.empty()) {
    result = LanguageFilesExist(languageName);
    if (!result) {
      message = u"Language file\r\n" + languageLibFilePath + u" or" + u"\r\n" + languageApplFilePath + u"\r\n" + u"not found.";
      // The empty name makes a later call ask again even without chooseAnyway, provided the list
      // has entries.
      languageName.clear();
      languageLibFilePath.clear();
      languageApplFilePath.clear();
    }
  } else {
    message = u"No valid language files found.";
  }
  // Both ways to a false result have set a message, so the box is never empty.
  if (!result) ShowWarningBox(message);
  return result;
}

void ChooseProgramLanguage() {
  if (!TavoIni) return;
  TFormTavoLanguageChoice dialog;
  dialog.setWindowTitle(QString::fromStdU16String(ExeName));
  std::u16string name = TavoIni->LanguageName, lib = TavoIni->LanguageLibFilePath, appl = TavoIni->LanguageApplFilePath;
  // ConductInstallation forces the question even when a language is set. When the files are
  // missing, three empty strings go back into the settings and LanguageSelected becomes false.
  TavoIni->LanguageSelected = dialog.ChooseLanguageIfNecessary(TavoIni->ConductInstallation, name, lib, appl);
  TavoIni->LanguageName = name;
  TavoIni->LanguageLibFilePath = lib;
  TavoIni->LanguageApplFilePath = appl;
}

} // namespace pendlor::foundation
