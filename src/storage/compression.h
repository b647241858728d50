// zlib compression of stored values.
//
// Mode 1 (kBareStream) stores exactly one zlib stream (RFC 1950) as produced by
// deflate at level 1, so a stored value begins with the bytes 78 01. Mode 0
// (kCountedStream) puts the stream's length in four bytes in front of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tomel {

enum CompressionMode : int { kCountedStream = 0, kBareStream = 1 };

// The most bytes one value may inflate to: anything larger is refused as if
// memory had run out, so a hostile stream cannot exhaust the machine.
inline constexpr std::size_t kMaxValueBytes = 0x7FFFFFFF;

// The most bytes that the values of one stream of `storedBytes` bytes may
// inflate to, all values together: 32 times the stored size, at least 128 MiB
// and at most 1 GiB, and never more than a quarter of the machine's physical
// memory. Real books stay far below it (text deflates about 3 to 10 times); a
// stream of zeros deflates about 1000 times, so without a bound per stream a
// few megabytes could ask for many gigabytes.
std::size_t InflateBudget(std::size_t storedBytes);

// What inflating the values of one stream may still deliver. Several threads
// may take from one budget at once.
class TInflateBudget {
 public:
  TInflateBudget() = default;
  // A copy starts from what the original has taken so far.
  TInflateBudget(const TInflateBudget& other) { *this = other; }
  TInflateBudget& operator=(const TInflateBudget& other) {
    taken_.store(other.taken_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    limit_.store(other.limit_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  // Starts over with nothing taken.
  void Reset() { taken_.store(0, std::memory_order_relaxed); }
  void SetLimit(std::size_t limit) { limit_.store(limit, std::memory_order_relaxed); }
  // Takes `bytes`; false once more has been taken in all than the limit.
  bool Take(std::size_t bytes) {
    return taken_.fetch_add(bytes, std::memory_order_relaxed) + bytes <= limit_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<std::size_t> taken_{0};
  std::atomic<std::size_t> limit_{SIZE_MAX};
};

enum class InflateResult {
  kOk,          // `output` is the whole value
  kTooLarge,    // the value is longer than `keep`: `output` holds its first keep + 1 bytes
  kOverBudget,  // the budget ran out first
  kDamaged      // not a zlib stream, or it ends early
};

// Inflates one stored zlib stream into `output`, which is allocated once at
// its final size. When `key` is not empty the stored bytes are scrambled and
// are unscrambled (ShiftBytes add) piece by piece on the way into the
// inflater. Only `keep` bytes are wanted: inflating stops one byte past them.
// Every byte inflated is taken from `budget`. A value larger than a few
// megabytes is inflated twice, once to learn its size, so that memory holds
// it only once. Throws std::bad_alloc when `output` cannot be allocated.
InflateResult InflateValue(std::string_view stored, std::string_view key, std::size_t keep,
                           TInflateBudget& budget, std::string& output);

// Replaces `text` with its compressed form. On failure returns false with an
// empty `text` and errorText "Out of memory". An unknown mode leaves `text`
// empty and still returns true.
bool CompressText(std::string& text, std::string& errorText, int mode);

// Replaces `text` with the bytes its stored stream inflates to. On failure
// returns false with an empty `text` and errorText "Out of memory", except for a
// bad length header in mode 0, which reports "Unknown format".
bool DecompressText(std::string& text, std::string& errorText, int mode);

}  // namespace tomel
