#include "storage/compression.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "storage/encodings.h"
#include "storage/messages.h"
#include "storage/scrambling.h"

namespace tomel {
namespace {

bool Deflate(const std::string& input, std::string& output) {
  z_stream zs{};
  if (deflateInit(&zs, 1) != Z_OK) return false;
  const uLong bound = deflateBound(&zs, static_cast<uLong>(input.size()));
  output.resize(bound);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  zs.avail_in = static_cast<uInt>(input.size());
  zs.next_out = reinterpret_cast<Bytef*>(output.data());
  zs.avail_out = static_cast<uInt>(output.size());
  const int rc = deflate(&zs, Z_FINISH);
  output.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END;
}

}  // namespace

std::size_t InflateBudget(std::size_t storedBytes) {
  constexpr std::size_t kFactor = 32;
  constexpr std::size_t kFloor = std::size_t{128} << 20;
  constexpr std::size_t kCeiling = std::size_t{1} << 30;
  static const std::size_t machineShare = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kCeiling;
    return std::max<std::size_t>(static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize), 1);
  }();
  const std::size_t budget =
      storedBytes > kCeiling / kFactor ? kCeiling : std::clamp(storedBytes * kFactor, kFloor, kCeiling);
  return std::min(budget, machineShare);
}

namespace {

// A value is inflated into a buffer kept by each thread, then copied out at
// its size; past this many bytes it is inflated a second time straight into
// its string instead.
constexpr std::size_t kScratchStart = 64 << 10;
constexpr std::size_t kScratchMost = 8 << 20;
// Scrambled bytes are unscrambled this many at a time (rounded to whole keys).
constexpr std::size_t kInputPiece = 16 << 10;
// zlib counts in unsigned ints: no single step is given more than this.
constexpr std::size_t kMostPerStep = std::size_t{1} << 30;

// One inflater per thread, reset between values rather than made anew.
class Inflater {
 public:
  Inflater() {
    if (inflateInit(&zs_) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&zs_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& Start() {
    inflateReset(&zs_);
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    return zs_;
  }

 private:
  z_stream zs_{};
};

// Hands the stored bytes to the inflater, unscrambled a piece at a time when
// they have a key. Pieces are whole multiples of the key, so each starts at
// the key's first byte.
class Feeder {
 public:
  Feeder(std::string_view stored, std::string_view key, std::string& piece)
      : stored_(stored), key_(key), piece_(piece) {
    if (!key_.empty()) {
      step_ = std::max<std::size_t>(1, kInputPiece / key_.size()) * key_.size();
      if (piece_.size() < step_) piece_.resize(step_);
    }
  }
  void Rewind() { at_ = 0; }
  // Gives the inflater more input once it has used what it had, while any is left.
  void Refill(z_stream& zs) {
    if (zs.avail_in > 0 || at_ >= stored_.size()) return;
    const char* from = stored_.data() + at_;
    std::size_t size = std::min(stored_.size() - at_, kMostPerStep);
    if (!key_.empty()) {
      size = std::min(size, step_);
      ShiftBytesInto(piece_.data(), from, size, key_, kShiftAdd);
      from = piece_.data();
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(from));
    zs.avail_in = static_cast<uInt>(size);
    at_ += size;
  }

 private:
  std::string_view stored_;
  std::string_view key_;
  std::string& piece_;
  std::size_t step_ = 0;
  std::size_t at_ = 0;
};

enum class Step { kMore, kEnd, kDamaged };

// Inflates into [out, out + room): kMore when that is full and the stream
// goes on, kEnd at its end; `got` is what was delivered.
Step Run(z_stream& zs, Feeder& feeder, char* out, std::size_t room, std::size_t& got) {
  got = 0;
  while (got < room) {
    feeder.Refill(zs);
    const std::size_t size = std::min(room - got, kMostPerStep);
    zs.next_out = reinterpret_cast<Bytef*>(out + got);
    zs.avail_out = static_cast<uInt>(size);
    const uInt inputBefore = zs.avail_in;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    got += size - zs.avail_out;
    if (rc == Z_STREAM_END) return Step::kEnd;
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK && rc != Z_BUF_ERROR) return Step::kDamaged;
    // No progress: without input left the stream ends before its end.
    if (zs.avail_out == size && zs.avail_in == inputBefore) return Step::kDamaged;
  }
  return Step::kMore;
}

}  // namespace

InflateResult InflateValue(std::string_view stored, std::string_view key, std::size_t keep,
                           TInflateBudget& budget, std::string& output) {
  output.clear();
  thread_local Inflater inflater;
  thread_local std::string scratch;
  thread_local std::string piece;
  z_stream& zs = inflater.Start();
  Feeder feeder(stored, key, piece);
  // One byte past what is wanted tells a longer value.
  const std::size_t cap = std::min(keep, kMaxValueBytes) + 1;
  const std::size_t firstPass = std::min(cap, kScratchMost);

  Step step = Step::kMore;
  std::size_t used = 0;
  while (step == Step::kMore && used < firstPass) {
    const std::size_t want = std::min(firstPass, std::max(kScratchStart, used * 2));
    if (scratch.size() < want) scratch.resize(want);
    std::size_t got = 0;
    step = Run(zs, feeder, scratch.data() + used, want - used, got);
    used += got;
    if (!budget.Take(got)) return InflateResult::kOverBudget;
  }
  if (step == Step::kDamaged) return InflateResult::kDamaged;
  if (step == Step::kEnd || used >= cap) {
    output.assign(scratch.data(), used);
    return used >= cap ? InflateResult::kTooLarge : InflateResult::kOk;
  }

  // Larger than the scratch buffer: count the rest, then inflate again into
  // a string of the final size.
  std::size_t total = used;
  while (step == Step::kMore && total < cap) {
    std::size_t got = 0;
    step = Run(zs, feeder, scratch.data(), std::min(scratch.size(), cap - total), got);
    total += got;
    if (!budget.Take(got)) return InflateResult::kOverBudget;
  }
  if (step == Step::kDamaged) return InflateResult::kDamaged;
  const std::size_t size = std::min(total, cap);
  output.resize(size);
  z_stream& again = inflater.Start();
  feeder.Rewind();
  std::size_t got = 0;
  if (Run(again, feeder, output.data(), size, got) == Step::kDamaged || got != size) {
    output.clear();
    return InflateResult::kDamaged;
  }
  return total >= cap ? InflateResult::kTooLarge : InflateResult::kOk;
}

bool CompressText(std::string& text, std::string& errorText, int mode) {
  errorText = msg::kOutOfMemory;
  try {
    std::string input;
    input.swap(text);
    if (input.size() > UINT_MAX) return false;
    std::string stream;
    if (!Deflate(input, stream)) return false;
    if (mode == kBareStream) {
      text.swap(stream);
    } else if (mode == kCountedStream) {
      AppendCounted(text, stream);
    }
    return true;
  } catch (...) {
    text.clear();
    return false;
  }
}

bool DecompressText(std::string& text, std::string& errorText, int mode) {
  errorText = msg::kOutOfMemory;
  try {
    std::string stored;
    stored.swap(text);
    std::string_view stream = stored;
    std::string counted;
    if (mode == kCountedStream) {
      errorText = msg::kUnknownFormat;
      std::int64_t position = 1;
      if (!TakeCounted(position, stored, counted)) return false;
      errorText = msg::kOutOfMemory;
      stream = counted;
    }
    TInflateBudget unbounded;
    std::string output;
    if (InflateValue(stream, {}, kMaxValueBytes, unbounded, output) != InflateResult::kOk) return false;
    text.swap(output);
    return true;
  } catch (...) {
    text.clear();
    return false;
  }
}

}  // namespace tomel
