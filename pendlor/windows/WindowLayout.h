#pragma once

// Sizes of controls that follow the texts they show in the fonts in use, where a form file can
// give no fixed value: grid columns that fit their headers and usual contents, a list as wide as
// its entries.

#include <span>
#include <string>

class QDialog;
class QLineEdit;
class QListWidget;
class QString;
class QTableWidget;

namespace pendlor::windows {

// Widens each column that is narrower than its header, its cells in view or its sample text (an
// empty sample: none); never narrows one.
void FitGridColumnsToTexts(QTableWidget& grid, std::span<const std::u16string> samples);
// The grid's minimum width: its row header, its columns and its vertical scroll bar.
void KeepGridAsWideAsItsColumns(QTableWidget& grid);
// The edit at least as wide as the sample text needs.
void KeepLineEditWideFor(QLineEdit& edit, const QString& sample);
// Where a text of any length (a folder) must not widen its window: the characters shown whole.
inline constexpr int BoundedTextWidthChars = 40;
// From now on the list is tall enough for rows entries and as wide as its widest entry, but not
// wider than the bound (or its first entry); each entry's tool tip is its whole text.
void KeepListFittingItsEntries(QListWidget& list, int rows);
// The edit as wide as its text, but not wider than the bound; its tool tip is the whole text,
// which the edit scrolls through.
void KeepLineEditBoundedFor(QLineEdit& edit, const QString& text);
// A dialog with a dialog border: its layout's size and no other, so that no window manager offers
// to maximise it, and at least as wide as its title bar needs for the whole title (translated
// already) beside the bar's icon and buttons.
void FixDialogSizeForItsTitle(QDialog& dialog);

} // namespace pendlor::windows
