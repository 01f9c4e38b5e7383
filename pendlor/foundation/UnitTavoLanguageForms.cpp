/*
 * Finds the widgets and actions of a window by their object names and gives them the texts of a
 * language file. LoadFormLanguageTexts opens the file once, fills the form's message tables and
 * then hands a TFormCaptions to TranslateFormCaptions, which walks the object tree. The kind of
 * each object decides where its text goes, and tab pages are reached through the tab widget that
 * holds them.
 */
#include "pendlor/foundation/UnitTavoLanguageForms.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <exception>

#include "pendlor/foundation/UnitZentIni.h"

namespace pendlor::foundation {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The tab widget that shows the page, and the page's index there.
QTabWidget* TabOfPage(QWidget* page, int& index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent, not its parent.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  index = tabs ? tabs->indexOf(page) : -1;
  return index >= 0 ? tabs : nullptr;
}

// True when the object is of a kind that takes a caption or text.
bool ApplyCaption(QObject* object, const QString& text) {
  int tabIndex = -1;
  if (auto* label = qobject_cast<QLabel*>(object)) {
    if (!label->pixmap().isNull()) return false; // an image has no caption
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    group->setTitle(text);
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    action->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
    // For a combo box that is not editable this selects the entry with that text and changes
    // nothing when there is none.
    combo->setCurrentText(text);
  } else if (auto* page = qobject_cast<QWidget*>(object); page && TabOfPage(page, tabIndex)) {
    // The condition above has already set tabIndex. This branch comes last, so a label or group
    // box used directly as a page takes the text itself.
    TabOfPage(page, tabIndex)->setTabText(tabIndex, text);
  } else {
    return false;
  }
  return true;
}

void ApplyHint(QObject* object, const QString& hint) {
  int tabIndex = -1;
  if (auto* action = qobject_cast<QAction*>(object)) {
    action->setToolTip(hint);
  } else if (auto* widget = qobject_cast<QWidget*>(object)) {
    // Unlike for captions, the page test comes first: a group box that is itself a tab page gets
    // its hint on the tab.
    if (QTabWidget* tabs = TabOfPage(widget, tabIndex)) tabs->setTabToolTip(tabIndex, hint);
    else if (qobject_cast<QLabel*>(object) || qobject_cast<QAbstractButton*>(object) || qobject_cast<QGroupBox*>(object) ||
             qobject_cast<QLineEdit*>(object) || qobject_cast<QComboBox*>(object) ||
             qobject_cast<QAbstractItemView*>(object))
      widget->setToolTip(hint);
  }
}

} // namespace

void TranslateFormCaptions(const TFormCaptions& captions, QWidget* form) {
  if (!form || captions.Empty()) return;
  // The search below covers only descendants, so the form's own title is set here. It comes from
  // Value, so a backslash in it stays.
  if (const auto caption = captions.FormCaption(); !caption.empty()) form->setWindowTitle(Q(caption));
  for (QObject* object : form->findChildren<QObject*>()) {
    const std::u16string name = object->objectName().toStdU16String();
    if (name.empty()) continue;
    // Caption and hint are tried separately, so a failure in one stops neither the other nor the
    // remaining objects.
    try {
      if (const auto caption = captions.Caption(name); !caption.empty()) ApplyCaption(object, Q(caption));
    } catch (const std::exception&) {
    }
    try {
      if (const auto hint = captions.Hint(name); !hint.empty()) ApplyHint(object, Q(hint));
    } catch (const std::exception&) {
    }
  }
}

void LoadFormLanguageTexts(const std::u16string& fileName, QWidget* form, TMsgs* constTable, TMsgs* msgsTable) {
  if (!form) return;
  const auto file = OpenLanguageFile(fileName);
  if (!file) return;
  // Windows named "FormMain" and "FormMain_2" share the sections "FormMainConst", "FormMainMsgs"
  // and "FormMainCaps".
  const std::u16string formName = LanguageFormName(form->objectName().toStdU16String());
  if (constTable) LoadConstSection(*file, formName, *constTable);
  if (msgsTable) LoadMsgsSection(*file, formName, *msgsTable);
  TranslateFormCaptions(TFormCaptions(*file, formName), form);
}

void TranslateForm(const std::u16string& fileName, QWidget* form) { LoadFormLanguageTexts(fileName, form, nullptr, nullptr); }

} // namespace pendlor::foundation
