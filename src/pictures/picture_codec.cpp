/*
 * Reads and writes the text picture format: 'T', a digit k of 1 to 6, width and height as three
 * base-64 digits each, the colour entries as four digits each, '~', then pixel characters up to
 * '#'. Digits are alphabet characters, least significant first; bytes between braces, nested, and
 * any other non-alphabet bytes are skipped when reading. A pixel character packs 6, 3 or 2 colour
 * indices for k of 1, 2 or 3, or one for higher k. Each entry point works from the device's
 * current position through a TByteStream and, on reaching its end marker, leaves the device just
 * after it, so ReadHeader goes before ReadPixels and WriteHeader before WritePixels.
 */
#include "pictures/picture_codec.h"

#include <QIODevice>

#include <algorithm>

#include "pictures/byte_stream.h"

namespace tomel {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz()";
static_assert(sizeof(kAlphabet) == 65);

constexpr uint8_t kCommentOpen = '{';
constexpr uint8_t kCommentClose = '}';
constexpr uint8_t kEndOfData = '#';
constexpr uint8_t kEndOfHeader = '~';
constexpr int kStartValue = 29;  // "T"
// Bytes read between two progress reports.
constexpr int kMaxProgressCount = 10000;
constexpr int64_t kMaxNumber = 16777216;
constexpr int kMaxDimension = 262143;  // three base-64 digits

// Pixels one character carries, for k = 1 to 6.
int PixelsPerChar(int k) {
  // A character holds six bits, so k of 4 to 6 leaves room for one index only.
  static constexpr int kPixels[] = {6, 3, 2, 1, 1, 1};
  return kPixels[k - 1];
}

// The device's position as a stream offset, or -1.
int32_t StartOf(QIODevice* stream) {
  const qint64 pos = stream->pos();
  return pos >= 0 && pos <= INT32_MAX ? static_cast<int32_t>(pos) : -1;
}

// Ends a step: writes back what is pending and leaves the device at `position`.
bool Finish(TByteStream& bytes, QIODevice* stream, int32_t position) {
  // Flush's result is kept before Close, which flushes again but ignores the result; the seek then
  // replaces the position Flush left at the window's end.
  const bool flushed = bytes.Flush();
  bytes.Close();
  try {
    return stream->seek(position) && flushed;
  } catch (...) {
    return false;
  }
}

// Walks alphabet characters at comment depth 0. The handler sees each byte
// that counts and its alphabet value (-1 for a mark).
class CommentTracker {
 public:
  // True when `c` counts: the depth is 0 and `c` is not a comment bracket.
  bool Counts(uint8_t c) {
    // Braces nest: after '{{' two '}' are needed before characters count again, and a stray '}'
    // takes the depth below 0.
    if (c == kCommentOpen) {
      ++depth_;
      return false;
    }
    if (c == kCommentClose) {
      --depth_;
      return false;
    }
    return depth_ == 0;
  }

 private:
  int64_t depth_ = 0;
};

bool WriteChar(TByteStream& bytes, int32_t& position, uint8_t c) {
  if (!bytes.WriteByte(position, c)) return false;
  ++position;
  return true;
}

bool WriteDigits(TByteStream& bytes, int32_t& position, int64_t value, int count) {
  TDigitBuffer digits;
  // NumberToDigits appends four digits; `count` chooses how many are written, three for a width or
  // height.
  if (!NumberToDigits(value, digits, 64)) return false;
  for (int i = 0; i < count; ++i) {
    uint8_t c = 0;
    if (!DigitToChar(digits.Values[i], c) || !WriteChar(bytes, position, c)) return false;
  }
  return true;
}

}  // namespace

bool TDigitBuffer::Add(uint8_t value) {
  if (Count < 0 || Count >= kCapacity) return false;
  Values[Count++] = value;
  return true;
}

TColor DefaultColor(int index) {
  static constexpr TColor kDefaults[] = {
      0x000000,  // black
      0x0000FF,  // red
      0x00FFFF,  // yellow
      0x00FF00,  // lime
      0xFF0000,  // blue
      0xC0C0C0,  // silver
      0x808080,  // gray
      0xFFFFFF,  // white
  };
  // Indices 8 and up default to black.
  return index >= 0 && index < 8 ? kDefaults[index] : 0;
}

