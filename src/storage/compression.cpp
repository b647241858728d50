#include "storage/compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "storage/encodings.h"
#include "storage/messages.h"

namespace tomel {
namespace {

constexpr std::size_t kInflatePiece = 4096;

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
  if (storedBytes > kCeiling / kFactor) return kCeiling;
  return std::clamp(storedBytes * kFactor, kFloor, kCeiling);
}

// Inflates 4096 bytes at a time until the inflater delivers nothing more. The
// output is gathered in a buffer kept between calls, so the result string is
// allocated once at its final size.
InflateResult InflateAtMost(std::string_view input, std::size_t maxBytes, std::string& output) {
  output.clear();
  if (input.size() > UINT_MAX) return InflateResult::kTooLarge;
  thread_local std::string buffer;
  constexpr std::size_t kKeptBuffer = 16 << 20;
  // One byte past the limit is enough to tell a stream that holds more.
  const std::size_t cap = std::min(maxBytes, kMaxValueBytes) + 1;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return InflateResult::kDamaged;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  zs.avail_in = static_cast<uInt>(input.size());
  if (buffer.size() < kInflatePiece) buffer.resize(64 * 1024);
  std::size_t used = 0;
  InflateResult result = InflateResult::kOk;
  for (;;) {
    if (buffer.size() - used < kInflatePiece && buffer.size() < cap) {
      buffer.resize(std::min(cap, buffer.size() * 2));
    }
    const std::size_t room = std::min<std::size_t>(kInflatePiece, buffer.size() - used);
    zs.next_out = reinterpret_cast<Bytef*>(buffer.data() + used);
    zs.avail_out = static_cast<uInt>(room);
    const int rc = room == 0 ? Z_BUF_ERROR : inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = room - zs.avail_out;
    used += got;
    if (used >= cap) {
      result = InflateResult::kTooLarge;
      break;
    }
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK || got == 0) {  // damaged, or the input ended before the stream did
      result = InflateResult::kDamaged;
      break;
    }
  }
  inflateEnd(&zs);
  if (result != InflateResult::kDamaged) output.assign(buffer.data(), used);
  if (buffer.size() > kKeptBuffer) {
    buffer.clear();
    buffer.shrink_to_fit();
  }
  return result;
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
    if (stream.size() > UINT_MAX) return false;
    std::string output;
    if (InflateAtMost(stream, kMaxValueBytes, output) != InflateResult::kOk) return false;
    text.swap(output);
    return true;
  } catch (...) {
    text.clear();
    return false;
  }
}

}  // namespace tomel
