/*
 * Paints an ellipse filled with the colour that the enabled and checked states select; the colour
 * setters only store and ask for a repaint.
 */
#include "pendlor/windows/LMDShapeButton.h"

#include <QPainter>

namespace pendlor::windows {

TLMDShapeButton::TLMDShapeButton(QWidget* parent) : QPushButton(parent) {
  setCheckable(true);
  setEnabled(false);
  setFixedSize(40, 24);
  fUpColor = fDisabledColor = palette().color(QPalette::Shadow); // cl3DDkShadow
}

void TLMDShapeButton::SetDownColor(const QColor& color) {
  fDownColor = color;
  update();
}

void TLMDShapeButton::SetDisabledColor(const QColor& color) {
  if (color == fDisabledColor) return;
  fDisabledColor = color;
  update();
}

void TLMDShapeButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Dark), 1));
  painter.setBrush(FaceColor());
  // The inset keeps the pen's antialiased edge inside the widget: 40 by 24 leaves an ellipse of 37
  // by 21.
  painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace pendlor::windows
