// CRC-32 as zlib computes it (the polynomial of zip and PNG, reflected), from
// a table of 256 words made at compile time: slower than zlib's own, which
// carries eight such tables, and 12 KB smaller in the starter. Continue with
// the value returned; start from 0.
// Plain C++, for the starter and the sealing step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tomel {

namespace crc32_detail {
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
inline constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
}  // namespace crc32_detail

inline std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = crc32_detail::kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace tomel
