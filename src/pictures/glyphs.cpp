/*
 * Keeps each toolbar glyph as a text picture in a string constant and turns it into an image:
 * GlyphText picks the constant, GlyphBitmap decodes it with PictureTextToBitmap, and GlyphImage
 * makes its key colour transparent.
 */
#include "pictures/glyphs.h"

#include "pictures/text_picture.h"

namespace tomel {

namespace {

// Drawn by tools/tomel-picture/make_glyphs.py, written with line style 2.
// A left arrow, a right arrow and three bars on the key colour fuchsia.
constexpr std::string_view kPreviousChapter = R"pic(T3J00J00)3m)OGZRufAy(eNsem5j~
00000000000000100000000900000000H10000000HB0000000HR1000000HRR999900
HRRJIII10HRRRRRRB0HRRRRRRR10XRRRRRRB00XRRZaaa100XRR9999000XR10000000
XB00000000X1000000009000000000100000000000000#)pic";

constexpr std::string_view kNextChapter = R"pic(T3J00J00)3m)OGZRufAy(eNsem5j~
000000000000001000000008100000000H100000008J10000000PJ1008999PRJ100H
IIIRRJ108RRRRRRJ10PRRRRRRJ18RRRRRRZ10XaaaRRZ108999PRZ1000000PZ100000
08Z10000000X100000008100000000100000000000000#)pic";

constexpr std::string_view kOptions = R"pic(T2J00J00)3m)OGZRufAyem5j~
0000000KLLL50agggg1G))))70KLLL500000000000000KLLL50agggg1G))))70KLLL
500000000000000KLLL50agggg1G))))70KLLL500000000000000#)pic";

}  // namespace

std::string_view GlyphText(TGlyph glyph) {
  switch (glyph) {
    case TGlyph::PreviousChapter:
      return kPreviousChapter;
    case TGlyph::NextChapter:
      return kNextChapter;
    case TGlyph::Options:
      return kOptions;
  }
  // A value outside the three enumerators gets an empty view.
  return {};
}

QImage GlyphBitmap(TGlyph glyph) { return PictureTextToBitmap(GlyphText(glyph)); }

QImage GlyphImage(TGlyph glyph) { return TransparentByKeyColor(GlyphBitmap(glyph)); }

QImage TransparentByKeyColor(const QImage& bitmap) {
  if (bitmap.isNull()) return QImage();
  // After conversion each pixel is one opaque 32-bit word, so comparing words matches the key
  // colour exactly.
  QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return QImage();
  const QRgb key = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // 0 is fully transparent; in ARGB32 the colour bytes of such a pixel do not matter.
      if (row[x] == key) row[x] = 0;
    }
  }
  return image;
}

}  // namespace tomel
