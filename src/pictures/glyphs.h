// The reader's three toolbar glyphs, kept in the program as text pictures.
//
// Each is a 19 x 19 picture for a 25 x 25 flat button. Its bottom-left pixel
// holds the key colour, which stands for the button's own background:
// GlyphImage gives the picture with that colour made transparent, ready for a
// button icon on light and dark window colours alike.
#pragma once

#include <QImage>

#include <string_view>

namespace tomel {

enum class TGlyph { PreviousChapter = 0, NextChapter = 1, Options = 2 };

inline constexpr int kGlyphSize = 19;

// The text picture of a glyph.
std::string_view GlyphText(TGlyph glyph);

// The glyph as a 24-bit image, key colour included (PictureTextToBitmap of its
// text).
QImage GlyphBitmap(TGlyph glyph);

// The glyph with its key colour transparent; a null image when its text could
// not be read.
QImage GlyphImage(TGlyph glyph);

// `bitmap` as ARGB32 with every pixel of its bottom-left colour transparent.
QImage TransparentByKeyColor(const QImage& bitmap);

}  // namespace tomel
