/*
 * Converts numbers, flags and counted texts to and from stored bytes. Each multi-byte value is
 * shifted out one byte at a time, low byte first, and read back by folding the bytes in from the
 * last to the first, so results do not depend on the machine's byte order. TakeCounted reads what
 * AppendCounted writes, and uses BytesToCardinal for the length.
 */
#include "storage/encodings.h"

#include <bit>
#include <algorithm>

namespace tomel {
namespace {

// The cast to an unsigned byte keeps a char with its high bit set from widening to a negative int:
// byte 0xFF adds 255 to a shifted value, not -1.
std::uint8_t ByteAt(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

}  // namespace

bool WordToBytes(std::int32_t value, bool isSigned, std::string& out) {
  const bool inRange = isSigned ? (value >= -32768 && value <= 32767) : (value >= 0 && value <= 65535);
  if (!inRange) return false;
  // Once the range is checked, masking stores a negative value as its two's complement: -1 becomes
  // 0xFFFF, which is stored as bytes FF FF.
  out = WordToBytes(static_cast<std::uint16_t>(value & 0xFFFF));
  return true;
}

std::string WordToBytes(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::int32_t BytesToWord(std::string_view bytes, bool isSigned) {
  if (bytes.size() < 2) return 0;
  const std::uint16_t word = static_cast<std::uint16_t>(ByteAt(bytes, 0) | (ByteAt(bytes, 1) << 8));
  // The int16 cast reads those bytes back: FF FF gives -1 when signed and 65535 when unsigned.
  return isSigned ? static_cast<std::int16_t>(word) : word;
}

std::string CardinalToBytes(std::uint32_t value) {
  std::string out(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::int32_t BytesToCardinal(std::string_view bytes) {
  if (bytes.size() < 4) return 0;
  std::uint32_t value = 0;
  // Bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) value = (value << 8) | ByteAt(bytes, static_cast<std::size_t>(i));
  // Lengths above 0x7FFFFFFF come out negative here, and TakeCounted rejects them.
  return static_cast<std::int32_t>(value);
}

std::string DoubleToBytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

double BytesToDouble(std::string_view bytes) {
  if (bytes.size() < 8) return 0.0;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | ByteAt(bytes, static_cast<std::size_t>(i));
  return std::bit_cast<double>(bits);
}

std::string BoolToText(bool flag) { return flag ? "1" : "0"; }

bool TextToBool(std::string_view text) { return text == "1"; }

bool AppendCounted(std::string& destination, std::string_view text) {
  destination.append(CardinalToBytes(static_cast<std::uint32_t>(text.size())));
  destination.append(text);
  return true;
}

bool TakeCounted(std::int64_t& position, std::string_view source, std::string& text) {
  text.clear();
  const std::int64_t size = static_cast<std::int64_t>(source.size());
  if (position < 1) return false;
  const std::int64_t start = position - 1;  // 0-based
  const std::int32_t length =
      start + 4 <= size ? BytesToCardinal(source.substr(static_cast<std::size_t>(start), 4)) : 0;
  if (length < 0) return false;
  const std::int64_t from = start + 4;
  if (from < size) {
    text.assign(source.substr(static_cast<std::size_t>(from),
                              static_cast<std::size_t>(std::min<std::int64_t>(length, size - from))));
  }
  // Position moves past the whole record even when the text was cut short: a length of 3 at
  // position 1 in a 6-byte source gives 2 bytes of text, position 8 and false.
  position += 4 + static_cast<std::int64_t>(length);
  return static_cast<std::int64_t>(text.size()) == length;
}

}  // namespace tomel
