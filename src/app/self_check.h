// The reader's check of its own program file.
//
// A build step seals the linked reader: it finds the seal slot in the file
// and stores there the image's length, the slot's own offset and the CRC-32
// (zlib's) of the whole image taken with the CRC field as zeros. At start the
// reader reads its file up to byte 414000, where a book would begin, and finds
// it intact when the slot matches, the CRC agrees and every byte after the
// image up to 414000 (or to the end of a shorter file) is zero. The book after
// byte 414000 is never looked at.
//
// The check catches damage (a bad copy, a broken download, a disk error), not
// deliberate change: the seal is no secret, and whoever alters the image can
// seal it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tomel {

// Shown when the check fails; translated like every message.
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

// The reader's own slot, as sealed into its file.
TSealSlot OwnSeal();

// Whether `file` (at least the first 414000 bytes of a program file, or all of
// a shorter one) is the image that `seal` describes, followed by zeros.
bool ImageIntact(std::string_view file, const TSealSlot& seal);

// CRC-32 of an image whose slot stands at `slotOffset`, the CRC field taken as zeros.
std::uint32_t SealCrc(std::string_view image, std::size_t slotOffset);

// Seals an image in place: false with `error` set when the slot is missing or
// found more than once, or the image is too long to take a book. Only the
// build's sealing step links this (seal.cpp).
bool SealImage(std::string& image, std::string& error);

enum class TImageState {
  Intact,
  Altered,
  // The file could not be opened or read: a program the user may run but not
  // read. That says nothing about its content.
  Unreadable,
};

// Reads up to 414000 bytes of the file at `path` and checks them against
// `seal`. Out of memory throws std::bad_alloc.
TImageState ImageStateOf(const std::string& path, const TSealSlot& seal);

// The state of the running program's own file (/proc/self/exe).
TImageState OwnImageState();

}  // namespace tomel
