/*
 * Checks the starter's self-check: its own CRC-32 against zlib's crc32_z, and sealing an image so
 * that ImageIntact can tell an unchanged image from an altered one. Image() builds a 5000-byte
 * image with a blank seal slot at offset 1234. SealImage fills that slot, SlotIn reads it back by
 * finding the marker, and ImageIntact judges files against it. A file holds the image, then zero
 * padding up to kImageLimit, then a book. The cases show that the image and the padding are
 * covered, and the book behind them is not.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/seal.h"
#include "app/starter/crc32.h"
#include "app/starter/image_check.h"
#include "authoring/elf_needs.h"

namespace tomel {
namespace {

// The slot as the sealed file holds it.
TSealSlot SlotIn(const std::string& file) {
  // Zero-initialised, so a file without the marker gives an empty slot, like the never-sealed slot
  // that ImageIntact refuses below.
  TSealSlot slot{};
  const std::size_t at = file.find(kSealMarker);
  if (at != std::string::npos) std::memcpy(&slot, file.data() + at, sizeof slot);
  return slot;
}

std::string Image() {
  std::string image(5000, '\0');
  // Bytes follow i * 7 + 3, so the image is not uniform and each position holds a known value.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  TSealSlot blank{};
  std::memcpy(blank.marker, kSealMarker.data(), kSealMarker.size());
  // Only the marker is set. SealImage has to find it at 1234 and fill in the rest, as the
  // slotOffset check after sealing shows.
  std::memcpy(image.data() + 1234, &blank, sizeof blank);
  return image;
}

// The starter's own CRC-32 gives zlib's value, whole or in parts.
TEST(SelfCheck, TheStartersCrcIsZlibs) {
  std::string noise(300001, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 11);
  const auto* bytes = reinterpret_cast<const unsigned char*>(noise.data());
  const auto zlib = [](const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(0, data, size));
  };
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  // A value fixed apart from zlib, for the nine ASCII digits, so both implementations are pinned
  // to the same known result.
  EXPECT_EQ(Crc32(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, noise.size()}) {
    EXPECT_EQ(Crc32(0, bytes, size), zlib(bytes, size)) << size;
  }
  // Seeding with the CRC of the first 1000 bytes and going on from byte 1000 must equal the CRC of
  // the whole, so the starter can checksum in pieces.
  EXPECT_EQ(Crc32(Crc32(0, bytes, 1000), bytes + 1000, noise.size() - 1000), zlib(bytes, noise.size()));
}

TEST(SelfCheck, SealedImagesAndTheirAlterations) {
  std::string image = Image();
  std::string error;
  ASSERT_TRUE(SealImage(image, error)) << error;
  const TSealSlot seal = SlotIn(image);
  EXPECT_EQ(seal.imageLength, image.size());
  EXPECT_EQ(seal.slotOffset, 1234u);

  // The image is padded with zeros to exactly kImageLimit bytes, so the book begins at a fixed
  // offset behind it.
  std::string book = image + std::string(kImageLimit - image.size(), '\0') + "the book";
  const struct {
    const char* what;
    std::size_t at;  // byte to change; npos for none
    std::string file;
    bool intact;
  } cases[] = {
      {"the bare image", std::string::npos, image, true},
      {"a book behind it", std::string::npos, book, true},
      {"a byte of the book", kImageLimit + 2, book, true},
      {"the first byte", 0, book, false},
      {"a byte of the image", 4000, book, false},
      {"the stored CRC", 1234 + offsetof(TSealSlot, crc), book, false},
      {"a byte of the padding", 6000, book, false},
      {"the last padding byte", kImageLimit - 1, book, false},
  };
  for (auto c : cases) {
    // XOR with 0x40 flips one bit, so the chosen byte always differs from before.
    if (c.at != std::string::npos) c.file[c.at] = static_cast<char>(c.file[c.at] ^ 0x40);
    EXPECT_EQ(ImageIntact(c.file, seal), c.intact) << c.what;
  }
  // One byte short of the sealed length fails, even though every byte present is unchanged.
  EXPECT_FALSE(ImageIntact(image.substr(0, 4999), seal));
  EXPECT_FALSE(ImageIntact(image, TSealSlot{}));  // never sealed
}

TEST(SelfCheck, SealingRefusesWhatCannotBeChecked) {
  std::string error;
  std::string none(100, 'a');
  EXPECT_FALSE(SealImage(none, error));
  std::string twice = Image() + Image();
  EXPECT_FALSE(SealImage(twice, error));
  std::string large = Image() + std::string(kImageLimit, 'x');
  EXPECT_FALSE(SealImage(large, error));
}

#ifdef TOMEL_READER_PATH
// The reader image built with this tree: small enough to carry a book, sealed,
// and starting on any machine: it needs the C library and nothing else.
TEST(SelfCheck, TheBuiltReaderIsSealedFitsAndNeedsOnlyTheCLibrary) {
  std::ifstream in(TOMEL_READER_PATH, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(file.empty());
  EXPECT_LE(file.size(), kImageLimit);
  EXPECT_TRUE(ImageIntact(file, SlotIn(file)));
  authoring::TElfNeeds needs;
  ASSERT_TRUE(authoring::ReadElfNeeds(file, needs));
  EXPECT_EQ(needs.needed, std::vector<std::string>{"libc.so.6"});
}
#endif

}  // namespace
}  // namespace tomel
