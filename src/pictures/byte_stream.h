// Byte-at-a-time access to a Qt stream through one window of 2048 bytes.
//
// The text picture codec reads and writes its characters one at a time; the
// window turns that into one seek and one read or write of up to 2048 bytes per
// window. A TByteStream never owns the device it is attached to. The device
// must allow random access (a QBuffer or a QFile, not a pipe or a socket).
//
// Each TByteStream is used either only for reading or only for writing: a read
// that has to refill the window does not write a dirty window back first. Users
// end a TByteStream with Close(), which writes a dirty window back; destruction
// alone does not.
//
// Nothing here lets a failure of the device escape: operations report false.
#pragma once

#include <cstdint>

class QIODevice;

namespace tomel {

class TByteStream {
 public:
  static constexpr int kWindowSize = 2048;

  // Where a refilled window is placed around the requested position.
  enum Placement : int32_t { kForward = 0, kBackward = 1, kCentred = 2 };

  TByteStream() = default;
  TByteStream(const TByteStream&) = delete;
  TByteStream& operator=(const TByteStream&) = delete;

  // Forgets the device and the window without writing anything back;
  // placement becomes kForward.
  void Reset();

  // Attaches `stream` (nullptr: the same as Reset). A dirty window is written
  // back to the previous device first; when that fails nothing changes and the
  // result is false.
  bool Attach(QIODevice* stream);

  // The byte at an absolute position; false at or beyond the end of the data.
  bool ReadByte(int32_t position, uint8_t& value);

  // Stores one byte at an absolute position; writing at the end appends.
  bool WriteByte(int32_t position, uint8_t value);

  // Writes a dirty window back; afterwards the device stands just after the
  // window's last byte. True when there was nothing to do.
  bool Flush();

  // Stores `mode` limited to 0..2.
  void SetPlacement(int32_t mode);

  // Flushes (ignoring the result) and detaches. The way every user ends it.
  void Close();

  QIODevice* Stream() const { return stream_; }
  int32_t WindowStart() const { return window_start_; }
  int32_t WindowCount() const { return window_count_; }
  bool Dirty() const { return dirty_; }
  int32_t GetPlacement() const { return placement_; }

 private:
  // Loads the window around `position`; the window is left empty (starting at
  // the device's position) when nothing can be read there.
  bool Refill(int32_t position);
  bool WriteBack();

  QIODevice* stream_ = nullptr;
  uint8_t window_[kWindowSize] = {};
  int32_t window_start_ = -1;
  int32_t window_count_ = 0;
  bool dirty_ = false;
  int32_t placement_ = kForward;
};

}  // namespace tomel
