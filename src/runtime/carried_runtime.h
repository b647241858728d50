// Reading the runtime a portable book carries from the open book file: the
// trailer at its end (runtime_trailer.h), then the index it points to, checked
// against the trailer's digest (runtime_index.h). The starter reads it to
// unpack the runtime; the tools and the builder to tell what a book carries.
// Plain C++ on the C library and zlib, for the starter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime_index.h"
#include "runtime/runtime_problem.h"
#include "runtime/runtime_trailer.h"

namespace tomel {

// A book's runtime, read and checked from the open book file.
struct TCarriedRuntime {
  int bookFd = -1;  // not owned
  TRuntimeTrailer trailer;
  char* indexText = nullptr;  // owned (malloc); the inflated index
  std::size_t indexSize = 0;
  TRuntimeIndex* index = nullptr;  // owned (malloc)
};

// Reads `size` bytes at `offset` of `fd` whole; false on an error or an early end.
bool ReadFileAt(int fd, void* to, std::size_t size, std::uint64_t offset);

// The size of the open regular file `fd` (0 for anything else) and, when it
// carries a runtime, the trailer at its end; false when it carries none.
bool ReadRuntimeTrailer(int fd, std::uint64_t& fileSize, TRuntimeTrailer& trailer);

// Reads the trailer, the index and its digest from the book file `fd`. False
// when the book carries no runtime; false with `problem.text` set (a whole
// sentence: "The Qt runtime this book carries is damaged (...).") when it
// carries a damaged one. Release the runtime afterwards, whatever the result.
bool ReadCarriedRuntime(int fd, TCarriedRuntime& runtime, TRuntimeProblem& problem);
void ReleaseCarriedRuntime(TCarriedRuntime& runtime);

}  // namespace tomel
