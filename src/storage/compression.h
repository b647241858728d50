// zlib compression of stored values.
//
// Mode 1 (kBareStream) stores exactly one zlib stream (RFC 1950) as produced by
// deflate at level 1, so a stored value begins with the bytes 78 01. Mode 0
// (kCountedStream) puts the stream's length in four bytes in front of it.
#pragma once

#include <cstddef>
#include <string>

namespace tomel {

enum CompressionMode : int { kCountedStream = 0, kBareStream = 1 };

// The most bytes one value may inflate to: anything larger is refused as if
// memory had run out, so a hostile stream cannot exhaust the machine.
inline constexpr std::size_t kMaxValueBytes = 0x7FFFFFFF;

// Replaces `text` with its compressed form. On failure returns false with an
// empty `text` and errorText "Out of memory". An unknown mode leaves `text`
// empty and still returns true.
bool CompressText(std::string& text, std::string& errorText, int mode);

// Replaces `text` with the bytes its stored stream inflates to. On failure
// returns false with an empty `text` and errorText "Out of memory", except for a
// bad length header in mode 0, which reports "Unknown format".
bool DecompressText(std::string& text, std::string& errorText, int mode);

}  // namespace tomel
