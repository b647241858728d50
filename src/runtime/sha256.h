// SHA-256 (FIPS 180-4), for the digests of a book's runtime. The starter has
// no crypto library to lean on; the tools use Qt's and must agree with this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tomel {

class TSha256 {
 public:
  static constexpr std::size_t kSize = 32;

  TSha256();
  void Add(const void* data, std::size_t size);
  // Ends the digest; the object must not be used after.
  void Finish(unsigned char digest[kSize]);

 private:
  void Block(const unsigned char* block);

  std::uint32_t state_[8];
  std::uint64_t length_ = 0;  // bytes added
  unsigned char buffer_[64];
  std::size_t buffered_ = 0;
};

// The digest as 64 small hexadecimal digits and a terminating zero.
void DigestHex(const unsigned char digest[TSha256::kSize], char hex[2 * TSha256::kSize + 1]);

}  // namespace tomel