bool CharToDigit(uint8_t c, int& value) {
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'Z') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'z') {
    value = c - 'a' + 36;
  } else if (c == '(') {
    value = 62;
  } else if (c == ')') {
    value = 63;
  } else {
    return false;
  }
  return true;
}

bool DigitToChar(int value, uint8_t& c) {
  if (value < 0 || value > 63) return false;
  c = static_cast<uint8_t>(kAlphabet[value]);
  return true;
}

bool NumberToDigits(int64_t value, TDigitBuffer& buffer, int base) {
  if (base < 2 || base > 256) return false;
  // Negative values become 0; in base 64, 1000 splits into 40, 15, 0, 0, since 1000 = 40 + 15 *
  // 64.
  value = std::clamp<int64_t>(value, 0, kMaxNumber);
  const int64_t digits[4] = {value % base, (value / base) % base, (value / base / base) % base,
                             value / base / base / base};
  if (buffer.Count < 0 || buffer.Count > TDigitBuffer::kCapacity - 4) return false;
  for (int64_t d : digits) buffer.Add(static_cast<uint8_t>(std::min<int64_t>(d, 255)));
  return true;
}

int64_t DigitsToNumber(const TDigitBuffer& buffer, int base) {
  int64_t number = 0;
  int64_t weight = 1;
  // At most six digits count: base-64 digits 36, 1 give 36 + 1 * 64 = 100.
  const int count = std::clamp(buffer.Count, 0, 6);
  for (int i = 0; i < count; ++i) {
    number += buffer.Values[i] * weight;
    weight *= base;
  }
  return number;
}

bool ReadHeader(QIODevice* stream, int& k, int& width, int& height, TColorTable& table) {
  // Outputs are reset first, so a failure leaves k 6, sizes 0 and an empty table.
  k = 6;
  width = 0;
  height = 0;
  table.Count = 0;
  if (stream == nullptr) return false;
  const int32_t start = StartOf(stream);
  if (start < 0) return false;

  TByteStream bytes;
  bytes.Attach(stream);
  CommentTracker comments;
  TDigitBuffer digits;
  int state = 0;
  int entry = 0;
  for (int32_t position = start;; ++position) {
    uint8_t c = 0;
    if (!bytes.ReadByte(position, c)) {
      bytes.Close();
      return false;
    }
    if (!comments.Counts(c)) continue;
    if (c == kEndOfHeader || c == kEndOfData) {
      // The pixels are read from just after "~": a device that cannot go back
      // there (a pipe that was read ahead) has no picture to give.
      const bool positioned = Finish(bytes, stream, position + 1);
      // A '#' before '~' fails after positioning; success also needs nonzero width and height.
      return positioned && c == kEndOfHeader && k > 0 && width > 0 && height > 0;
    }
    int value = 0;
    if (!CharToDigit(c, value)) continue;
    switch (state) {
      case 0:
        // Alphabet characters before the start value 'T' are ignored.
        if (value == kStartValue) state = 1;
        break;
      case 1:
        if (value < 1 || value > 6) {
          bytes.Close();
          return false;
        }
        k = value;
        // k = 3 gives 8 entries; all start at the defaults so indices the header does not list
        // still have a colour, and with k = 6 those past 7 are black.
        table.Count = 1 << k;
        for (int i = 0; i < table.Count; ++i) {
          table.Colors[i] = DefaultColor(i);
          table.Pixels[i] = ColorToPixel(table.Colors[i]);
        }
        digits.Count = 0;
        state = 2;
        break;
      case 2:
      case 3:
        digits.Add(static_cast<uint8_t>(value));
        if (digits.Count == 3) {
          (state == 2 ? width : height) = static_cast<int>(DigitsToNumber(digits, 64));
          digits.Count = 0;
          ++state;
        }
        break;
      case 4:
        digits.Add(static_cast<uint8_t>(value));
        if (digits.Count == 4) {
          // Only Pixels takes the header colour; Colors keeps the default.
          table.Pixels[entry] = ColorToPixel(static_cast<TColor>(DigitsToNumber(digits, 64)));
          digits.Count = 0;
          // Digits after 2^k entries are ignored up to '~'.
          if (++entry >= table.Count) state = 5;
        }
        break;
      default:
        break;
    }
  }
}

