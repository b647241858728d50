// zlib's crc32(), which inflate calls only for gzip streams (never here): our
// small one stands in for it, so that the starter does not carry zlib's
// tables (crc32.o, 13 KB). Linked into the starter program only, ahead of
// libz.a; a second crc32 would stop the link.
#include <zlib.h>

#include "app/starter/crc32.h"

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 0;
  return tomel::Crc32(static_cast<std::uint32_t>(crc), buf, len);
}
