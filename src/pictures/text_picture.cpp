/*
 * Keeps a picture as a 24-bit Format_BGR888 QImage and moves it between the text picture format,
 * the clipboard and other images. Most changes to bitmap_ end in EnsureTrueColor, so the codec's
 * readers and writers get the format they work on. LoadFromStream and SaveToStream run the codec
 * between a Starting and an Ending progress report. They pass its frequent calls through the
 * ProgressStep throttle and raise EGeneralError only after the Ending report. The text helpers run
 * those stream methods over a QBuffer and catch the error.
 */
#include "pictures/text_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include <chrono>
#include <new>

#include "pictures/byte_image.h"
#include "pictures/picture_codec.h"
#include "storage/messages.h"

namespace tomel {

namespace {

constexpr char kLoading[] = "Loading";
constexpr char kSaving[] = "Saving";

// Steady-clock milliseconds cut to 32 bits, so the value wraps about every 49.7 days; ProgressStep
// compares ticks by unsigned difference, which stays right across the wrap.
uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A white 24-bit image of the given size; null when it cannot be had.
QImage WhiteImage(int width, int height) {
  // A size of 0 or less gives a null image rather than an exception; Resize takes that as an empty
  // picture, LoadFromStream as running out of memory.
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_BGR888);
  if (!image.isNull()) image.fill(Qt::white);
  return image;
}

}  // namespace

TTextPicture::TTextPicture() {
  SetLineStyle(0);
  SetColorBits(6);
  EnsureTrueColor();
}

void TTextPicture::SetLineStyle(int value) { line_style_ = std::clamp(value, 0, 2); }

void TTextPicture::SetColorBits(int value) { color_bits_ = std::clamp(value, 1, 6); }

void TTextPicture::EnsureTrueColor() {
  try {
    if (!bitmap_.isNull() && bitmap_.format() != QImage::Format_BGR888) {
      QImage converted = bitmap_.convertToFormat(QImage::Format_BGR888);
      if (!converted.isNull()) bitmap_ = converted;
    }
  } catch (...) {
  }
}

void TTextPicture::CopyGraphic(const QImage& graphic) {
  try {
    // Drawing onto white makes transparent parts of the source white in the alpha-less result; a
    // source with no pixels gives a null copy and so an empty picture.
    QImage copy = WhiteImage(graphic.width(), graphic.height());
    if (!copy.isNull()) {
      QPainter painter(&copy);
      painter.drawImage(0, 0, graphic);
    }
    bitmap_ = copy;
  } catch (...) {
  }
}

void TTextPicture::Assign(const TTextPicture& source) {
  if (&source != this) {
    CopyGraphic(source.bitmap_);
    line_style_ = source.line_style_;
    color_bits_ = source.color_bits_;
  }
  EnsureTrueColor();
}

void TTextPicture::Assign(const QImage& source) {
  CopyGraphic(source);
  EnsureTrueColor();
}

void TTextPicture::Draw(QPainter& painter, const QRect& rect) const {
  if (!bitmap_.isNull()) painter.drawImage(rect, bitmap_);
}

bool TTextPicture::GetEmpty() const { return bitmap_.isNull(); }
int TTextPicture::GetWidth() const { return bitmap_.width(); }
int TTextPicture::GetHeight() const { return bitmap_.height(); }

void TTextPicture::Resize(int width, int height) {
  QImage resized = WhiteImage(width, height);
  // The old picture is drawn at the top-left corner: shrinking crops right and bottom, growing
  // adds white there.
  if (!resized.isNull() && !bitmap_.isNull()) {
    QPainter painter(&resized);
    painter.drawImage(0, 0, bitmap_);
  }
  bitmap_ = resized;
  EnsureTrueColor();
}

// Example: on an empty picture SetWidth(5) resizes to 5 by 1; SetWidth(0) on a 10 by 10 picture
// asks for 0 by 10 and leaves the picture empty.
void TTextPicture::SetWidth(int value) { Resize(value, GetHeight() > 0 ? GetHeight() : (value > 0 ? 1 : 0)); }
void TTextPicture::SetHeight(int value) { Resize(GetWidth() > 0 ? GetWidth() : (value > 0 ? 1 : 0), value); }

void TTextPicture::LoadFromClipboardFormat() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard != nullptr) {
    const QImage image = clipboard->image();
    if (!image.isNull()) bitmap_ = image;
  }
  EnsureTrueColor();
}

void TTextPicture::SaveToClipboardFormat() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard != nullptr) clipboard->setImage(bitmap_);
}

