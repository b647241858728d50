// Numbers, flags and counted texts as stored bytes. All multi-byte forms are
// little-endian; conversions from bytes never fail (too few bytes give 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tomel {

// Two bytes, low byte first. Unsigned accepts 0..65535, signed -32768..32767; a
// value outside the form's range produces nothing and leaves `out` unchanged.
bool WordToBytes(std::int32_t value, bool isSigned, std::string& out);
std::string WordToBytes(std::uint16_t value);
// The first two bytes as an unsigned or signed 16-bit number; 0 with fewer bytes.
std::int32_t BytesToWord(std::string_view bytes, bool isSigned = false);

// Four bytes of a 32-bit two's-complement integer, low byte first.
std::string CardinalToBytes(std::uint32_t value);
// The first four bytes as a 32-bit integer; 0 with fewer bytes. Callers that need
// a sign (lengths) use the signed reading.
std::int32_t BytesToCardinal(std::string_view bytes);

// The eight bytes of an IEEE 754 double, low byte first, and back (0.0 with fewer bytes).
std::string DoubleToBytes(double value);
double BytesToDouble(std::string_view bytes);

// "1" for true, "0" for false; true exactly when the text is "1".
std::string BoolToText(bool flag);
bool TextToBool(std::string_view text);

// Appends the text's length as four bytes, then the text.
bool AppendCounted(std::string& destination, std::string_view text);

// Reads a counted text at 1-based byte `position` of `source`: the length is the
// four bytes there (0 when fewer remain). A negative length fails. Otherwise
// `text` becomes the bytes that follow (fewer when the source ends), `position`
// advances by 4 + length, and the result is true only when all bytes were there.
bool TakeCounted(std::int64_t& position, std::string_view source, std::string& text);

}  // namespace tomel
