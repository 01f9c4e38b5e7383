#pragma once

// What the small windows share: the language application file of the settings, and centring
// a window over another.

#include <string>

class QWidget;

namespace pendlor::windows {

// The settings' language application file; empty before the settings exist.
std::u16string LanguageApplFile();
// Centres the window over the other (the screen when there is none).
void CenterOver(QWidget& window, const QWidget* over);

} // namespace pendlor::windows