// For k = 2, value 57 = 1 + 2 * 4 + 3 * 16 yields indices 1, 2, 3; each is clamped to 0..maxIndex.
bool DecodeChar(int value, int k, int maxIndex, TDigitBuffer& buffer) {
  int indices[6] = {};
  int count = 0;
  switch (k) {
    case 1:
      for (int bit = 0; bit < 6; ++bit) indices[count++] = (value >> bit) & 1;
      break;
    case 2:
      indices[count++] = value % 4;
      indices[count++] = (value / 4) % 4;
      indices[count++] = value / 16;
      break;
    case 3:
      indices[count++] = value % 8;
      indices[count++] = value / 8;
      break;
    case 4:
    case 5:
    case 6:
      indices[count++] = value;
      break;
    default:
      return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!buffer.Add(static_cast<uint8_t>(std::clamp(indices[i], 0, std::max(maxIndex, 0))))) {
      return false;
    }
  }
  return true;
}

bool ReadPixels(QIODevice* stream, int k, QImage* bitmap, const TColorTable& table,
                const TProgressStep& progress) {
  if (stream == nullptr) return false;
  const int32_t start = StartOf(stream);
  // A device without a usable position yields no pixels and true.
  if (start < 0) return true;
  TByteImage image(bitmap);
  // A table with no entries still reads as entry 0, never outside the table.
  const int maxIndex = std::clamp(table.Count, 1, TColorTable::kCapacity) - 1;
  const qint64 size = stream->size();

  TByteStream bytes;
  bytes.Attach(stream);
  CommentTracker comments;
  int walked = 0;
  for (int32_t position = start;; ++position) {
    uint8_t c = 0;
    if (!bytes.ReadByte(position, c)) break;
    if (++walked >= kMaxProgressCount) {
      walked = 0;
      // With 20000 bytes from position 0, the report at position 9999 says 50.
      if (progress && size > 0) progress(static_cast<int>((position + int64_t{1}) * 100 / size), "Loading");
    }
    if (!comments.Counts(c)) continue;
    // '#' ends the pixels; the device is left just after it.
    if (c == kEndOfData) return Finish(bytes, stream, position + 1);
    int value = 0;
    if (!CharToDigit(c, value)) continue;
    TDigitBuffer group;
    // DecodeChar fails only for k outside 1 to 6, which ends reading.
    if (!DecodeChar(value, k, maxIndex, group)) break;
    for (int i = 0; i < group.Count; ++i) {
      // Once the image is full, indices left in this character and any later data are skipped.
      if (!image.WriteNext(table.Pixels[group.Values[i]])) return Finish(bytes, stream, position + 1);
    }
  }
  // Data ending before '#' still gives true, with the remaining pixels unwritten.
  bytes.Close();
  return true;
}

// Inverse of DecodeChar: the first index goes in the lowest bits.
bool PackGroup(const TDigitBuffer& group, int k, int& value) {
  const uint8_t* v = group.Values;
  switch (k) {
    case 1:
      value = 0;
      for (int i = 0; i < 6; ++i) value += v[i] << i;
      return true;
    case 2:
      value = v[0] + 4 * v[1] + 16 * v[2];
      return true;
    case 3:
      value = v[0] + 8 * v[1];
      return true;
    case 4:
    case 5:
    case 6:
      value = v[0];
      return true;
    default:
      return false;
  }
}

// Quoted style closes a quoted literal, writes '+', optionally a CRLF, and reopens it; lines style
// writes a CRLF; others write nothing.
bool LineBreak(TByteStream& stream, int32_t& position, int lineStyle, bool isLong) {
  switch (lineStyle) {
    case kLineStyleQuoted:
      return WriteChar(stream, position, '\'') && WriteChar(stream, position, '+') &&
             (!isLong || (WriteChar(stream, position, '\r') && WriteChar(stream, position, '\n'))) &&
             WriteChar(stream, position, '\'');
    case kLineStyleLines:
      return WriteChar(stream, position, '\r') && WriteChar(stream, position, '\n');
    default:
      return true;
  }
}

