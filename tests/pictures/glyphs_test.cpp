/*
 * Tests the glyph pictures and the book icon. Each glyph's text decodes through TTextPicture to a
 * kGlyphSize square, GlyphBitmap returns that square as a BGR888 image, and GlyphImage turns its
 * key colour transparent. The book icon test samples BookIconImage at fixed spots at each of
 * several sizes.
 */
#include "pictures/glyphs.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>

#include "pictures/book_icon.h"
#include "pictures/text_picture.h"

namespace tomel {
namespace {

// The glyphs that each glyph test loops over.
constexpr TGlyph kGlyphs[] = {TGlyph::PreviousChapter, TGlyph::NextChapter, TGlyph::Options};

TEST(GlyphsTest, EachTextDecodesToAGlyphSizedPicture) {
  for (TGlyph glyph : kGlyphs) {
    TTextPicture picture;
    ASSERT_TRUE(picture.LoadFromText(GlyphText(glyph))) << static_cast<int>(glyph);
    EXPECT_EQ(picture.GetWidth(), kGlyphSize);
    EXPECT_EQ(picture.GetHeight(), kGlyphSize);
    const QImage bitmap = GlyphBitmap(glyph);
    ASSERT_EQ(bitmap.size(), QSize(kGlyphSize, kGlyphSize));
    EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
  }
}

TEST(GlyphsTest, KeyColourBecomesTransparentAndTheShapeStays) {
  for (TGlyph glyph : kGlyphs) {
    const QImage image = GlyphImage(glyph);
    ASSERT_EQ(image.size(), QSize(kGlyphSize, kGlyphSize));
    // Both left corners are key colour and become fully transparent, while the centre belongs to
    // the drawn shape.
    EXPECT_EQ(qAlpha(image.pixel(0, kGlyphSize - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const int centre = kGlyphSize / 2;
    EXPECT_EQ(qAlpha(image.pixel(centre, centre)), 255) << static_cast<int>(glyph);
    int opaque = 0;
    for (int y = 0; y < kGlyphSize; ++y) {
      for (int x = 0; x < kGlyphSize; ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    }
    // Between a fifth and four fifths of the pixels must stay opaque, so the key colour was
    // neither missed nor matched almost everywhere.
    EXPECT_GT(opaque, kGlyphSize * kGlyphSize / 5);
    EXPECT_LT(opaque, kGlyphSize * kGlyphSize * 4 / 5);
  }
}

TEST(GlyphsTest, TheArrowsMirrorEachOther) {
  const QImage previous = GlyphBitmap(TGlyph::PreviousChapter);
  const QImage next = GlyphBitmap(TGlyph::NextChapter);
  // mirrored(true, false) flips left to right, so the previous arrow flipped must equal the next
  // one.
  EXPECT_EQ(previous.mirrored(true, false), next);
  EXPECT_NE(previous, next);
}

TEST(GlyphsTest, TransparentByKeyColorOfNothingIsNothing) {
  EXPECT_TRUE(TransparentByKeyColor(QImage()).isNull());
}

// The book icon at its sizes: a transparent ground, the blue cover, the pale
// label on it and the red ribbon below, where the picture has them.
TEST(BookIconTest, DrawsTheBookAtEverySize) {
  const struct {
    double x, y;    // on the icon's 256 x 256 grid
    QRgb colour;    // 0: transparent
    int smallest;   // the smallest size at which the spot is a pixel of its own
  } spots[] = {{4, 4, 0, 16},           {250, 8, 0, 16},          {40, 246, 0, 16},
               {120, 170, 0x2f6b9a, 16}, {120, 104, 0xf6f0de, 64}, {156, 226, 0xc0392b, 32}};
  for (int size : {16, 32, 64}) {
    const QImage image = BookIconImage(size);
    ASSERT_EQ(image.size(), QSize(size, size));
    for (const auto& spot : spots) {
      // A spot is checked only from its smallest size up; for example, the pale label is checked
      // only at 64.
      if (size < spot.smallest) continue;
      // Grid coordinates are scaled and truncated: at size 32 the ribbon spot (156, 226) reads
      // pixel (19, 28).
      const QColor seen = image.pixelColor(int(spot.x * size / 256), int(spot.y * size / 256));
      if (spot.colour == 0) {
        EXPECT_EQ(seen.alpha(), 0) << size << " at " << spot.x << "," << spot.y;
      } else {
        const QColor wanted(spot.colour);
        EXPECT_EQ(seen.alpha(), 255) << size << " at " << spot.x << "," << spot.y;
        // A colour passes when its three channel differences add up to less than 40, so near
        // shades are accepted.
        EXPECT_LT(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                      std::abs(seen.blue() - wanted.blue()),
                  40)
            << size << " at " << spot.x << "," << spot.y;
      }
    }
  }
  EXPECT_GE(BookIcon().availableSizes().size(), 4);
}

}  // namespace
}  // namespace tomel
