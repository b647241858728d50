// Book colours (red in the lowest byte, then green, then blue) as Qt colours.
#pragma once

#include <QColor>

#include "storage/book_model.h"

namespace tomel {

inline QColor ToQColor(TColorRef color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

inline TColorRef FromQColor(const QColor& color) {
  return static_cast<TColorRef>(color.red()) | (static_cast<TColorRef>(color.green()) << 8) |
         (static_cast<TColorRef>(color.blue()) << 16);
}

// Black or white text for a background colour: black when green reaches the
// threshold, or red and blue both do; otherwise white. A threshold below 30
// means 160.
inline TColorRef TextColorFor(TColorRef color, int threshold) {
  if (threshold < 30) threshold = 160;
  const auto t = static_cast<TColorRef>(threshold);
  const TColorRef r = color & 0xFF;
  const TColorRef g = (color >> 8) & 0xFF;
  const TColorRef b = (color >> 16) & 0xFF;
  return g >= t || (r >= t && b >= t) ? 0x000000u : 0xFFFFFFu;
}

}  // namespace tomel
