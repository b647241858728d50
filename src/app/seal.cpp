// The sealing step, used by the build on the linked reader; not part of the reader.
#include "app/seal.h"

#include <zlib.h>

#include <cstddef>

#include "app/starter/call_targets.h"
#include "app/starter/image_check.h"

namespace tomel {
namespace {

// Writes `value` least significant byte first over the four bytes starting at `at`, which must
// already lie inside `bytes`.
void WriteLittle(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool SealImage(std::string& image, std::string& error) {
  const std::size_t first = image.find(kSealMarker);
  if (first == std::string::npos) {
    error = "no seal slot in the program";
    return false;
  }
  // Searching again past the first hit rejects an image where the marker appears twice, since then
  // the slot the reader finds could differ from the one sealed here.
  if (image.find(kSealMarker, first + 1) != std::string::npos) {
    error = "the seal slot's marker occurs more than once";
    return false;
  }
  // Keeps the whole 32-byte slot inside the image, so the three four-byte writes below stay in
  // range.
  if (image.size() > kImageLimit || first + sizeof(TSealSlot) > image.size()) {
    error = "the program is " + std::to_string(image.size()) + " bytes; a reader may have at most " +
            std::to_string(kImageLimit);
    return false;
  }
  WriteLittle(image, first + offsetof(TSealSlot, imageLength), static_cast<std::uint32_t>(image.size()));
  WriteLittle(image, first + offsetof(TSealSlot, slotOffset), static_cast<std::uint32_t>(first));
  WriteLittle(image, first + offsetof(TSealSlot, crc), 0);
  // Length and offset are written first, so the CRC covers them; SealCrc counts the CRC field
  // itself as zeros.
  WriteLittle(image, first + offsetof(TSealSlot, crc), SealCrc(image, first));
  return true;
}

std::string FilterReader(std::string reader) {
  FilterCallTargets(reinterpret_cast<unsigned char*>(reader.data()), reader.size(), true);
  return reader;
}

bool PackReader(const std::string& reader, std::string& packed) {
  const std::string filtered = FilterReader(reader);
  // compressBound gives zlib's worst-case output size; compress2 replaces `size` with the bytes it
  // actually wrote, which trims `packed`.
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  packed.assign(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(filtered.data()),
                static_cast<uLong>(filtered.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(size);
  return true;
}

}  // namespace tomel
