// The reader's check of its own program file.
//
// A build step seals the linked reader: it finds the seal slot in the file
// and stores there the image's length, the slot's own offset and the CRC-32
// (zlib's) of the whole image taken with the CRC field as zeros. The image is
// the starter together with the reader it carries, so the check covers both.
// At start the starter reads its file up to byte 414000, where a book would
// begin, and finds it intact when the slot matches, the CRC agrees and every
// byte after the image up to 414000 (or to the end of a shorter file) is zero.
// The book after byte 414000, and a runtime behind it, are never looked at.
//
// This code runs in the starter, before any C++ runtime library is loaded: it
// uses the C library and zlib only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tomel {

// Where the image is that the self-check is to judge: 414000 bytes in, books begin.
inline constexpr std::size_t kImageLimit = 414000;

// Shown when the check finds the file altered; translated like every message.
inline constexpr std::string_view kImageAltered = "This program file has been altered";

struct TSealSlot {
  char marker[16];           // kSealMarker, found by the sealing step
  std::uint32_t imageLength; // bytes of the sealed image
  std::uint32_t slotOffset;  // where this slot stands in the file
  std::uint32_t crc;         // CRC-32 of the image with this field as zeros
  std::uint32_t reserved;
};
static_assert(sizeof(TSealSlot) == 32);

inline constexpr std::string_view kSealMarker{"TomelSealSlot01", 16};

// What the check found. The values cross from the starter to the reader.
enum class TImageCheck : int {
  Intact = 0,
  Altered = 1,     // the image is not the one that was sealed
  Unreadable = 2,  // the program file could not be read: nothing is known of it
};

// The reader's own slot, as sealed into its file.
TSealSlot OwnSeal();

// Whether `file` (at least the first 414000 bytes of a program file, or all of
// a shorter one) is the image that `seal` describes, followed by zeros.
bool ImageIntact(std::string_view file, const TSealSlot& seal);

// CRC-32 of an image whose slot stands at `slotOffset`, the CRC field taken as zeros.
std::uint32_t SealCrc(std::string_view image, std::size_t slotOffset);

// Reads the first 414000 bytes of the open program file `fd` into `head`
// (kImageLimit bytes) and checks them against the own seal.
TImageCheck CheckImage(int fd, char* head);

}  // namespace tomel
