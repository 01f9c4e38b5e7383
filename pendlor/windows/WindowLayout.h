#pragma once

// Sizes of controls that follow the texts they show in the fonts in use, where a form file can
// give no fixed value: grid columns that fit their headers and usual contents, a list as wide as
// its entries.

#include <span>
#include <string>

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
// From now on the list is at least as wide as its widest entry and tall enough for rows entries.
void KeepListFittingItsEntries(QListWidget& list, int rows);

} // namespace pendlor::windows
