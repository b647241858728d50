#include "pictures/glyphs.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "pictures/text_picture.h"

namespace tomel {
namespace {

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
    EXPECT_EQ(qAlpha(image.pixel(0, kGlyphSize - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const int centre = kGlyphSize / 2;
    EXPECT_EQ(qAlpha(image.pixel(centre, centre)), 255) << static_cast<int>(glyph);
    int opaque = 0;
    for (int y = 0; y < kGlyphSize; ++y) {
      for (int x = 0; x < kGlyphSize; ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    }
    EXPECT_GT(opaque, kGlyphSize * kGlyphSize / 5);
    EXPECT_LT(opaque, kGlyphSize * kGlyphSize * 4 / 5);
  }
}

TEST(GlyphsTest, TheArrowsMirrorEachOther) {
  const QImage previous = GlyphBitmap(TGlyph::PreviousChapter);
  const QImage next = GlyphBitmap(TGlyph::NextChapter);
  EXPECT_EQ(previous.mirrored(true, false), next);
  EXPECT_NE(previous, next);
}

TEST(GlyphsTest, TransparentByKeyColorOfNothingIsNothing) {
  EXPECT_TRUE(TransparentByKeyColor(QImage()).isNull());
}

}  // namespace
}  // namespace tomel
