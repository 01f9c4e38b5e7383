/*
 * Reads a path from the settings and places windows by matching centre points.
 */
#include "pendlor/windows/WindowLanguage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "pendlor/foundation/UnitTavoIni.h"

namespace pendlor::windows {

std::u16string LanguageApplFile() {
  return foundation::TavoIni ? foundation::TavoIni->LanguageApplFilePath : std::u16string();
}

void CenterOver(QWidget& window, const QWidget* over) {
  QRect area;
  if (over) area = over->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  // A 200 by 100 window has its centre at (99, 49), so over a centre of (500, 400) it moves to
  // (401, 351). Without a valid area it stays put.
  if (area.isValid()) window.move(area.center() - window.rect().center());
}

} // namespace pendlor::windows
