#include "pendlor/windows/WindowLayout.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <algorithm>

namespace pendlor::windows {

namespace {

// A cell's width for the text as the item delegate measures it, with the grid line.
int CellWidth(const QTableWidget& grid, const QString& text) {
  QStyleOptionViewItem option;
  option.initFrom(&grid);
  option.widget = &grid;
  option.font = grid.font();
  option.fontMetrics = grid.fontMetrics();
  option.features = QStyleOptionViewItem::HasDisplay;
  option.text = text;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  const QSize size = grid.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &grid);
  return size.width() + (grid.showGrid() ? 1 : 0);
}

} // namespace

void FitGridColumnsToTexts(QTableWidget& grid, std::span<const std::u16string> samples) {
  const QHeaderView& header = *grid.horizontalHeader();
  for (int c = 0; c < grid.columnCount(); ++c) {
    // The cells in view as the grid measures them (check boxes included), the header, the sample.
    const QAbstractItemView& view = grid;
    int width = std::max({grid.columnWidth(c), header.sectionSizeHint(c), view.sizeHintForColumn(c)});
    if (static_cast<size_t>(c) < samples.size() && !samples[static_cast<size_t>(c)].empty())
      width = std::max(width, CellWidth(grid, QString::fromStdU16String(samples[static_cast<size_t>(c)])));
    grid.setColumnWidth(c, width);
  }
}

void KeepGridAsWideAsItsColumns(QTableWidget& grid) {
  int width = 2 * grid.frameWidth() + grid.verticalScrollBar()->sizeHint().width();
  if (grid.verticalHeader()->isVisibleTo(&grid)) width += grid.verticalHeader()->sizeHint().width();
  for (int c = 0; c < grid.columnCount(); ++c) width += grid.columnWidth(c);
  grid.setMinimumWidth(width);
}

void KeepLineEditWideFor(QLineEdit& edit, const QString& sample) {
  // As the edit measures its own size hint: the text, its margins and the cursor, in the frame.
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QMargins margins = edit.textMargins() + edit.contentsMargins();
  constexpr int horizontalMargin = 2;
  const QSize text(edit.fontMetrics().horizontalAdvance(sample) + 1 + 2 * horizontalMargin + margins.left() + margins.right(),
                   edit.fontMetrics().height());
  edit.setMinimumWidth(edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &edit).width());
}

void KeepListFittingItsEntries(QListWidget& list, int rows) {
  auto fit = [&list, rows] {
    const int frame = 2 * list.frameWidth();
    const int rowHeight = list.count() > 0 ? list.sizeHintForRow(0) : list.fontMetrics().height() + 2;
    list.setMinimumHeight(rows * rowHeight + frame);
    list.setMinimumWidth(std::max(list.sizeHintForColumn(0), 0) + frame + list.verticalScrollBar()->sizeHint().width());
  };
  QAbstractItemModel* model = list.model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &list, fit);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, &list, fit);
  QObject::connect(model, &QAbstractItemModel::dataChanged, &list, fit);
  // Not on a reset: the list's model resets while the list is being destroyed.
  fit();
}

} // namespace pendlor::windows
