// Key-cycled byte shifts, the sealed text envelope and the password digest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tomel {

// How ShiftBytes combines a text byte d with a key byte k (stored modulo 256):
enum ShiftMode : int {
  kShiftAdd = 0,             // d + k, less 256 above 255
  kShiftSubtract = 1,        // d - k, plus 256 below 0
  kShiftAddPrintable = 2,    // d + k, less 242 above 255
  kShiftSubtractPrintable = 3 // d - k, plus 242 below 14
};

// Combines byte i of the text (counted from 0) with key byte i mod key length.
// Subtract undoes add and the other way round; mode 3 undoes mode 2 for texts
// whose bytes are all 14 or more. Any other mode, or an empty key, leaves the
// text unchanged.
std::string ShiftBytes(std::string_view text, std::string_view key, int mode);
// The same, changing `text` in place.
void ShiftBytesInPlace(std::string& text, std::string_view key, int mode);
// The same from `size` bytes at `in` into `out`, which is either `in` itself
// or does not overlap it: copying and shifting in one pass.
void ShiftBytesInto(char* out, const char* in, std::size_t size, std::string_view key, int mode);

// A random key of 10 to 50 characters drawn from the first 50 characters of the
// envelope alphabet.
std::string MakeMessageKey();

// The text envelope: a fresh message key enciphered with the master key, then the
// text enciphered with the message key. Variant 0 shifts with modes 2/3 and
// doubles every "'" of the sealed form; variant 1 uses modes 0/1. An empty text
// gives an empty result.
std::string SealText(std::string_view text, int variant);
std::string OpenText(std::string_view sealed, int variant);

// Sum over the first 256 characters of i^4 * byte, i counted from 1, in doubles.
// Every term and partial sum is a whole number below 2^48, so it is exact.
double PasswordDigest(std::string_view password);

}  // namespace tomel
