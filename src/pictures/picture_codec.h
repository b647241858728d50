// The text picture format: a picture of at most 64 colours as printable text.
//
//   "T" depth(1 char) width(3 digits) height(3 digits) colours(4 digits each) "~"
//   pixel characters ... "#"
//
// Digits are base 64 in the alphabet 0-9 A-Z a-z ( ), least significant first;
// a colour is red + 256 * green + 65536 * blue. With depth k the table has 2^k
// entries and one character carries the indices of 6, 3 or 2 pixels (k = 1, 2,
// 3) or of one pixel (k = 4 to 6). "{" and "}" enclose comments, which nest;
// every other byte is skipped wherever it stands, so a text may be split into
// quoted pieces or short lines and still be read back.
//
// The readers and writers work on a Qt device from its current position, one
// byte at a time through a TByteStream, and on a Format_BGR888 image through a
// TByteImage. None of them raises; they report failure by result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pictures/byte_image.h"

class QIODevice;

namespace tomel {

class TByteStream;

// Collects the digits of one number, or the palette indices of one character.
struct TDigitBuffer {
  static constexpr int32_t kCapacity = 2048;
  uint8_t Values[kCapacity] = {};
  int32_t Count = 0;

  // False (nothing stored) when the buffer is full.
  bool Add(uint8_t value);
};

// Called now and then while a text or a picture is walked, with the percent
// done and "Loading" or "Saving".
using TProgressStep = std::function<void(int percent, const std::string& message)>;

// Line styles of written text.
enum TLineStyle : int { kLineStyleNone = 0, kLineStyleQuoted = 1, kLineStyleLines = 2 };

inline constexpr int kQuotedChunk = 250;  // pixel characters between "'+'" separators
inline constexpr int kLinesChunk = 68;    // pixel characters per line in style 2

// Alphabet value of `c`; false for any other character.
bool CharToDigit(uint8_t c, int& value);
// Alphabet character of a value 0..63; false otherwise.
bool DigitToChar(int value, uint8_t& c);

// Appends four base-`base` digits of `value` (limited to 16,777,216), least
// significant first. False when the buffer has no room.
bool NumberToDigits(int64_t value, TDigitBuffer& buffer, int base);
// Sum of digit i * base^i over the first min(Count, 6) digits.
int64_t DigitsToNumber(const TDigitBuffer& buffer, int base);

// Reads the header up to and including "~". Fills `table` with 2^k entries:
// the default colours, overwritten by those the text gives. False when the
// text is not a picture, or when the device cannot be put back to just after
// "~" (a sequential device read ahead). After "~" or "#" the device stands just
// after it.
bool ReadHeader(QIODevice* stream, int& k, int& width, int& height, TColorTable& table);

// Reads pixel characters into `bitmap` in reading order until "#", the end of
// the data or a full picture. Pixels that get no index keep their colour. True
// unless there is no device, or the device cannot be put back to just after
// the last character read.
bool ReadPixels(QIODevice* stream, int k, QImage* bitmap, const TColorTable& table,
                const TProgressStep& progress = {});

// Appends the palette indices one character carries, first pixel first;
// indices above maxIndex become maxIndex. False for k outside 1..6.
bool DecodeChar(int value, int k, int maxIndex, TDigitBuffer& buffer);

// One character's value from the palette indices of its group.
bool PackGroup(const TDigitBuffer& group, int k, int& value);

// Writes the separator of `lineStyle` at `position` and advances past it.
bool LineBreak(TByteStream& stream, int32_t& position, int lineStyle, bool isLong);

// Writes the header for depth k, filling `table` with the picture's first 2^k
// colours. False on any failed write, and for sizes that do not fit the three
// digits of the format (0 or above 262,143).
bool WriteHeader(QIODevice* stream, QImage* bitmap, int k, int width, int height,
                 TColorTable& table);

// Writes the pixel characters and "#". Colours missing from `table` are
// written as entry 0.
bool WritePixels(QIODevice* stream, int lineStyle, int k, QImage* bitmap, const TColorTable& table,
                 const TProgressStep& progress = {});

// Default colour of table entry `index` before a header gives its own.
TColor DefaultColor(int index);

}  // namespace tomel