void TTextPicture::Progress(TProgressStage stage, int percent, const std::string& message) {
  last_progress_tick_ = TickSource ? TickSource() : TickCount();
  if (OnProgress) OnProgress(*this, stage, percent, false, Rect(), message);
}

void TTextPicture::ProgressStep(int percent, const std::string& message) {
  if (!OnProgress) return;
  const uint32_t now = TickSource ? TickSource() : TickCount();
  // With the last tick at 4,294,967,200 and now at 50 the unsigned difference is 146, under 250,
  // so the counter's wrap skips a report instead of firing one.
  if (now - last_progress_tick_ < static_cast<uint32_t>(kProgressIntervalMs)) return;
  Progress(TProgressStage::Running, percent, message);
  last_progress_tick_ = now;
}

void TTextPicture::RaiseIfError(const std::string& message) {
  if (message.empty()) return;
  last_error_ = message;
  throw EGeneralError(message);
}

void TTextPicture::LoadFromStream(QIODevice& stream) {
  // Cleared only when ReadPixels succeeds; a header problem replaces it, and every other failure,
  // a caught exception included, reports out of memory.
  std::string message(msg::kOutOfMemory);
  Progress(TProgressStage::Starting, 0, kLoading);
  try {
    TColorTable table;
    EnsureTrueColor();
    int k = 0;
    int width = 0;
    int height = 0;
    if (!ReadHeader(&stream, k, width, height, table)) {
      message = msg::kUnknownFormat;
    } else if (k < 1 || k > 6 || width <= 0 || height <= 0) {
      message = msg::kUnexpectedError;
    } else if (int64_t{width} * height <= kMaxPixels) {
      QImage fresh = WhiteImage(width, height);
      if (!fresh.isNull()) {
        // Replaced before the pixels are read, so a read that fails afterwards leaves a partly
        // filled white picture, not the previous one.
        bitmap_ = fresh;
        const TProgressStep step = [this](int percent, const std::string& text) {
          ProgressStep(percent, text);
        };
        if (ReadPixels(&stream, k, &bitmap_, table, step)) message.clear();
      }
    }
  } catch (...) {
  }
  // The Ending report comes before the raise, so listeners get it for failed loads too.
  Progress(TProgressStage::Ending, 100, kLoading);
  RaiseIfError(message);
}

void TTextPicture::SaveToStream(QIODevice& stream) {
  std::string message(msg::kOutOfMemory);
  Progress(TProgressStage::Starting, 0, kSaving);
  try {
    EnsureTrueColor();
    TColorTable table;
    // A picture without pixels has no text form.
    if (GetEmpty()) message = msg::kEmpty;
    const TProgressStep step = [this](int percent, const std::string& text) {
      ProgressStep(percent, text);
    };
    // An empty picture makes WriteHeader fail on its width of 0, so the message stays kEmpty;
    // WritePixels runs only after a written header.
    if (WriteHeader(&stream, &bitmap_, color_bits_, GetWidth(), GetHeight(), table) &&
        WritePixels(&stream, line_style_, color_bits_, &bitmap_, table, step)) {
      message.clear();
    }
  } catch (...) {
  }
  Progress(TProgressStage::Ending, 100, kSaving);
  RaiseIfError(message);
}

bool TTextPicture::LoadFromText(std::string_view text) {
  // Set here so a failure caught below still leaves a message; LoadFromStream overwrites it with
  // its own when it raises.
  last_error_ = msg::kOutOfMemory;
  try {
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    LoadFromStream(buffer);
    return true;
  } catch (...) {
    return false;
  }
}

std::string TTextPicture::SaveToText() {
  try {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::string();
    SaveToStream(buffer);
    buffer.close();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  } catch (...) {
    return std::string();
  }
}

QImage TTextPicture::TextToBitmap(std::string_view text) {
  QImage result;
  try {
    if (LoadFromText(text)) {
      // The copy is not filled first: the alpha-less bitmap_ drawn over the same size covers every
      // pixel, and the result shares nothing with the picture.
      QImage copy(GetWidth(), GetHeight(), QImage::Format_BGR888);
      if (!copy.isNull()) {
        QPainter painter(&copy);
        painter.drawImage(0, 0, bitmap_);
        painter.end();
        result = copy;
      }
    }
  } catch (...) {
  }
  return result;
}

QImage PictureTextToBitmap(std::string_view text) {
  try {
    // A fresh picture for each call, so no OnProgress is set and the default style and depth
    // apply.
    TTextPicture picture;
    return picture.TextToBitmap(text);
  } catch (...) {
    return QImage();
  }
}

}  // namespace tomel
