#include "pendlor/windows/WindowLayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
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

// Entries that take the width their list has: a longer text is elided there and never widens the
// list's content (a list lays its entries as wide as the widest one's hint or as its viewport).
class TElidingListDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {0, QStyledItemDelegate::sizeHint(option, index).height()};
  }
  // The width the entry needs to be shown whole.
  int WholeWidth(const QListWidget& list, const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.widget = &list;
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    return QStyledItemDelegate::sizeHint(option, index).width();
  }
};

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

void KeepLineEditBoundedFor(QLineEdit& edit, const QString& text) {
  KeepLineEditWideFor(edit, text.left(BoundedTextWidthChars));
  edit.setToolTip(text);
}

void KeepListFittingItsEntries(QListWidget& list, int rows) {
  list.setTextElideMode(Qt::ElideMiddle);
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* delegate = new TElidingListDelegate(&list);
  list.setItemDelegate(delegate);
  auto fit = [&list, rows, delegate] {
    const int frame = 2 * list.frameWidth();
    const int rowHeight = list.count() > 0 ? list.sizeHintForRow(0) : list.fontMetrics().height() + 2;
    list.setMinimumHeight(rows * rowHeight + frame);
    // Entries are whole up to the bound, which the first entry may widen; a longer one is elided
    // in its middle and shows its whole text as its tool tip.
    int bound = BoundedTextWidthChars * list.fontMetrics().averageCharWidth();
    int widest = 0;
    for (int row = 0; row < list.count(); ++row) {
      const int whole = delegate->WholeWidth(list, list.model()->index(row, 0));
      if (row == 0) bound = std::max(bound, whole);
      widest = std::max(widest, whole);
      QListWidgetItem* item = list.item(row);
      if (item->toolTip() != item->text()) item->setToolTip(item->text());
    }
    list.setMinimumWidth(std::min(widest, bound) + frame + list.verticalScrollBar()->sizeHint().width());
  };
  QAbstractItemModel* model = list.model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &list, fit);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, &list, fit);
  QObject::connect(model, &QAbstractItemModel::dataChanged, &list, fit);
  // Not on a reset: the list's model resets while the list is being destroyed.
  fit();
}

void FixDialogSizeForItsTitle(QDialog& dialog) {
  // Title bars draw the title in a bold face; an icon and up to three buttons of about the bar's
  // height share the bar with it.
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int barHeight = metrics.height() + 12;
  const int need = metrics.horizontalAdvance(dialog.windowTitle()) + 4 * barHeight;
  if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) box->addStrut(need);
  else dialog.setMinimumWidth(need);
  if (dialog.layout() != nullptr) dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace pendlor::windows
