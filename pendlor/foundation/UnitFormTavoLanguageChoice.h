#pragma once

// The dialog in which the operator chooses the program's language, and the language step of
// the settings start-up.

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace pendlor::foundation {

class TFormTavoLanguageChoice : public QDialog {
public:
  explicit TFormTavoLanguageChoice(QWidget* parent = nullptr);

  // Shows the dialog when chooseAnyway is set or no language is named (and there is one to
  // choose), then derives the two paths. False, with a warning box, when the files of the
  // language are not both there or there is no language.
  bool ChooseLanguageIfNecessary(bool chooseAnyway, std::u16string& languageName, std::u16string& languageLibFilePath,
                                 std::u16string& languageApplFilePath);

  QLabel* LabelLangList = nullptr;
  QComboBox* ComboBoxLangList = nullptr;
  QPushButton* ButtonOk = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void ComboBoxLangListChange();
  // Escape ends the dialog with Cancel wherever the focus is.
  bool FormKeyDown(int key);
};

// Runs the choice on copies of the settings' language and paths and takes the result.
void ChooseProgramLanguage();

} // namespace pendlor::foundation
