/*
 * Checks the byte-level picture helpers on tiny BGR888 images. It covers the split of a colour
 * value into red, green and blue, and reading and writing single pixels. It also covers the write
 * cursor that fills a picture in reading order, and what rebinding, null pictures and other
 * formats do. The colour table tests check find-or-append, the full-table limit and collecting a
 * picture's colours in order of first appearance.
 */
#include "pictures/byte_image.h"

#include <gtest/gtest.h>

#include <QImage>

#include "test_util.h"

namespace tomel {
namespace {

// These are in Qt's 0xRRGGBB order for QImage::setPixel, the reverse of the colour values the
// table stores.
constexpr unsigned kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

TBytePixel Pixel(uint8_t red, uint8_t green, uint8_t blue) {
  TBytePixel pixel;
  pixel.Red = red;
  pixel.Green = green;
  pixel.Blue = blue;
  return pixel;
}

// The low byte is red: 0x00123456 gives red 0x56, green 0x34 and blue 0x12, and PixelToColor puts
// them back.
TEST(ColorToPixelTest, SplitsRedGreenBlueFromTheLowByteUp) {
  const TBytePixel pixel = ColorToPixel(0x00123456);
  EXPECT_EQ(pixel.Red, 0x56);
  EXPECT_EQ(pixel.Green, 0x34);
  EXPECT_EQ(pixel.Blue, 0x12);
  EXPECT_EQ(PixelToColor(pixel), 0x00123456u);
}

TEST(ByteImageTest, PixelLayoutMatchesTheImageRow) {
  QImage image(2, 1, QImage::Format_BGR888);
  image.setPixel(1, 0, qRgb(10, 20, 30));
  TByteImage bytes(&image);
  TBytePixel pixel;
  bytes.GetPixel(1, 0, pixel);
  EXPECT_EQ(pixel, Pixel(10, 20, 30));
  bytes.SetPixel(0, 0, Pixel(200, 100, 50));
  EXPECT_EQ(image.pixel(0, 0), qRgb(200, 100, 50));
}

TEST(ByteImageTest, WriteNextFillsInReadingOrderThenStops) {
  const struct { int width, height; } sizes[] = {{1, 1}, {3, 2}, {4, 3}};
  for (const auto& size : sizes) {
    QImage image(size.width, size.height, QImage::Format_BGR888);
    image.fill(Qt::black);
    TByteImage bytes(&image);
    EXPECT_EQ(bytes.MaxX(), size.width - 1);
    EXPECT_EQ(bytes.MaxY(), size.height - 1);
    const int total = size.width * size.height;
    for (int i = 0; i < total; ++i) {
      // Red carries the write number plus one, so each pixel's place can be checked afterwards.
      ASSERT_TRUE(bytes.WriteNext(Pixel(static_cast<uint8_t>(i + 1), 0, 0))) << i;
    }
    // Once every pixel is written the cursor is exhausted, and a further write fails.
    EXPECT_FALSE(bytes.WriteNext(Pixel(99, 99, 99)));
    for (int i = 0; i < total; ++i) {
      // Write i lands at column i % width, row i / width: in the 3 by 2 picture, write 4 is at (1,
      // 1).
      EXPECT_EQ(qRed(image.pixel(i % size.width, i / size.width)), i + 1);
    }
  }
}

TEST(ByteImageTest, AccessOutsideThePictureDoesNothing) {
  QImage image(3, 2, QImage::Format_BGR888);
  image.fill(Qt::white);
  TByteImage bytes(&image);
  // Each case steps one past an edge. The read must leave the given pixel untouched, and the write
  // must change no pixel.
  const struct { int x, y; } outside[] = {{-1, 0}, {0, 2}, {3, 0}, {0, -1}};
  for (const auto& at : outside) {
    TBytePixel pixel = Pixel(1, 2, 3);
    bytes.GetPixel(at.x, at.y, pixel);
    EXPECT_EQ(pixel, Pixel(1, 2, 3)) << at.x << "," << at.y;
    bytes.SetPixel(at.x, at.y, Pixel(0, 0, 0));
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(2, 1), qRgb(255, 255, 255));
}

TEST(ByteImageTest, RebindingTheSameBitmapKeepsTheCursor) {
  QImage image(3, 2, QImage::Format_BGR888);
  TByteImage bytes(&image);
  bytes.WriteNext(Pixel(0, 0, 0));
  bytes.WriteNext(Pixel(0, 0, 0));
  bytes.SetBitmap(&image);
  // After two writes in a 3-wide picture the cursor stands at column 2, and binding the same image
  // again does not reset it.
  EXPECT_EQ(bytes.CursorX(), 2);
  QImage other(5, 5, QImage::Format_BGR888);
  bytes.SetBitmap(&other);
  EXPECT_EQ(bytes.CursorX(), 0);
  EXPECT_EQ(bytes.Width(), 5);
  bytes.SetBitmap(nullptr);
  EXPECT_EQ(bytes.Width(), 0);
  // With no picture, MaxX is 0 rather than -1.
  EXPECT_EQ(bytes.MaxX(), 0);
  EXPECT_EQ(bytes.GetScanLine(0), nullptr);
}

TEST(ByteImageTest, LeavesImagesOfOtherFormatsAlone) {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TByteImage bytes(&image);
  EXPECT_EQ(bytes.GetScanLine(0), nullptr);
  bytes.SetPixel(0, 0, Pixel(0, 0, 0));
  // WriteNext still reports success on an unhandled format even though it writes nothing.
  EXPECT_TRUE(bytes.WriteNext(Pixel(0, 0, 0)));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ColorTableTest, AddColorFindsOrAppends) {
  TColorTable table;
  EXPECT_EQ(FindColor(table, Pixel(1, 2, 3)), -1);
  EXPECT_EQ(AddColor(table, Pixel(1, 2, 3)), 0);
  EXPECT_EQ(AddColor(table, Pixel(4, 5, 6)), 1);
  EXPECT_EQ(AddColor(table, Pixel(1, 2, 3)), 0);
  EXPECT_EQ(table.Count, 2);
  EXPECT_EQ(table.Colors[1], 0x060504u);
  EXPECT_EQ(FindColor(table, Pixel(4, 5, 6)), 1);
}

TEST(ColorTableTest, AFullTableTakesNoNewColour) {
  TColorTable table;
  // The table holds at most 256 colours.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(AddColor(table, Pixel(static_cast<uint8_t>(i), 7, 7)), i);
  EXPECT_EQ(AddColor(table, Pixel(0, 0, 0)), -1);
  EXPECT_EQ(table.Count, 256);
  // When the table is full, a colour already in it is still found at its index.
  EXPECT_EQ(AddColor(table, Pixel(200, 7, 7)), 200);
}

TEST(ColorTableTest, CollectColorsInOrderOfFirstAppearance) {
  QImage image(3, 2, QImage::Format_BGR888);
  // Red is first seen, then blue, then green, while red appears three times and green twice. The
  // table must follow first appearance, not frequency.
  const unsigned rows[2][3] = {{kRed, kBlue, kRed}, {kGreen, kGreen, kRed}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, 0xFF000000u | rows[y][x]);
  }
  const struct { int limit; std::vector<TColor> colors; } cases[] = {
      {64, {0x0000FF, 0xFF0000, 0x00FF00}},  // red, blue, green as colour values
      {2, {0x0000FF, 0xFF0000}},
      {1000, {0x0000FF, 0xFF0000, 0x00FF00}},
  };
  for (const auto& c : cases) {
    TColorTable table;
    // Starting from a stale count shows that CollectColors clears the table before it fills it.
    table.Count = 9;
    // With a limit of 2 it stops at two colours yet still reports success.
    ASSERT_TRUE(CollectColors(&image, table, c.limit));
    ASSERT_EQ(table.Count, static_cast<int>(c.colors.size())) << c.limit;
    for (size_t i = 0; i < c.colors.size(); ++i) {
      EXPECT_EQ(table.Colors[i], c.colors[i]);
      EXPECT_EQ(table.Pixels[i], ColorToPixel(c.colors[i]));
    }
  }
  TColorTable table;
  EXPECT_FALSE(CollectColors(nullptr, table, 64));
}

}  // namespace
}  // namespace tomel
