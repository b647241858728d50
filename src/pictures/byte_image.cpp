/*
 * Converts between 24-bit colour values and BGR pixels, reads and writes pixels of a bound
 * Format_BGR888 QImage, and builds the codec's colour table. Every pixel access in TByteImage
 * passes Inside for bounds and SelectRow, which checks format, row and width before caching one
 * scanline pointer. CollectColors walks rows through GetScanLine and gives each pixel to AddColor,
 * which fills the table's two parallel arrays.
 */
#include "pictures/byte_image.h"

#include <QImage>

#include <algorithm>

namespace tomel {

TBytePixel ColorToPixel(TColor value) {
  TBytePixel pixel;
  // 0x123456 gives Blue 0x12, Green 0x34, Red 0x56; the casts drop bits above 23.
  pixel.Blue = static_cast<uint8_t>(value >> 16);
  pixel.Green = static_cast<uint8_t>(value >> 8);
  pixel.Red = static_cast<uint8_t>(value);
  return pixel;
}

TColor PixelToColor(const TBytePixel& pixel) {
  return TColor{pixel.Red} | TColor{pixel.Green} << 8 | TColor{pixel.Blue} << 16;
}

void TByteImage::SetBitmap(QImage* bitmap) {
  if (bitmap == bitmap_ && bitmap != nullptr) return;
  bitmap_ = bitmap;
  width_ = bitmap != nullptr ? bitmap->width() : 0;
  height_ = bitmap != nullptr ? bitmap->height() : 0;
  // An empty or unbound image gives a maximum of 0, not -1.
  max_x_ = std::max(width_ - 1, 0);
  max_y_ = std::max(height_ - 1, 0);
  cursor_x_ = 0;
  cursor_y_ = 0;
  row_ = nullptr;
  row_index_ = -1;
}

bool TByteImage::SelectRow(int32_t y) {
  if (bitmap_ == nullptr) return false;
  if (y == row_index_ && row_ != nullptr) return true;
  try {
    if (bitmap_->format() != QImage::Format_BGR888 || y < 0 || y >= bitmap_->height() ||
        bitmap_->width() != width_) {
      return false;
    }
    uchar* bits = bitmap_->scanLine(y);
    if (bits == nullptr) return false;
    row_ = reinterpret_cast<TBytePixel*>(bits);
    row_index_ = y;
    return true;
  } catch (...) {
    return false;
  }
}

TBytePixel* TByteImage::GetScanLine(int32_t y) { return SelectRow(y) ? row_ : nullptr; }

void TByteImage::GetPixel(int32_t x, int32_t y, TBytePixel& pixel) {
  if (Inside(x, y) && SelectRow(y)) pixel = row_[x];
}

void TByteImage::SetPixel(int32_t x, int32_t y, const TBytePixel& pixel) {
  if (Inside(x, y) && SelectRow(y)) row_[x] = pixel;
}

bool TByteImage::WriteNext(const TBytePixel& pixel) {
  // A write that SetPixel refuses still advances the cursor.
  if (cursor_y_ > max_y_) return false;
  SetPixel(cursor_x_, cursor_y_, pixel);
  if (++cursor_x_ > max_x_) {
    cursor_x_ = 0;
    ++cursor_y_;
  }
  return true;
}

int32_t FindColor(const TColorTable& table, const TBytePixel& pixel) {
  // Clamping keeps a bad Count from reading past the arrays.
  const int32_t count = std::clamp(table.Count, 0, TColorTable::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    if (table.Pixels[i] == pixel) return i;
  }
  return -1;
}

int32_t AddColor(TColorTable& table, const TBytePixel& pixel) {
  if (table.Count > 0) {
    const int32_t found = FindColor(table, pixel);
    if (found >= 0) return found;
  }
  if (table.Count < 0 || table.Count >= TColorTable::kCapacity) return -1;
  const int32_t index = table.Count;
  table.Colors[index] = PixelToColor(pixel);
  table.Pixels[index] = pixel;
  table.Count = index + 1;
  return index;
}

bool CollectColors(QImage* bitmap, TColorTable& table, int32_t limit) {
  if (bitmap == nullptr) return false;
  table.Count = 0;
  limit = std::min(limit, TColorTable::kCapacity);
  if (limit <= 0) return true;
  TByteImage image(bitmap);
  for (int32_t y = 0; y < image.Height(); ++y) {
    const TBytePixel* row = image.GetScanLine(y);
    if (row == nullptr) return true;
    const int32_t width = std::min(image.Width(), TByteImage::kMaxRowPixels);
    for (int32_t x = 0; x < width; ++x) {
      // Stops at a colour the table cannot take or once `limit` colours are held: with limit 4 no
      // pixel after the fourth new colour is looked at.
      if (AddColor(table, row[x]) < 0 || table.Count >= limit) return true;
    }
  }
  return true;
}

}  // namespace tomel