bool WriteHeader(QIODevice* stream, QImage* bitmap, int k, int width, int height,
                 TColorTable& table) {
  if (stream == nullptr || bitmap == nullptr || k < 1 || k > 6) return false;
  if (width < 1 || width > kMaxDimension || height < 1 || height > kMaxDimension) return false;
  int32_t position = StartOf(stream);
  if (position < 0) return false;

  TByteStream bytes;
  bytes.Attach(stream);
  uint8_t depth = 0;
  bool ok = WriteChar(bytes, position, 'T') && DigitToChar(k, depth) &&
            WriteChar(bytes, position, depth) && WriteDigits(bytes, position, width, 3) &&
            WriteDigits(bytes, position, height, 3) && CollectColors(bitmap, table, 1 << k);
  // Colour values are four digits each, red in the low byte as in TColor.
  for (int i = 0; ok && i < table.Count; ++i) ok = WriteDigits(bytes, position, table.Colors[i], 4);
  ok = ok && WriteChar(bytes, position, kEndOfHeader);
  if (!ok) {
    bytes.Close();
    return false;
  }
  // The device stands just after '~', where WritePixels starts.
  return Finish(bytes, stream, position);
}

bool WritePixels(QIODevice* stream, int lineStyle, int k, QImage* bitmap, const TColorTable& table,
                 const TProgressStep& progress) {
  if (stream == nullptr || k < 1 || k > 6) return false;
  int32_t position = StartOf(stream);
  if (position < 0) return false;

  TByteStream bytes;
  bytes.Attach(stream);
  TByteImage image(bitmap);
  const int perChar = PixelsPerChar(k);
  TDigitBuffer group;
  group.Count = perChar;  // starts as zeros
  int n = 0;
  // Characters per line: kQuotedChunk for quoted, kLinesChunk for lines, 0 meaning no breaks.
  const int chunk = lineStyle == kLineStyleQuoted ? kQuotedChunk
                    : lineStyle == kLineStyleLines ? kLinesChunk
                                                   : 0;
  int column = 0;
  int line = 1;

  auto writeGroup = [&]() {
    int value = 0;
    uint8_t c = 0;
    return PackGroup(group, k, value) && DigitToChar(value, c) && WriteChar(bytes, position, c);
  };

  bool ok = LineBreak(bytes, position, lineStyle, false);
  for (int32_t y = 0; ok && y < image.Height(); ++y) {
    if (progress) progress(static_cast<int>((y + int64_t{1}) * 100 / image.Height()), "Saving");
    const TBytePixel* row = image.GetScanLine(y);
    for (int32_t x = 0; ok && x < image.Width(); ++x) {
      // Pixels a row cannot address are written as entry 0, like unknown colours.
      const bool known = row != nullptr && x < TByteImage::kMaxRowPixels;
      const int index = known ? FindColor(table, row[x]) : 0;
      // A colour missing from the table, FindColor's -1, becomes entry 0.
      group.Values[n++] = static_cast<uint8_t>(std::max(index, 0));
      if (n < perChar) continue;
      n = 0;
      ok = writeGroup();
      // line starts at 1 and resets to 0 after reaching 4, so in quoted style the third break and
      // every fourth after it carry a CRLF.
      if (!ok || chunk == 0 || ++column < chunk) continue;
      ++line;
      column = 0;
      ok = LineBreak(bytes, position, lineStyle, lineStyle == kLineStyleQuoted && line >= 4);
      if (line >= 4) line = 0;
    }
  }
  // A partly filled last group is written too; slots past n keep earlier values, which the reader
  // drops once the image is full.
  if (ok && n > 0) ok = writeGroup();
  // '#' closes the pixels, and Finish leaves the device after it.
  ok = ok && WriteChar(bytes, position, kEndOfData);
  if (!ok) {
    bytes.Close();
    return false;
  }
  return Finish(bytes, stream, position);
}

}  // namespace tomel
