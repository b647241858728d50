// Loading the reader the starter carries: inflated from the image into an
// anonymous memory file and opened from there with the dynamic loader, so
// that nothing is written to disk and /proc/self/exe stays the book.
// Plain C++ on the C library and zlib, for the starter.
#pragma once

#include <cstddef>

#include "runtime/runtime_index.h"

namespace tomel {

// Inflates `packed` (a zlib stream of the reader's shared object, filtered as
// call_targets.h says) and undoes the filter, into a
// sealed anonymous memory file. Returns its descriptor, or -1 when no such
// file can be made or the bytes do not inflate (then `damaged` is set: the
// image is not as built).
int InflateReader(const unsigned char* packed, std::size_t size, bool& damaged);

// Opens the reader in memory file `fd` with the dynamic loader. Null with the
// loader's message in `error` when it cannot be loaded (Qt 6 is missing, or
// too old).
void* OpenReader(int fd, char* error, std::size_t size);

// Loads the libraries of a runtime unpacked in `folder`, in the index's order,
// so that the reader's and Qt's plugins' needs are met by them. False with the
// loader's message in `error`.
bool PreloadRuntime(const char* folder, const TRuntimeIndex& index, char* error, std::size_t size);

}  // namespace tomel
