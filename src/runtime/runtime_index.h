// The index of the runtime a portable book carries (the trailer that finds it:
// runtime_trailer.h). Inflated, it is text, one record a line:
//   tomel-runtime 1
//   qt 6.4.2                      the Qt version the files are
//   libc 2.36                     the oldest C library they run on
//   file KIND OFFSET PACKED SIZE MODE SHA256 PATH
// KIND is "lib" (a library loaded before the reader, in the order listed:
// each after those it needs), "plugin" (found by Qt) or "doc" (licence texts).
// OFFSET and PACKED place the file's zlib stream in the book, counted from the
// runtime's start; SIZE and SHA256 are the inflated file's; MODE is 644 or
// 755; PATH is relative to the runtime's folder and begins with "lib/",
// "plugins/" or "licenses/" by KIND. Other lines are passed over.
//
// The index comes from a stranger. ParseRuntimeIndex accepts it only when
// every path stays inside the runtime's folder (plain names of letters, digits
// and "._+-", no component starting with a dot), every file lies inside the
// runtime's data, and the counts and sizes stay within the caps below.
// Plain C++ without the C++ library, for the starter; the tools write the
// index with the same code that formats its lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime_problem.h"

namespace tomel {

inline constexpr std::size_t kMaxRuntimeFiles = 512;
inline constexpr std::uint64_t kMaxRuntimeFileBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxRuntimeBytes = 1ull << 30;
inline constexpr std::size_t kMaxRuntimePath = 200;

enum class TRuntimeKind { Library, Plugin, Document };

struct TRuntimeFile {
  TRuntimeKind kind = TRuntimeKind::Library;
  std::uint64_t offset = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  unsigned mode = 0644;
  unsigned char sha256[32] = {};
  char path[kMaxRuntimePath + 1] = {};
};

struct TRuntimeIndex {
  char qtVersion[16] = {};
  char libcVersion[16] = {};
  std::size_t count = 0;
  std::uint64_t totalSize = 0;
  TRuntimeFile files[kMaxRuntimeFiles];
};

// Parses `size` bytes of index text; `dataSize` is the runtime data's length
// (the index's offset less the runtime's). False with `problem.text` naming
// the first fault ("a file that lies outside the runtime").
bool ParseRuntimeIndex(const char* text, std::size_t size, std::uint64_t dataSize, TRuntimeIndex& index,
                       TRuntimeProblem& problem);

// The index's lines, as ParseRuntimeIndex reads them, into `out` (`size`
// bytes with the terminating zero): the head (format, Qt and C library
// versions), then one line per file. The length written, or 0 when it does
// not fit. A file's path is written as it stands: check it with
// RuntimePathAllowed first.
std::size_t FormatRuntimeIndexHead(const char* qtVersion, const char* libcVersion, char* out, std::size_t size);
std::size_t FormatRuntimeIndexFile(const TRuntimeFile& file, char* out, std::size_t size);

// Whether `path` is one the index may name for a file of `kind`.
bool RuntimePathAllowed(const char* path, std::size_t length, TRuntimeKind kind);

// Compares dotted version numbers ("2.36" against "2.4"): <0, 0 or >0.
int CompareVersions(const char* a, const char* b);

}  // namespace tomel
