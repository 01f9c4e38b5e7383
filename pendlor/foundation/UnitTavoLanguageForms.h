#pragma once

// Applying a language application file to a window: its caption, and the captions, texts and
// hints of the named widgets and actions in its object tree.

#include <string>

#include "pendlor/foundation/UnitTavoLanguage.h"

class QWidget;

namespace pendlor::foundation {

// Labels, buttons, group boxes, actions and tab pages take the caption, line and combo edits
// the text; these and list views take the hint as tool tip. Empty values change nothing; a
// value that cannot be applied is passed over.
void TranslateFormCaptions(const TFormCaptions& captions, QWidget* form);
// When the file exists: the Const and Msgs sections of the form (for the tables given), then
// its captions. The form's sections are named after LanguageFormName of its objectName.
void LoadFormLanguageTexts(const std::u16string& fileName, QWidget* form, TMsgs* constTable, TMsgs* msgsTable);
void TranslateForm(const std::u16string& fileName, QWidget* form);

} // namespace pendlor::foundation
