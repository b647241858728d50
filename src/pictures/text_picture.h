// A picture kept in a 24-bit image whose stream form is the text picture format
// (see picture_codec.h).
//
// Loading and saving report progress through OnProgress (starting, then at
// most every 250 ms while running, then ending) and raise EGeneralError on
// failure, with the same message in LastError(): "Unknown format" (not a text
// picture; the previous picture stays), "Unexpected error" (an accepted header
// with an impossible depth or size) or "Out of memory" (anything else). The
// text helpers LoadFromText, TextToBitmap and PictureTextToBitmap never raise.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

class QIODevice;
class QPainter;

namespace tomel {

// The failure of a text picture load or save; carries only its message.
class EGeneralError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TProgressStage { Starting, Running, Ending };

class TTextPicture;

// Sender, stage, percent done (0..100), redraw flag (always false), the
// picture's rectangle and "Loading" or "Saving".
using TProgressEvent = std::function<void(TTextPicture& sender, TProgressStage stage, int percent,
                                          bool redraw, const QRect& rect,
                                          const std::string& message)>;

class TTextPicture {
 public:
  // Pictures larger than this many pixels are refused when loading, as if
  // memory had run out: a few bytes of text must not claim gigabytes.
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;
  static constexpr int kProgressIntervalMs = 250;

  TTextPicture();

  TProgressEvent OnProgress;
  // Seam for tests: the millisecond tick that spaces the progress reports;
  // empty for the steady clock.
  std::function<uint32_t()> TickSource;

  // Copies the picture, LineStyle and ColorBits of another text picture.
  void Assign(const TTextPicture& source);
  // Copies any image onto a white background of the same size.
  void Assign(const QImage& source);

  // Stretches the picture into `rect`.
  void Draw(QPainter& painter, const QRect& rect) const;

  bool GetEmpty() const;
  int GetWidth() const;
  int GetHeight() const;
  // Resize; pixels inside both sizes stay, new ones are white. An image
  // cannot be 0 pixels in one direction only, so setting one size of an
  // empty picture gives it 1 pixel in the other.
  void SetWidth(int value);
  void SetHeight(int value);

  // Through the system clipboard as an image (needs a QGuiApplication).
  void LoadFromClipboardFormat();
  void SaveToClipboardFormat() const;

  // Read or write the text form at the device's current position; raise
  // EGeneralError on failure.
  void LoadFromStream(QIODevice& stream);
  void SaveToStream(QIODevice& stream);

  // Loads from a text; false (never raising) when it cannot be read.
  bool LoadFromText(std::string_view text);
  // The text form with the current LineStyle and ColorBits; empty on failure.
  std::string SaveToText();
  // A new 24-bit image of the picture in `text`; a null image when unreadable.
  QImage TextToBitmap(std::string_view text);

  int LineStyle() const { return line_style_; }
  int ColorBits() const { return color_bits_; }
  // Stored limited to 0..2 and 1..6.
  void SetLineStyle(int value);
  void SetColorBits(int value);

  const QImage& Bitmap() const { return bitmap_; }
  const std::string& LastError() const { return last_error_; }

  // Reports one progress step to OnProgress, and notes the time.
  void Progress(TProgressStage stage, int percent, const std::string& message);
  // A running report, only when OnProgress is set and the last report is at
  // least kProgressIntervalMs old.
  void ProgressStep(int percent, const std::string& message);

 private:
  void EnsureTrueColor();
  void CopyGraphic(const QImage& graphic);
  void Resize(int width, int height);
  void RaiseIfError(const std::string& message);
  QRect Rect() const { return QRect(0, 0, GetWidth(), GetHeight()); }

  QImage bitmap_;
  uint32_t last_progress_tick_ = 0;
  int line_style_ = 0;
  int color_bits_ = 6;
  std::string last_error_;
};

// A new 24-bit image from a text picture; a null image when the text is not
// readable. Never raises.
QImage PictureTextToBitmap(std::string_view text);

}  // namespace tomel
