// zlib compression of stored values.
//
// Mode 1 (kBareStream) stores exactly one zlib stream (RFC 1950) as produced by
// deflate at level 1, so a stored value begins with the bytes 78 01. Mode 0
// (kCountedStream) puts the stream's length in four bytes in front of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tomel {

enum CompressionMode : int { kCountedStream = 0, kBareStream = 1 };

// The most bytes one value may inflate to: anything larger is refused as if
// memory had run out, so a hostile stream cannot exhaust the machine.
inline constexpr std::size_t kMaxValueBytes = 0x7FFFFFFF;

// The most bytes that the values of one stream of `storedBytes` bytes may
// inflate to, all values together: 32 times the stored size, at least 128 MiB
// and at most 1 GiB. Real books stay far below it (text deflates about 3 to 10
// times); a stream of zeros deflates about 1000 times, so without a bound per
// stream a few megabytes could ask for many gigabytes.
std::size_t InflateBudget(std::size_t storedBytes);

enum class InflateResult { kOk, kDamaged, kTooLarge };

// Inflates one zlib stream into `output`, but never more than about `maxBytes`:
// kTooLarge when the stream holds more (then `output` holds the first maxBytes
// bytes or a few more), kDamaged when it is damaged or ends early.
InflateResult InflateAtMost(std::string_view stream, std::size_t maxBytes, std::string& output);

// Replaces `text` with its compressed form. On failure returns false with an
// empty `text` and errorText "Out of memory". An unknown mode leaves `text`
// empty and still returns true.
bool CompressText(std::string& text, std::string& errorText, int mode);

// Replaces `text` with the bytes its stored stream inflates to. On failure
// returns false with an empty `text` and errorText "Out of memory", except for a
// bad length header in mode 0, which reports "Unknown format".
bool DecompressText(std::string& text, std::string& errorText, int mode);

}  // namespace tomel
