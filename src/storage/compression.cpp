#include "storage/compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "storage/encodings.h"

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

// Inflates one zlib stream into `output`, 4096 bytes at a time, until the
// inflater delivers nothing more; a stream that ends early or is damaged fails.
// The output is gathered in a buffer kept between calls, so the result string is
// allocated once at its final size.
bool Inflate(std::string_view input, std::string& output) {
  thread_local std::string buffer;
  constexpr std::size_t kKeptBuffer = 16 << 20;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  zs.avail_in = static_cast<uInt>(input.size());
  if (buffer.size() < kInflatePiece) buffer.resize(64 * 1024);
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    if (buffer.size() - used < kInflatePiece) {
      if (buffer.size() >= kMaxValueBytes) {
        ok = false;
        break;
      }
      buffer.resize(std::min<std::size_t>(kMaxValueBytes, buffer.size() * 2));
    }
    const std::size_t room = std::min<std::size_t>(kInflatePiece, buffer.size() - used);
    zs.next_out = reinterpret_cast<Bytef*>(buffer.data() + used);
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = room - zs.avail_out;
    used += got;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK || got == 0) {  // damaged, or the input ended before the stream did
      ok = false;
      break;
    }
  }
  inflateEnd(&zs);
  if (ok) output.assign(buffer.data(), used);
  if (buffer.size() > kKeptBuffer) {
    buffer.clear();
    buffer.shrink_to_fit();
  }
  return ok;
}

}  // namespace

bool CompressText(std::string& text, std::string& errorText, int mode) {
  errorText = "Out of memory";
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
  errorText = "Out of memory";
  try {
    std::string stored;
    stored.swap(text);
    std::string_view stream = stored;
    std::string counted;
    if (mode == kCountedStream) {
      errorText = "Unknown format";
      std::int64_t position = 1;
      if (!TakeCounted(position, stored, counted)) return false;
      errorText = "Out of memory";
      stream = counted;
    }
    if (stream.size() > UINT_MAX) return false;
    std::string output;
    if (!Inflate(stream, output)) return false;
    text.swap(output);
    return true;
  } catch (...) {
    text.clear();
    return false;
  }
}

}  // namespace tomel
