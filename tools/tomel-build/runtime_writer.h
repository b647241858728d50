// Writing the runtime a portable book carries, and reading what it says.
// The layout: storage/runtime_trailer.h; the index: app/starter/runtime_index.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/starter/runtime_index.h"

namespace tomel::tools {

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
// it needs. Throws ToolError when a path is one the reader would refuse.
void AppendRuntime(std::string& book, const std::vector<TRuntimeInput>& files, const std::string& qtVersion,
                   const std::string& libcVersion);

// What the runtime of the book file `path` holds; false when it carries none.
// Throws ToolError when it carries a damaged one.
bool ReadRuntimeFacts(const std::string& path, TRuntimeFacts& facts);

}  // namespace tomel::tools
