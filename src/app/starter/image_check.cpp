#include "app/starter/image_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/starter/crc32.h"

// The slot. Volatile, so that the compiler reads the sealed values from the
// file's bytes instead of folding in the zeros it was compiled with. Its
// marker is spelt character by character so that this is the one place in
// the program where those bytes stand.
extern "C" {
[[gnu::used]] volatile const tomel::TSealSlot tomel_seal_slot = {
    {'T', 'o', 'm', 'e', 'l', 'S', 'e', 'a', 'l', 'S', 'l', 'o', 't', '0', '1', '\0'}, 0, 0, 0, 0};
}

namespace tomel {
namespace {

constexpr std::size_t kCrcField = offsetof(TSealSlot, crc);

std::uint32_t ReadLittle(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::uint32_t SealCrc(std::string_view image, std::size_t slotOffset) {
  const std::size_t field = slotOffset + kCrcField;
  const unsigned char zeros[4] = {0, 0, 0, 0};
  const auto* data = reinterpret_cast<const unsigned char*>(image.data());
  std::uint32_t crc = Crc32(0, data, field);
  crc = Crc32(crc, zeros, 4);
  return Crc32(crc, data + field + 4, image.size() - field - 4);
}

TSealSlot OwnSeal() {
  TSealSlot slot{};
  for (std::size_t i = 0; i < sizeof(slot.marker); ++i) slot.marker[i] = tomel_seal_slot.marker[i];
  slot.imageLength = tomel_seal_slot.imageLength;
  slot.slotOffset = tomel_seal_slot.slotOffset;
  slot.crc = tomel_seal_slot.crc;
  return slot;
}

bool ImageIntact(std::string_view file, const TSealSlot& seal) {
  const std::size_t length = seal.imageLength;
  const std::size_t slot = seal.slotOffset;
  if (length == 0 || length > kImageLimit || file.size() < length) return false;
  if (slot > length - sizeof(TSealSlot)) return false;
  // No substr here: its range check belongs to the C++ library, which the starter does without.
  if (std::memcmp(file.data() + slot, seal.marker, sizeof(seal.marker)) != 0) return false;
  if (ReadLittle(file, slot + offsetof(TSealSlot, imageLength)) != seal.imageLength ||
      ReadLittle(file, slot + offsetof(TSealSlot, slotOffset)) != seal.slotOffset ||
      ReadLittle(file, slot + kCrcField) != seal.crc) {
    return false;
  }
  if (SealCrc(std::string_view(file.data(), length), slot) != seal.crc) return false;
  const std::size_t end = file.size() < kImageLimit ? file.size() : kImageLimit;
  for (std::size_t i = length; i < end; ++i) {
    if (file[i] != '\0') return false;
  }
  return true;
}

TImageCheck CheckImage(int fd, char* head) {
  std::size_t got = 0;
  while (got < kImageLimit) {
    const ssize_t n = ::pread(fd, head + got, kImageLimit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TImageCheck::Unreadable;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return ImageIntact(std::string_view(head, got), OwnSeal()) ? TImageCheck::Intact : TImageCheck::Altered;
}

}  // namespace tomel
