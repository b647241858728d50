/*
 * Turns single-byte reads and writes on a QIODevice into window-sized transfers: window_ mirrors
 * the device from window_start_ for window_count_ bytes, and dirty_ marks bytes not yet written
 * back. ReadByte and WriteByte serve positions from the window and call Refill when a position
 * lies outside it, WriteByte first writing a dirty window back. Flush, Attach and Close write
 * back; Reset forgets without writing.
 */
#include "pictures/byte_stream.h"

#include <QIODevice>

#include <algorithm>

namespace tomel {

void TByteStream::Reset() {
  stream_ = nullptr;
  window_start_ = -1;
  window_count_ = 0;
  dirty_ = false;
  placement_ = kForward;
}

bool TByteStream::Attach(QIODevice* stream) {
  if (stream == nullptr) {
    Reset();
    return true;
  }
  if (!Flush()) return false;
  stream_ = stream;
  window_start_ = -1;
  window_count_ = 0;
  dirty_ = false;
  return true;
}

bool TByteStream::Refill(int32_t position) {
  if (stream_ == nullptr) return false;
  try {
    int32_t start = position;
    // For position 5000, kBackward starts at 2953, making it the window's last byte; kCentred
    // starts at 3977, at offset 1023; both stop at 0.
    if (placement_ == kBackward) start = std::max(position - (kWindowSize - 1), 0);
    if (placement_ == kCentred) start = std::max(position - (kWindowSize / 2 - 1), 0);
    window_start_ = -1;
    window_count_ = 0;
    dirty_ = false;
    if (stream_->pos() != start && !stream_->seek(start)) return false;
    const qint64 here = stream_->pos();
    if (here < 0 || here > INT32_MAX) return false;
    window_start_ = static_cast<int32_t>(here);
    // A device opened for writing only has nothing to show: the window starts empty.
    if (!stream_->isReadable()) return true;
    const qint64 got = stream_->read(reinterpret_cast<char*>(window_), kWindowSize);
    window_count_ = got > 0 ? static_cast<int32_t>(got) : 0;
    return true;
  } catch (...) {
    window_start_ = -1;
    window_count_ = 0;
    dirty_ = false;
    return false;
  }
}

bool TByteStream::ReadByte(int32_t position, uint8_t& value) {
  // Try the window, refill once, try again; a refilled window that still ends before the position
  // means the data ends there.
  for (int pass = 0; pass < 2; ++pass) {
    if (window_start_ != -1 && position >= window_start_ &&
        int64_t{position} - window_start_ < window_count_) {
      value = window_[position - window_start_];
      return true;
    }
    if (pass == 0 && !Refill(position)) return false;
  }
  return false;
}

bool TByteStream::WriteBack() {
  try {
    if (!stream_->seek(window_start_)) return false;
    return stream_->write(reinterpret_cast<const char*>(window_), window_count_) == window_count_;
  } catch (...) {
    return false;
  }
}

bool TByteStream::WriteByte(int32_t position, uint8_t value) {
  if (stream_ == nullptr || position < 0) return false;
  const bool inside = window_start_ != -1 && position >= window_start_ &&
                      int64_t{position} - window_start_ < kWindowSize;
  if (!inside) {
    if (dirty_ && window_count_ > 0 && !WriteBack()) {
      window_count_ = 0;
      window_start_ = 0;
      dirty_ = false;
      return false;
    }
    // Refill's result is not needed: the check below covers a failed read.
    Refill(position);
    // The window must now cover the position, even when the device could
    // not be read there.
    if (window_start_ == -1 || position < window_start_ ||
        int64_t{position} - window_start_ >= kWindowSize) {
      window_start_ = position;
      window_count_ = 0;
      dirty_ = false;
    }
  }
  const int32_t offset = position - window_start_;
  window_[offset] = value;
  // With 10 loaded bytes, a write at offset 10 makes the count 11.
  if (offset >= window_count_) window_count_ = offset + 1;
  dirty_ = true;
  return true;
}

bool TByteStream::Flush() {
  if (stream_ == nullptr || window_count_ == 0 || !dirty_) return true;
  if (!WriteBack()) return false;
  dirty_ = false;
  return true;
}

void TByteStream::SetPlacement(int32_t mode) { placement_ = std::clamp(mode, 0, 2); }

void TByteStream::Close() {
  Flush();
  Reset();
}

}  // namespace tomel
