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

}  // namespace tomel
