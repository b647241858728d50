// Writing the runtime a portable book carries, and reading what a book's
// runtime says. The format: runtime/runtime_trailer.h (the layout and the
// trailer) and runtime/runtime_index.h (the index), which the starter reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/result.h"
#include "runtime/runtime_index.h"

namespace tomel::authoring {

struct TRuntimeInput {
  TRuntimeKind kind = TRuntimeKind::Library;
  std::string path;   // inside the runtime's folder: lib/..., plugins/..., licenses/...
  std::string bytes;
  bool executable = false;
};

struct TRuntimeFacts {
  std::string qtVersion;
  std::string libcVersion;
  std::size_t files = 0;
  std::uint64_t packedBytes = 0;    // the runtime's share of the book file
  std::uint64_t unpackedBytes = 0;  // its files once unpacked
  std::string digest;               // names its cache folder
};

// Appends the runtime (files, index, trailer) to a book's bytes, which end
// with its record stream. Libraries go in the order given: each after those
// it needs. Fails, leaving `book` as it was, when a path is one the reader
// would refuse or the index would be.
TResult AppendRuntime(std::string& book, const std::vector<TRuntimeInput>& files, const std::string& qtVersion,
                      const std::string& libcVersion);

// What the runtime of the book file `path` holds: `carried` tells whether it
// carries one. Fails, naming the file, when it carries a damaged one.
TResult ReadRuntimeFacts(const std::string& path, bool& carried, TRuntimeFacts& facts);

// The runtime a book file's bytes carry, as it stands behind the record
// stream: files, index and trailer. Empty when the book carries none (or a
// trailer that does not hold together).
std::string CarriedRuntime(const std::string& bookBytes);

// Appends a runtime to a book's bytes, which end with the record stream:
// `runtime` as CarriedRuntime gives it, its trailer moved to where the
// runtime now begins (an unchanged book so keeps its bytes), or, when empty,
// this machine's Qt runtime, gathered once per run and left in `runtime`.
TResult AttachRuntime(std::string& bookBytes, std::string& runtime);

}  // namespace tomel::authoring
