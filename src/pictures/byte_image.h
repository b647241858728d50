// Pixel access to a 24-bit image, and the colour table of the text picture codec.
//
// A TByteImage binds a QImage of format QImage::Format_BGR888, whose rows hold
// three bytes per pixel in the order blue, green, red: exactly TBytePixel. It
// caches one row, so walking the rows in order costs one row lookup per row.
// Images of any other format are not touched: every access does nothing.
//
// Colour values are 24-bit numbers red + 256 * green + 65536 * blue.
#pragma once

#include <cstdint>

class QImage;

namespace tomel {

struct TBytePixel {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;

  friend bool operator==(const TBytePixel&, const TBytePixel&) = default;
};
static_assert(sizeof(TBytePixel) == 3, "a pixel is three bytes of a 24-bit row");

// Colour value: red in the lowest byte, then green, then blue.
using TColor = uint32_t;

// The pixel of a colour value (bits 0-7 red, 8-15 green, 16-23 blue).
TBytePixel ColorToPixel(TColor value);
// The colour value of a pixel.
TColor PixelToColor(const TBytePixel& pixel);

class TByteImage {
 public:
  static constexpr int32_t kMaxRowPixels = 65536;

  TByteImage() = default;
  explicit TByteImage(QImage* bitmap) { SetBitmap(bitmap); }
  TByteImage(const TByteImage&) = delete;
  TByteImage& operator=(const TByteImage&) = delete;

  // Binds `bitmap` (not owned; nullptr allowed), with the cursor at the
  // top-left pixel. Binding the bitmap already bound changes nothing.
  void SetBitmap(QImage* bitmap);

  // Pixel memory of row y, or nullptr.
  TBytePixel* GetScanLine(int32_t y);

  // Copy one pixel out of or into the picture; outside it nothing happens.
  void GetPixel(int32_t x, int32_t y, TBytePixel& pixel);
  void SetPixel(int32_t x, int32_t y, const TBytePixel& pixel);

  // Writes at the cursor and advances it in reading order; false (nothing
  // written) once the cursor has passed the last row.
  bool WriteNext(const TBytePixel& pixel);

  QImage* Bitmap() const { return bitmap_; }
  int32_t CursorX() const { return cursor_x_; }
  int32_t CursorY() const { return cursor_y_; }
  int32_t MaxX() const { return max_x_; }
  int32_t MaxY() const { return max_y_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  bool SelectRow(int32_t y);
  bool Inside(int32_t x, int32_t y) const {
    return x >= 0 && x <= max_x_ && x < kMaxRowPixels && y >= 0 && y <= max_y_;
  }

  TBytePixel* row_ = nullptr;
  int32_t row_index_ = -1;
  QImage* bitmap_ = nullptr;
  int32_t cursor_x_ = 0;
  int32_t cursor_y_ = 0;
  int32_t max_x_ = 0;
  int32_t max_y_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// The colours of one load or save, as pixels and as colour values in parallel.
struct TColorTable {
  static constexpr int32_t kCapacity = 256;
  TBytePixel Pixels[kCapacity] = {};
  TColor Colors[kCapacity] = {};
  int32_t Count = 0;
};

// Index of the first entry equal to `pixel`, or -1.
int32_t FindColor(const TColorTable& table, const TBytePixel& pixel);

// Index of `pixel` in the table, appending it when absent; -1 when the table
// is full.
int32_t AddColor(TColorTable& table, const TBytePixel& pixel);

// Fills the table with the picture's colours in order of first appearance
// (rows from the top, each from the left), at most `limit` (at most 256) of
// them. False without a bitmap.
bool CollectColors(QImage* bitmap, TColorTable& table, int32_t limit);

}  // namespace tomel
