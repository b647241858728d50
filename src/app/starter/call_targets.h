// The x86 call and jump filter the reader's shared object goes through before
// it is deflated. A relative call (E8) or jump (E9) names its target as a
// distance from itself, so calls to one function differ everywhere; made
// absolute, they repeat, and deflate finds them: the image carries the reader
// in about a tenth fewer bytes. Every E8 or E9 byte takes the four bytes after
// it, which are skipped; the opcodes are left as they are, so decoding makes
// the same choices on the filtered bytes and gives the original exactly,
// whatever the bytes (data too) are.
// Plain C++, for the starter and the sealing step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tomel {

// `encode`: distances to targets (sealing); else targets to distances (starting).
inline void FilterCallTargets(unsigned char* bytes, std::size_t size, bool encode) {
  for (std::size_t i = 0; i + 5 <= size;) {
    if (bytes[i] != 0xE8 && bytes[i] != 0xE9) {
      ++i;
      continue;
    }
    unsigned char* field = bytes + i + 1;
    std::uint32_t value = static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
                          static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
    const auto next = static_cast<std::uint32_t>(i + 5);  // the distance counts from the next instruction
    value = encode ? value + next : value - next;
    for (int k = 0; k < 4; ++k) field[k] = static_cast<unsigned char>(value >> (8 * k));
    i += 5;
  }
}

}  // namespace tomel
