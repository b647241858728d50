// Any bytes may be offered as a text picture. Reading must not fail in any
// other way than by its result, and a picture that reads must write and read
// back to itself when it has at most 64 colours (pixels the text leaves out
// stay white, which may be one colour more than its table holds).
#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pictures/byte_image.h"
#include "pictures/picture_codec.h"
#include "pictures/text_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Keep each run small: a text of a few bytes may declare a picture of up to
  // 2^26 pixels, which loads (white) but takes a long time. The header is read
  // first; larger pictures are still read, one in a hundred.
  {
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int k = 0;
    int width = 0;
    int height = 0;
    tomel::TColorTable header;
    if (tomel::ReadHeader(&buffer, k, width, height, header) && int64_t{width} * height > 1 << 16 &&
        size % 100 != 0) {
      return 0;
    }
  }
  tomel::TTextPicture picture;
  if (!picture.LoadFromText(text) || int64_t{picture.GetWidth()} * picture.GetHeight() > 1 << 20) {
    return 0;
  }
  QImage bitmap = picture.Bitmap();
  tomel::TColorTable table;
  if (!tomel::CollectColors(&bitmap, table, 256) || table.Count > 64) return 0;
  for (int style = 0; style <= 2; ++style) {
    picture.SetLineStyle(style);
    const std::string written = picture.SaveToText();
    tomel::TTextPicture again;
    if (written.empty() || !again.LoadFromText(written) || again.Bitmap() != picture.Bitmap()) {
      std::abort();
    }
  }
  return 0;
}
