// Small helpers shared by the picture tests.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>
#include <vector>

namespace tomel::testing {

inline QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string Text(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A 24-bit picture whose pixel (x, y) is colors[(x + y * width) % n] (0xRRGGBB).
inline QImage Picture(int width, int height, const std::vector<unsigned>& colors) {
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y, 0xFF000000u | colors[static_cast<size_t>(x + y * width) % colors.size()]);
    }
  }
  return image;
}

// A buffer device that records the size of every write reaching it and may
// accept fewer bytes than offered.
class RecordingBuffer : public QBuffer {
 public:
  std::vector<qint64> writes;
  qint64 accept_limit = -1;  // bytes accepted per write; -1 for all

 protected:
  qint64 writeData(const char* data, qint64 len) override {
    writes.push_back(len);
    if (accept_limit >= 0 && len > accept_limit) len = accept_limit;
    return QBuffer::writeData(data, len);
  }
};

}  // namespace tomel::testing
