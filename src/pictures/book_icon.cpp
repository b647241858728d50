/*
 * Paints the book icon with QPainter onto a transparent image, using a 256 x 256 design grid
 * scaled to the requested size, and gathers several sizes into a QIcon. Parts are painted back to
 * front, pages, ribbon, cover, label, so each hides the edge of the one before.
 */
#include "pictures/book_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tomel {
namespace {

// Solid opaque pen from a 0xRRGGBB value; QColor ignores the alpha byte of a QRgb.
QPen Stroke(QRgb color, qreal width, Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin) {
  return QPen(QColor(color), width, Qt::SolidLine, cap, join);
}

}  // namespace

QImage BookIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // At size 32 the factor is 0.125, so the cover's 172-unit width becomes 21.5 pixels.
  painter.scale(size / 256.0, size / 256.0);  // drawn on the icon's 256 x 256 grid

  // The block of pages behind the cover, rounded at the fore-edge.
  QPainterPath pages(QPointF(52, 36));
  pages.lineTo(204, 36);
  // Each arcTo rounds a corner on a 24 x 24 ellipse: 90 to 0 degrees is the top-right corner, 0 to
  // -90 the bottom-right.
  pages.arcTo(192, 36, 24, 24, 90, -90);
  pages.lineTo(216, 216);
  pages.arcTo(192, 204, 24, 24, 0, -90);
  pages.lineTo(52, 228);
  pages.closeSubpath();
  painter.setPen(Stroke(0x6b5a3a, 6, Qt::FlatCap, Qt::RoundJoin));
  painter.setBrush(QColor(0xf6f0de));
  painter.drawPath(pages);
  painter.setPen(Stroke(0xc9bc97, 4));
  painter.drawLine(QPointF(206, 60), QPointF(206, 208));
  painter.drawLine(QPointF(196, 226), QPointF(64, 226));

  // The ribbon, hanging below the pages.
  const QPointF ribbon[] = {{150, 200}, {150, 246}, {162, 234}, {174, 246}, {174, 200}};
  painter.setPen(Stroke(0x7d2318, 4, Qt::FlatCap, Qt::RoundJoin));
  painter.setBrush(QColor(0xc0392b));
  painter.drawPolygon(ribbon, 5);

  // The cover and its spine.
  painter.setPen(Stroke(0x173b58, 6));
  painter.setBrush(QColor(0x2f6b9a));
  painter.drawRoundedRect(QRectF(32, 20, 172, 196), 14, 14);
  painter.drawLine(QPointF(60, 23), QPointF(60, 213));
  painter.setPen(Stroke(0x5b92bf, 8, Qt::RoundCap));
  painter.drawLine(QPointF(46, 24), QPointF(46, 212));

  // The title label.
  painter.setPen(Stroke(0x173b58, 4));
  painter.setBrush(QColor(0xf6f0de));
  painter.drawRoundedRect(QRectF(82, 58, 98, 56), 6, 6);
  painter.setPen(Stroke(0x2f6b9a, 8, Qt::RoundCap));
  painter.drawLine(QPointF(96, 78), QPointF(166, 78));
  painter.drawLine(QPointF(96, 94), QPointF(146, 94));
  return image;
}

QIcon BookIcon() {
  QIcon icon;
  // Each size is painted at its own resolution; QIcon picks among these pixmaps by size.
  for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(BookIconImage(size)));
  return icon;
}

}  // namespace tomel
