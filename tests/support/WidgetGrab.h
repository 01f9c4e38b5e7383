#pragma once

// A widget's picture as a PNG file (screenshots of the windows, also offscreen).

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>

namespace zent::testing {

inline bool GrabWidgetToPng(QWidget& widget, const std::string& path) {
  widget.ensurePolished();
  if (!widget.testAttribute(Qt::WA_WState_Created)) widget.winId();
  const QPixmap picture = widget.grab();
  return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

} // namespace zent::testing
