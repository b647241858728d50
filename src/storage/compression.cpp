#include "storage/compression.h"

#include <zlib.h>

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

// Inflates one zlib stream. Output arrives in 4096-byte pieces until the
// inflater delivers nothing more; a stream that ends early or is damaged fails.
bool Inflate(std::string_view input, std::string& output) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  zs.avail_in = static_cast<uInt>(input.size());
  output.clear();
  char piece[kInflatePiece];
  int rc = Z_OK;
  bool ok = true;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(piece);
    zs.avail_out = sizeof piece;
    rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = sizeof piece - zs.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END) {
      ok = false;
      break;
    }
    if (got == 0 && rc != Z_STREAM_END) {  // no progress: input ended before the stream did
      ok = false;
      break;
    }
    if (output.size() + got > kMaxValueBytes) {
      ok = false;
      break;
    }
    output.append(piece, got);
  }
  inflateEnd(&zs);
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
