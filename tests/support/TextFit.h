#pragma once

// Whether a window shows every text of its controls whole: each visible label, button, check
// box, group title, header section, table cell, drop-down and line edit at least as large as its
// text needs in the font it uses. One line per control that is too small, naming the window and
// the control, so that a squeezed layout fails a test instead of waiting for someone's eye.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace zent::testing {

namespace textfit {

inline std::string NameOf(const QWidget& w) {
  const QString name = w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.objectName();
  // A control without a name is found by its nearest named ancestor.
  for (const QWidget* p = w.parentWidget(); w.objectName().isEmpty() && p != nullptr; p = p->parentWidget())
    if (!p->objectName().isEmpty()) return (p->objectName() + QLatin1Char('/') + name).toStdString();
  return name.toStdString();
}

inline std::string Size(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

inline std::string Quoted(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return " \"" + t.toStdString() + "\"";
}

// The room a line edit gives its text, as the edit lays it out.
inline int LineEditTextRoom(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  constexpr int horizontalMargin = 2; // the edit's own margin on either side of its text
  return contents.width() - margins.left() - margins.right() - 2 * horizontalMargin;
}

// A header section's size as its text in the bold face needs it (the header highlights the
// section of the current cell in bold).
inline QSize HeaderSectionNeed(const QHeaderView& header, int logical) {
  QStyleOptionHeader option;
  option.initFrom(&header);
  option.section = logical;
  option.orientation = header.orientation();
  option.text = header.model()->headerData(logical, header.orientation(), Qt::DisplayRole).toString();
  QFont font = header.font();
  font.setBold(true);
  option.fontMetrics = QFontMetrics(font);
  return header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header);
}

inline void CheckHeader(const std::string& window, const QHeaderView& header, std::vector<std::string>& problems) {
  if (header.model() == nullptr || header.orientation() != Qt::Horizontal) return;
  for (int logical = 0; logical < header.count(); ++logical) {
    if (header.isSectionHidden(logical)) continue;
    const QSize need = HeaderSectionNeed(header, logical);
    if (header.sectionSize(logical) < need.width() || header.height() < need.height())
      problems.push_back(window + ": " + NameOf(header) + " section " + std::to_string(logical) +
                         Quoted(header.model()->headerData(logical, Qt::Horizontal).toString()) + " is " +
                         std::to_string(header.sectionSize(logical)) + "x" + std::to_string(header.height()) +
                         ", needs " + Size(need));
  }
}

// The cells of the rows in view, each column as wide as its widest text there; and no
// horizontal scroll bar hiding columns.
inline void CheckItemView(const std::string& window, const QAbstractItemView& view, std::vector<std::string>& problems) {
  if (view.model() == nullptr) return;
  if (view.horizontalScrollBar()->isVisible())
    problems.push_back(window + ": " + NameOf(view) + " needs a horizontal scroll bar");
  if (const auto* table = qobject_cast<const QTableView*>(&view)) {
    for (int col = 0; col < view.model()->columnCount(); ++col) {
      if (table->isColumnHidden(col)) continue;
      const int need = view.sizeHintForColumn(col);
      if (table->columnWidth(col) < need)
        problems.push_back(window + ": " + NameOf(view) + " column " + std::to_string(col) + " is " +
                           std::to_string(table->columnWidth(col)) + " wide, its cells need " + std::to_string(need));
    }
  } else if (qobject_cast<const QListView*>(&view) != nullptr && view.model()->rowCount() > 0) {
    // An entry elided in a list of bounded width shows its whole text as its tool tip.
    int need = 0;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
      const QModelIndex index = view.model()->index(row, 0);
      const QString text = index.data(Qt::DisplayRole).toString();
      if (index.data(Qt::ToolTipRole).toString() != text)
        need = std::max({need, view.sizeHintForIndex(index).width(), view.fontMetrics().horizontalAdvance(text)});
    }
    if (view.viewport()->width() < need)
      problems.push_back(window + ": " + NameOf(view) + " is " + std::to_string(view.viewport()->width()) +
                         " wide, its entries need " + std::to_string(need));
    const int rowHeight = view.sizeHintForRow(0);
    const int shown = std::min(view.model()->rowCount(), 3);
    if (view.viewport()->height() < shown * rowHeight)
      problems.push_back(window + ": " + NameOf(view) + " shows fewer than " + std::to_string(shown) + " entries");
  }
}

inline void CheckWidget(const std::string& window, const QWidget& w, std::vector<std::string>& problems) {
  auto tooSmall = [&](const QString& text, const QSize& need) {
    problems.push_back(window + ": " + NameOf(w) + Quoted(text) + " is " + Size(w.size()) + ", needs " + Size(need));
  };
  if (const auto* label = qobject_cast<const QLabel*>(&w)) {
    if (label->text().isEmpty()) return;
    if (label->wordWrap()) {
      const int need = label->heightForWidth(label->width());
      if (label->height() < need) tooSmall(label->text(), QSize(label->width(), need));
    } else {
      const QSize need = label->minimumSizeHint();
      if (label->width() < need.width() || label->height() < need.height()) tooSmall(label->text(), need);
    }
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) {
    if (button->text().isEmpty()) return;
    const QSize need = button->minimumSizeHint();
    if (button->width() < need.width() || button->height() < need.height()) tooSmall(button->text(), need);
  } else if (const auto* group = qobject_cast<const QGroupBox*>(&w)) {
    if (group->title().isEmpty()) return;
    const QSize need = group->minimumSizeHint();
    if (group->width() < need.width() || group->height() < need.height()) tooSmall(group->title(), need);
  } else if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) {
    // A spin box narrowed to its arrows shows no text of its own, by design.
    if (qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()) != nullptr && edit->width() == 0) return;
    const QString text = edit->displayText();
    // An edit of bounded width scrolls through a longer text and shows it whole as its tool tip.
    if (!text.isEmpty() && edit->toolTip() == edit->text()) return;
    const int need = edit->fontMetrics().horizontalAdvance(text) + 1; // with the cursor
    if (!text.isEmpty() && LineEditTextRoom(*edit) < need)
      tooSmall(text, QSize(edit->width() - LineEditTextRoom(*edit) + need, edit->height()));
    // The text field of a spin box or drop-down takes the height its owner gives it.
    const bool owned = qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()) != nullptr ||
                       qobject_cast<const QComboBox*>(edit->parentWidget()) != nullptr;
    if (!owned && edit->height() < edit->minimumSizeHint().height()) tooSmall(text, edit->minimumSizeHint());
  } else if (const auto* combo = qobject_cast<const QComboBox*>(&w)) {
    if (combo->isEditable() || combo->currentText().isEmpty()) return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QSize text(combo->fontMetrics().horizontalAdvance(combo->currentText()), combo->fontMetrics().height());
    const QSize need = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo);
    if (combo->width() < need.width() || combo->height() < need.height()) tooSmall(combo->currentText(), need);
  } else if (const auto* header = qobject_cast<const QHeaderView*>(&w)) {
    CheckHeader(window, *header, problems);
  } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&w)) {
    CheckItemView(window, *view, problems);
  }
}

} // namespace textfit

// Every control of the shown window, the window itself included, that is smaller than its text.
inline std::vector<std::string> TextFitProblems(const QWidget& window, const std::string& windowName) {
  std::vector<std::string> problems;
  if (!window.isVisible()) return {windowName + ": not shown"};
  textfit::CheckWidget(windowName, window, problems);
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != &window) continue;
    textfit::CheckWidget(windowName, *w, problems);
  }
  return problems;
}

} // namespace zent::testing
