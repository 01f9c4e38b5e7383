#pragma once

// Colours given as the settings and forms store them: 0x00BBGGRR.

#include <QColor>

#include <cstdint>

namespace pendlor::windows {

inline QColor TColorToQColor(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

} // namespace pendlor::windows
