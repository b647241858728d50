// Any bytes may be offered as a text picture. Reading must not fail in any
// other way than by its result, and a picture that reads must write and read
// back to itself when it has at most 64 colours (pixels the text leaves out
// stay white, which may be one colour more than its table holds).
#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input_limit.h"
#include "pictures/byte_image.h"
#include "pictures/picture_codec.h"
#include "pictures/text_picture.h"

namespace {

// Each run stays small: inputs of at most 4 KiB, and pictures of at most 4096
// pixels (64 by 64). A text of a few bytes may declare a picture of up to 2^26
// pixels, which reads (white) but takes long; the header is read first, and
// larger pictures are left alone.
constexpr std::size_t kMaxInput = 4096;
constexpr std::int64_t kMaxPixels = 1 << 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tomel::fuzz::LimitInputs(argc, argv, kMaxInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));
  {
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int k = 0;
    int width = 0;
    int height = 0;
    tomel::TColorTable header;
    if (tomel::ReadHeader(&buffer, k, width, height, header) && std::int64_t{width} * height > kMaxPixels) {
      return 0;
    }
  }
  tomel::TTextPicture picture;
  if (!picture.LoadFromText(text) || std::int64_t{picture.GetWidth()} * picture.GetHeight() > kMaxPixels) {
    return 0;
  }
  QImage bitmap = picture.Bitmap();
  tomel::TColorTable table;
  if (!tomel::CollectColors(&bitmap, table, 256) || table.Count > 64) return 0;
  // One line style per input (the input's length picks it), written and read
  // back: every style is tried across the inputs at a third of the cost.
  picture.SetLineStyle(static_cast<int>(text.size() % 3));
  const std::string written = picture.SaveToText();
  tomel::TTextPicture again;
  if (written.empty() || !again.LoadFromText(written) || again.Bitmap() != picture.Bitmap()) {
    std::abort();
  }
  return 0;
}
