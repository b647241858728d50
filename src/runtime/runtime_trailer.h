// The runtime a portable book carries, and the trailer that finds it.
//
// A portable book is a book followed by the libraries its reader needs:
//   0 .. 413999            the reader program and zeros
//   414000 .. R-1          the record stream, ending in "*END*"
//   R .. I-1               the runtime's files, each one zlib stream
//   I .. F-73              the runtime's index, one zlib stream (runtime_index.h)
//   F-72 .. F-1            this trailer (F is the file's size)
// A reader reads the record stream and stops at "*END*", so a book with a
// runtime reads like one without; the loader reads only up to R.
//
// Trailer, 72 bytes, numbers little-endian:
//   16  "Tomel runtime 1\n"
//    8  R: where the runtime begins (the end of the record stream)
//    8  I: where the index begins
//    4  the index's bytes as stored (compressed)
//    4  the index's bytes once inflated
//   32  SHA-256 of the inflated index: the runtime's digest, which names its cache
//
// A trailer is a stranger's record like any other: ParseRuntimeTrailer accepts
// it only when every offset lies inside the file in the order above and the
// index stays within its cap. Plain C++ on bytes, so that the starter can use
// it before any C++ library is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tomel {

inline constexpr std::size_t kRuntimeTrailerSize = 72;
inline constexpr char kRuntimeMagic[17] = "Tomel runtime 1\n";
inline constexpr std::uint32_t kMaxRuntimeIndexBytes = 1u << 20;
// Where books begin; kept here too so that the starter needs nothing else.
inline constexpr std::uint64_t kRuntimeBookOffset = 414000;

struct TRuntimeTrailer {
  std::uint64_t runtimeOffset = 0;
  std::uint64_t indexOffset = 0;
  std::uint32_t indexPacked = 0;
  std::uint32_t indexSize = 0;
  unsigned char digest[32] = {};
};

namespace runtime_detail {
inline std::uint64_t ReadLittle(const unsigned char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}
inline void WriteLittle(unsigned char* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
}  // namespace runtime_detail

// Reads the last kRuntimeTrailerSize bytes of a file of `fileSize` bytes.
// False when they are no trailer, or one that points outside the file.
inline bool ParseRuntimeTrailer(const unsigned char* bytes, std::uint64_t fileSize, TRuntimeTrailer& trailer) {
  using runtime_detail::ReadLittle;
  if (fileSize < kRuntimeBookOffset + kRuntimeTrailerSize) return false;
  if (std::memcmp(bytes, kRuntimeMagic, 16) != 0) return false;
  TRuntimeTrailer t;
  t.runtimeOffset = ReadLittle(bytes + 16, 8);
  t.indexOffset = ReadLittle(bytes + 24, 8);
  t.indexPacked = static_cast<std::uint32_t>(ReadLittle(bytes + 32, 4));
  t.indexSize = static_cast<std::uint32_t>(ReadLittle(bytes + 36, 4));
  std::memcpy(t.digest, bytes + 40, sizeof t.digest);
  const std::uint64_t end = fileSize - kRuntimeTrailerSize;
  if (t.runtimeOffset <= kRuntimeBookOffset || t.runtimeOffset > t.indexOffset || t.indexOffset > end) return false;
  if (t.indexPacked == 0 || t.indexPacked != end - t.indexOffset) return false;
  if (t.indexSize == 0 || t.indexSize > kMaxRuntimeIndexBytes || t.indexPacked > kMaxRuntimeIndexBytes) return false;
  trailer = t;
  return true;
}

inline void WriteRuntimeTrailer(const TRuntimeTrailer& trailer, unsigned char bytes[kRuntimeTrailerSize]) {
  using runtime_detail::WriteLittle;
  std::memcpy(bytes, kRuntimeMagic, 16);
  WriteLittle(bytes + 16, trailer.runtimeOffset, 8);
  WriteLittle(bytes + 24, trailer.indexOffset, 8);
  WriteLittle(bytes + 32, trailer.indexPacked, 4);
  WriteLittle(bytes + 36, trailer.indexSize, 4);
  std::memcpy(bytes + 40, trailer.digest, sizeof trailer.digest);
}

}  // namespace tomel
